/*
 * Turns configuration rows into the column descriptions a grid is built from, and those
 * descriptions into the column list for reading its data. GridColumnsFromConfig looks up the field
 * positions once, then reads each row through textAt and intAt, which put a fallback where a field
 * is absent or null. Format codes and summary codes are translated on the way, so a finished
 * column holds ready display formats and enum values. GridFieldList then joins the fields of such
 * a list, while FixedColumn makes a single column without any configuration.
 */
#include "coreui/GridColumn.h"

#include "core/MemTable.h"

namespace coreui
{

namespace
{

// Field positions in the configuration table, negative where the table lacks the field. They are
// filled by position, and since all are int, a swapped pair would still compile: keep this order
// equal to the initializer in GridColumnsFromConfig.
struct Cols {
    int truecol, bycol, caption, syscaption, width, props, format, decimals, readonly, popup, footer,
        footerKind, footerPos, groupFooter, groupKind, groupPos;
};

int intAt(const core::MemTable &t, int row, int col, int fallback = 0)
{
    if (col < 0 || t.isNull(row, col))
        return fallback;
    bool ok = false;
    const int v = t.value(row, col).toInt(&ok);
    if (ok)
        return v;
    // Flags may arrive as booleans or as texts.
    const QString s = t.text(row, col).trimmed().toLower();
    // A text "true" gives 1. A text "false" is no number and gives the fallback, so flags must be
    // read with fallback 0.
    if (s == QLatin1String("true"))
        return 1;
    return s.toInt(&ok) && ok ? s.toInt() : fallback;
}

QString textAt(const core::MemTable &t, int row, int col)
{
    return col < 0 ? QString() : t.text(row, col);
}

} // namespace

QList<GridColumn> GridColumnsFromConfig(const core::MemTable &rows, bool grouping)
{
    QList<GridColumn> columns;
    // A closed table gives an empty list, the same result as an open table without rows.
    if (!rows.isOpen())
        return columns;
    const Cols c{rows.fieldIndex(u"s_truecolname"),
                 rows.fieldIndex(u"s_bycolname"),
                 rows.fieldIndex(u"m_colcaption"),
                 rows.fieldIndex(u"d_colcaption"),
                 rows.fieldIndex(u"m_colwidth"),
                 rows.fieldIndex(u"d_colproperties"),
                 rows.fieldIndex(u"d_coldisplayformat"),
                 rows.fieldIndex(u"d_decimalplaces"),
                 rows.fieldIndex(u"d_readonly"),
                 rows.fieldIndex(u"d_popupcontrolflag"),
                 rows.fieldIndex(u"d_footer"),
                 rows.fieldIndex(u"d_totalfooterkind"),
                 rows.fieldIndex(u"d_totalfooterposition"),
                 rows.fieldIndex(u"d_groupfooter"),
                 rows.fieldIndex(u"d_groupfooterkind"),
                 rows.fieldIndex(u"d_groupfooterposition")};
    for (int r = 0; r < rows.rowCount(); ++r) {
        GridColumn col;
        col.field = textAt(rows, r, c.truecol);
        // Trimmed because GridFieldList tests this for emptiness: a value of blanks would
        // otherwise add a blank name to the read.
        col.byField = textAt(rows, r, c.bycol).trimmed();
        col.caption = textAt(rows, r, c.caption);
        col.systemCaption = textAt(rows, r, c.syscaption);
        col.width = intAt(rows, r, c.width, 100);
        col.kind = intAt(rows, r, c.props, 0);
        col.displayFormat = DisplayFormatFor(textAt(rows, r, c.format));
        col.decimals = intAt(rows, r, c.decimals, 0);
        // A null or absent flag gives false here, although the struct itself starts with true.
        col.readOnly = intAt(rows, r, c.readonly, 0) != 0;
        col.popupFlag = intAt(rows, r, c.popup, 0);
        col.footer = intAt(rows, r, c.footer, 0) != 0;
        // Fallback 4 maps to SummaryKind::None, so a column without a configured kind gets no
        // total.
        col.footerKind = SummaryKindOf(intAt(rows, r, c.footerKind, 4));
        col.footerPosition = SummaryPositionOf(intAt(rows, r, c.footerPos, 0));
        // Without grouping the flag stays false whatever the row says, which also lets the first
        // column take its fixed footer text below.
        col.groupFooter = grouping && intAt(rows, r, c.groupFooter, 0) != 0;
        col.groupFooterKind = SummaryKindOf(intAt(rows, r, c.groupKind, 4));
        col.groupFooterPosition = SummaryPositionOf(intAt(rows, r, c.groupPos, 1));
        columns.append(col);
    }
    if (!columns.isEmpty()) {
        // Only a column with neither total of its own takes the fixed text; a
        // total placed in the group footer still counts as one.
        GridColumn &first = columns.first();
        if (!first.footer && !first.groupFooter)
            first.footerText = QStringLiteral("合计");
    }
    return columns;
}

QString GridFieldList(const QList<GridColumn> &columns, const QString &keyColumn)
{
    // Key "id" and a column a with second field b give "id,a,b". With an empty key the list starts
    // with a comma.
    QString list = keyColumn;
    for (const GridColumn &c : columns) {
        list += QLatin1Char(',') + c.field;
        if (!c.byField.isEmpty())
            list += QLatin1Char(',') + c.byField;
    }
    return list;
}

GridColumn FixedColumn(const QString &field, const QString &caption, int width, EditorKind kind)
{
    GridColumn c;
    c.field = field;
    c.caption = caption;
    c.width = width;
    c.kind = int(kind);
    return c;
}

} // namespace coreui
