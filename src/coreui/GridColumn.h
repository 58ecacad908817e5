#pragma once

#include "coreui/GridConfig.h"

#include <QList>
#include <QString>

namespace core
{
class MemTable;
}

namespace coreui
{

// Editor kinds of a configured column (d_colproperties).
enum class EditorKind {
    Text = 0,
    Image = 1,
    CheckBox = 2,
    ImageComboBox = 3,
    Currency = 4,
    Popup = 5,
    Date = 6,
    Calc = 7,
    ComboBox = 8,
    ProgressBar = 9
};

// One grid column as a configuration row describes it.
struct GridColumn {
    QString field;         // s_truecolname
    QString byField;       // s_bycolname, read along with the column
    QString caption;       // m_colcaption
    QString systemCaption; // d_colcaption
    int width = 100;
    int kind = 0; // EditorKind code
    bool readOnly = true;
    QString displayFormat; // DisplayFormatFor of the row's code, for currency and calc columns and summaries
    int decimals = 0;
    int popupFlag = 0; // 0 the one-column pick list, 1 the code-and-name pick list
    bool footer = false;
    SummaryKind footerKind = SummaryKind::None;
    SummaryPosition footerPosition = SummaryPosition::Footer;
    bool groupFooter = false;
    SummaryKind groupFooterKind = SummaryKind::None;
    SummaryPosition groupFooterPosition = SummaryPosition::GroupFooter;
    // A fixed text in the footer cell instead of a number ("合计").
    QString footerText;
    // A fixed text in each group's foot instead of a number ("小计").
    QString groupFooterText;
    // The grid groups its rows by this column at this level (0 first); -1 not.
    int groupIndex = -1;
    // The cells are drawn red and bold (a column the reader must tell apart).
    bool redBold = false;
};

// A read-only column of a fixed (not configured) grid.
GridColumn FixedColumn(const QString &field, const QString &caption, int width, EditorKind kind = EditorKind::Text);

// The columns of a grid from its configuration rows, in table order. The first
// column gets the fixed footer text "合计" when it has no total of its own
// (and, with grouping, no group total either).
QList<GridColumn> GridColumnsFromConfig(const core::MemTable &rows, bool grouping = false);

// The column list of a window's data read: `keyColumn` (may be empty) followed by
// "," + each column's field and, when set, "," + its second field.
QString GridFieldList(const QList<GridColumn> &columns, const QString &keyColumn = QString());

} // namespace coreui
