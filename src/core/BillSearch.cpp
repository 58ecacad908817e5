/*
 * Holds the fixed texts of the bill query and joins them into SQL conditions. The search modes are
 * templates with {T} at the place of the searched text, written against a master table aliased a.
 * The tree captions double as keys: BillListWhere hands the chosen one to QuickFilterCondition, so
 * a caption changed here must still be one that function knows.
 */
#include "core/BillSearch.h"

#include "core/Rights.h"

namespace core
{

const QList<SearchMode> &BillSearchModes()
{
    // Alternatives joined by "or" stand in brackets, so that a condition added with "and" applies
    // to them all. The product modes use exists rather than a join, so a bill with three matching
    // lines still appears once.
    static const QList<SearchMode> modes = {
        {QStringLiteral("模糊查询"),
         QStringLiteral(" (a.billcode like '%{T}%' or convert(nvarchar(10),a.billdate,23) like '%{T}%' or"
                        " a.by_companyname like '%{T}%' or a.linkman like '%{T}%' or a.phone like '%{T}%' or"
                        " a.adr like '%{T}%' or a.m_remark like '%{T}%')")},
        {QStringLiteral("按单据编号查询"), QStringLiteral(" a.billcode like '%{T}%'")},
        {QStringLiteral("按开单日期查询"), QStringLiteral(" convert(nvarchar(10),a.billdate,23) like '%{T}%'")},
        {QStringLiteral("按开单人查询"), QStringLiteral(" a.op_name like '%{T}%'")},
        {QStringLiteral("按客户查询"),
         QStringLiteral(" (a.by_companyname like '%{T}%' or a.linkman like '%{T}%' or a.phone like '%{T}%' or"
                        " a.adr like '%{T}%')")},
        {QStringLiteral("按业务员查询"), QStringLiteral(" a.ywy_name like '%{T}%'")},
        {QStringLiteral("按业务部门查询"), QStringLiteral(" a.department_name like '%{T}%'")},
        {QStringLiteral("按收款方式查询"), QStringLiteral(" a.skfs_name like '%{T}%'")},
        {QStringLiteral("按收据备注查询"), QStringLiteral(" a.m_remark like '%{T}%'")},
        {QStringLiteral("按产品编号查询"),
         QStringLiteral(" exists (select 1 from ss_saledetail x where a.saleid=x.saleid and x.tablecode like '%{T}%')")},
        {QStringLiteral("按产品名称查询"),
         QStringLiteral(" exists (select 1 from ss_saledetail x where a.saleid=x.saleid and x.name like '%{T}%')")},
        {QStringLiteral("按产品规格查询"),
         QStringLiteral(" exists (select 1 from ss_saledetail x where a.saleid=x.saleid and x.goodsmodal like '%{T}%')")},
        {QStringLiteral("显示全部"), QString()},
    };
    return modes;
}

QString BillTreeRootCaption()
{
    return QStringLiteral("全部");
}

const QStringList &BillTreeNodeCaptions()
{
    static const QStringList nodes = {
        QStringLiteral("今日"), QStringLiteral("昨日"), QStringLiteral("本周"),   QStringLiteral("上周"),
        QStringLiteral("本月"), QStringLiteral("上月"), QStringLiteral("今年"),   QStringLiteral("去年"),
        QStringLiteral("待审核"), QStringLiteral("已审核"), QStringLiteral("已作废")};
    return nodes;
}

QString BillListWhere(const QString &baseWhere, const QString &nodeCaption)
{
    if (nodeCaption.isEmpty() || nodeCaption == BillTreeRootCaption())
        return baseWhere;
    // The base "1=1" gives "1=1 and " plus the node's condition. The base must not be empty here,
    // and a top-level "or" in it needs brackets, since "and" binds tighter.
    return baseWhere + QStringLiteral(" and ") + QuickFilterCondition(nodeCaption, QStringLiteral("billdate"));
}

} // namespace core
