/*
 * Checks the text side of the start page without a server: template placeholders are filled from a
 * WelcomePageData, the result is written to disk, link names are mapped to actions and print
 * template dates are compared. BuildWelcomeHtml receives its amounts through a formatter from
 * Amounts(), which passes the display settings on through the global session. For that reason each
 * test that formats amounts creates a ScopedSession before it calls Amounts().
 */
#include "shell/StartPageBuilder.h"
#include "coreui/GridConfig.h"
#include "support/ScopedSession.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace shell;

namespace {

// Reads the real template from the source tree, so a placeholder added there without a matching
// replacement fails the first test. A file that does not open is reported by EXPECT_TRUE but does
// not stop the test; the text is then empty and the content checks fail as well.
QString PageTemplate()
{
    QFile file(QStringLiteral(RECEIPT_SOURCE_DIR "/resources/app/Navigator/template.html"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

// The amount spans as the start page splits them: the account set's amount format.
AmountPartFormatter Amounts(int decimals, bool thousands)
{
    // The lambda captures neither argument, so both settings reach FormatNumberPart only through
    // the session. A second Amounts() call therefore also changes what an earlier formatter
    // returns.
    core::Session().point_amt = decimals;
    core::Session().comma_amt = thousands ? 1 : 0;
    // Part 0 is the integer text with its sign and separators, part 1 the fraction with its
    // leading point.
    return [](int part, double value) { return coreui::FormatNumberPart(part, 2, value); };
}

} // namespace

TEST(StartPageBuilder, FillsEveryPlaceholderOfTheTemplate)
{
    testsupport::ScopedSession session;
    WelcomePageData data;
    data.outdatedTemplateCount = 3;
    data.totals = ReceiptTotals{12345.6, 7, 1000000.25, 42};
    const QString html = BuildWelcomeHtml(PageTemplate(), data, Amounts(2, true));
    // No value in the data holds a dollar sign, so one found here can only come from the template.
    EXPECT_FALSE(html.contains(QLatin1Char('$'))) << "a placeholder was left";
    EXPECT_TRUE(html.contains(QStringLiteral(">暂无内部公告！</a>")));
    // With no notices the list still gets one entry. Its id 0 makes a link that ResolveWelcomeLink
    // maps to None, so a click on it does nothing.
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"ShowForm_NBGG0\" title=\"暂无内部公告\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("> 3 </span>")));
    // 12345.6 at two decimals becomes "12,345" and ".60", which the template puts in separate
    // spans.
    EXPECT_TRUE(html.contains(QStringLiteral("> 12,345</span>")));
    EXPECT_TRUE(html.contains(QStringLiteral(">.60 </span>")));
    EXPECT_TRUE(html.contains(QStringLiteral("> 7 </span>")));
    EXPECT_TRUE(html.contains(QStringLiteral("> 1,000,000</span>")));
    EXPECT_TRUE(html.contains(QStringLiteral(">.25 </span>")));
    EXPECT_TRUE(html.contains(QStringLiteral("> 42 </span>")));
    EXPECT_TRUE(html.contains(QStringLiteral("charset=utf-8")));
}

TEST(StartPageBuilder, AnnouncementsAreNumberedAndEscaped)
{
    testsupport::ScopedSession session;
    WelcomePageData data;
    const QDateTime at(QDate(2023, 9, 1), QTime(9, 5, 30));
    // The ids 12, 9 and 7 go into the links, while the number shown before each title is the
    // position in the list: 1, 2, 3.
    data.notices = {{12, QStringLiteral("A<b>&C"), QStringLiteral("张\"三"), at},
                    {9, QStringLiteral("第二"), QStringLiteral("李四"), at},
                    {7, QStringLiteral("第三"), QStringLiteral("王五"), at}};
    data.outdatedTemplateCount = 0;
    const QString html = BuildWelcomeHtml(QStringLiteral("<ul>$nbgg$</ul>|$nbgg$"), data, Amounts(2, true));
    // Both title and author are escaped, the quote in the author's name included. The time is cut
    // to minutes, so 09:05:30 reads 09:05.
    const QString first = QStringLiteral(
        "<li><a href=\"ShowForm_NBGG12\" title=\"点击查看详细内容\">1、A&lt;b&gt;&amp;C(张&quot;三 发布于 2023-09-01 "
        "09:05)</a></li>");
    EXPECT_TRUE(html.startsWith(QStringLiteral("<ul>") + first)) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"ShowForm_NBGG9\" title=\"点击查看详细内容\">2、第二(李四")));
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"ShowForm_NBGG7\" title=\"点击查看详细内容\">3、第三(王五")));
    // Every occurrence is replaced.
    EXPECT_EQ(html.count(QStringLiteral("ShowForm_NBGG12")), 2);
}

TEST(StartPageBuilder, CountsThatCouldNotBeReadShowADash)
{
    testsupport::ScopedSession session;
    WelcomePageData data; // neither PR_Warn nor XT_Warn answered
    const QString html = BuildWelcomeHtml(
        QStringLiteral("[$xt_warn1$][$xt_warn2$][$xt_warn2_01$][$xt_warn3$][$xt_warn4$][$xt_warn4_01$][$xt_warn5$]"),
        data, Amounts(2, true));
    // A count is padded with a blank on both sides. The integer part of an amount has only the
    // leading one, because its fraction follows directly; for an unread amount the fraction
    // shrinks to a single blank, and the two together read " - ".
    EXPECT_EQ(html, QStringLiteral("[ - ][ -][ ][ - ][ -][ ][ - ]"));
}

TEST(StartPageBuilder, AmountSplitFollowsTheDisplayRules)
{
    struct Case {
        double value;
        int decimals;
        bool thousands;
        const char *integer;
        const char *fraction;
    };
    // Rounding comes before the split: 12345.6 at no decimals gives "12,346" and an empty
    // fraction, not "12,345". For -1234.5 the sign stays with the integer part and the fraction is
    // ".5".
    const Case cases[] = {
        {12345.6, 2, true, "12,345", ".60"}, {12345.6, 0, true, "12,346", ""}, {1234.5, 2, false, "1234", ".50"},
        {0, 2, true, "0", ".00"},            {12, 0, false, "12", ""},          {-1234.5, 1, true, "-1,234", ".5"},
    };
    testsupport::ScopedSession session;
    for (const Case &c : cases) {
        const AmountPartFormatter amounts = Amounts(c.decimals, c.thousands);
        EXPECT_EQ(amounts(0, c.value), QString::fromUtf8(c.integer)) << c.value;
        EXPECT_EQ(amounts(1, c.value), QString::fromUtf8(c.fraction)) << c.value;
    }
    WelcomePageData data;
    data.totals = ReceiptTotals{12345.6, 0, 0, 0};
    EXPECT_EQ(BuildWelcomeHtml(QStringLiteral("[$xt_warn2$][$xt_warn2_01$]"), data, Amounts(0, true)),
              QStringLiteral("[ 12,346][ ]"));
}

TEST(StartPageBuilder, PlaceholdersAreCaseSensitive)
{
    testsupport::ScopedSession session;
    WelcomePageData data;
    data.outdatedTemplateCount = 1;
    // The lower-case placeholder becomes " 1 " with its own padding, which is why two blanks
    // follow the untouched upper-case one.
    EXPECT_EQ(BuildWelcomeHtml(QStringLiteral("$XT_WARN1$ $xt_warn1$"), data, Amounts(2, true)),
              QStringLiteral("$XT_WARN1$  1 "));
}

TEST(StartPageBuilder, WritesUtf8WithCrLfAndAMatchingMeta)
{
    testsupport::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("index.html"));
    // The input names another charset and uses bare line feeds, so both have to be converted on
    // writing. The last character lies outside the 16-bit range and is a surrogate pair in the
    // QString, which must come out as one UTF-8 sequence.
    const QString html = QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />\n"
                                        "<p>标题 ☃ 𝄞</p>\n");
    ASSERT_TRUE(WriteWelcomePage(path, html));
    const QByteArray bytes = testsupport::TempDir::read(path);
    // Without a byte order mark the meta tag is what tells a reader the encoding, so it has to
    // agree with the bytes written.
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.contains("charset=utf-8"));
    EXPECT_FALSE(bytes.contains("gb2312"));
    EXPECT_TRUE(bytes.contains(QStringLiteral("标题 ☃ 𝄞").toUtf8()));
    EXPECT_EQ(bytes.count("\r\n"), 2);
    // Equal counts prove that no line feed is left without its carriage return.
    EXPECT_EQ(bytes.count("\n"), 2);
}

TEST(StartPageBuilder, WritingIntoAMissingFolderFails)
{
    testsupport::TempDir dir;
    QString error;
    // Missing parent folders are not created; the call returns false and fills the error text.
    EXPECT_FALSE(WriteWelcomePage(dir.filePath(QStringLiteral("no/such/folder/index.html")), QStringLiteral("x"),
                                  &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(StartPageBuilder, LinksResolveToTheirActions)
{
    struct Case {
        const char *name;
        WelcomeLinkAction::Kind kind;
        const char *command;
        qint64 id;
    };
    // Names match in exact case, and an announcement needs a usable number after its prefix: 9
    // opens, 0 and x resolve to None. Where the kind is not Command the command stays empty, and
    // the id stays 0 for everything but an announcement.
    const Case cases[] = {
        {"ShowForm_KHML", WelcomeLinkAction::Command, "B_B_CustomerList", 0},
        {"ShowForm_CPML", WelcomeLinkAction::Command, "B_B_GoodsList", 0},
        {"ShowForm_YMXSJKD", WelcomeLinkAction::Command, "B_Y_NewYmx", 0},
        {"ShowForm_PLDRSJ", WelcomeLinkAction::Command, "B_Y_Input_Bill", 0},
        {"ShowForm_SJCX", WelcomeLinkAction::Command, "B_Y_BillCx", 0},
        {"ShowForm_SJMXTJ", WelcomeLinkAction::Command, "B_Y_BillMxTj", 0},
        {"ShowForm_WMXSJKD", WelcomeLinkAction::Command, "B_Y_NewWmx", 0},
        {"ShowForm_SJHZTJ", WelcomeLinkAction::Command, "B_Y_BillHzTj", 0},
        {"ShowForm_XTSZ", WelcomeLinkAction::Command, "B_S_SysSet", 0},
        {"ShowForm_WDSZ", WelcomeLinkAction::Command, "B_T_Wdsz", 0},
        {"ShowForm_DYPZ", WelcomeLinkAction::Command, "B_O_Dypz", 0},
        {"ShowForm_NBGG9", WelcomeLinkAction::Announcement, "", 9},
        {"ShowForm_NBGG0", WelcomeLinkAction::None, "", 0},
        {"ShowForm_NBGGx", WelcomeLinkAction::None, "", 0},
        {"ShowForm_DYYS", WelcomeLinkAction::TemplateSync, "", 0},
        {"ShowForm_D_BillAmt", WelcomeLinkAction::None, "", 0},
        {"ShowForm_M_BillCnt", WelcomeLinkAction::None, "", 0},
        {"showform_khml", WelcomeLinkAction::None, "", 0},
    };
    for (const Case &c : cases) {
        const WelcomeLinkAction a = ResolveWelcomeLink(QString::fromLatin1(c.name));
        EXPECT_EQ(a.kind, c.kind) << c.name;
        EXPECT_EQ(a.command, QString::fromLatin1(c.command)) << c.name;
        EXPECT_EQ(a.announcementId, c.id) << c.name;
    }
    // The browser may hand over a full file address, of which just the last segment counts; a bare
    // name passes through unchanged.
    EXPECT_EQ(WelcomeLinkName(QStringLiteral("file:///opt/app/Navigator/ShowForm_SJCX")), QStringLiteral("ShowForm_SJCX"));
    EXPECT_EQ(WelcomeLinkName(QStringLiteral("ShowForm_NBGG12")), QStringLiteral("ShowForm_NBGG12"));
}

TEST(StartPageBuilder, OutdatedTemplateRule)
{
    EXPECT_TRUE(IsTemplateOutdated(false, {}, QStringLiteral("2023-09-01 10:00:00")));
    EXPECT_TRUE(IsTemplateOutdated(true, {}, QStringLiteral("2023-09-01 10:00:00")));
    // The local date comes second and the server's third. One second older is outdated, the same
    // second is current.
    EXPECT_TRUE(IsTemplateOutdated(true, QStringLiteral("2023-09-01 09:59:59"), QStringLiteral("2023-09-01 10:00:00")));
    EXPECT_FALSE(IsTemplateOutdated(true, QStringLiteral("2023-09-01 10:00:00"), QStringLiteral("2023-09-01 10:00:00")));
    // A date without a time still compares: 2023-09-02 is later than 2023-09-01 10:00:00.
    EXPECT_FALSE(IsTemplateOutdated(true, QStringLiteral("2023-09-02"), QStringLiteral("2023-09-01 10:00:00")));
    // No date on either side: current, or it would be fetched on every synchronisation.
    EXPECT_FALSE(IsTemplateOutdated(true, {}, {}));
}
