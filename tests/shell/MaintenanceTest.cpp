/*
 * Checks the maintenance requests and the update log window without a real server. The request
 * tests script a reply per method name in a ServerEnv, run the request code, and compare the text
 * it returns or shows and the recorded request bodies. An empty returned text means success, and
 * anything else is the failure message. The update log tests set up a history file under the
 * session's AppDir before they build the window, then read colours, weight and links from its
 * document.
 */
#include "Shell2TestEnv.h"
#include "TextFormatAt.h"
#include "shell/UpdateLogWindow.h"
#include "shell/ServerMaintenance.h"
#include "shell/GridColumnSettingsRequests.h"
#include "shell/SystemSettingsRequests.h"

#include "core/JsonBody.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"

#include "core/HttpClient.h"
#include "coreui/MessageBoxes.h"

#include <QTest>

#include <functional>
#include <vector>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextBrowser>

using namespace shell;
using namespace shell2test;

TEST(MaintenanceTest, RefreshSendsItsFlagAndShowsTheServersMessage)
{
    ServerEnv env;
    env.answerMsg("XT_Refresh", "刷新视图失败：无权限");
    core::HttpClient client;
    EXPECT_EQ(ServerMaintenance::PostRefresh(client, 2), QStringLiteral("刷新视图失败：无权限"));
    // The body is compared as one string, so field order and types count: loginflag travels as the
    // text "0", refreshflag as the number 2.
    EXPECT_EQ(env.bodiesOf("XT_Refresh").at(0), "{\"loginflag\":\"0\",\"accountid\":3,\"opid\":7,\"refreshflag\":2}");
    // A reply that is no envelope holds no server message to pass on, so the fixed failure text is
    // expected instead.
    env.answer("XT_Refresh", [](const auto &) { return testsupport::ScriptedReply::Raw("<html>"); });
    EXPECT_EQ(ServerMaintenance::PostRefresh(client, 0), QStringLiteral("刷新失败！"));
}

// A reply that carries no "msg" did not confirm the work: each request
// reports its own failure text, never the success that an empty text means.
TEST(MaintenanceTest, AReplyWithoutMsgIsAFailure)
{
    // The lambda hides the different parameter lists, so one loop can drive all the requests.
    struct Case
    {
        const char *method;
        std::function<QString(core::HttpClient &)> post;
        QString failure;
    };
    const std::vector<Case> cases = {
        {"XT_Refresh", [](core::HttpClient &c) { return ServerMaintenance::PostRefresh(c, 1); },
         QStringLiteral("刷新失败！")},
        {"XT_BakMyData", [](core::HttpClient &c) { return ServerMaintenance::PostBackup(c, nullptr); },
         QStringLiteral("备份失败！")},
        {"XT_ColCfg",
         [](core::HttpClient &c) {
             // A table with one Int32 column and no rows is enough to get the request sent.
             core::MemTable rows;
             core::FieldDef id;
             id.name = QStringLiteral("recid");
             id.kind = core::FieldKind::Int32;
             rows.create({id});
             return PostColCfg(c, rows, QStringLiteral("G"));
         },
         QStringLiteral("保存失败！")},
        {"XT_ColCopy", [](core::HttpClient &c) { return PostColCopy(c, QStringLiteral("G"), 7, {QStringLiteral("2")}); },
         QStringLiteral("复制失败！")},
        {"AA_EditBill", [](core::HttpClient &c) { return PostSystemSettings(c, core::RequestHead()); },
         QStringLiteral("保存失败！")},
    };
    ServerEnv env;
    core::HttpClient client;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        // The envelope is well formed but holds another field, so only the absent msg can cause
        // the failure.
        env.answer(c.method, [](const auto &) { return testsupport::ScriptedReply::Envelope({{"backfile", "x"}}); });
        EXPECT_EQ(c.post(client), c.failure);
        env.answerMsg(c.method, "");
        EXPECT_EQ(c.post(client), QString()); // an empty msg is the success
        // One body per scripted reply: a count of 2 shows that both results came from a request
        // that was really sent.
        EXPECT_EQ(env.bodiesOf(c.method).size(), 2u);
    }
}

TEST(MaintenanceTest, AnEmptyBackupFileIsAFailureAndWritesNothing)
{
    ServerEnv env;
    env.answer("AA_GetFile", [](const auto &) { return testsupport::ScriptedReply::Envelope({{"filecontent", ""}}); });
    core::HttpClient client;
    const QString local = env.appDir.filePath(QStringLiteral("copy.bak"));
    EXPECT_EQ(ServerMaintenance::DownloadBackupFile(client, QStringLiteral("D:\\bak\\a.bak"), local),
              QStringLiteral("下载文件失败！"));
    // Must be checked before the second download below, which writes to this same path.
    EXPECT_FALSE(QFile::exists(local));
    // The path D:\bak\a.bak has its backslashes doubled by JSON, and the C++ literal doubles them
    // once more.
    EXPECT_EQ(env.bodiesOf("AA_GetFile").at(0),
              "{\"loginflag\":\"0\",\"accountid\":3,\"opid\":7,\"fileflag\":\"0\",\"fileuid\":\"D:\\\\bak\\\\a.bak\"}");

    env.answer("AA_GetFile", [](const auto &) {
        // File content travels as Base64: these 12 bytes go out as 16 characters, and the saved
        // file must hold the 12 decoded bytes again.
        return testsupport::ScriptedReply::Envelope({{"filecontent", QByteArray("backup bytes").toBase64().toStdString()}});
    });
    EXPECT_EQ(ServerMaintenance::DownloadBackupFile(client, QStringLiteral("a.bak"), local), QString());
    EXPECT_EQ(testsupport::TempDir::read(local), QByteArray("backup bytes"));
}

TEST(MaintenanceTest, AnOperatorWhoIsNoAdministratorIsNotOfferedTheDownload)
{
    ServerEnv env;
    env.session->rightname = QStringLiteral("收款员");
    env.answer("XT_BakMyData", [](const auto &) {
        return testsupport::ScriptedReply::Envelope({{"msg", ""}, {"backfile", "backup/account1-20230901.db"}});
    });
    QWidget mainWindow;
    mainWindow.show();
    // Must exist before the backup starts. Yes would also accept a download question, so the
    // missing AA_GetFile request at the end shows that none was accepted.
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    ServerMaintenance::StartBackup(&mainWindow);
    // The result arrives through the event loop after StartBackup, so the test keeps processing
    // events until a message text is recorded, for 20 seconds at most.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !answers.texts().isEmpty(); }, 20000));
    EXPECT_EQ(answers.texts(),
              QStringList{QStringLiteral("备份成功！已备份到服务器电脑上：backup/account1-20230901.db")});
    EXPECT_EQ(env.bodiesOf("XT_BakMyData").at(0),
              "{\"loginflag\":\"0\",\"accountid\":3,\"opid\":7,\"op\":\"\\u5F20\\u4E09\"}");
    EXPECT_TRUE(env.bodiesOf("AA_GetFile").empty());
}

TEST(UpdateLogTest, MarksAHistoryFile)
{
    ServerEnv env;
    // The 180 filler characters and their line break put the heading at position 181. That is
    // inside the 171-253 range which is green in the shipped history, yet the heading must come
    // out red.
    env.appDir.write(QStringLiteral("JQ_updatelog8.2.txt"),
                     (QString(180, QLatin1Char('x')) + QStringLiteral("\n20230901升级内容：\n见 http://example.com/x\n"))
                         .toUtf8());
    UpdateLogWindow window;
    window.show();
    QTextDocument *doc = window.historyText()->document();
    const int heading = doc->findBlockByNumber(1).position();
    QTextCursor c(doc);
    // Without a selection, charFormat describes the character before the cursor, so one step past
    // the start reads the heading's first character.
    c.setPosition(heading + 1);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(0xFF, 0, 0));
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    // One character and a space precede the address, so it starts at offset 2, and offset 3 is a
    // character inside the link.
    const int link = doc->findBlockByNumber(2).position() + 3;
    c.setPosition(link);
    c.setPosition(link + 1, QTextCursor::KeepAnchor);
    EXPECT_EQ(c.charFormat().anchorHref(), QStringLiteral("http://example.com/x"));

    // No history file is written under this path; the window must still open, with empty text.
    env.session->AppDir = env.appDir.filePath(QStringLiteral("empty"));
    UpdateLogWindow missing;
    missing.show();
    EXPECT_TRUE(missing.historyText()->toPlainText().isEmpty());
}

// The program folder ships its own history in the shape the marking expects:
// a green notice at characters 171-253, red headings, maroon release lines.
TEST(UpdateLogTest, TheProgramFolderShipsAMarkedHistory)
{
    ServerEnv env;
    // This reads the real history text, so an edit that shifts the notice away from 171-253 makes
    // the test fail.
    env.session->AppDir = QStringLiteral(RECEIPT_APP_DIR);
    UpdateLogWindow window;
    window.show();
    QTextDocument *doc = window.historyText()->document();
    const QString text = doc->toPlainText();
    // Stops the test here if position 254, the last one read below, does not exist.
    ASSERT_GT(text.size(), 254);
    auto formatAt = [doc](int position) { return shelltest::FormatAt(*doc, position); };
    const QColor green(0, 0x80, 0), red(0xFF, 0, 0), maroon(0x80, 0, 0);
    // Both edges are checked from inside and outside to catch a shift by one. The range holds 253
    // - 171 + 1 = 83 characters, the length used with mid below.
    EXPECT_NE(formatAt(170).foreground().color(), green);
    EXPECT_EQ(formatAt(171).foreground().color(), green);
    EXPECT_EQ(formatAt(253).foreground().color(), green);
    EXPECT_NE(formatAt(254).foreground().color(), green);
    // The notice is a whole sentence, not a cut through the text.
    EXPECT_TRUE(text.mid(171, 83).startsWith(QStringLiteral("提示：")));
    EXPECT_TRUE(text.mid(171, 83).endsWith(QStringLiteral("。")));
    int headings = 0, releases = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const bool heading = block.text().contains(QStringLiteral("升级内容："));
        const bool release = block.text().contains(QStringLiteral("正式版发布！"));
        if (!heading && !release)
            continue;
        heading ? ++headings : ++releases;
        // The marked length is eight leading characters plus the phrase: "20230901升级内容：" gives 8 +
        // 5 = 13, and the release phrase gives 8 + 6 = 14.
        const int length = heading ? 13 : 14;
        // QTextBlock::length counts the block separator too, so one is taken off to get the length
        // of the text.
        ASSERT_GE(block.length() - 1, length) << block.text().toStdString();
        for (int i : {0, length - 1}) {
            EXPECT_EQ(formatAt(block.position() + i).foreground().color(), heading ? red : maroon)
                << block.text().toStdString();
            EXPECT_EQ(formatAt(block.position() + i).fontWeight(), QFont::Bold) << block.text().toStdString();
        }
    }
    // Without these minimums, a history with no matching line would pass the loop unchecked.
    EXPECT_GE(headings, 2);
    EXPECT_GE(releases, 1);
}
