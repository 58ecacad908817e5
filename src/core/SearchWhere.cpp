/*
 * Builds the SQL conditions of searchable lists as plain text. BuildSearchWhere fills the chosen
 * mode's pattern with the typed text, and DirectoryWhere then appends status and category filters
 * to that result. The mode lists at the end supply the patterns, and their order is what the index
 * passed to BuildSearchWhere refers to.
 */
#include "core/SearchWhere.h"

#include "core/SqlText.h"

namespace core
{

std::optional<QString> BuildSearchWhere(const QList<SearchMode> &modes, int index, const QString &typedText)
{
    // Tested before the index, so an empty box selects all rows even with index -1. The text is a
    // real condition rather than nothing, so that DirectoryWhere can append " and ..." to it.
    if (typedText.isEmpty())
        return QStringLiteral(" 1=1");
    if (index < 0 || index >= modes.size() || modes.at(index).pattern.isEmpty())
        return std::nullopt;
    // A copy, since the pattern belongs to a shared list. With " a.adr like '%{T}%'" and the text
    // O'Neil the result is " a.adr like '%O''Neil%'".
    QString where = modes.at(index).pattern;
    where.replace(QStringLiteral("{T}"), EscapeSqlText(typedText));
    return where;
}

QString DirectoryWhere(const QString &baseWhere, StatusFilter status, const QString &statusColumn,
                       const QString &levelCode, const QString &levelColumn)
{
    // Filters are joined with "and", which binds tighter than "or"; a base with several
    // alternatives must therefore be bracketed, as the patterns below are.
    QString where = baseWhere;
    if (status == StatusFilter::InUse)
        where += QStringLiteral(" and ") + statusColumn + QStringLiteral("=0");
    else if (status == StatusFilter::Stopped)
        where += QStringLiteral(" and ") + statusColumn + QStringLiteral("=1");
    // A prefix match: code 01 also takes in 0102 and 010203.
    if (!levelCode.isEmpty())
        where += QStringLiteral(" and ") + levelColumn + QStringLiteral(" like '") + EscapeSqlText(levelCode) +
                 QStringLiteral("%'");
    return where;
}

const QList<SearchMode> &CustomerSearchModes()
{
    static const QList<SearchMode> modes = {
        {QStringLiteral("模糊查询"),
         QStringLiteral(" ((a.name like '%{T}%' or a.namecode like '%{T}%') or a.tablecode like '%{T}%' or"
                        " a.linkman like '%{T}%' or a.phone like '%{T}%' or a.adr like '%{T}%')")},
        {QStringLiteral("按客户编号查询"), QStringLiteral(" a.tablecode like '%{T}%'")},
        {QStringLiteral("按客户名称查询"), QStringLiteral(" (a.name like '%{T}%' or a.namecode like '%{T}%')")},
        {QStringLiteral("按联系人查询"), QStringLiteral(" (a.linkman like '%{T}%')")},
        {QStringLiteral("按联系电话查询"), QStringLiteral(" (a.phone like '%{T}%')")},
        {QStringLiteral("按地址查询"), QStringLiteral(" a.adr like '%{T}%'")},
        {QStringLiteral("按备注查询"), QStringLiteral(" a.remark like '%{T}%'")},
        {QStringLiteral("显示全部"), QString()},
    };
    return modes;
}

const QList<SearchMode> &ProductSearchModes()
{
    static const QList<SearchMode> modes = {
        {QStringLiteral("模糊查询"),
         QStringLiteral(" (a.tablecode like '%{T}%' or  (a.name like '%{T}%' or a.namecode like '%{T}%') or"
                        " a.goodsmodal like '%{T}%'  or a.barcode like '%{T}%' or a.remark like '%{T}%')")},
        {QStringLiteral("按产品编号查询"), QStringLiteral(" a.tablecode like '%{T}%'")},
        {QStringLiteral("按产品名称查询"), QStringLiteral(" (a.name like '%{T}%' or a.namecode like '%{T}%')")},
        {QStringLiteral("按规格型号查询"), QStringLiteral(" a.goodsmodal like '%{T}%'")},
        {QStringLiteral("按条码查询"), QStringLiteral(" a.barcode like '%{T}%' ")},
        {QStringLiteral("按备注查询"), QStringLiteral(" a.remark like '%{T}%' ")},
        {QStringLiteral("显示全部"), QString()},
    };
    return modes;
}

} // namespace core
