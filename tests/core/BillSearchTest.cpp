// The bill query's search modes, its date and state tree, and the paging
// rules it shares with the directories.
#include "core/BillSearch.h"
#include "core/PagingState.h"

#include <gtest/gtest.h>

using namespace core;

TEST(BillSearch, ModesAsTable)
{
    struct Case {
        int mode;
        const char *text;
        const char *where; // nullptr: nothing is read
    };
    // The typed text keeps its wildcards (the operator may type them) and has
    // every quote doubled, so it never leaves its like-pattern.
    const Case cases[] = {
        {0, "SJ01",
         " (a.billcode like '%SJ01%' or convert(nvarchar(10),a.billdate,23) like '%SJ01%' or"
         " a.by_companyname like '%SJ01%' or a.linkman like '%SJ01%' or a.phone like '%SJ01%' or"
         " a.adr like '%SJ01%' or a.m_remark like '%SJ01%')"},
        {1, "SJ'01", " a.billcode like '%SJ''01%'"},
        {2, "2024-05", " convert(nvarchar(10),a.billdate,23) like '%2024-05%'"},
        {3, "张三", " a.op_name like '%张三%'"},
        {4, "O'Neil",
         " (a.by_companyname like '%O''Neil%' or a.linkman like '%O''Neil%' or a.phone like '%O''Neil%' or"
         " a.adr like '%O''Neil%')"},
        {5, "李", " a.ywy_name like '%李%'"},
        {6, "销售", " a.department_name like '%销售%'"},
        {7, "现金", " a.skfs_name like '%现金%'"},
        {8, "50%_off", " a.m_remark like '%50%_off%'"},
        {9, "CP'1",
         " exists (select 1 from ss_saledetail x where a.saleid=x.saleid and x.tablecode like '%CP''1%')"},
        {10, "水费", " exists (select 1 from ss_saledetail x where a.saleid=x.saleid and x.name like '%水费%')"},
        {11, "''", " exists (select 1 from ss_saledetail x where a.saleid=x.saleid and x.goodsmodal like '%''''%')"},
        {12, "x", nullptr},
        {12, "", " 1=1"},
        {4, "", " 1=1"},
    };
    ASSERT_EQ(BillSearchModes().size(), 13);
    for (const Case &c : cases) {
        const auto where = BuildSearchWhere(BillSearchModes(), c.mode, QString::fromUtf8(c.text));
        if (!c.where) {
            EXPECT_FALSE(where.has_value()) << c.mode << " " << c.text;
            continue;
        }
        ASSERT_TRUE(where.has_value()) << c.mode << " " << c.text;
        EXPECT_EQ(where->toStdString(), c.where) << c.mode;
    }
    const char *captions[] = {"模糊查询",       "按单据编号查询", "按开单日期查询", "按开单人查询",   "按客户查询",
                              "按业务员查询",   "按业务部门查询", "按收款方式查询", "按收据备注查询", "按产品编号查询",
                              "按产品名称查询", "按产品规格查询", "显示全部"};
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(BillSearchModes().at(i).caption, QString::fromUtf8(captions[i])) << i;
}

TEST(BillSearch, TreeNodesAddTheirCondition)
{
    struct Case {
        const char *node;
        const char *where;
    };
    const Case cases[] = {
        {"全部", " 1=1"},
        {"", " 1=1"},
        {"今日", " 1=1 and datediff(day,billdate,getdate())=0"},
        {"昨日", " 1=1 and datediff(day,billdate,getdate())=1"},
        {"本周", " 1=1 and datediff(week,billdate,getdate())=0"},
        {"上周", " 1=1 and datediff(week,billdate,getdate())=1"},
        {"本月", " 1=1 and datediff(month,billdate,getdate())=0"},
        {"上月", " 1=1 and datediff(month,billdate,getdate())=1"},
        {"今年", " 1=1 and datediff(year,billdate,getdate())=0"},
        {"去年", " 1=1 and datediff(year,billdate,getdate())=1"},
        {"待审核", " 1=1 and billstate=0"},
        {"已审核", " 1=1 and billstate=1"},
        {"已作废", " 1=1 and billstate=2"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BillListWhere(QStringLiteral(" 1=1"), QString::fromUtf8(c.node)).toStdString(), c.where)
            << c.node;
    // The search and the node together.
    const auto search = BuildSearchWhere(BillSearchModes(), 1, QStringLiteral("SJ"));
    EXPECT_EQ(BillListWhere(*search, QStringLiteral("已作废")), QStringLiteral(" a.billcode like '%SJ%' and billstate=2"));
    // The tree: the root, then the eleven nodes in their order.
    EXPECT_EQ(BillTreeRootCaption(), QStringLiteral("全部"));
    EXPECT_EQ(BillTreeNodeCaptions().join(QLatin1Char(',')),
              QStringLiteral("今日,昨日,本周,上周,本月,上月,今年,去年,待审核,已审核,已作废"));
}

TEST(PagingState, ButtonRulesAsTable)
{
    // (action, page after the request, page count read, buttons before) ->
    // page shown and buttons: first prior next last all.
    struct Case {
        PageAction action;
        int page, pages;
        PageButtons before;
        int pageAfter;
        PageButtons after;
    };
    const PageButtons none{}, every{true, true, true, true, true};
    const Case cases[] = {
        // Page 1: the first three by the page count, then the action's own rule.
        {PageAction::First, 1, 0, every, 1, {false, false, false, false, false}},
        {PageAction::First, 1, 1, every, 1, {false, false, false, false, false}},
        {PageAction::First, 1, 2, none, 1, {false, false, true, true, true}},
        // "上一页" from page 1 asks for page 0: raised to 1, back buttons off.
        {PageAction::Prior, 0, 3, every, 1, {false, false, true, true, true}},
        {PageAction::Prior, 2, 3, none, 2, {false, false, true, true, false}},
        // "下一页" past the end is lowered to the last page.
        {PageAction::Next, 4, 3, every, 3, {true, true, false, false, true}},
        {PageAction::Next, 2, 3, none, 2, {true, true, false, false, false}},
        // Rows deleted elsewhere: nothing left, the page falls to the count.
        {PageAction::Next, 2, 0, every, 0, {false, false, false, false, true}},
        {PageAction::Last, 3, 3, none, 3, {true, true, false, false, false}},
        {PageAction::Last, 1, 1, every, 1, {false, false, false, false, false}},
        {PageAction::All, 1, 1, every, 1, none},
    };
    int i = 0;
    for (const Case &c : cases) {
        const PageAfterRead after = NextPageButtons(c.action, c.page, c.pages, c.before);
        EXPECT_EQ(after.currentPage, c.pageAfter) << "case " << i;
        EXPECT_EQ(after.buttons, c.after) << "case " << i;
        ++i;
    }
    // "刷新" reads again with what was pressed last: the same page and buttons.
    PagingState paging;
    paging.readDone(3, 250);
    paging.press(PageAction::Next);
    paging.readDone(3, 250);
    const PageButtons shown = paging.buttons();
    paging.readDone(3, 250);
    EXPECT_EQ(paging.currentPage(), 2);
    EXPECT_EQ(paging.pageFlag(), 1);
    EXPECT_EQ(paging.buttons(), shown);
}
