/*
 * Defines which fields each import kind offers and how worksheet cells reach them. MappingCaptions
 * gives the captions of a kind, EmptyMapping turns them into unmapped rows, and AutoMatch assigns
 * columns by comparing headings with those captions. MappedCell then reads one trimmed value per
 * mapping row. The functions keep no state; the Mapping passed between them carries it all.
 */
#include "ImportMapping.h"

namespace imports {

namespace {

QStringList receiptHeaderCaptions()
{
    return {QStringLiteral("*明细行数"), QStringLiteral("*收据模式(0-有明细模式 1-无明细模式)"),
            QStringLiteral("单据编号"),  QStringLiteral("开单日期"),
            QStringLiteral("开单人"),    QStringLiteral("*客户名称"),
            QStringLiteral("联系人"),    QStringLiteral("联系电话"),
            QStringLiteral("地址"),      QStringLiteral("主管"),
            QStringLiteral("会计"),      QStringLiteral("收款人"),
            QStringLiteral("业务员"),    QStringLiteral("业务部门"),
            QStringLiteral("收款方式"),  QStringLiteral("备注")};
}

QStringList customCaptions()
{
    return {QStringLiteral("自定义1"), QStringLiteral("自定义2"), QStringLiteral("自定义3"),
            QStringLiteral("自定义4"), QStringLiteral("自定义5"), QStringLiteral("自定义6")};
}

} // namespace

// The caption is more than a label: AutoMatch compares headings with it, and a "*" in it makes the
// field required. Changing a text therefore changes which worksheets match. Both product kinds
// share one list of 20 fields, 14 plus the 6 custom ones; receipts put the 16 header fields first,
// giving 36 with products and 25 with items.
QStringList MappingCaptions(int kind)
{
    switch (kind) {
    case ProductsKind:
    case ProductsKind1:
        return QStringList{QStringLiteral("*产品编号"), QStringLiteral("*产品名称"), QStringLiteral("规格型号"),
                           QStringLiteral("原厂编号"),  QStringLiteral("类别"),      QStringLiteral("材质"),
                           QStringLiteral("产地"),      QStringLiteral("单位"),      QStringLiteral("品牌"),
                           QStringLiteral("颜色"),      QStringLiteral("保质期"),    QStringLiteral("单价"),
                           QStringLiteral("条码"),      QStringLiteral("备注")}
               + customCaptions();
    case CustomersKind:
        return {QStringLiteral("*客户编号"), QStringLiteral("*客户名称"), QStringLiteral("联系电话"),
                QStringLiteral("类别"),      QStringLiteral("联系人"),    QStringLiteral("微信"),
                QStringLiteral("邮编"),      QStringLiteral("地址"),      QStringLiteral("网址"),
                QStringLiteral("邮箱"),      QStringLiteral("QQ"),        QStringLiteral("传真"),
                QStringLiteral("税号"),      QStringLiteral("开户帐号"),  QStringLiteral("开户行"),
                QStringLiteral("备注")};
    case ReceiptsWithProductsKind:
        return receiptHeaderCaptions()
               + QStringList{QStringLiteral("*产品编号"), QStringLiteral("*产品名称"), QStringLiteral("规格型号"),
                             QStringLiteral("材质"),      QStringLiteral("产地"),      QStringLiteral("单位"),
                             QStringLiteral("品牌"),      QStringLiteral("颜色"),      QStringLiteral("数量"),
                             QStringLiteral("单价"),      QStringLiteral("金额"),      QStringLiteral("说明"),
                             QStringLiteral("条码"),      QStringLiteral("保质期")}
               + customCaptions();
    case ReceiptsWithItemsKind:
        return receiptHeaderCaptions()
               + QStringList{QStringLiteral("*项目1"), QStringLiteral("项目2"), QStringLiteral("项目3"),
                             QStringLiteral("项目4"),  QStringLiteral("项目5"), QStringLiteral("项目6"),
                             QStringLiteral("项目7"),  QStringLiteral("项目8"), QStringLiteral("说明")};
    default:
        // An unknown kind has no fields, so EmptyMapping returns an empty mapping for it.
        return {};
    }
}

Mapping EmptyMapping(int kind)
{
    Mapping mapping;
    for (const QString &caption : MappingCaptions(kind))
        mapping.append(FieldMapping{caption, -1, QString()});
    return mapping;
}

void AutoMatch(Mapping &mapping, const QStringList &headings)
{
    for (FieldMapping &row : mapping) {
        // Cleared first, so a row without a matching heading ends unmapped instead of keeping a
        // column from an earlier worksheet.
        row.column = -1;
        row.columnHeading.clear();
        for (int c = 0; c < headings.size(); ++c) {
            const QString &heading = headings.at(c);
            // The star is forgiven in one direction only: the heading "产品编号" matches the caption
            // "*产品编号", but the heading "*单位" does not match "单位".
            if (heading == row.caption || QLatin1Char('*') + heading == row.caption) {
                row.column = c;
                row.columnHeading = heading;
                // With duplicate headings the leftmost column wins.
                break;
            }
        }
    }
}

QString TrimCell(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // For "  7" followed by a tab, begin stops at 2 and end at 3, leaving "7". In a cell of blanks
    // only, begin runs up to end and the result is empty.
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    // Text with nothing to trim is returned as it is, without building a new string.
    return begin == 0 && end == text.size() ? text : text.mid(begin, end - begin);
}

QString MappedCell(const QStringList &cells, const FieldMapping &row)
{
    // Worksheet rows may be shorter than the headings: column 5 in a row of 4 cells reads as empty
    // instead of indexing past the end.
    if (row.column < 0 || row.column >= cells.size())
        return QString();
    return TrimCell(cells.at(row.column));
}

} // namespace imports
