// The bill query against the reference server on the demo company: eight
// receipts (two of today waiting, one of yesterday waiting without lines,
// three audited, two void), searched, paged, operated on, copied and edited.

#include "support/NoticeCatcher.h"

#include "bills/BillWindowFactories.h"
#include "bills/NewReceiptWindow.h"
#include "bills/ReceiptFrameBase.h"
#include "core/ClientSession.h"
#include "core/MemTable.h"
#include "core/Rights.h"
#include "coreui/ClientEvents.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/FailedRecordsDialog.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "coreui/PagingBar.h"
#include "coreui/PickBox.h"
#include "printing/BillOperations.h"
#include "printing/BillPrintService.h"
#include "printing/PrintTemplateStore.h"
#include "printing/BillQueryWindow.h"
#include "shell/ShellFactoryNames.h"
#include "support/CommandRightsTable.h"
#include "support/InProcessServer.h"
#include "support/NothingCheckedTable.h"
#include "support/RecordingHttpServer.h"


#include <QSet>
#include <QAbstractButton>
#include <QApplication>
#include <cmath>
#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

using core::PageAction;
using printing::BillQueryWindow;

namespace
{

bool Wait(QSignalSpy &spy, int count = 1)
{
    while (spy.count() < count)
        if (!spy.wait(20000))
            return false;
    return true;
}

template <typename F> bool WaitUntil(F &&condition)
{
    for (int i = 0; i < 2000 && !condition(); ++i)
        QTest::qWait(10);
    return condition();
}

class BillQueryTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.started());
        m_window = new BillQueryWindow;
        QSignalSpy loaded(m_window.data(), &BillQueryWindow::listLoaded);
        m_window->show();
        ASSERT_TRUE(Wait(loaded));
    }
    void TearDown() override
    {
        delete m_window.data();
        coreui::WaitForWorkers();
    }

    void exec(const std::string &sql)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(m_server.accountDatabase().c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    std::string scalar(const std::string &sql)
    {
        sqlite3 *db = nullptr;
        sqlite3_open(m_server.accountDatabase().c_str(), &db);
        sqlite3_stmt *s = nullptr;
        std::string out = "<none>";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW &&
            sqlite3_column_text(s, 0))
            out = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        sqlite3_close(db);
        return out;
    }

    // Runs a command that reads the list and waits for the read and the lines of its first row.
    template <typename F> void Read(F &&command)
    {
        QSignalSpy loaded(m_window.data(), &BillQueryWindow::listLoaded);
        command();
        ASSERT_TRUE(Wait(loaded));
        coreui::WaitForWorkers();
    }
    QList<qint64> Ids()
    {
        core::MemTable &t = m_window->bills();
        QList<qint64> ids;
        const int col = t.fieldIndex(u"saleid");
        for (int r = 0; r < t.rowCount(); ++r)
            ids << t.integer(r, col);
        return ids;
    }
    int GridRowOf(qint64 id)
    {
        core::MemTable &t = m_window->bills();
        const int col = t.fieldIndex(u"saleid");
        for (int r = 0; r < t.rowCount(); ++r)
            if (t.integer(r, col) == id)
                return m_window->masterGrid()->model()->gridRow(r);
        return -1;
    }
    void Select(const QList<qint64> &ids)
    {
        auto *view = m_window->masterGrid()->view();
        view->clearSelection();
        for (qint64 id : ids)
            view->selectionModel()->select(m_window->masterGrid()->model()->index(GridRowOf(id), 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    void Focus(qint64 id)
    {
        auto *view = m_window->masterGrid()->view();
        view->selectionModel()->setCurrentIndex(m_window->masterGrid()->model()->index(GridRowOf(id), 0),
                                                QItemSelectionModel::NoUpdate);
    }
    QString TextOf(qint64 id, const char16_t *column)
    {
        core::MemTable &t = m_window->bills();
        const int key = t.fieldIndex(u"saleid");
        for (int r = 0; r < t.rowCount(); ++r)
            if (t.integer(r, key) == id)
                return t.text(r, t.fieldIndex(column));
        return QStringLiteral("<gone>");
    }
    QString Label(const char *name) { return m_window->findChild<QLabel *>(QString::fromLatin1(name))->text(); }
    // A click on a cell of a grid row, as the operator makes it.
    void ClickRow(int gridRow, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        auto *view = m_window->masterGrid()->view();
        const QRect cell = view->visualRect(m_window->masterGrid()->model()->index(gridRow, 1));
        QTest::mouseClick(view->viewport(), button, modifiers, cell.center());
    }
    // Every bill as id:state, by id.
    std::string States() { return scalar("SELECT group_concat(saleid||':'||billstate, ' ') FROM (SELECT * FROM ss_sale ORDER BY saleid)"); }
    bool Enabled(PageAction a) { return m_window->pagingBar()->pageButton(a)->isEnabled(); }
    // Runs a bill operation answered Yes; the notice's text.
    QString Operate(printing::BillOperationKind kind, coreui::ScopedMessageAnswer &answer)
    {
        NoticeCatcher notice;
        QSignalSpy finished(m_window.data(), &BillQueryWindow::operationFinished);
        answer.setAnswer(QMessageBox::Yes);
        m_window->runOperation(kind);
        EXPECT_TRUE(Wait(finished));
        EXPECT_TRUE(coreui::WaitForWorkers());
        QTest::qWait(20);
        return notice.text();
    }

    testsupport::InProcessServer m_server;
    QPointer<BillQueryWindow> m_window;
};

TEST_F(BillQueryTest, OpeningListsTodaysBillsNewestFirstWithTheLinesOfTheFirst)
{
    EXPECT_EQ(m_window->objectName(), QStringLiteral("BillQueryWindow"));
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("收据查询"));
    EXPECT_EQ(m_window->fullWhere(), QStringLiteral("1=1 and datediff(day,billdate,getdate())=0"));
    EXPECT_EQ(m_window->dateTree()->currentItem()->text(0), QStringLiteral("今日"));
    EXPECT_EQ(Ids(), (QList<qint64>{2, 1}));
    EXPECT_EQ(Label("rowCountLabel"), QStringLiteral("总记录：2"));
    EXPECT_EQ(Label("pageCountLabel"), QStringLiteral("总页数：1"));
    EXPECT_EQ(Label("currentPageLabel"), QStringLiteral("当前页：1"));
    // One page: every paging button off.
    for (PageAction a : {PageAction::First, PageAction::Prior, PageAction::Next, PageAction::Last, PageAction::All})
        EXPECT_FALSE(Enabled(a));
    // The list's columns begin with the key and the bill kind; the first row's lines are shown.
    core::MemTable &bills = m_window->bills();
    EXPECT_EQ(bills.field(0).name, QStringLiteral("saleid"));
    EXPECT_EQ(bills.field(1).name, QStringLiteral("billtype"));
    ASSERT_TRUE(WaitUntil([&] { return m_window->currentBill() == 2 && m_window->lines().rowCount() == 2; }));
    // The lines' layout is the receipt window's: here nothing is edited, and
    // the line remark's list is plain text.
    auto *linesModel = m_window->linesGrid()->model();
    const int qty = linesModel->columnOfField(QStringLiteral("qty"));
    const int remark = linesModel->columnOfField(QStringLiteral("d_remark"));
    ASSERT_GE(qty, 0);
    ASSERT_GE(remark, 0);
    EXPECT_FALSE(linesModel->flags(linesModel->index(0, qty)) & Qt::ItemIsEditable);
    EXPECT_EQ(linesModel->columns()[remark].kind, int(coreui::EditorKind::Text));
    EXPECT_EQ(m_window->searchModeBox()->count(), 13);
    EXPECT_EQ(m_window->searchModeBox()->currentText(), QStringLiteral("模糊查询"));

    // Another row's lines when the cursor moves.
    // The first row's load may still be answering when the cursor moves: wait
    // for the lines of the row now current.
    Focus(1);
    core::MemTable &l = m_window->lines();
    ASSERT_TRUE(WaitUntil([&] { return m_window->currentBill() == 1 && l.rowCount() == 2 && l.integer(0, 0) == 1; }));
    EXPECT_EQ(l.field(0).name, QStringLiteral("saleid"));
    EXPECT_EQ(l.field(1).name, QStringLiteral("saledetailid"));
    EXPECT_EQ(l.integer(0, 0), 1);
}

TEST_F(BillQueryTest, SearchesAndTreeNodes)
{
    // The whole list.
    Read([&] { m_window->selectNode(QStringLiteral("全部")); });
    EXPECT_EQ(m_window->fullWhere(), QStringLiteral("1=1"));
    EXPECT_EQ(Ids(), (QList<qint64>{8, 7, 6, 5, 4, 3, 2, 1}));

    // A customer search with a quote: doubled inside each of the four patterns, nothing found, no lines.
    m_window->searchModeBox()->setCurrentIndex(4);
    m_window->searchBox()->setText(QStringLiteral("O'Neil"));
    Read([&] { m_window->search(); });
    EXPECT_EQ(m_window->baseWhere().count(QStringLiteral("'%O''Neil%'")), 4);
    EXPECT_TRUE(Ids().isEmpty());
    EXPECT_FALSE(m_window->lines().isOpen());
    EXPECT_EQ(Label("rowCountLabel"), QStringLiteral("总记录：0"));

    // The customer of bill 5 by a part of its name.
    const QString name = QString::fromStdString(scalar("SELECT kh_name FROM ss_sale WHERE saleid=5"));
    m_window->searchBox()->setText(name.mid(1, 3));
    Read([&] { m_window->search(); });
    EXPECT_TRUE(Ids().contains(5));

    // By date, as typed: today's ISO date finds today's bills under the whole tree.
    m_window->searchModeBox()->setCurrentIndex(2);
    m_window->searchBox()->setText(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    Read([&] { m_window->search(); });
    EXPECT_EQ(Ids(), (QList<qint64>{2, 1}));

    // A node after a search lists the node's bills without the search.
    Read([&] { m_window->selectNode(QStringLiteral("已作废")); });
    EXPECT_EQ(m_window->fullWhere(), QStringLiteral("1=1 and billstate=2"));
    EXPECT_EQ(Ids(), (QList<qint64>{8, 7}));
    // A search keeps the node's condition.
    m_window->searchModeBox()->setCurrentIndex(3);
    m_window->searchBox()->setText(QStringLiteral("张三"));
    Read([&] { m_window->search(); });
    EXPECT_EQ(m_window->fullWhere(), QStringLiteral(" a.op_name like '%张三%' and billstate=2"));
    EXPECT_EQ(Ids(), (QList<qint64>{8, 7}));
    // "显示全部" with a text reads nothing; choosing it drops the search at once.
    m_window->searchModeBox()->setCurrentIndex(12);
    QSignalSpy loaded(m_window.data(), &BillQueryWindow::listLoaded);
    m_window->search();
    QTest::qWait(50);
    EXPECT_EQ(loaded.count(), 0);
    Read([&] { Q_EMIT m_window->searchModeBox()->activated(12); });
    EXPECT_EQ(m_window->fullWhere(), QStringLiteral("1=1 and billstate=2"));
}

TEST_F(BillQueryTest, PagesThroughTheList)
{
    exec("UPDATE xt_accountset SET cfgvalues='3' WHERE cfgkey='pagesize_p'");
    Read([&] { m_window->selectNode(QStringLiteral("全部")); });
    EXPECT_EQ(Ids(), (QList<qint64>{8, 7, 6}));
    EXPECT_EQ(Label("pageCountLabel"), QStringLiteral("总页数：3"));
    EXPECT_FALSE(Enabled(PageAction::First));
    EXPECT_TRUE(Enabled(PageAction::Next));
    EXPECT_TRUE(Enabled(PageAction::All));
    Read([&] { m_window->pagingBar()->pageButton(PageAction::Next)->click(); });
    EXPECT_EQ(Ids(), (QList<qint64>{5, 4, 3}));
    EXPECT_EQ(Label("currentPageLabel"), QStringLiteral("当前页：2"));
    EXPECT_TRUE(Enabled(PageAction::First));
    Read([&] { m_window->pagingBar()->pageButton(PageAction::Last)->click(); });
    EXPECT_EQ(Ids(), (QList<qint64>{2, 1}));
    EXPECT_FALSE(Enabled(PageAction::Next));
    EXPECT_FALSE(Enabled(PageAction::Last));
    Read([&] { m_window->pagingBar()->pageButton(PageAction::Prior)->click(); });
    EXPECT_EQ(Ids(), (QList<qint64>{5, 4, 3}));
    // "刷新" reads the same page again.
    Read([&] { m_window->reloadList(); });
    EXPECT_EQ(Ids(), (QList<qint64>{5, 4, 3}));
    Read([&] { m_window->pagingBar()->pageButton(PageAction::All)->click(); });
    EXPECT_EQ(Ids().size(), 8);
    for (PageAction a : {PageAction::First, PageAction::Prior, PageAction::Next, PageAction::Last, PageAction::All})
        EXPECT_FALSE(Enabled(a));
    // Until the next node click.
    Read([&] { m_window->selectNode(QStringLiteral("全部")); });
    EXPECT_EQ(Ids(), (QList<qint64>{8, 7, 6}));
    EXPECT_TRUE(Enabled(PageAction::All));
}

TEST_F(BillQueryTest, OperationsChangeTheRowsFromTheServersAnswers)
{
    coreui::ScopedMessageAnswer answer(QMessageBox::Yes);
    Read([&] { m_window->selectNode(QStringLiteral("全部")); });

    // Audit the two of today: the rows show the server's state and auditor.
    Select({1, 2});
    EXPECT_EQ(Operate(printing::BillOperationKind::Audit, answer), QString());
    EXPECT_TRUE(answer.texts().contains(QStringLiteral("是否确定审核单据？")));
    EXPECT_EQ(TextOf(1, u"billstate"), QStringLiteral("1"));
    EXPECT_EQ(TextOf(2, u"billstate"), QStringLiteral("1"));
    EXPECT_EQ(scalar("SELECT billstate FROM ss_sale WHERE saleid=2"), "1");

    // Void bill 3 (waiting) and 4 (audited): both void.
    Select({3, 4});
    EXPECT_EQ(Operate(printing::BillOperationKind::Void, answer), QString());
    EXPECT_EQ(TextOf(3, u"billstate"), QStringLiteral("2"));
    EXPECT_EQ(TextOf(4, u"billstate"), QStringLiteral("2"));

    // Delete three of which the middle one is refused: two rows go, one line
    // names the refused row by its number in the grid.
    exec("UPDATE ss_sale SET billstate=0 WHERE saleid IN (6, 8)");
    Read([&] { m_window->reloadList(); });
    Select({8, 7, 6}); // rows 1, 2, 3; bill 7 is void
    answer.clear();
    const QString notice = Operate(printing::BillOperationKind::Delete, answer);
    EXPECT_EQ(answer.texts().value(0), QStringLiteral("是否确定删除勾选的3条记录？"));
    EXPECT_EQ(notice.trimmed(), QStringLiteral("序号2：只有待审核的单据才能删除！"));
    EXPECT_FALSE(Ids().contains(8));
    EXPECT_FALSE(Ids().contains(6));
    EXPECT_TRUE(Ids().contains(7));
    EXPECT_EQ(m_window->masterGrid()->selectedRows(), (QList<int>{GridRowOf(7)}));
    EXPECT_EQ(scalar("SELECT count(*) FROM ss_sale WHERE saleid IN (6, 8)"), "0");
    EXPECT_EQ(scalar("SELECT count(*) FROM ss_saledetail WHERE saleid IN (6, 8)"), "0");
    EXPECT_TRUE(m_window->isListLoaded());
}

TEST_F(BillQueryTest, DeletingTheLastRowsClosesTheLines)
{
    coreui::ScopedMessageAnswer answer(QMessageBox::Yes);
    ASSERT_EQ(Ids(), (QList<qint64>{2, 1}));
    Select({2, 1});
    EXPECT_EQ(Operate(printing::BillOperationKind::Delete, answer), QString());
    EXPECT_TRUE(Ids().isEmpty());
    EXPECT_FALSE(m_window->lines().isOpen());
}

TEST_F(BillQueryTest, RightsAreCheckedBeforeTheQuestion)
{
    m_server.loginAs(2, QStringLiteral("张三"), QString(),
                     QStringLiteral("0101502,0101511"));
    coreui::ScopedMessageAnswer answer(QMessageBox::Yes);
    Select({1});
    struct Case {
        printing::BillOperationKind kind;
        const char *word;
    };
    for (const Case &c : {Case{printing::BillOperationKind::Audit, "审核"}, Case{printing::BillOperationKind::UnAudit, "反审核"},
                          Case{printing::BillOperationKind::Void, "作废"}, Case{printing::BillOperationKind::UnVoid, "反作废"},
                          Case{printing::BillOperationKind::Delete, "删除"}}) {
        answer.clear();
        m_window->runOperation(c.kind);
        EXPECT_EQ(answer.texts(),
                  QStringList{QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->收据查询中添加【") +
                              QString::fromUtf8(c.word) + QStringLiteral("】权限！")});
    }
    EXPECT_EQ(scalar("SELECT billstate FROM ss_sale WHERE saleid=1"), "0");
    // Export of the list: the statistics' text.
    answer.clear();
    m_window->exportList();
    EXPECT_EQ(answer.texts(), QStringList{QStringLiteral(
                                  "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->收据查询统计中添加【导出】权限！")});
    // A "No" to the question sends nothing.
    m_server.loginAs(1, QStringLiteral("管理员"), QStringLiteral("管理员权限"));
    answer.clear();
    answer.setAnswer(QMessageBox::No);
    m_window->runOperation(printing::BillOperationKind::Audit);
    coreui::WaitForWorkers();
    EXPECT_EQ(answer.texts(), QStringList{QStringLiteral("是否确定审核单据？")});
    EXPECT_EQ(scalar("SELECT billstate FROM ss_sale WHERE saleid=1"), "0");
}

// Every command of the list over its checked bills, with none checked: the
// message, and no question, file, menu or request (a "是" to a question that
// went on with nothing checked did nothing, silently).
TEST_F(BillQueryTest, EveryCommandOverCheckedBillsWantsOne)
{
    QTableView *list = m_window->masterGrid()->view();
    auto op = [this](printing::BillOperationKind kind) { return [this, kind] { m_window->runOperation(kind); }; };
    testsupport::ExpectEachCommandWantsCheckedRows({
        {"审核", list, op(printing::BillOperationKind::Audit)},
        {"反审核", list, op(printing::BillOperationKind::UnAudit)},
        {"作废", list, op(printing::BillOperationKind::Void)},
        {"反作废", list, op(printing::BillOperationKind::UnVoid)},
        {"删除", list, op(printing::BillOperationKind::Delete)},
        {"导出数据", list, [this] { m_window->exportList(); }},
        {"导出打印图片", list, [this] { m_window->exportPrintImages(); }},
        {"打印", list, [this] { m_window->showPrintMenu(); }},
    });
}

// Each operation of the list against its own right: only that right (and
// browsing) lets it ask its question; every other right is refused.
TEST_F(BillQueryTest, EachOperationNeedsItsOwnRight)
{
    Select({1});
    auto op = [this](printing::BillOperationKind kind) { return [this, kind] { m_window->runOperation(kind); }; };
    const QList<testsupport::CommandRight> table = {
        {"审核", "0101506", u"收据查询", u"审核", op(printing::BillOperationKind::Audit)},
        {"反审核", "0101507", u"收据查询", u"反审核", op(printing::BillOperationKind::UnAudit)},
        {"作废", "0101508", u"收据查询", u"作废", op(printing::BillOperationKind::Void)},
        {"反作废", "0101509", u"收据查询", u"反作废", op(printing::BillOperationKind::UnVoid)},
        {"删除", "0101505", u"收据查询", u"删除", op(printing::BillOperationKind::Delete)},
        {"导出", "0101510", u"收据查询统计", u"导出", [this] { m_window->exportList(); }},
    };
    testsupport::ExpectEachCommandNeedsItsRight(table, {QStringLiteral("0101502")}, core::kStaffMenuPath);
    EXPECT_EQ(scalar("SELECT billstate FROM ss_sale WHERE saleid=1"), "0");
}

// What each operation sends: the list talks to the reference server through a
// recording relay, and every operation's request carries its proflag and
// billflag (void and un-void -100) for the checked bill.
TEST_F(BillQueryTest, EachOperationSendsItsProflagAndBillflag)
{
    const int target = QUrl(core::Session().BaseUrl).port();
    ASSERT_GT(target, 0);
    testsupport::RecordingHttpServer relay;
    testsupport::RelayTo(relay, target);
    QUrl base(core::Session().BaseUrl);
    base.setPort(relay.port());
    core::Session().BaseUrl = base.toString();

    coreui::ScopedMessageAnswer answer(QMessageBox::Yes);
    Read([&] { m_window->selectNode(QStringLiteral("全部")); });
    struct Case {
        printing::BillOperationKind kind;
        const char *caption;
        int proflag;
        int billflag;
    };
    // One bill through every state: waiting, audited, waiting, void, waiting, gone.
    const Case cases[] = {
        {printing::BillOperationKind::Audit, "审核", 0, 0},      {printing::BillOperationKind::UnAudit, "反审核", 1, 0},
        {printing::BillOperationKind::Void, "作废", 2, -100},    {printing::BillOperationKind::UnVoid, "反作废", 3, -100},
        {printing::BillOperationKind::Delete, "删除", 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        relay.clearRequests();
        Select({1});
        EXPECT_EQ(Operate(c.kind, answer), QString());
        std::vector<nlohmann::json> sent;
        for (const auto &request : relay.requests())
            if (request.Path.find("AA_YesNoDelBill") != std::string::npos)
                sent.push_back(nlohmann::json::parse(request.Body, nullptr, false));
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_TRUE(sent[0].is_object());
        auto number = [&](const char *key) {
            const nlohmann::json &v = sent[0].value(key, nlohmann::json());
            return v.is_string() ? std::stoi(v.get<std::string>()) : v.is_number() ? v.get<int>() : -9999;
        };
        EXPECT_EQ(number("proflag"), c.proflag);
        EXPECT_EQ(number("billflag"), c.billflag);
        EXPECT_EQ(number("tbid"), 1);
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM ss_sale WHERE saleid=1"), "0");
}

TEST_F(BillQueryTest, CellsShowTheBillsState)
{
    Read([&] { m_window->selectNode(QStringLiteral("全部")); });
    auto *model = m_window->masterGrid()->model();
    const int state = model->columnOfField(QStringLiteral("billstate"));
    const int code = model->columnOfField(QStringLiteral("billcode"));
    ASSERT_GE(state, 0);
    ASSERT_GE(code, 0);
    const QColor face = m_window->palette().color(QPalette::Button);
    // A void bill's row: every column on the button face.
    for (int c = 0; c < model->columnCount(); ++c)
        EXPECT_EQ(model->index(GridRowOf(8), c).data(Qt::BackgroundRole).value<QColor>(), face) << c;
    // A bill awaiting its audit: its state in pink-red (red FF, green 35, blue 9A), bold.
    EXPECT_EQ(model->index(GridRowOf(1), state).data(Qt::ForegroundRole).value<QColor>(), QColor(0xFF, 0x35, 0x9A));
    EXPECT_TRUE(model->index(GridRowOf(1), state).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(model->index(GridRowOf(1), code).data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(model->index(GridRowOf(5), state).data(Qt::ForegroundRole).isValid());
    // Each column is wide enough for its caption and the rows in view ("待审核"
    // with its picture, "电脑端", the bill number, the date).
    const QTableView *table = m_window->masterGrid()->view();
    const QAbstractItemView *view = table;
    for (int c = 0; c < model->columnCount(); ++c) {
        if (!table->isColumnHidden(c)) {
            EXPECT_GE(table->columnWidth(c), view->sizeHintForColumn(c)) << c;
        }
    }
    // Every cell of the void bill stays readable: its lettering (black where the
    // cell sets none) stands out from the button face.
    const auto lightness = [](const QColor &c) { return 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF(); };
    for (int c = 0; c < model->columnCount(); ++c) {
        const QVariant fore = model->index(GridRowOf(8), c).data(Qt::ForegroundRole);
        const QColor letters = fore.isValid() ? fore.value<QColor>() : QColor(Qt::black);
        EXPECT_GT(std::abs(lightness(letters) - lightness(face)), 0.25) << c << ' ' << letters.name().toStdString();
    }
}

TEST_F(BillQueryTest, CopyOpensANewReceiptOfTheBillsKindFilledFromIt)
{
    // What the main window does for OpenNewBillAndCopy, without the main
    // window: a new receipt window of the kind, which copies the bill of the
    // session's copy ids when it opens.
    bills::RegisterBillWindows();
    QPointer<bills::NewReceiptWindow> opened;
    QStringList asked; // kind/master/detail
    coreui::FactoryRegistry::add(QString::fromLatin1(coreui::factory::OpenNewBillAndCopy),
                                 [&](const QVariantMap &args, QWidget *) {
                                     const int kind = args.value(QStringLiteral("billKind")).toInt();
                                     asked << QStringLiteral("%1/%2/%3").arg(kind).arg(core::Session().CopyMasterId).arg(
                                                  core::Session().CopyDetailId);
                                     core::Session().NewBillKind = kind;
                                     opened = qobject_cast<bills::NewReceiptWindow *>(
                                         coreui::FactoryRegistry::invoke(QString::fromLatin1(shell::factory::NewBill))
                                             .value<QWidget *>());
                                     if (opened)
                                         opened->show();
                                     return QVariant();
                                 });
    Read([&] { m_window->selectNode(QStringLiteral("全部")); });

    // Bill 3 has no product lines: the new receipt is of that kind.
    Focus(3);
    m_window->copyBill();
    EXPECT_EQ(asked, QStringList{QStringLiteral("1/3/3")});
    if (opened) {
        QSignalSpy header(opened->frame(), &bills::ReceiptFrameBase::headerLoaded);
        EXPECT_TRUE(Wait(header));
    }
    delete opened.data();
    coreui::WaitForWorkers();

    // Bill 5 with product lines: its customer is in the new receipt.
    Focus(5);
    asked.clear();
    m_window->copyBill();
    EXPECT_EQ(asked, QStringList{QStringLiteral("0/5/5")});
    ASSERT_TRUE(opened);
    QSignalSpy header(opened->frame(), &bills::ReceiptFrameBase::headerLoaded);
    ASSERT_TRUE(Wait(header));
    coreui::WaitForWorkers();
    EXPECT_EQ(opened->frame()->findChild<coreui::PickBox *>(QStringLiteral("customerBox"))->text(),
              QString::fromStdString(scalar("SELECT kh_name FROM ss_sale WHERE saleid=5")));
    delete opened.data();
    coreui::FactoryRegistry::remove(QString::fromLatin1(coreui::factory::OpenNewBillAndCopy));
    coreui::WaitForWorkers();
}

TEST_F(BillQueryTest, AnEditReReadsTheRowAndItsLines)
{
    Focus(1);
    coreui::WaitForWorkers();
    // The edit dialog stands in: it changes the bill on the server and reports a save.
    int asked = 0;
    coreui::FactoryRegistry::add(QString::fromLatin1(coreui::factory::EditBill), [&](const QVariantMap &args, QWidget *) {
        ++asked;
        EXPECT_EQ(args.value(QStringLiteral("saleId")).toInt(), 1);
        EXPECT_EQ(args.value(QStringLiteral("billType")).toInt(), 0);
        exec("UPDATE ss_sale SET m_remark='改过', totalamt=99 WHERE saleid=1");
        exec("DELETE FROM ss_saledetail WHERE saledetailid=(SELECT min(saledetailid) FROM ss_saledetail WHERE saleid=1)");
        return QVariant(1);
    });
    QSignalSpy refreshed(m_window.data(), &BillQueryWindow::billRefreshed);
    QSignalSpy lines(m_window.data(), &BillQueryWindow::linesLoaded);
    m_window->editBill();
    ASSERT_TRUE(Wait(refreshed));
    ASSERT_TRUE(Wait(lines));
    coreui::WaitForWorkers();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(TextOf(1, u"totalamt").toDouble(), 99);
    EXPECT_EQ(m_window->lines().rowCount(), 1);
    coreui::FactoryRegistry::remove(QString::fromLatin1(coreui::factory::EditBill));
}

TEST_F(BillQueryTest, PrintMenuListsTheLocalTemplatesAndPrintsTheCheckedBills)
{
    // Two receipt templates in the program folder.
    QDir().mkpath(QDir(core::Session().AppDir).filePath(QStringLiteral("Print")));
    // "标准样式" twice, once of each kind, as the demo company has it.
    QList<int> ids;
    for (const char *name : {"a.fr3", "b.fr3", "c.fr3", "d.fr3"}) {
        printing::PrintTemplate t;
        t.styleName = ids.size() < 2 ? QString::fromLatin1(name) : QStringLiteral("标准样式");
        t.flag2 = ids.size() == 3 ? 1 : 0;
        t.defaultName = printing::KindName(t.flag2);
        t.mydefineName = QStringLiteral("收据");
        t.printFile = QString::fromLatin1(name);
        t.qty = 2;
        ASSERT_TRUE(printing::PrintTemplateStore::insert(t));
        ids << t.recId;
        QFile::copy(QDir(QStringLiteral(RECEIPT_APP_DIR)).filePath(QStringLiteral("Print_bak/Sample_Receipt_Y.fr3")),
                    printing::TemplateFilePath(t.printFile));
    }
    int printed = 0;
    printing::BillPrintService::Output output;
    output.preview = [&](const report::PreparedReport &, QWidget *) { return false; };
    QStringList printedTexts; // every text of each print, in the order printed
    output.print = [&](const report::PreparedReport &p, QString *) {
        ++printed;
        QString text;
        for (const auto &page : p.pages)
            for (const auto &item : page.items)
                text += item.text + QLatin1Char('\n');
        printedTexts << text;
        return true;
    };
    output.design = [](report::Report &, QWidget *) {};
    printing::BillPrintService::instance().setOutput(output);

    coreui::ScopedMessageAnswer answer(QMessageBox::Ok);
    // Without the print right: its refusal, no menu.
    m_server.loginAs(2, QStringLiteral("张三"), QString(), QStringLiteral("0101502"));
    m_window->showPrintMenu();
    EXPECT_EQ(answer.texts(), QStringList{printing::BillQueryRefusal(QStringLiteral("打印"))});
    EXPECT_TRUE(m_window->printMenu()->actions().isEmpty());
    m_server.loginAs(1, QStringLiteral("管理员"), QStringLiteral("管理员权限"));

    // The menu opens over checked bills (with none, "请选勾选！" instead).
    ASSERT_FALSE(Ids().isEmpty());
    Select({Ids().first()});
    QTimer::singleShot(0, m_window->printMenu(), &QMenu::close);
    m_window->showPrintMenu();
    const QList<QAction *> items = m_window->printMenu()->actions();
    ASSERT_GE(items.size(), 2);
    QAction *second = m_window->printMenu()->findChild<QAction *>(QStringLiteral("DefaultName_%1").arg(ids[1]));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(), QStringLiteral("b.fr3"));
    // No two entries read the same.
    QStringList texts;
    for (QAction *a : items)
        texts << a->text();
    EXPECT_EQ(texts.size(), 4);
    EXPECT_TRUE(texts.contains(QStringLiteral("标准样式（有明细收据）")));
    EXPECT_TRUE(texts.contains(QStringLiteral("标准样式（无明细收据）")));
    EXPECT_EQ(QSet<QString>(texts.begin(), texts.end()).size(), texts.size());

    // Every bill of the list, so that checked rows can lie apart.
    Read([&] { m_window->selectNode(QStringLiteral("全部")); });
    // The checked bills print from the last checked row of the grid to the
    // first: one by one, a print each in that order; merged, one print whose
    // pages run in that order.
    struct Case
    {
        QList<qint64> checked;
        bool merged;
    };
    const Case cases[] = {
        {{1, 2}, false},       {{1, 2}, true},       {{8, 5, 1}, false}, {{8, 5, 1}, true},
        {{3, 6, 4, 7}, false}, {{3, 6, 4, 7}, true}, {{6}, false},       {{6}, true},
    };
    core::Session().printpreview = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.merged ? QStringLiteral("merged") : QStringLiteral("one by one"))
                         .arg(QString::number(c.checked.size()))
                         .toStdString());
        core::Session().printfixed = c.merged;
        QList<qint64> expected = c.checked;
        std::sort(expected.begin(), expected.end(), [&](qint64 a, qint64 b) { return GridRowOf(a) > GridRowOf(b); });
        QStringList codes;
        for (qint64 id : expected)
            codes << TextOf(id, u"billcode");
        int counted = 0;
        for (qint64 id : c.checked)
            counted += TextOf(id, u"printqty").toInt();
        printed = 0;
        printedTexts.clear();
        Select(c.checked);
        QSignalSpy finished(&printing::BillPrintService::instance(), &printing::BillPrintService::finished);
        if (c.merged)
            m_window->printBills(ids[0]);
        else
            second->trigger();
        ASSERT_TRUE(Wait(finished, c.merged ? 1 : int(c.checked.size())));
        coreui::WaitForWorkers();
        // Where each bill's number first appears in each print.
        QList<QList<qsizetype>> at;
        for (const QString &text : printedTexts) {
            QList<qsizetype> positions;
            for (const QString &code : codes)
                positions << text.indexOf(code);
            at << positions;
        }
        if (c.merged) {
            ASSERT_EQ(printed, 1);
            EXPECT_EQ(finished.first().first().value<printing::BillPrintOutcome>().requests, 2 * c.checked.size());
            for (int i = 0; i < codes.size(); ++i) {
                EXPECT_GE(at[0][i], 0) << codes[i].toStdString();
                if (i > 0) {
                    EXPECT_GT(at[0][i], at[0][i - 1]) << codes[i].toStdString();
                }
            }
        } else {
            EXPECT_EQ(m_window->printStyle(), ids[1]);
            ASSERT_EQ(printed, c.checked.size());
            for (int p = 0; p < codes.size(); ++p)
                for (int i = 0; i < codes.size(); ++i)
                    EXPECT_EQ(at[p][i] >= 0, i == p) << "print " << p << ", bill " << codes[i].toStdString();
        }
        // Each checked bill counted once more in its row.
        int countedAfter = 0;
        for (qint64 id : c.checked)
            countedAfter += TextOf(id, u"printqty").toInt();
        EXPECT_EQ(countedAfter, counted + int(c.checked.size()));
    }
    printing::BillPrintService::instance().setOutput(printing::BillPrintService::defaultOutput());
    coreui::WaitForWorkers();
}

TEST_F(BillQueryTest, AFailedReadLeavesAnEmptyListAndSaysSo)
{
    ASSERT_EQ(Ids().size(), 2);
    ASSERT_TRUE(WaitUntil([&] { return m_window->lines().rowCount() == 2; }));
    EXPECT_FALSE(m_window->pagingBar()->loadFailedLabel()->isVisibleTo(m_window));
    // No server at that address any more.
    const QString url = core::Session().BaseUrl;
    core::Session().BaseUrl = QStringLiteral("http://127.0.0.1:9/QVXSrv/8.2/TServerMethods1/");
    Read([&] { m_window->reloadList(); });
    EXPECT_TRUE(Ids().isEmpty());
    EXPECT_FALSE(m_window->lines().isOpen());
    EXPECT_TRUE(m_window->pagingBar()->loadFailedLabel()->isVisibleTo(m_window));
    EXPECT_EQ(Label("rowCountLabel"), QStringLiteral("总记录：0"));
    EXPECT_TRUE(m_window->isEnabled());
    // The next read that works takes the mark away.
    core::Session().BaseUrl = url;
    Read([&] { m_window->reloadList(); });
    EXPECT_EQ(Ids().size(), 2);
    EXPECT_FALSE(m_window->pagingBar()->loadFailedLabel()->isVisibleTo(m_window));
}

TEST_F(BillQueryTest, ClickingTheThirdRowDeletesThatBillAloneAndItsLinesGo)
{
    coreui::ScopedMessageAnswer answer(QMessageBox::Yes);
    exec("UPDATE ss_sale SET billstate=0");
    Read([&] { m_window->selectNode(QStringLiteral("全部")); });
    ASSERT_EQ(Ids(), (QList<qint64>{8, 7, 6, 5, 4, 3, 2, 1}));
    // Nothing is checked after the read; the first row is current.
    EXPECT_TRUE(m_window->masterGrid()->selectedRows().isEmpty());
    EXPECT_EQ(m_window->masterGrid()->view()->currentIndex().row(), 0);
    EXPECT_EQ(Label("rowCountLabel"), QStringLiteral("总记录：8"));

    ClickRow(2);
    EXPECT_EQ(m_window->masterGrid()->selectedRows(), (QList<int>{2}));
    ASSERT_TRUE(WaitUntil([&] { return m_window->currentBill() == 6 && m_window->lines().rowCount() > 0; }));
    QSignalSpy changed(&coreui::ClientEvents::instance(), &coreui::ClientEvents::receiptsChanged);
    EXPECT_EQ(Operate(printing::BillOperationKind::Delete, answer), QString());
    EXPECT_EQ(changed.count(), 1) << "the start page's totals are read again";
    EXPECT_EQ(Ids(), (QList<qint64>{8, 7, 5, 4, 3, 2, 1}));
    EXPECT_EQ(scalar("SELECT group_concat(saleid) FROM (SELECT saleid FROM ss_sale ORDER BY saleid)"), "1,2,3,4,5,7,8");
    // The lines of the deleted bill are gone from the pane, which shows those
    // of the row current now; the counts follow.
    const int current = m_window->masterGrid()->view()->currentIndex().row();
    ASSERT_GE(current, 0);
    const qint64 nowCurrent = Ids().at(m_window->masterGrid()->model()->tableRow(current));
    ASSERT_TRUE(WaitUntil([&] { return m_window->currentBill() == nowCurrent && m_window->lines().isOpen(); }));
    core::MemTable &lines = m_window->lines();
    EXPECT_EQ(std::to_string(lines.rowCount()),
              scalar("SELECT count(*) FROM ss_saledetail WHERE saleid=" + std::to_string(nowCurrent)));
    for (int r = 0; r < lines.rowCount(); ++r)
        EXPECT_EQ(lines.integer(r, lines.fieldIndex(u"saleid")), nowCurrent);
    EXPECT_EQ(Label("rowCountLabel"), QStringLiteral("总记录：7"));
    EXPECT_EQ(Label("pageCountLabel"), QStringLiteral("总页数：1"));
    EXPECT_TRUE(m_window->masterGrid()->selectedRows().isEmpty());
}

TEST_F(BillQueryTest, EveryBatchCommandTakesExactlyTheCheckedRows)
{
    // (command, the state every bill starts in, the states after it ran on
    // bills 6 and 4 — grid rows 3 and 5 of the whole list, checked by a click
    // and a Ctrl+click).
    struct Case {
        printing::BillOperationKind kind;
        const char *start;
        std::string after;
    };
    const Case cases[] = {
        {printing::BillOperationKind::Audit, "0", "1:0 2:0 3:0 4:1 5:0 6:1 7:0 8:0"},
        {printing::BillOperationKind::UnAudit, "1", "1:1 2:1 3:1 4:0 5:1 6:0 7:1 8:1"},
        {printing::BillOperationKind::Void, "0", "1:0 2:0 3:0 4:2 5:0 6:2 7:0 8:0"},
        {printing::BillOperationKind::UnVoid, "2", "1:2 2:2 3:2 4:0 5:2 6:0 7:2 8:2"},
        {printing::BillOperationKind::Delete, "0", "1:0 2:0 3:0 5:0 7:0 8:0"},
    };
    coreui::ScopedMessageAnswer answer(QMessageBox::Yes);
    for (const Case &c : cases) {
        exec(std::string("UPDATE ss_sale SET billstate=") + c.start);
        Read([&] { m_window->selectNode(QStringLiteral("全部")); });
        ASSERT_EQ(GridRowOf(6), 2);
        // The keyboard moves the current row and checks nothing.
        m_window->masterGrid()->view()->setFocus();
        QTest::keyClick(m_window->masterGrid()->view(), Qt::Key_Down);
        ClickRow(GridRowOf(6));
        ClickRow(GridRowOf(4), Qt::ControlModifier);
        ASSERT_EQ(m_window->masterGrid()->selectedRows(), (QList<int>{GridRowOf(6), GridRowOf(4)}));
        EXPECT_EQ(Operate(c.kind, answer), QString()) << int(c.kind);
        EXPECT_EQ(States(), c.after) << int(c.kind);
    }
}

TEST_F(BillQueryTest, TheHeaderBoxChecksAndClearsAllAndAReloadLeavesNoneChecked)
{
    Read([&] { m_window->selectNode(QStringLiteral("全部")); });
    auto *view = m_window->masterGrid()->view();
    auto *corner = view->findChild<QAbstractButton *>();
    ASSERT_NE(corner, nullptr);
    QTest::mouseClick(corner, Qt::LeftButton);
    EXPECT_EQ(m_window->masterGrid()->selectedRows().size(), 8);
    QTest::mouseClick(corner, Qt::LeftButton);
    EXPECT_TRUE(m_window->masterGrid()->selectedRows().isEmpty());
    QTest::mouseClick(corner, Qt::LeftButton);
    Read([&] { m_window->reloadList(); });
    EXPECT_TRUE(m_window->masterGrid()->selectedRows().isEmpty());
    EXPECT_EQ(view->allRowsCheckState(), Qt::Unchecked);
}

TEST_F(BillQueryTest, ARightClickMakesTheClickedRowTheOneItsMenuActsOn)
{
    Read([&] { m_window->selectNode(QStringLiteral("全部")); });
    ClickRow(0);
    ClickRow(GridRowOf(5), {}, Qt::RightButton);
    // The checks stay; the current row, which "修改单据", "复制单据" and
    // "操作日志" take, is the clicked one.
    EXPECT_EQ(m_window->masterGrid()->selectedRows(), (QList<int>{0}));
    ASSERT_TRUE(WaitUntil([&] { return m_window->currentBill() == 5; }));
    for (QMenu *menu : m_window->findChildren<QMenu *>())
        menu->close();
}

} // namespace
