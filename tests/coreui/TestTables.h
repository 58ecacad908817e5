/*
 * Builds small in-memory tables for tests from plain lists. The column helpers all go through
 * Field, and FillTable creates the table from such definitions, then appends, fills and posts one
 * row at a time. FillConfig lays CfgRow values out as a full configuration table and hands them to
 * FillTable. PrintTo sits outside the namespace because GoogleTest finds it by the namespace of
 * the printed type, and QString is global.
 */
#pragma once

#include "core/MemTable.h"

#include <QStringList>
#include <QVariantList>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace coreuitest
{

// A table built by hand: columns by name and kind, rows of values in column order.
inline void FillTable(core::MemTable &table, const QList<core::FieldDef> &fields,
                      const QList<QVariantList> &rows)
{
    table.create(fields);
    for (const QVariantList &row : rows) {
        table.append();
        // The shorter of row and fields ends the loop, so a short row leaves its last columns
        // unset and surplus values are dropped. An invalid QVariant is skipped too, which is how a
        // test leaves a cell in the middle of a row unset.
        for (int c = 0; c < row.size() && c < fields.size(); ++c)
            if (row[c].isValid())
                table.setValue(c, row[c]);
        table.post();
    }
    table.acceptChanges();
    table.first();
}

// A column that may hold null.
inline core::FieldDef Field(const QString &name, core::FieldKind kind, int size = 0)
{
    core::FieldDef f;
    f.name = name;
    f.kind = kind;
    f.size = size;
    // Assigned rather than added, so AllowNull is the sole attribute. FillTable relies on columns
    // that may stay unset.
    f.attributes = core::FieldAttr::AllowNull;
    return f;
}

inline core::FieldDef Text(const QString &name, int size = 100)
{
    return Field(name, core::FieldKind::WideText, size);
}

inline core::FieldDef Int(const QString &name)
{
    return Field(name, core::FieldKind::Int32);
}

inline core::FieldDef Num(const QString &name)
{
    return Field(name, core::FieldKind::Double);
}

inline core::FieldDef Date(const QString &name)
{
    return Field(name, core::FieldKind::Date);
}

// One configuration row as the tests describe it.
struct CfgRow {
    QString field;
    QString caption;
    int width = 100;
    int kind = 0;
    QString format;
    int readOnly = 1;
    int footer = 0;
    int footerKind = 4;
    int shown = 1;
    // Goes to d_colcaption, while caption itself always goes to m_colcaption.
    QString systemCaption; // empty: the caption
    QString byField;
};

inline void FillConfig(core::MemTable &table, const QList<CfgRow> &rows)
{
    // The order here must match the values appended below, since FillTable pairs them by position:
    // 19 columns, 19 values.
    QList<core::FieldDef> fields = {Text("gridname"),
                                    Int("m_colno"),
                                    Int("m_showflag"),
                                    Text("m_colcaption"),
                                    Int("m_colwidth"),
                                    Text("d_colcaption"),
                                    Int("d_colproperties"),
                                    Text("d_coldisplayformat"),
                                    Int("d_decimalplaces"),
                                    Int("d_readonly"),
                                    Int("d_popupcontrolflag"),
                                    Int("d_footer"),
                                    Int("d_totalfooterkind"),
                                    Int("d_totalfooterposition"),
                                    Int("d_groupfooter"),
                                    Int("d_groupfooterkind"),
                                    Int("d_groupfooterposition"),
                                    Text("s_truecolname"),
                                    Text("s_bycolname")};
    QList<QVariantList> values;
    // Rows are numbered from 1 in list order, so the order of the list decides m_colno.
    int no = 1;
    for (const CfgRow &r : rows)
        values.append({QStringLiteral("测试"), no++, r.shown, r.caption, r.width,
                       r.systemCaption.isEmpty() ? r.caption : r.systemCaption, r.kind, r.format, 2,
                       r.readOnly, 0, r.footer, r.footerKind, 0, 0, 4, 1, r.field, r.byField});
    FillTable(table, fields, values);
}

} // namespace coreuitest
