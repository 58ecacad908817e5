// The two statistics windows against the reference server, started in-process
// on a copy of the demo company; what they show is checked against sums the
// test computes from the receipt lines in the server's database.

#include "printing/StatisticsWindows.h"
#include "core/ClientSession.h"
#include "core/MemTable.h"
#include "core/Rights.h"
#include "core/WebService.h"
#include "coreui/CodeNamePickList.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/MessageBoxes.h"
#include "coreui/PickBox.h"
#include "printing/DetailStatisticsWindow.h"
#include "printing/StatisticsConditionPanel.h"
#include "printing/SummaryStatisticsWindow.h"
#include "support/SignalWait.h"
#include "support/InProcessServer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <sqlite3.h>

using namespace printing;

namespace
{

using testsupport::WaitFor;

// One receipt line as the database holds it.
struct Line {
    QString billcode;
    QString billdate; // as stored, with a time of day where there is one
    // 0 is pending, 1 approved and 2 voided, the same numbers the where text compares b.billstate
    // with.
    int state = 0;
    // Empty for a receipt without a matching company, so such lines add up under one empty name.
    QString customer;
    QString tablecode;
    double qty = 0;
    double amt = 0;
};

// GoogleTest builds a new fixture object for each test, and with it a new server, so what one test
// writes through exec does not reach the next. The tests drive a real window and compare it with
// sums over lines(), which reads the database directly and shares no code with the statistics.
class StatisticsWindows : public ::testing::Test
{
  protected:
    // A fatal failure in SetUp keeps the test body from running, so no window is opened without a
    // server behind it.
    void SetUp() override { ASSERT_TRUE(m_server.started()); }

    // Direct access to the account set's database, beside the server.
    struct Database {
        // The connection lives for one call of exec or lines and is closed by the destructor, also
        // when an ASSERT returns early.
        sqlite3 *db = nullptr;
        explicit Database(const std::string &path) { sqlite3_open(path.c_str(), &db); }
        ~Database() { sqlite3_close(db); }
    };

    // An ASSERT leaves just this function, not the test that called it: after a failed statement
    // the test is marked as failed but runs on.
    void exec(const QString &sql)
    {
        Database d(m_server.accountDatabase());
        ASSERT_EQ(sqlite3_exec(d.db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    }

    // Reads the receipt lines unfiltered, whatever their date or state; a test applies the
    // conditions it expects by itself. The inner join gives each line the head of its receipt, and
    // the left join keeps receipts whose company is not found.
    std::vector<Line> lines()
    {
        std::vector<Line> out;
        Database d(m_server.accountDatabase());
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(d.db,
                           "SELECT b.billcode, b.billdate, b.billstate, c.name, a.tablecode, a.qty, a.amt "
                           "FROM ss_saledetail a JOIN ss_sale b ON b.saleid = a.saleid "
                           "LEFT JOIN aa_company c ON c.companyid = b.companyid",
                           -1, &s, nullptr);
        // The text SQLite hands out is valid only until the next step or finalize, so it is copied
        // into a QString. A database null becomes an empty string.
        auto text = [s](int col) {
            const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
            return t ? QString::fromUtf8(t) : QString();
        };
        while (sqlite3_step(s) == SQLITE_ROW) {
            Line l;
            l.billcode = text(0);
            l.billdate = text(1);
            l.state = text(2).toInt();
            l.customer = text(3);
            l.tablecode = text(4);
            l.qty = sqlite3_column_double(s, 5);
            l.amt = sqlite3_column_double(s, 6);
            out.push_back(l);
        }
        // The statement has to be finalized before d goes out of scope, because sqlite3_close
        // refuses a connection that still has open statements.
        sqlite3_finalize(s);
        return out;
    }

    // Opens a window and waits for its first rows and its labels.
    template <typename Window> std::unique_ptr<Window> open()
    {
        auto window = std::make_unique<Window>();
        // The unique_ptr owns the window. If closing it deleted it as well, it would be destroyed
        // twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        // Both spies exist before show, as showing the window starts the loading. Labels that
        // arrive while the test still waits for the rows are recorded and not lost.
        QSignalSpy rows(window.get(), &StatisticsWindow::rowsLoaded);
        QSignalSpy labels(window.get(), &StatisticsWindow::labelsLoaded);
        window->show();
        EXPECT_TRUE(WaitFor(rows));
        EXPECT_TRUE(WaitFor(labels));
        return window;
    }

    // Runs an action that makes the window read again and returns once the rows are in. The spy is
    // set up before the click, so a quick answer is not missed. The click must lead to a read,
    // otherwise the wait fails.
    static void runAgain(StatisticsWindow &window, const std::function<void()> &click)
    {
        QSignalSpy rows(&window, &StatisticsWindow::rowsLoaded);
        click();
        EXPECT_TRUE(WaitFor(rows));
    }

    static QPushButton *button(QWidget &window, const char *name)
    {
        return window.findChild<QPushButton *>(QString::fromLatin1(name));
    }

    // Destroyed after the test body has ended, so the windows, which are locals of the tests, are
    // gone before their server stops.
    testsupport::InProcessServer m_server;
};

// Rounds to two decimals with halves away from zero: 12.346 becomes 1234.6, then 1235, then 12.35.
// The summary tests round their own sums this way before comparing amounts.
double roundCents(double v)
{
    return std::round(v * 100.0) / 100.0;
}

} // namespace

TEST_F(StatisticsWindows, DetailFirstLoadIsTheOpeningStateAndTakesTodaysTimedReceipts)
{
    // An approved receipt of today whose date carries a time of day: a plain
    // comparison with today's date would leave it out.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // This must run before the window opens, because the first load happens on showing it.
    exec(QStringLiteral("UPDATE ss_sale SET billstate=1, billdate='%1 10:30:00' WHERE saleid="
                        "(SELECT min(saleid) FROM ss_sale WHERE billstate=0)")
             .arg(today));
    auto window = open<DetailStatisticsWindow>();
    const StatisticsConditions initial = StatisticsConditions::initial(QDate::currentDate());
    EXPECT_EQ(window->whereText(), StatisticsWhereText(initial));
    EXPECT_TRUE(window->conditionPanel()->tick(ConditionRow::BillState)->isChecked());
    EXPECT_EQ(window->conditionPanel()->stateBox()->currentText(), "已审核");
    EXPECT_EQ(window->messageLabel()->text(), "产品编号统计");

    // The digits 01 are no format letters and pass through unchanged, so 15 March 2024 gives
    // 2024-03-01.
    const QString monthStart = QDate::currentDate().toString(QStringLiteral("yyyy-MM-01"));
    std::map<QString, double> amtByProduct;
    int expected = 0;
    bool todayIn = false;
    for (const Line &l : lines()) {
        // The first ten characters drop the time of day: "2024-03-15 10:30:00" becomes
        // "2024-03-15". Days written this way sort as text in date order, so plain string
        // comparison is enough for the range, which takes in both ends.
        const QString day = l.billdate.left(10);
        if (l.state != 1 || day < monthStart || day > today)
            continue;
        // Counts receipt lines, not receipts, since the detail statistic shows one row per line.
        ++expected;
        amtByProduct[l.tablecode] += l.amt;
        todayIn = todayIn || day == today;
    }
    // An UPDATE that finds no pending receipt still succeeds. This stops the test when no line of
    // today is in the range, as the timed date would then go untested.
    ASSERT_TRUE(todayIn);
    core::MemTable &rows = *window->rows();
    EXPECT_EQ(rows.rowCount(), expected);

    // Grouped by product code: one head and one foot per product, each foot's
    // amount the product's sum.
    coreui::ConfiguredGridModel &model = *window->grid()->model();
    ASSERT_TRUE(model.isGrouped());
    const int amt = model.columnOfField(QStringLiteral("amt"));
    const int code = model.columnOfField(QStringLiteral("tablecode"));
    ASSERT_GE(amt, 0);
    EXPECT_EQ(model.groupColumns(), QList<int>({code}));
    // A group adds two rows to the grid, its head and its foot: 7 lines of 3 products make 7 + 2 *
    // 3 = 13 rows.
    EXPECT_EQ(model.rowCount(), expected + 2 * int(amtByProduct.size()));
    int feet = 0;
    for (int r = 0; r < model.rowCount(); ++r) {
        if (model.rowKind(r) != coreui::GridRowKind::GroupFooter)
            continue;
        // A foot row refers to its group, and the group knows its first table row. The product
        // code is read from there, as the foot itself shows the label and sums.
        const auto &group = model.grouping().group(model.rowRef(r).ref);
        const QString product = model.tableText(group.firstRow, code);
        EXPECT_NEAR(model.data(model.index(r, amt), Qt::EditRole).toDouble(), amtByProduct[product], 0.005)
            << product.toStdString();
        EXPECT_EQ(model.data(model.index(r, 0)).toString(), "小计");
        ++feet;
    }
    // Without this count the loop would also pass on a grid that has no foot rows at all.
    EXPECT_EQ(feet, int(amtByProduct.size()));
    EXPECT_EQ(window->grid()->footer()->text(0), "合计");
}

TEST_F(StatisticsWindows, DetailOfEveryReceiptByCustomerThenWithoutGroups)
{
    auto window = open<DetailStatisticsWindow>();
    button(*window, "clearAllButton")->click();
    EXPECT_FALSE(window->conditionPanel()->tick(ConditionRow::BillDate)->isChecked());
    window->setStatisticType(2);
    runAgain(*window, [&] { button(*window, "runButton")->click(); });
    EXPECT_EQ(window->whereText(), "1=1");
    EXPECT_EQ(window->messageLabel()->text(), "客户名称统计");

    std::map<QString, double> amtByCustomer;
    double total = 0;
    // Read once and kept, since the line count is needed again for the row counts further down.
    const auto all = lines();
    for (const Line &l : all) {
        amtByCustomer[l.customer] += l.amt;
        total += l.amt;
    }
    coreui::ConfiguredGridModel &model = *window->grid()->model();
    EXPECT_EQ(window->rows()->rowCount(), int(all.size()));
    const int customer = model.columnOfField(QStringLiteral("by_companyname"));
    EXPECT_EQ(model.groupColumns(), QList<int>({customer}));
    EXPECT_EQ(model.grouping().groupCount(), int(amtByCustomer.size()));

    // "收拢" and "展开" from the grid menu.
    window->findChild<QAction *>(QStringLiteral("collapseAction"))->trigger();
    // Collapsed, a group leaves one row. Expanded again, it gives back its lines plus a head and a
    // foot.
    EXPECT_EQ(model.rowCount(), int(amtByCustomer.size()));
    window->findChild<QAction *>(QStringLiteral("expandAction"))->trigger();
    EXPECT_EQ(model.rowCount(), int(all.size() + 2 * amtByCustomer.size()));

    // "分组小计" off: the grid is rebuilt without groups; the footer keeps the total.
    runAgain(*window, [&] { window->groupSwitch()->click(); });
    // The switch starts a read by itself, without the run button. The model object stays the same
    // across the rebuild, so the reference taken earlier is still good.
    EXPECT_FALSE(model.isGrouped());
    EXPECT_EQ(model.rowCount(), int(all.size()));
    const int amt = model.columnOfField(QStringLiteral("amt"));
    EXPECT_NEAR(model.summaryValue(amt, coreui::SummaryKind::Sum).toDouble(), total, 0.005);
    EXPECT_EQ(window->grid()->footer()->text(0), "合计");
    // The bill state shows its text.
    const int state = model.columnOfField(QStringLiteral("billstate"));
    ASSERT_GE(state, 0);
    // With the conditions cleared, voided and pending receipts are in the result too. The demo
    // data has to hold lines of both kinds for these checks to pass.
    QStringList texts;
    for (int r = 0; r < model.rowCount(); ++r)
        texts << model.data(model.index(r, state)).toString();
    EXPECT_TRUE(texts.contains("已作废"));
    EXPECT_TRUE(texts.contains("待审核"));
}

TEST_F(StatisticsWindows, SummaryTotalsPerCustomerThenSplitByMonth)
{
    auto window = open<SummaryStatisticsWindow>();
    EXPECT_FALSE(window->groupSwitch()->isChecked());
    button(*window, "clearAllButton")->click();
    window->setStatisticType(2);
    runAgain(*window, [&] { button(*window, "runButton")->click(); });
    EXPECT_EQ(window->messageLabel()->text(), "客户名称统计");

    std::map<QString, double> amt, qty;
    std::map<std::pair<QString, QString>, double> amtByMonth;
    for (const Line &l : lines()) {
        amt[l.customer] += l.amt;
        qty[l.customer] += l.qty;
        // The first seven characters are year and month, "2024-03" for a receipt of 15 March 2024,
        // in the same form as the by_date column.
        amtByMonth[{l.billdate.left(7), l.customer}] += l.amt;
    }
    core::MemTable &rows = *window->rows();
    ASSERT_EQ(rows.rowCount(), int(amt.size()));
    // These two are not const because the window reads again below and the positions are then
    // looked up anew; rows itself stays the same table object.
    int name = rows.fieldIndex(u"by_name"), amtField = rows.fieldIndex(u"amt");
    const int qtyField = rows.fieldIndex(u"qty");
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QString customer = rows.text(r, name);
        EXPECT_NEAR(rows.number(r, amtField), roundCents(amt[customer]), 0.005) << customer.toStdString();
        EXPECT_NEAR(rows.number(r, qtyField), qty[customer], 0.0005) << customer.toStdString();
        // Neighbours are compared with QString's own order, which goes by character code and not
        // by a language's collation.
        if (r > 0) { // "by_name asc"
            EXPECT_LE(rows.text(r - 1, name), customer);
        }
    }
    coreui::ConfiguredGrid *grid = window->grid();
    const int month = grid->model()->columnOfField(QStringLiteral("by_date"));
    ASSERT_GE(month, 0);
    EXPECT_TRUE(grid->view()->isColumnHidden(month));
    EXPECT_FALSE(grid->model()->isGrouped());
    EXPECT_EQ(grid->footer()->text(1), "合计");

    // Split by year and month: the rows group by month, newest first.
    runAgain(*window, [&] { window->groupSwitch()->click(); });
    EXPECT_EQ(window->messageLabel()->text(), "客户名称统计【按年月分组小计】");
    EXPECT_FALSE(grid->view()->isColumnHidden(month));
    // One row per month and customer that occur together: a customer with receipts in March and
    // April has one row in the total and two here.
    ASSERT_EQ(rows.rowCount(), int(amtByMonth.size()));
    // The rows of this read hold their own column order.
    name = rows.fieldIndex(u"by_name");
    amtField = rows.fieldIndex(u"amt");
    const int date = rows.fieldIndex(u"by_date");
    for (int r = 0; r < rows.rowCount(); ++r) {
        const std::pair<QString, QString> key{rows.text(r, date), rows.text(r, name)};
        EXPECT_NEAR(rows.number(r, amtField), roundCents(amtByMonth[key]), 0.005)
            << key.first.toStdString() << " " << key.second.toStdString();
        if (r > 0) {
            // Equal months are allowed, since several customers share one. Year and month as text
            // sort in time order, so a greater text means a later month.
            EXPECT_GE(rows.text(r - 1, date), key.first);
        }
    }
    ASSERT_TRUE(grid->model()->isGrouped());
    EXPECT_EQ(grid->model()->groupColumns(), QList<int>({month}));
    EXPECT_EQ(grid->model()->rowKind(0), coreui::GridRowKind::GroupHeader);
    // The grid ends with the foot of the last group. The grand total is not a model row but sits
    // in the grid's separate footer.
    const int foot = grid->model()->rowCount() - 1;
    ASSERT_EQ(grid->model()->rowKind(foot), coreui::GridRowKind::GroupFooter);
    EXPECT_EQ(grid->model()->data(grid->model()->index(foot, 0)).toString(), "小计");
    EXPECT_EQ(grid->footer()->text(0), "合计");

    // "刷新" reads the type again at once.
    window->setStatisticType(9);
    // For type 9 the statistic's own field is the month. Split by month as well, by_name and
    // by_date therefore hold the same text in each row, as the loop below checks.
    runAgain(*window, [&] { window->findChild<QAction *>(QStringLiteral("refreshAction"))->trigger(); });
    EXPECT_EQ(window->messageLabel()->text(), "年月统计【按年月分组小计】");
    name = rows.fieldIndex(u"by_name");
    for (int r = 0; r < rows.rowCount(); ++r)
        EXPECT_EQ(rows.text(r, name), rows.text(r, date));
}

TEST_F(StatisticsWindows, ExportNeedsItsRight)
{
    auto detail = open<DetailStatisticsWindow>();
    auto summary = open<SummaryStatisticsWindow>();
    // The login changes after both windows have opened and loaded. The refusal therefore comes
    // from a check made at the click, against the rights held at that moment.
    m_server.loginAs(1, QStringLiteral("管理员"), QStringLiteral("普通权限"), QStringLiteral("0101602,0101702"));
    // Collects the message texts and answers the boxes, so that no modal box holds up the test.
    // The texts are compared in the order of the clicks.
    coreui::ScopedMessageAnswer answers;
    button(*detail, "exportButton")->click();
    button(*summary, "exportButton")->click();
    const QString path = QString::fromUtf16(core::kStaffMenuPath);
    EXPECT_EQ(answers.texts(), QStringList({core::MissingRightMessage(path, "收据明细统计", "导出"),
                                            core::MissingRightMessage(path, "收据汇总统计", "导出")}));
}

TEST_F(StatisticsWindows, CustomerPickFillsContactPhoneAndAddress)
{
    auto window = open<DetailStatisticsWindow>();
    StatisticsConditionPanel *panel = window->conditionPanel();
    panel->tabs()->setCurrentIndex(0);
    coreui::PickBox *box = panel->pickBox(ConditionRow::Customer);
    // One list object serves both the customer and the salesman box. Opening a box points it at
    // another table, so TableName is checked after each load.
    coreui::CodeNamePickList *list = panel->codeNameList();
    QSignalSpy loaded(list, &coreui::PickListFrame::rowsLoaded);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    ASSERT_TRUE(WaitFor(loaded));
    EXPECT_EQ(list->TableName, "aa_company");
    ASSERT_GT(list->rows().rowCount(), 0);
    list->list()->view()->setCurrentIndex(list->list()->model()->index(0, 0));
    // A row of the grid need not be the same row of the table behind it, so the position is
    // translated before the expected values are read.
    const int row = list->list()->model()->tableRow(0);
    list->PickCurrentRow();
    EXPECT_EQ(box->text(), list->rows().text(row, list->rows().fieldIndex(u"name")));
    EXPECT_EQ(panel->textEdit(ConditionRow::Linkman)->text(),
              list->rows().text(row, list->rows().fieldIndex(u"linkman")));
    EXPECT_EQ(panel->textEdit(ConditionRow::Address)->text(),
              list->rows().text(row, list->rows().fieldIndex(u"adr")));
    // The salesman list is limited to the department in its box.
    panel->pickBox(ConditionRow::Department)->setText(QStringLiteral("销售部"));
    // A new spy is needed, because the first one already holds the signal of the customer load and
    // could not show that the staff list was read. The department is set before the popup opens.
    QSignalSpy staff(list, &coreui::PickListFrame::rowsLoaded);
    panel->pickBox(ConditionRow::Salesman)->showPopup();
    ASSERT_TRUE(WaitFor(staff));
    EXPECT_EQ(list->TableName, "v_aa_stafflist");
    EXPECT_EQ(list->ExtraWhere, "ywy_flag=1");
    EXPECT_EQ(list->DepartmentBox, panel->pickBox(ConditionRow::Department));
}

TEST_F(StatisticsWindows, RegisteredForTheRibbonCommands)
{
    RegisterStatisticsWindows();
    for (const auto &[name, caption] : {std::pair{"printing.detailStats", "收据明细统计"},
                                        std::pair{"printing.totalStats", "收据汇总统计"}}) {
        ASSERT_TRUE(coreui::FactoryRegistry::has(QString::fromLatin1(name)));
        // The factory returns a variant. One that holds no widget pointer converts to null, which
        // the next check catches.
        auto *window = coreui::FactoryRegistry::invoke(QString::fromLatin1(name)).value<QWidget *>();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(caption));
        // A window from the factory frees itself on closing. It is not closed here, so the test
        // deletes it.
        EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
        delete window;
    }
}

// A read the server cuts (here its reply would pass the server's size limit)
// is said in a message; the window never shows it as a statistic without rows.
TEST_F(StatisticsWindows, AReadTheServerCutsIsSaidNotShownAsAnEmptyStatistic)
{
    // A second server beside the fixture's, started later, with room for replies of 4096 bytes.
    // The window opened below works against this one.
    testsupport::InProcessServer limited([](server::ServerOptions &o) { o.replyLimit = 4096; });
    ASSERT_TRUE(limited.started());
    coreui::ScopedMessageAnswer answers;
    auto window = open<DetailStatisticsWindow>();
    // The first load may already have brought up a message; dropping it leaves the texts of the
    // run below.
    answers.clear();
    button(*window, "clearAllButton")->click();
    // The wait inside shows that rowsLoaded is also sent for a read that was cut.
    runAgain(*window, [&] { button(*window, "runButton")->click(); });
    // Shows that the demo data is not empty, so zero rows in the window come from the cut. The
    // message gives the limit in megabytes, where 4096 bytes read as 0.
    ASSERT_FALSE(lines().empty());
    EXPECT_EQ(window->rows()->rowCount(), 0);
    EXPECT_EQ(answers.texts(), QStringList({QStringLiteral("返回的数据超过了允许的大小（0 MB），已被中止！请缩小查询范围。")}));
}
