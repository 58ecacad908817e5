// The customer directory, its editor and its batch operations against the
// reference server on the demo company (36 customers, customer 6 stopped).
#ifdef RECEIPT_MASTERDATA_WITH_SERVER

#include "DirectoryFixture.h"
#include "support/NoticeCatcher.h"
#include "shell/Shell2TestEnv.h"
#include "support/InProcessServer.h"
#include "support/RecordingHttpServer.h"

#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "core/JsonBody.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/FailedRecordsDialog.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "coreui/PickBox.h"
#include "masterdata/CustomerDirectory.h"
#include "masterdata/CustomerEditor.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using masterdata::CustomerDirectory;
using core::PageAction;

using shell2test::WaitFor;

namespace
{

// Drives the customer directory through its buttons, boxes and methods, then compares its rows,
// labels and filter text with the demo data. Actions that load a page are wrapped in Read and
// batch commands in RunBatch, which gives back the notice text, so that checks come after the work
// is done. Batch results are first looked up in the rows already listed and then, for the updates,
// read again from the server. Some tests go behind the window's back, by a direct request or a
// changed session, to set up a refusal or a failure.
class CustomerDirectoryTest : public DirectoryFixture<CustomerDirectory>
{
protected:
    // The fixture's id helpers go by this column, so a customer number in these tests is a
    // companyid and not a row position.
    CustomerDirectoryTest() : DirectoryFixture(u"companyid") {}

    std::string Post(const char *method, const core::JsonBody &body)
    {
        core::HttpClient client;
        const core::ServerReply reply = core::PostServerRequest(client, QString::fromLatin1(method), body);
        return reply.Ok ? reply.Result.text("msg").value_or(QStringLiteral("<none>")).toStdString() : "<failed>";
    }

};

} // namespace

TEST_F(CustomerDirectoryTest, FirstReadListsTheCustomersInUse)
{
    // The leading 1=1 lets each further condition be added with a plain " and ".
    EXPECT_EQ(m_window->fullWhere(), QStringLiteral("1=1 and a.useflag=0"));
    // 36 customers less the stopped one.
    EXPECT_EQ(m_window->table().rowCount(), 35);
    EXPECT_FALSE(Ids().contains(6));
    EXPECT_EQ(m_window->rowCountLabel()->text(), QStringLiteral("总记录：35"));
    EXPECT_EQ(m_window->pageCountLabel()->text(), QStringLiteral("总页数：1"));
    EXPECT_EQ(m_window->currentPageLabel()->text(), QStringLiteral("当前页：1"));
    // One page holds the whole list, so there is nowhere to go, and even All has nothing more to
    // show.
    for (PageAction a : {PageAction::First, PageAction::Prior, PageAction::Next, PageAction::Last, PageAction::All})
        EXPECT_FALSE(m_window->pageButton(a)->isEnabled());
    EXPECT_FALSE(m_window->loadFailedLabel()->isVisible());
    // The tree: the root "全部" and the four demo categories.
    ASSERT_EQ(m_window->categoryTree()->topLevelItemCount(), 1);
    EXPECT_EQ(m_window->categoryTree()->topLevelItem(0)->text(0), QStringLiteral("全部"));
    // The status filters.
    Read([&] { m_window->statusButton(core::StatusFilter::Stopped)->click(); });
    // The same customer that the first read left out is now the only one, and with All below the
    // count is 35 + 1 = 36.
    EXPECT_EQ(Ids(), QList<qint64>{6});
    Read([&] { m_window->statusButton(core::StatusFilter::All)->click(); });
    EXPECT_EQ(m_window->table().rowCount(), 36);
}

TEST_F(CustomerDirectoryTest, SearchInEachMode)
{
    // This refers to the window's own table, so after each Read it shows the new result.
    core::MemTable &t = m_window->table();
    // Customer 1 as the demo company made it.
    const int row = 0;
    auto text = [&](const char16_t *column) { return t.text(row, t.fieldIndex(column)); };
    // Copied before the first search, because that search replaces the rows these texts come from.
    const QString name = text(u"name"), code = text(u"tablecode"), linkman = text(u"linkman"), phone = text(u"phone"),
                  adr = text(u"adr");
    // A null column means the rows are not checked one by one, only that customer 1 is among them.
    struct Case {
        int mode;
        QString typed;
        const char16_t *column; // every listed row holds the typed text here
    };
    // Mode 0 gets just the first two characters of the name. The other modes get a whole value and
    // the column it came from.
    const Case cases[] = {
        {0, name.left(2), nullptr},  {1, code, u"tablecode"}, {2, name, u"name"},    {3, linkman, u"linkman"},
        {4, phone, u"phone"},        {5, adr, u"adr"},
    };
    for (const Case &c : cases) {
        // Setting the index in code does not emit activated, so the search starts only with the
        // button below.
        m_window->searchModeBox()->setCurrentIndex(c.mode);
        m_window->searchBox()->setText(c.typed);
        Read([&] { m_window->searchButton()->click(); });
        // The typed text comes from customer 1, so it must be found. Others may match as well,
        // hence no exact count.
        EXPECT_TRUE(Ids().contains(1)) << c.mode;
        EXPECT_GE(t.rowCount(), 1);
        if (c.column) {
            // A match may sit anywhere in the value and in either case, so equality would be too
            // strict.
            for (int r = 0; r < t.rowCount(); ++r)
                EXPECT_TRUE(t.text(r, t.fieldIndex(c.column)).contains(c.typed, Qt::CaseInsensitive)) << c.mode;
        }
        // The status filter stays behind the search condition, so a search does not bring back
        // stopped customers.
        EXPECT_TRUE(m_window->fullWhere().endsWith(QStringLiteral(" and a.useflag=0")));
    }
    // The remark mode: the demo remarks are empty, nothing matches.
    m_window->searchModeBox()->setCurrentIndex(6);
    m_window->searchBox()->setText(QStringLiteral("不存在的备注"));
    Read([&] { m_window->searchButton()->click(); });
    EXPECT_EQ(t.rowCount(), 0);
    EXPECT_EQ(m_window->rowCountLabel()->text(), QStringLiteral("总记录：0"));
    // A quote is searched for, not run.
    m_window->searchModeBox()->setCurrentIndex(2);
    // If the quote ended the literal, '1'='1' would match every row. No rows together with no load
    // failure shows that the text was compared as typed and the query still ran.
    m_window->searchBox()->setText(QStringLiteral("x' or '1'='1"));
    Read([&] { m_window->searchButton()->click(); });
    EXPECT_EQ(t.rowCount(), 0);
    EXPECT_FALSE(m_window->loadFailedLabel()->isVisible());
    // "显示全部" with a typed text reads nothing; chosen in the box it reads all at once.
    m_window->searchModeBox()->setCurrentIndex(7);
    // Holds the condition of the quote search. The click is not wrapped in Read, because no read
    // is expected, and the condition must stay as it is.
    const QString before = m_window->baseWhere();
    m_window->searchButton()->click();
    EXPECT_EQ(m_window->baseWhere(), before);
    // The signal is emitted by hand in place of a user's choice. It clears the search condition
    // but not the status filter, so 35 rows come back and not 36.
    Read([&] { Q_EMIT m_window->searchModeBox()->activated(7); });
    EXPECT_EQ(m_window->baseWhere(), QStringLiteral("1=1"));
    EXPECT_EQ(t.rowCount(), 35);
}

TEST_F(CustomerDirectoryTest, PagingThroughSmallPages)
{
    // Ten rows a page, as the account-set setting says.
    core::JsonBody body = core::RequestHead();
    // The request covers one detail table, xt_accountset, with no insert, one edit and no delete.
    // The edit sets cfgvalues to 10 under the key pagesize_p.
    body.addString(QStringLiteral("modalflag"), QStringLiteral("100"))
        .addString(QStringLiteral("billflag"), QStringLiteral("0"))
        .addString(QStringLiteral("updateflag"), QStringLiteral("0"))
        .addString(QStringLiteral("tbid"), QStringLiteral("0"))
        .addString(QStringLiteral("masterpk"), QString())
        .addString(QStringLiteral("masterfldname"), QString())
        .addString(QStringLiteral("masterfldcontent"), QString())
        .addString(QStringLiteral("passflag"), QStringLiteral("0"))
        .addString(QStringLiteral("tbcnt"), QStringLiteral("1"))
        .addString(QStringLiteral("picfilecnt"), QStringLiteral("0"))
        .addString(QStringLiteral("billid"), QString())
        .addString(QStringLiteral("detailtbname0"), QStringLiteral("xt_accountset"))
        .addNumber(QStringLiteral("insertcnt0"), 0)
        .addNumber(QStringLiteral("editcnt0"), 1)
        .addStringArray(QStringLiteral("editdata0"),
                        {QStringLiteral("cfgkey='pagesize_p',cfgvalues='10',name='每页记录数',remark='',typeflag=0"),
                         QStringLiteral("accountsetid=22"),
                         QStringLiteral("accountsetid=0"), QStringLiteral("accountsetid=22")})
        .addNumber(QStringLiteral("delcnt0"), 0);
    ASSERT_EQ(Post("AA_EditBill", body), "");
    // The window had already read its list under the old setting, so it reads again.
    Read([&] { m_window->reloadPage(); });
    // What the window should show after the action. The steps build on each other, each starting
    // from the page the one before left.
    struct Step {
        PageAction action;
        int rows, page;
        bool first, prior, next, last, all;
    };
    // 35 rows at ten a page make three full pages and a last one of 5, so Last lands on page 4 and
    // Prior on page 3. All puts the 35 rows on a single page 1 and disables the five buttons, and
    // First then returns to ten a page.
    const Step steps[] = {
        {PageAction::First, 10, 1, false, false, true, true, true},
        {PageAction::Next, 10, 2, true, true, true, true, true},
        {PageAction::Last, 5, 4, true, true, false, false, true},
        {PageAction::Prior, 10, 3, true, true, true, true, true},
        {PageAction::All, 35, 1, false, false, false, false, false},
        {PageAction::First, 10, 1, false, false, true, true, true},
    };
    for (const Step &s : steps) {
        // The method is called directly, so a step also runs where its button is disabled, as with
        // First after All.
        Read([&] { m_window->page(s.action); });
        EXPECT_EQ(m_window->table().rowCount(), s.rows) << int(s.action);
        EXPECT_EQ(m_window->paging().currentPage(), s.page);
        EXPECT_EQ(m_window->pageButton(PageAction::First)->isEnabled(), s.first) << int(s.action);
        EXPECT_EQ(m_window->pageButton(PageAction::Prior)->isEnabled(), s.prior) << int(s.action);
        EXPECT_EQ(m_window->pageButton(PageAction::Next)->isEnabled(), s.next) << int(s.action);
        EXPECT_EQ(m_window->pageButton(PageAction::Last)->isEnabled(), s.last) << int(s.action);
        EXPECT_EQ(m_window->pageButton(PageAction::All)->isEnabled(), s.all) << int(s.action);
    }
    // Checked after the last step, when the list is back at ten a page: 35 / 10 rounds up to 4.
    EXPECT_EQ(m_window->pageCountLabel()->text(), QStringLiteral("总页数：4"));
}

TEST_F(CustomerDirectoryTest, NewCustomerStartsInTheSelectedCategoryAndJoinsTheList)
{
    // The click narrows the list by the start of the level code, so categories whose codes begin
    // with 0002 are included along with the one clicked.
    ClickCategory(QStringLiteral("个人客户"));
    EXPECT_TRUE(m_window->fullWhere().endsWith(QStringLiteral(" and a.levelcode like '0002%'")));
    const int before = m_window->table().rowCount();
    EXPECT_EQ(before, 12);

    // Filled inside the callback while the editor is open and compared after the save.
    QString category;
    const QStringList shown =
        EditAndSave<masterdata::CustomerEditor>(m_window->addButton(), [&](masterdata::CustomerEditor &editor) {
            // Read before anything is typed, so it shows the category the editor starts with.
            category = editor.categoryBox()->text();
            // The quote has to come through the save and the listing unchanged.
            editor.box(QStringLiteral("name"))->setText(QStringLiteral("新客户'甲"));
        });
    // No message may appear during the save. If one does, its text is printed with the failure.
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(category, QStringLiteral("个人客户"));
    ASSERT_EQ(m_window->table().rowCount(), before + 1);
    core::MemTable &t = m_window->table();
    // The new customer is expected at the end of the list. Its code, KH00037, is one past the 36
    // demo customers.
    const int last = t.rowCount() - 1;
    EXPECT_EQ(t.text(last, t.fieldIndex(u"name")), QStringLiteral("新客户'甲"));
    EXPECT_EQ(t.text(last, t.fieldIndex(u"by_companytype")), QStringLiteral("个人客户"));
    // The server numbered the empty code.
    EXPECT_EQ(t.text(last, t.fieldIndex(u"tablecode")), QStringLiteral("KH00037"));
    // The operator's name was not typed into the editor either, so the listed row must hold more
    // than the entered fields.
    EXPECT_EQ(t.text(last, t.fieldIndex(u"updateop")), QStringLiteral("管理员"));
}

TEST_F(CustomerDirectoryTest, BatchUpdateWithARowRefusedInTheMiddle)
{
    // Rows of customers 11, 12 and 13; 12 disappears from the server first.
    Select({11, 12, 13});
    ASSERT_EQ(m_window->grid()->selectedRows().size(), 3);
    {
        // Customer 12 is deleted with a separate client, so the window still lists and selects a
        // row the server no longer has.
        core::HttpClient client;
        ASSERT_EQ(core::PostDelete(client, QStringLiteral("aa_company"), QStringLiteral("companyid=12")), QString());
    }
    // The notice counts rows from 1 and the grid from 0, so a row at index 9 is reported as 10.
    const int middle = GridRowOf(12) + 1;
    const QString notice = RunBatch([&] { m_window->updateStopFlag(1, QStringLiteral("停用")); });
    EXPECT_EQ(notice, QStringLiteral("序号：%1：记录不存在或已被删除！\n").arg(middle));
    // Customer 13 is updated although 12 before it was refused, so one refusal does not end the
    // batch. The refused row keeps its old flag.
    EXPECT_EQ(TextOf(11, u"useflag"), QStringLiteral("true"));
    EXPECT_EQ(TextOf(13, u"useflag"), QStringLiteral("true"));
    EXPECT_EQ(TextOf(12, u"useflag"), QStringLiteral("false"));

    // The category: the list shows the new name, and the root takes it away again.
    Select({11, 13});
    // Both customers are stopped by now but can still be selected, because the batch changed the
    // listed rows in place without applying the filter again.
    EXPECT_TRUE(RunBatch([&] { m_window->updateCategory(4, QStringLiteral("业主")); }).isEmpty());
    EXPECT_EQ(TextOf(11, u"by_companytype"), QStringLiteral("业主"));
    // The id column follows the change as well as the displayed name.
    EXPECT_EQ(TextOf(13, u"companytypeid"), QStringLiteral("4"));
    Select({13});
    // Category 0 comes with an empty name, and the listed name is emptied to match.
    EXPECT_TRUE(RunBatch([&] { m_window->updateCategory(0, QString()); }).isEmpty());
    EXPECT_EQ(TextOf(13, u"by_companytype"), QString());
    // The server has it so too; nothing was read again.
    Read([&] { m_window->reloadPage(); });
    EXPECT_EQ(TextOf(11, u"by_companytype"), QStringLiteral("<gone>")); // stopped now, filtered out
    // Both customers now belong under this filter, so fresh rows from the server confirm the
    // category set on 11 and the one cleared on 13.
    Read([&] { m_window->statusButton(core::StatusFilter::Stopped)->click(); });
    EXPECT_EQ(TextOf(11, u"by_companytype"), QStringLiteral("业主"));
    EXPECT_EQ(TextOf(13, u"by_companytype"), QString());
}

TEST_F(CustomerDirectoryTest, BatchDeleteKeepsTheCustomerWithReceipts)
{
    // Customer 7 has receipts; 5 and 8 have none.
    Select({5, 7, 8});
    // Taken before the delete, since removing other rows can move this one and the notice uses the
    // old position.
    const int middle = GridRowOf(7) + 1;
    const QString name = TextOf(7, u"name");
    // Has to exist before the click: it answers the confirmation with Yes and keeps its text for
    // the check below.
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    const QString notice = RunBatch([&] { m_window->deleteButton()->click(); });
    EXPECT_EQ(notice, QStringLiteral("序号%1：客户【%2】已有收据，不能删除！\n").arg(middle).arg(name));
    // value(0) gives an empty string when no question was asked, so the comparison fails without
    // an index error.
    EXPECT_EQ(answers.texts().value(0), QStringLiteral("是否确定删除勾选的3条记录？"));
    EXPECT_EQ(TextOf(5, u"name"), QStringLiteral("<gone>"));
    EXPECT_EQ(TextOf(8, u"name"), QStringLiteral("<gone>"));
    EXPECT_EQ(TextOf(7, u"name"), name);
    // Two of the 35 listed customers are gone and the refused one remains.
    EXPECT_EQ(m_window->table().rowCount(), 33);
    // The refused row stays selected; the others went with their rows.
    EXPECT_EQ(m_window->grid()->selectedRows(), QList<int>{GridRowOf(7)});
}

TEST_F(CustomerDirectoryTest, AFailedReadSaysSoInsteadOfShowingAnEmptyList)
{
    // Kept so that the same session can be pointed back at the server further down.
    const QString url = m_server.session()->BaseUrl;
    m_server.session()->BaseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(testsupport::DeadPort());
    Read([&] { m_window->reloadPage(); });
    // Asks whether the label would show with its window, so the answer does not depend on the
    // window itself being on screen.
    EXPECT_TRUE(m_window->loadFailedLabel()->isVisibleTo(m_window));
    EXPECT_EQ(m_window->loadFailedLabel()->text(), QStringLiteral("加载失败"));
    // The old rows are cleared and the count is 0, just as for an empty result, so the label alone
    // tells the two apart.
    EXPECT_EQ(m_window->table().rowCount(), 0);
    EXPECT_EQ(m_window->rowCountLabel()->text(), QStringLiteral("总记录：0"));
    // With the address restored, one more read must both hide the label and bring the rows back.
    m_server.session()->BaseUrl = url;
    Read([&] { m_window->reloadPage(); });
    EXPECT_FALSE(m_window->loadFailedLabel()->isVisibleTo(m_window));
    EXPECT_EQ(m_window->table().rowCount(), 35);
}

TEST_F(CustomerDirectoryTest, WithTheBrowseRightOnlyEveryCommandIsRefused)
{
    // The login changes after the window was opened, so the refusals below show that rights are
    // looked up when a command runs.
    m_server.loginAs(2, QStringLiteral("张三"), QString(), QStringLiteral("0100602"));
    coreui::ScopedMessageAnswer answers;
    // No row is checked in this test, yet the delete, batch and export commands complain only
    // about rights, so the right is tested before the rows.
    m_window->addButton()->click();
    m_window->modifyButton()->click();
    m_window->deleteButton()->click();
    m_window->pickStopFlag();
    m_window->pickCategory();
    m_window->exportRows();
    // The part shared by all the messages, up to the opening bracket. Each expected text adds the
    // name of the missing right.
    const QString path = QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->客户目录中添加【");
    // The whole list is compared, so a missing, extra or reordered message fails. The modify
    // button, the stop flag and the category change all name 修改.
    EXPECT_EQ(answers.texts(),
              (QStringList{path + QStringLiteral("新增】权限！"), path + QStringLiteral("修改】权限！"),
                           path + QStringLiteral("删除】权限！"), path + QStringLiteral("修改】权限！"),
                           path + QStringLiteral("修改】权限！"), path + QStringLiteral("导出】权限！")}));
}

#endif
