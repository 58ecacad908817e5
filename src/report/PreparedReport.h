#pragma once

#include "ReportTemplate.h"

#include <QFont>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace report {

// Bars and texts of a barcode in its own units, scaled into the object at paint time.
struct BarcodeShape {
    QSizeF size;
    bool keepAspect = false; // two-dimensional symbols keep their squares
    QList<QRectF> bars;
    struct Text {
        QPointF pos; // baseline centre
        double fontSize;
        QString text;
    };
    QList<Text> texts;
    QString error; // data the symbology cannot encode
};

// One object as it prints: everything resolved, positions in millimetres from
// the top-left corner of the paper.
struct PreparedItem {
    ObjectKind kind = ObjectKind::Text;
    QString name;
    QRectF rect;

    // Text: the lines as the layout broke them, drawn one by one so that every
    // device shows the same breaks.
    QString text;
    QVariant value; // the value when the text is one expression (for spreadsheets)
    QStringList lines;
    QList<double> lineWidths; // mm
    QList<bool> paragraphEnds; // lines that end a paragraph
    QFont font;               // pixel size in hundredths of a millimetre
    double ascent = 0;        // mm
    double lineHeight = 0;    // mm
    QColor color = Qt::black;
    QColor fill;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    FrameSpec frame;

    // Line and rectangle.
    QLineF line;
    double lineWidth = 0.2;
    Qt::PenStyle lineStyle = Qt::SolidLine;

    QImage image;
    bool keepAspect = true;
    std::shared_ptr<const BarcodeShape> barcode;
    bool checked = false;
    bool cross = false;
    QString html;
};

struct PreparedPage {
    QSizeF size; // mm
    bool landscape = false;
    QList<PreparedItem> items;
};

struct PreparedReport {
    PageSetup page; // of the template the pages came from
    QList<PreparedPage> pages;
    void clear() { pages.clear(); }
};

} // namespace report
