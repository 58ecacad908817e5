#pragma once

#include "PreparedReport.h"

#include <QList>
#include <QVariant>

namespace report {

// The prepared pages as a grid of cells for the spreadsheet exports: every
// distinct left and right edge of a text becomes a column boundary and every
// top and bottom edge a row boundary; pages follow one another downwards.
struct SheetCell {
    int row = 0;
    int column = 0;
    int rowSpan = 1;
    int columnSpan = 1;
    QString text;
    QVariant value; // a number kept as a number
    int decimals = 0; // as the text showed it
    bool bold = false;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool border = false;
};

struct SheetLayout {
    QList<double> columnWidths; // mm
    QList<double> rowHeights;   // mm
    QList<SheetCell> cells;
    QList<int> pageBreakRows; // first row of every page after the first
};

SheetLayout BuildSheetLayout(const PreparedReport &report);

} // namespace report
