/*
 * Drives the system log window against a scripted server and compares the requests it sends with
 * the state it then shows. The fixture answers AA_GetPackData with the same three rows whatever
 * page is asked for, so paging is judged by request bodies, button states and status panels rather
 * than by row contents. One test goes from opening through paging to a tree click; the other adds
 * an AA_Delete1 answer and checks what is left after a partly refused delete. Signal spies are
 * attached before the window is shown, and the tests wait on them before comparing.
 */
#include "Shell2TestEnv.h"
#include "shell/SystemLogWindow.h"

#include "coreui/ConfiguredGrid.h"
#include "coreui/ConfiguredGridModel.h"
#include "coreui/MessageBoxes.h"
#include "support/NoticeCatcher.h"
#include "support/NothingCheckedTable.h"

#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest/QTest>

using namespace shell;
using namespace shell2test;
using K = core::FieldKind;

namespace {

// Three log rows of a page; the server says there are 7 rows on 3 pages.
std::string LogRows()
{
    // Values are matched to fields by position, so a new field needs a value at the same place in
    // all three rows. The logid values fall from 13 to 11, in keeping with the "logid desc" sort
    // in the read request.
    return Payload({Field("logid", K::Int32), Field("loginflag", K::Int32), Field("by_op", K::WideText, 50),
                    Field("opdate", K::DateTime), Field("billcode", K::WideText, 50), Field("opcontent", K::WideText, 200)},
                   {{13, 0, QStringLiteral("张三"), QDateTime(QDate(2023, 9, 1), QTime(9, 0)), QStringLiteral("SK-1"), QStringLiteral("新增收据")},
                    {12, 1, QStringLiteral("李四"), QDateTime(QDate(2023, 9, 1), QTime(8, 0)), QStringLiteral("SK-2"), QStringLiteral("审核收据")},
                    {11, 0, QStringLiteral("王五"), QDateTime(QDate(2023, 9, 1), QTime(7, 0)), QStringLiteral("SK-3"), QStringLiteral("作废收据")}});
}

// Builds the text a read must send, character for character; key order and spacing count because
// the tests compare strings, not parsed JSON. A flag of 1 asks for one page and 0 asks for all
// rows. ReadBody(1, 2, c) therefore expects "flag":1 and "curpage":2 with c as the condition.
std::string ReadBody(int flag, int page, const std::string &condition)
{
    return "{\"loginflag\":\"0\",\"accountid\":3,\"opid\":7,\"flag\":" + std::to_string(flag) +
           ",\"tablename\":\"v_xt_log a\",\"fldname\":\"*\",\"sort\":\"logid desc\",\"curpage\":" + std::to_string(page) +
           ",\"condition\":\"" + condition + "\"}";
}

class SystemLogWindowTest : public ::testing::Test
{
protected:
    ServerEnv env;
    void SetUp() override
    {
        // The request is ignored, so page 3 also comes back with three rows and the same totals.
        // The window has to take its current page from what it asked for, since the reply doesn't
        // carry it.
        env.answer("AA_GetPackData", [](const auto &) {
            return testsupport::ScriptedReply::Envelope({{"datacontent", LogRows()}, {"datapage", 3}, {"datacount", 7}});
        });
    }
    // The five paging buttons' states: first, prior, next, last, all.
    static QList<bool> Buttons(const SystemLogWindow &w)
    {
        // The expected lists in the tests rely on this order: {false, false, true, true, true}
        // means first and prior are off while next, last and all are on.
        return {w.firstPageButton()->isEnabled(), w.priorPageButton()->isEnabled(), w.nextPageButton()->isEnabled(),
                w.lastPageButton()->isEnabled(), w.allRowsButton()->isEnabled()};
    }
};

} // namespace

// Opens on today's rows, first page, newest first; pages through the reply's
// page count; "全部" reads every row; a tree click returns to page mode.
TEST_F(SystemLogWindowTest, OpensOnTodayAndPagesThroughSeveralPages)
{
    SystemLogWindow window;
    QSignalSpy loaded(&window, &SystemLogWindow::pageLoaded);
    window.show();
    ASSERT_TRUE(WaitFor(loaded));
    EXPECT_EQ(window.dateTree()->currentItem()->text(0), QStringLiteral("今日"));
    ASSERT_EQ(env.bodiesOf("AA_GetPackData").size(), 1u); // selecting "今日" did not read a second time
    EXPECT_EQ(env.bodiesOf("AA_GetPackData").back(), ReadBody(1, 1, "datediff(day,opdate,getdate())=0"));
    EXPECT_EQ(window.rows()->rowCount(), 3);
    // Page 1 of 3: nothing lies before it, so first and prior are off, and pages 2 and 3 keep next
    // and last on.
    EXPECT_EQ(Buttons(window), (QList<bool>{false, false, true, true, true}));
    EXPECT_EQ(window.statusPanel(0)->text(), QStringLiteral("总记录：7"));
    EXPECT_EQ(window.statusPanel(1)->text(), QStringLiteral("总页数：3"));
    EXPECT_EQ(window.statusPanel(2)->text(), QStringLiteral("当前页：1"));

    // One click and what must hold once its read has finished; the button states are those after
    // the click, not before it.
    struct Step {
        QPushButton *button;
        std::string body;
        QList<bool> buttons;
        const char *pageText;
    };
    // The order of the steps matters, as each starts from the page the one before left: 1 to 2, 3,
    // 2, 1, then all rows. The last step keeps the date condition, sends flag 0 and leaves all
    // five buttons disabled.
    const QList<Step> steps{
        {window.nextPageButton(), ReadBody(1, 2, "datediff(day,opdate,getdate())=0"), {true, true, true, true, true}, "当前页：2"},
        {window.lastPageButton(), ReadBody(1, 3, "datediff(day,opdate,getdate())=0"), {true, true, false, false, true}, "当前页：3"},
        {window.priorPageButton(), ReadBody(1, 2, "datediff(day,opdate,getdate())=0"), {true, true, true, true, true}, "当前页：2"},
        {window.priorPageButton(), ReadBody(1, 1, "datediff(day,opdate,getdate())=0"), {false, false, true, true, true}, "当前页：1"},
        {window.allRowsButton(), ReadBody(0, 1, "datediff(day,opdate,getdate())=0"), {false, false, false, false, false}, "当前页：1"},
    };
    // Running total of pageLoaded signals, starting at 1 for the opening read. The spy is never
    // emptied, so five steps bring it to 6 and the tree click below waits for the seventh.
    int reads = 1;
    for (const Step &step : steps) {
        // A sort made by the operator is cleared by each read.
        window.grid()->model()->sort(1, Qt::AscendingOrder);
        QTest::mouseClick(step.button, Qt::LeftButton);
        ASSERT_TRUE(WaitFor(loaded, ++reads)) << step.body;
        EXPECT_EQ(env.bodiesOf("AA_GetPackData").back(), step.body);
        EXPECT_EQ(Buttons(window), step.buttons) << step.body;
        EXPECT_EQ(window.statusPanel(2)->text(), QString::fromUtf8(step.pageText)) << step.body;
        EXPECT_EQ(window.grid()->model()->sortColumn(), -1) << step.body;
    }

    // A tree click returns to page mode with its own condition.
    QTreeWidgetItem *month = window.dateTree()->findItems(QStringLiteral("本月"), Qt::MatchRecursive).value(0);
    ASSERT_NE(month, nullptr);
    window.dateTree()->setCurrentItem(month);
    // The rectangle is in viewport coordinates, so the click has to go to the viewport and not to
    // the tree widget itself.
    const QRect area = window.dateTree()->visualItemRect(month);
    QTest::mouseClick(window.dateTree()->viewport(), Qt::LeftButton, {}, area.center());
    ASSERT_TRUE(WaitFor(loaded, ++reads));
    EXPECT_EQ(env.bodiesOf("AA_GetPackData").back(), ReadBody(1, 1, "datediff(month,opdate,getdate())=0"));
    EXPECT_EQ(Buttons(window), (QList<bool>{false, false, true, true, true}));
}

// Three rows deleted one request each, last selected first; the refused one
// stays, selected, and is listed as "序号n：" with the server's message.
TEST_F(SystemLogWindowTest, DeleteListsTheRefusedRowByItsPosition)
{
    // The row is picked out by the condition text in the request. An empty "msg" counts as
    // success; a filled one is the reason for a refusal.
    env.answer("AA_Delete1", [](const testsupport::RecordedRequest &request) {
        const bool refused = request.Body.find("logid=12") != std::string::npos;
        return testsupport::ScriptedReply::Envelope({{"msg", refused ? "该日志不能删除" : ""}});
    });
    SystemLogWindow window;
    QSignalSpy loaded(&window, &SystemLogWindow::pageLoaded);
    window.show();
    ASSERT_TRUE(WaitFor(loaded));
    ASSERT_EQ(window.rows()->rowCount(), 3);

    // Nothing checked: the message, before any question, and nothing is sent.
    testsupport::ExpectEachCommandWantsCheckedRows({
        {"删除", window.grid()->view(), [&] { window.deleteButton()->click(); }},
        {"导出数据", window.grid()->view(), [&] { window.ExportRows(); }},
    });
    EXPECT_TRUE(env.bodiesOf("AA_Delete1").empty());

    // The answer must be in place before the click, because the question comes up while the click
    // is being handled.
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    NoticeCatcher notice;
    window.grid()->view()->selectAll();
    QSignalSpy deleted(&window, &SystemLogWindow::deleteFinished);
    window.deleteButton()->click();
    ASSERT_TRUE(WaitFor(deleted));
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("是否确定删除勾选的3条记录？")});
    const auto bodies = env.bodiesOf("AA_Delete1");
    ASSERT_EQ(bodies.size(), 3u);
    // The table shows logid 13, 12, 11 from top to bottom, so 11 + i for i = 0, 1, 2 expects the
    // bottom row to be sent first and the top row last.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bodies[size_t(i)], "{\"loginflag\":\"0\",\"accountid\":3,\"opid\":7,\"tbname\":\"xt_log\",\"condition\":\"logid=" +
                                         std::to_string(11 + i) + "\"}");
    // The notice may appear after deleteFinished, so it is polled for up to 20 seconds instead of
    // being read at once.
    ASSERT_TRUE(QTest::qWaitFor([&notice] { return !notice.text().isEmpty(); }, 20000));
    // logid 12 was the second row when the delete began, hence 2, although it ends up as the sole
    // row at index 0. Carriage returns and outer blanks are dropped so that just the wording is
    // compared.
    EXPECT_EQ(QString(notice.text()).remove(QLatin1Char('\r')).trimmed(), QStringLiteral("序号2：该日志不能删除"));
    ASSERT_EQ(window.rows()->rowCount(), 1);
    EXPECT_EQ(window.rows()->integer(0, window.rows()->fieldIndex(u"logid")), 12);
    EXPECT_EQ(window.grid()->selectedRows(), QList<int>{0});
    EXPECT_EQ(env.bodiesOf("AA_GetPackData").size(), 1u); // the server is not read again
}
