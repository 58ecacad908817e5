/*
 * Drives a StartPage against scripted server replies. AA_GetPackData supplies the announcements,
 * PR_Warn the print templates and XT_Warn the receipt totals; the page turns them into an HTML
 * file, shows it in its browser and emits loadFinished. The tests compare that file, the browser
 * text and the recorded requests, and start further loads through links, client events and
 * reloadPage(). The command handler and the FactoryRegistry entries outlive a page, so a test that
 * sets them also takes them away.
 */
#include "Shell2TestEnv.h"
#include "shell/StartPage.h"

#include "coreui/ActivityIndicator.h"
#include "coreui/ClientEvents.h"
#include "coreui/HandOff.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/MessageBoxes.h"

#include <QTextBrowser>
#include <QTextDocument>

using namespace shell;
using namespace shell2test;
using K = core::FieldKind;

namespace {

// Two announcements, highest id first as the request's sort order asks. The first title holds
// markup characters, to follow them through escaping in the file and back to plain text in the
// browser.
std::string Notices()
{
    return Payload({Field("title", K::WideText, 100), Field("by_op", K::WideText, 50), Field("opdate", K::DateTime),
                    Field("callboardid", K::Int32)},
                   {{QStringLiteral("放假<通知>&安排"), QStringLiteral("李四"), QDateTime(QDate(2023, 9, 1), QTime(8, 30)), 12},
                    {QStringLiteral("第二条"), QStringLiteral("王五"), QDateTime(QDate(2023, 8, 30), QTime(17, 0)), 9}});
}

// Both templates carry a server date but have no local counterpart in these tests, so both count
// as outdated.
std::string Templates()
{
    return Payload({Field("stylename", K::WideText, 50), Field("PrintFile", K::WideText, 100),
                    Field("postdatetime", K::DateTime)},
                   {{QStringLiteral("收据A"), QStringLiteral("a.fr3"), QDateTime(QDate(2023, 9, 1), QTime(10, 0))},
                    {QStringLiteral("收据B"), QStringLiteral("b.fr3"), QDateTime(QDate(2023, 9, 2), QTime(10, 0))}});
}

// The amounts have one decimal, so a correct page shows them padded to two, as 12,345 and .60.
std::string Totals()
{
    return Payload({Field("d_totalamt", K::Double), Field("d_billcnt", K::Int32), Field("m_totalamt", K::Double),
                    Field("m_billcnt", K::Int32)},
                   {{12345.6, 4, 98765.4, 40}});
}

class StartPageTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so scripted answers and recorded requests
    // start afresh every time.
    ServerEnv env;

    // Scripts the three replies a load needs. Without notices the envelope is still valid and only
    // its content is empty, whereas without totals the reply cannot be parsed at all, which
    // exercises the failure path. A test can call env.answer again later to replace a single
    // reply.
    void answerAll(bool noticesToo = true, bool totalsToo = true)
    {
        // Captured by value, because the lambda runs when the request arrives, after answerAll has
        // returned.
        env.answer("AA_GetPackData", [=](const auto &) {
            return testsupport::ScriptedReply::Envelope(
                {{"datacontent", noticesToo ? Notices() : std::string()}, {"datapage", 1}, {"datacount", 2}});
        });
        env.answer("PR_Warn", [](const auto &) { return testsupport::ScriptedReply::Envelope({{"datacontent", Templates()}}); });
        if (totalsToo)
            env.answer("XT_Warn", [](const auto &) { return testsupport::ScriptedReply::Envelope({{"datacontent", Totals()}}); });
        else
            env.answer("XT_Warn", [](const auto &) { return testsupport::ScriptedReply::Raw("not json"); });
    }

    // Shows the page, waits for its first load and returns the text of the written file, not the
    // browser's. The replies must be scripted before this call, since showing is what sends the
    // requests.
    QString loadPage(StartPage &page)
    {
        // The spy has to exist before show(), or a quick load could finish unseen.
        QSignalSpy finished(&page, &StartPage::loadFinished);
        page.show();
        EXPECT_TRUE(WaitFor(finished));
        return QString::fromUtf8(testsupport::TempDir::read(StartPage::PagePath()));
    }
};

} // namespace

TEST_F(StartPageTest, BuildsThePageFromTheServersAnswers)
{
    answerAll();
    StartPage page;
    const QString html = loadPage(page);
    // In the file the title is escaped; the browser check further down expects the same title as
    // plain characters again.
    EXPECT_TRUE(html.contains(QStringLiteral("1、放假&lt;通知&gt;&amp;安排(李四 发布于 2023-09-01 08:30)")));
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"ShowForm_NBGG9\"")));
    // No local print configuration: both server templates need fetching.
    EXPECT_EQ(page.OutdatedTemplateCount(), 2);
    // This is the outdated template count, not an amount: both templates of the PR_Warn reply.
    EXPECT_TRUE(html.contains(QStringLiteral("> 2 </span>")));
    EXPECT_TRUE(html.contains(QStringLiteral("> 12,345</span>")));
    EXPECT_TRUE(html.contains(QStringLiteral(">.60 </span>")));
    EXPECT_TRUE(html.contains(QStringLiteral("> 4 </span>")));
    EXPECT_TRUE(html.contains(QStringLiteral("> 98,765</span>")));
    EXPECT_TRUE(html.contains(QStringLiteral("> 40 </span>")));
    EXPECT_TRUE(html.contains(QStringLiteral("charset=utf-8")));
    EXPECT_TRUE(page.browser()->toPlainText().contains(QStringLiteral("放假<通知>&安排")));
    EXPECT_FALSE(page.busyIndicator()->isVisible());

    // The announcement read asks only for the current ones.
    const auto bodies = env.bodiesOf("AA_GetPackData");
    // An ASSERT, because bodies[0] is read next. It also shows that one load reads the
    // announcements once.
    ASSERT_EQ(bodies.size(), 1u);
    // The whole body is compared, so the order of the keys counts too. Style 23 turns the dates
    // into yyyy-mm-dd text, which makes the comparison one of whole days: an announcement is
    // current on its first and on its last day.
    EXPECT_EQ(bodies[0], "{\"loginflag\":\"0\",\"accountid\":3,\"opid\":7,\"flag\":0,\"tablename\":\"v_oa_callboard\","
                         "\"fldname\":\"title,by_op,opdate,callboardid\",\"sort\":\"callboardid desc\",\"curpage\":1,"
                         "\"condition\":\"convert(nvarchar(20),startdate,23)<=convert(nvarchar(20),getdate(),23) and "
                         "convert(nvarchar(20),enddate,23)>=convert(nvarchar(20),getdate(),23)\"}");
    EXPECT_EQ(env.bodiesOf("PR_Warn").at(0), "{\"loginflag\":\"0\",\"accountid\":3,\"opid\":7}");
}

TEST_F(StartPageTest, NoAnnouncementsAndFailedTotalsStillShowThePage)
{
    answerAll(false, false);
    StartPage page;
    const QString html = loadPage(page);
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"ShowForm_NBGG0\" title=\"暂无内部公告\">暂无内部公告！</a>")));
    // The two forms belong to an amount and to a count. The unreadable totals cost only their own
    // figures; the rest of the page is built as usual.
    EXPECT_TRUE(html.contains(QStringLiteral("> -</span>")));
    EXPECT_TRUE(html.contains(QStringLiteral("> - </span>")));
    EXPECT_FALSE(html.contains(QLatin1Char('$')));
}

TEST_F(StartPageTest, LinksRunTheirCommands)
{
    answerAll();
    StartPage page;
    // The load has to come first, because the sync link depends on the outdated count that it
    // finds.
    loadPage(page);
    QStringList commands;
    StartPage::setCommandHandler([&](const QString &command) { commands << command; });
    QList<qint64> opened;
    // The factory records the id instead of opening a window, so the test sees which announcement
    // was asked for.
    coreui::FactoryRegistry::add(QString::fromLatin1(coreui::factory::AnnouncementReader),
                                 [&](const QVariantMap &args, QWidget *) {
                                     opened << args.value(QStringLiteral("id")).toLongLong();
                                     return QVariant();
                                 });
    // Answers every message box with No and keeps its text, so the sync question does not block
    // the test.
    coreui::ScopedMessageAnswer answers(QMessageBox::No);
    // Emitting the browser's own signal takes the same path as a click by the user.
    Q_EMIT page.browser()->anchorClicked(QUrl(QStringLiteral("ShowForm_SJCX")));
    Q_EMIT page.browser()->anchorClicked(QUrl(QStringLiteral("ShowForm_WDSZ")));
    Q_EMIT page.browser()->anchorClicked(QUrl(QStringLiteral("ShowForm_NBGG9")));
    Q_EMIT page.browser()->anchorClicked(QUrl(QStringLiteral("ShowForm_NBGG0")));
    Q_EMIT page.browser()->anchorClicked(QUrl(QStringLiteral("ShowForm_D_BillAmt")));
    Q_EMIT page.browser()->anchorClicked(QUrl(QStringLiteral("ShowForm_DYYS")));
    // Of the six links only two are commands. NBGG0 and D_BillAmt resolve to None and leave no
    // trace in any of the lists.
    EXPECT_EQ(commands, (QStringList{QStringLiteral("B_Y_BillCx"), QStringLiteral("B_T_Wdsz")}));
    EXPECT_EQ(opened, QList<qint64>{9});
    // Two templates to update: the sync is offered (and declined here).
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("是否确定同步打印样式？")});
    // The handler and the factory hold references to locals of this test, so both must go before
    // it returns.
    StartPage::setCommandHandler({});
    coreui::FactoryRegistry::remove(QString::fromLatin1(coreui::factory::AnnouncementReader));
}

TEST_F(StartPageTest, ASuccessfulTemplateSyncRebuildsThePage)
{
    answerAll();
    StartPage page;
    loadPage(page);
    QByteArray handedRows;
    coreui::FactoryRegistry::add(QString::fromLatin1(coreui::factory::PrintTemplateSync),
                                 [&](const QVariantMap &args, QWidget *) {
                                     // The outdated templates are handed over as an encoded data
                                     // set, decoded again below.
                                     handedRows = args.value(QStringLiteral("rows")).toByteArray();
                                     return QVariant(QString());
                                 });
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    // Both spies start after the first load, so they count only what the sync causes.
    QSignalSpy reloaded(&page, &StartPage::loadFinished);
    QSignalSpy stylesChanged(&coreui::ClientEvents::instance(), &coreui::ClientEvents::printTemplatesChanged);
    page.dispatchLink(QStringLiteral("ShowForm_DYYS"));
    ASSERT_TRUE(WaitFor(reloaded));
    EXPECT_EQ(answers.texts(), (QStringList{QStringLiteral("是否确定同步打印样式？"), QStringLiteral("同步成功！")}));
    // Open receipt windows hear of the new styles.
    EXPECT_EQ(stylesChanged.count(), 1);
    core::MemTable rows;
    ASSERT_TRUE(core::LoadDataSetPayload(handedRows, rows, static_cast<QString *>(nullptr)));
    // Both outdated templates were passed on, not merely their number.
    EXPECT_EQ(rows.rowCount(), 2);
    // One request from the first load, one from the rebuild after the sync.
    EXPECT_EQ(env.bodiesOf("PR_Warn").size(), 2u);
    coreui::FactoryRegistry::remove(QString::fromLatin1(coreui::factory::PrintTemplateSync));
}

namespace {

// What the browser shows, and what the page file it shows says.
QString Shown(const StartPage &page)
{
    return page.browser()->toPlainText();
}
QString InFile()
{
    QTextDocument document;
    // The file goes through the same rich text conversion as the browser's content, so the two
    // plain texts can be compared directly.
    document.setHtml(QString::fromUtf8(testsupport::TempDir::read(StartPage::PagePath())));
    return document.toPlainText();
}

std::string TotalsOf(double today, int todayCount)
{
    // Only today's two figures vary; the other two stay fixed, so a change on the page can be
    // traced to the argument.
    return Payload({Field("d_totalamt", K::Double), Field("d_billcnt", K::Int32), Field("m_totalamt", K::Double),
                    Field("m_billcnt", K::Int32)},
                   {{today, todayCount, 98765.4, 40}});
}

} // namespace

// Each step replaces a scripted reply, triggers a load and then compares the browser with the
// file. The page path stays the same throughout, so a browser that kept its earlier content would
// show up as a difference between the two.
TEST_F(StartPageTest, TheShownPageFollowsASyncASavedReceiptAndAReloadedSession)
{
    answerAll();
    StartPage page;
    loadPage(page);
    EXPECT_TRUE(Shown(page).contains(QStringLiteral("12,345")));
    EXPECT_EQ(Shown(page), InFile());

    // The sync brings both templates: nothing left to update, and meanwhile a receipt was saved.
    coreui::FactoryRegistry::add(QString::fromLatin1(coreui::factory::PrintTemplateSync),
                                 [](const QVariantMap &, QWidget *) { return QVariant(QString()); });
    // The columns are still there but no rows, so the outdated count must drop from two to zero.
    env.answer("PR_Warn", [](const auto &) {
        return testsupport::ScriptedReply::Envelope(
            {{"datacontent", Payload({Field("stylename", K::WideText, 50), Field("PrintFile", K::WideText, 100),
                                      Field("postdatetime", K::DateTime)},
                                     {})}});
    });
    env.answer("XT_Warn",
               [](const auto &) { return testsupport::ScriptedReply::Envelope({{"datacontent", TotalsOf(222.5, 5)}}); });
    {
        coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
        // Every reload gets its own spy, so a load that has already finished cannot be taken for
        // the new one.
        QSignalSpy reloaded(&page, &StartPage::loadFinished);
        page.dispatchLink(QStringLiteral("ShowForm_DYYS"));
        ASSERT_TRUE(WaitFor(reloaded));
        // Entry 0 is the question and entry 1 the result. value() returns an empty string if the
        // second box never came, so the check fails instead of reading past the end.
        EXPECT_EQ(answers.texts().value(1), QStringLiteral("同步成功！"));
    }
    coreui::FactoryRegistry::remove(QString::fromLatin1(coreui::factory::PrintTemplateSync));
    EXPECT_EQ(page.OutdatedTemplateCount(), 0);
    EXPECT_TRUE(Shown(page).contains(QStringLiteral("222")));
    // Finding 222 is not enough; the old amount must also be gone, which shows that the totals
    // were read again and not just the templates.
    EXPECT_FALSE(Shown(page).contains(QStringLiteral("12,345")));
    EXPECT_EQ(Shown(page), InFile());

    // A saved receipt: today's figures read again.
    env.answer("XT_Warn",
               [](const auto &) { return testsupport::ScriptedReply::Envelope({{"datacontent", TotalsOf(333.5, 6)}}); });
    {
        QSignalSpy reloaded(&page, &StartPage::loadFinished);
        // The page is not called directly here: it has to react to the shared event by itself.
        Q_EMIT coreui::ClientEvents::instance().receiptsChanged();
        ASSERT_TRUE(WaitFor(reloaded));
    }
    EXPECT_TRUE(Shown(page).contains(QStringLiteral("333")));
    EXPECT_EQ(Shown(page), InFile());

    // Another account set: its announcements, none of the previous ones.
    env.answer("AA_GetPackData", [](const auto &) {
        return testsupport::ScriptedReply::Envelope(
            {{"datacontent", Payload({Field("title", K::WideText, 100), Field("by_op", K::WideText, 50),
                                      Field("opdate", K::DateTime), Field("callboardid", K::Int32)},
                                     {{QStringLiteral("另一账套的公告"), QStringLiteral("赵六"),
                                       QDateTime(QDate(2023, 9, 3), QTime(9, 0)), 3}})},
             {"datapage", 1},
             {"datacount", 1}});
    });
    {
        QSignalSpy reloaded(&page, &StartPage::loadFinished);
        // The session stays as it is in this test; only the server's reply differs, and
        // reloadPage() must fetch it again.
        page.reloadPage();
        ASSERT_TRUE(WaitFor(reloaded));
    }
    EXPECT_TRUE(Shown(page).contains(QStringLiteral("另一账套的公告")));
    EXPECT_FALSE(Shown(page).contains(QStringLiteral("放假<通知>&安排")));
    EXPECT_EQ(Shown(page), InFile());
}

TEST_F(StartPageTest, APageNotShownYetLoadsOnlyWhenShown)
{
    answerAll();
    StartPage page;
    // Neither an explicit reload nor a saved receipt may send requests before the page has been
    // shown.
    page.reloadPage();
    Q_EMIT coreui::ClientEvents::instance().receiptsChanged();
    // Lets background work finish first, so a request sent by mistake would already be recorded
    // when the list is checked.
    coreui::WaitForWorkers(30000);
    EXPECT_TRUE(env.bodiesOf("XT_Warn").empty());
    loadPage(page);
    // Exactly one read: the two earlier triggers were not queued up for the first showing.
    EXPECT_EQ(env.bodiesOf("XT_Warn").size(), 1u);
}

TEST_F(StartPageTest, ClosingOnlyMinimises)
{
    answerAll();
    StartPage page;
    loadPage(page);
    // QWidget::close() returns false when the widget refuses the close event.
    EXPECT_FALSE(page.close());
}
