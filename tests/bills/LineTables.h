/*
 * Builds in-memory tables of receipt lines from literal values and reads them back by field name.
 * LineColumns makes the schema through Column, LoadLines creates a table with it and posts one row
 * per Line, and TextOf fetches a cell as text. PrintTo serves the test framework instead, giving
 * failed QString comparisons a readable form.
 */
#pragma once

#include "core/AmountRules.h"
#include "core/MemTable.h"

#include <QStringList>
#include <QVariantList>
#include <ostream>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the global
// namespace, where QString lives; inside billstest it would not be picked up.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace billstest
{

inline core::FieldDef Column(const QString &name, core::FieldKind kind)
{
    core::FieldDef f;
    f.name = name;
    f.kind = kind;
    // Only wide text carries a length here; for the numeric kinds the size is 0.
    f.size = kind == core::FieldKind::WideText ? 200 : 0;
    f.attributes = core::FieldAttr::AllowNull;
    return f;
}

// The columns of receipt lines as the server sends them (the amount boxes included).
inline QList<core::FieldDef> LineColumns()
{
    using core::FieldKind;
    QList<core::FieldDef> f = {Column("saledetailid", FieldKind::Int32), Column("saleid", FieldKind::Int32),
                               Column("goodsid", FieldKind::Int32),      Column("tablecode", FieldKind::WideText),
                               Column("name", FieldKind::WideText),      Column("qty", FieldKind::Double),
                               Column("price", FieldKind::Double),       Column("amt", FieldKind::Double),
                               Column("d_remark", FieldKind::WideText)};
    for (const char *box : core::kAmountBoxColumns)
        f.append(Column(QString::fromLatin1(box), FieldKind::WideText));
    return f;
}

// Lines loaded from the server: (saledetailid, goodsid, tablecode, name, qty, price, amt); a clean log.
struct Line
{
    int id;
    // A QVariant rather than an int, so that a line can also be loaded without a product.
    QVariant goodsid;
    QString code;
    QString name;
    double qty;
    double price;
    double amt;
};
inline void LoadLines(core::MemTable &table, int saleId, const QList<Line> &lines)
{
    table.create(LineColumns());
    for (const Line &l : lines) {
        table.append();
        table.setFieldValue(u"saledetailid", l.id);
        table.setFieldValue(u"saleid", saleId);
        table.setFieldValue(u"goodsid", l.goodsid);
        table.setFieldValue(u"tablecode", l.code);
        table.setFieldValue(u"name", l.name);
        table.setFieldValue(u"qty", l.qty);
        table.setFieldValue(u"price", l.price);
        table.setFieldValue(u"amt", l.amt);
        // Each row is posted before the next append.
        table.post();
    }
    // Comes after the last post, so that edits made by a test are the only changes the table then
    // reports.
    table.acceptChanges();
    table.first();
}

inline QString TextOf(const core::MemTable &t, int row, const char16_t *field)
{
    return t.text(row, t.fieldIndex(QStringView(field)));
}

} // namespace billstest
