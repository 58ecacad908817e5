/*
 * Checks rules that are plain functions: the SQL conditions of the system log, its paging, and the
 * values saved from the personal settings. No server or window is involved, so most cases are
 * tables of input and expected result. Paging has two halves: LogPageRequestFor gives the page to
 * ask for, and NextLogPageState turns a page and the page count into the current page and the
 * button states.
 */
#include "shell/MySettingsRules.h"
#include "shell/SystemLogRules.h"

#include <gtest/gtest.h>

using namespace shell;

TEST(SystemLogRules, DateTreeConditions)
{
    // datediff counts the boundaries crossed, not the time passed: an entry from 23:50 is
    // yesterday's at 00:10. An unknown node falls back to 1=1, which filters nothing.
    const std::pair<const char *, const char *> cases[] = {
        {"全部", "1=1"},
        {"今日", "datediff(day,opdate,getdate())=0"},
        {"昨日", "datediff(day,opdate,getdate())=1"},
        {"本周", "datediff(week,opdate,getdate())=0"},
        {"上周", "datediff(week,opdate,getdate())=1"},
        {"本月", "datediff(month,opdate,getdate())=0"},
        {"上月", "datediff(month,opdate,getdate())=1"},
        {"今年", "datediff(year,opdate,getdate())=0"},
        {"去年", "datediff(year,opdate,getdate())=1"},
        {"别的", "1=1"},
    };
    for (const auto &[node, condition] : cases)
        EXPECT_EQ(SysLogDateCondition(QString::fromUtf8(node)), QString::fromLatin1(condition)) << node;
}

TEST(SystemLogRules, KeywordConditionDoublesQuotes)
{
    // An empty keyword gives a condition that is true for every row, so the result can still be
    // joined to others with "and".
    EXPECT_EQ(SysLogKeywordCondition(QString()), QStringLiteral("1=1"));
    // The doubled quote keeps the keyword inside its SQL string: O'K becomes O''K, and this must
    // happen in each of the five comparisons.
    EXPECT_EQ(SysLogKeywordCondition(QStringLiteral("O'K")),
              QStringLiteral("(billcode like '%O''K%' or opdate like '%O''K%' or opcontent like '%O''K%' or "
                             "by_op like '%O''K%' or by_opcode like '%O''K%')"));
    // Untrimmed: a blank is a keyword like any other.
    EXPECT_TRUE(SysLogKeywordCondition(QStringLiteral(" ")).startsWith(QStringLiteral("(billcode like '% %'")));
}

TEST(SystemLogRules, PagingEnableRules)
{
    using A = LogPageAction;
    const LogPageButtons allOn;
    const LogPageButtons allOff{false, false, false, false, false};
    struct Case {
        A action;
        // The page may lie outside the range, as the rows with 4 of 3 and 0 of 0 show; the result
        // is then pulled back to 3 and to 1.
        int page, pageCount;
        LogPageButtons before;
        int pageAfter;
        LogPageButtons after; // first, prior, next, last, all
    };
    // On the first page the two backward buttons are off, on the last page the two forward ones.
    // With a single page nothing is left to choose, so "all" goes off as well. The First row
    // starting from allOff shows that a new read brings the buttons back after all rows were
    // listed.
    const Case cases[] = {
        // First read or a new condition.
        {A::First, 1, 0, allOn, 1, {false, false, false, false, false}},
        {A::First, 1, 1, allOn, 1, {false, false, false, false, false}},
        {A::First, 1, 5, allOn, 1, {false, false, true, true, true}},
        {A::First, 1, 5, allOff, 1, {false, false, true, true, true}},
        // Next from 1 to 2 of 3, then to the last.
        {A::Next, 2, 3, {false, false, true, true, true}, 2, {true, true, true, true, true}},
        {A::Next, 3, 3, {true, true, true, true, true}, 3, {true, true, false, false, true}},
        {A::Next, 4, 3, {true, true, true, true, true}, 3, {true, true, false, false, true}},
        // Prior back to page 1 disables first and prior.
        {A::Prior, 1, 3, {true, true, false, false, true}, 1, {false, false, true, true, true}},
        {A::Prior, 2, 3, {true, true, false, false, true}, 2, {true, true, true, true, true}},
        {A::Prior, 0, 0, allOn, 1, {false, false, false, false, true}}, // "全部" keeps its state
        // Last page.
        {A::Last, 5, 5, {false, false, true, true, true}, 5, {true, true, false, false, true}},
        {A::Last, 1, 1, allOn, 1, {false, false, false, false, false}},
        // All rows: every paging button off.
        {A::All, 1, 1, allOn, 1, allOff},
        {A::All, 1, 7, allOn, 1, allOff},
    };
    // The rows have no names, so a failure reports the position in the table, counted from 0.
    int row = 0;
    for (const Case &c : cases) {
        const LogPageState s = NextLogPageState(c.action, c.page, c.pageCount, c.before);
        EXPECT_EQ(s.currentPage, c.pageAfter) << "row " << row;
        EXPECT_EQ(s.buttons.first, c.after.first) << "row " << row;
        EXPECT_EQ(s.buttons.prior, c.after.prior) << "row " << row;
        EXPECT_EQ(s.buttons.next, c.after.next) << "row " << row;
        EXPECT_EQ(s.buttons.last, c.after.last) << "row " << row;
        EXPECT_EQ(s.buttons.all, c.after.all) << "row " << row;
        ++row;
    }
}

TEST(SystemLogRules, PagingRequests)
{
    using A = LogPageAction;
    // Each request starts from page 4 of 9, so the four directions give 1, 3, 5 and 9.
    EXPECT_EQ(LogPageRequestFor(A::First, 4, 9).currentPage, 1);
    EXPECT_EQ(LogPageRequestFor(A::Prior, 4, 9).currentPage, 3);
    EXPECT_EQ(LogPageRequestFor(A::Next, 4, 9).currentPage, 5);
    EXPECT_EQ(LogPageRequestFor(A::Last, 4, 9).currentPage, 9);
    // Reading all rows switches paging off with mode 0 and goes back to page 1, whatever page was
    // current.
    EXPECT_EQ(LogPageRequestFor(A::All, 4, 9).pageMode, 0);
    EXPECT_EQ(LogPageRequestFor(A::All, 4, 9).currentPage, 1);
    EXPECT_EQ(LogPageRequestFor(A::Next, 4, 9).pageMode, 1);
}

TEST(MySettingsRules, IdleMinutesAndFieldContent)
{
    // Surrounding blanks are removed, and anything that is not a whole number of zero or more
    // becomes 0. So 1.5 gives 0 rather than 1, and +3 loses its sign.
    const std::pair<const char *, const char *> cases[] = {
        {"10", "10"}, {"abc", "0"}, {"-5", "0"}, {"", "0"}, {" 7 ", "7"}, {"1.5", "0"}, {"+3", "3"},
    };
    for (const auto &[typed, kept] : cases)
        EXPECT_EQ(NormalizeIdleMinutes(QString::fromLatin1(typed)), QString::fromLatin1(kept)) << typed;
    EXPECT_EQ(MySettingsFieldContent(10, 3), QStringLiteral("idlemin=10,printwayid=3"));
    // A zero is treated differently in the two fields: idlemin keeps 0, while printwayid is
    // written as null.
    EXPECT_EQ(MySettingsFieldContent(0, 0), QStringLiteral("idlemin=0,printwayid=null"));
}
