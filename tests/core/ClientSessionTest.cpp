/*
 * Checks the values a session starts with, the title, paths and server address made from such
 * values, the GUID text, and the clearing of folders. Some tests use a ClientSession of their own;
 * others go through ScopedSession to the one instance that core::Session() returns. The folder
 * tests build a small tree in a TempDir, run the deletion and then look at what is left.
 * DeleteFolderTree empties a folder but keeps it, while ClearTempFolder finds Tmp under the
 * session's AppDir and removes it as well. Both have to leave the targets of symbolic links alone.
 */
#include "core/ClientSession.h"

#include "support/ScopedSession.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using testsupport::TempDir;

TEST(ClientSession, BuiltInValuesAndDefaults)
{
    // A fresh object, not core::Session(), so nothing another test has set can hide a wrong
    // default.
    const core::ClientSession s;
    EXPECT_EQ(s.BuildNumber, 2023090101);
    EXPECT_DOUBLE_EQ(s.ClientVersion, 8.2);
    EXPECT_EQ(s.ClientVersionText(), QStringLiteral("8.2"));
    EXPECT_EQ(s.ProductId, 8);
    EXPECT_EQ(s.ServerHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(s.ServerPort, 6082);
    EXPECT_TRUE(s.ServerPwd.isEmpty());
    EXPECT_EQ(s.ConnectMode, 0);
    EXPECT_EQ(s.SrvActDbVer, 8);
    EXPECT_EQ(s.SrvVersion, 0);
    EXPECT_FALSE(s.ServerConnected);
    EXPECT_FALSE(s.LoggedIn);
    EXPECT_TRUE(s.ConnectDialogTopLevel);
    EXPECT_EQ(s.CopyMasterId, 0);
    EXPECT_EQ(s.CopyDetailId, 0);
    EXPECT_EQ(s.QtyColor, 0xFF0000u);
    EXPECT_EQ(s.PriceColor, 0x0000FFu);
    EXPECT_EQ(s.AmtColor, 0x1A8CFFu);
    EXPECT_EQ(s.CostPriceColor, 0u);
    EXPECT_EQ(s.WaitLoadText, QStringLiteral("正在加载数据，请稍候......"));
    EXPECT_EQ(s.WaitSaveText, QStringLiteral("正在保存数据，请稍候......"));
    EXPECT_EQ(s.WaitDeleteText, QStringLiteral("正在删除数据，请稍候......"));
    EXPECT_EQ(s.WaitGridCfgText, QStringLiteral("正在配置表格，请稍候......"));
    EXPECT_EQ(s.WaitConnectText, QStringLiteral("正在连接服务器，请稍候......"));
    EXPECT_EQ(s.WaitExitText, QStringLiteral("正在退出系统，请稍候......"));
    EXPECT_EQ(s.NoDataText, QStringLiteral("提示：当前没有可显示的数据！"));
    EXPECT_TRUE(s.BaseUrl.isEmpty());
    EXPECT_EQ(s.accountid, 0);
    EXPECT_EQ(s.opid, 0);
    EXPECT_EQ(s.point_amt, 0);
    EXPECT_FALSE(s.printpreview);
    EXPECT_TRUE(s.EarlyWaitWindow.isNull());
}

TEST(ClientSession, OneInstanceForTheProcess)
{
    testsupport::ScopedSession scope;
    // Written through Session() and read back through the scope below, which shows that both reach
    // the same object.
    core::Session().OperatorName = QStringLiteral("张三");
    EXPECT_EQ(&core::Session(), &core::Session());
    EXPECT_EQ(scope->OperatorName, QStringLiteral("张三"));
}

TEST(ClientSession, TitleAndPaths)
{
    core::ClientSession s;
    s.ProductTitle = QStringLiteral("收款收据");
    EXPECT_EQ(s.ApplicationTitle(), QStringLiteral("收款收据8.2"));
    // A whole number tells the two forms apart: the title drops the decimal and ends in 9, while
    // ClientVersionText keeps one and gives 9.0. With 8.2 they look the same.
    s.ClientVersion = 9.0;
    EXPECT_EQ(s.ApplicationTitle(), QStringLiteral("收款收据9"));
    EXPECT_EQ(s.ClientVersionText(), QStringLiteral("9.0"));
    s.AppDir = QStringLiteral("/opt/receipt");
    EXPECT_EQ(s.AppPath(QStringLiteral("ErrorLog")), QStringLiteral("/opt/receipt/ErrorLog"));
}

TEST(ClientSession, BaseUrl)
{
    EXPECT_EQ(core::MakeBaseUrl(QStringLiteral("127.0.0.1"), QStringLiteral("6082"), QStringLiteral("8.2")),
              QStringLiteral("http://127.0.0.1:6082/QVXSrv/8.2/TServerMethods1/"));
    // The port is written even when it is 80, the default of http. The version is passed as text,
    // so 10.0 keeps its zero.
    EXPECT_EQ(
        core::MakeBaseUrl(QStringLiteral("srv.example.com"), QStringLiteral("80"), QStringLiteral("10.0")),
        QStringLiteral("http://srv.example.com:80/QVXSrv/10.0/TServerMethods1/"));
}

TEST(ClientSession, NewGuidTextIsBracedUpperCase)
{
    // Anchored at both ends, so extra characters or lower-case letters fail the match.
    const QRegularExpression form(QStringLiteral(
        "^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    const QString a = core::NewGuidText();
    const QString b = core::NewGuidText();
    // 32 hexadecimal digits, 4 hyphens and 2 braces.
    EXPECT_EQ(a.size(), 38);
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_TRUE(form.match(b).hasMatch()) << b.toStdString();
    EXPECT_NE(a, b);
}

TEST(DeleteFolderTree, EmptyPathOrMissingFolderDoesNothing)
{
    TempDir dir;
    dir.write(QStringLiteral("keep.txt"), "x");
    // The empty path matters most: QDir takes an empty path for the current directory, whose
    // contents must not be deleted by a path that was not set.
    core::DeleteFolderTree(QString());
    core::DeleteFolderTree(dir.filePath(QStringLiteral("missing")));
    core::DeleteFolderTree(dir.filePath(QStringLiteral("keep.txt"))); // a file, not a folder
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("keep.txt"))));
}

TEST(DeleteFolderTree, EmptiesNestedFoldersAndKeepsTheFolder)
{
    TempDir dir;
    dir.write(QStringLiteral("Tmp/a.txt"), "a");
    // QDir leaves dot files out of a listing unless QDir::Hidden is given, so this file shows
    // whether the deletion sees them.
    dir.write(QStringLiteral("Tmp/.hidden"), "h");
    dir.write(QStringLiteral("Tmp/sub/b.txt"), "b");
    dir.write(QStringLiteral("Tmp/sub/deeper/c.txt"), "c");
    QDir().mkpath(dir.filePath(QStringLiteral("Tmp/empty")));
    core::DeleteFolderTree(dir.filePath(QStringLiteral("Tmp")));
    const QDir tmp(dir.filePath(QStringLiteral("Tmp")));
    EXPECT_TRUE(tmp.exists());
    // Hidden and System are needed for the check to mean anything: without them a leftover dot
    // file or broken link would not be listed and the folder would seem empty.
    EXPECT_TRUE(tmp.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
}

TEST(DeleteFolderTree, NeverFollowsSymbolicLinks)
{
    TempDir dir;
    const QString outsideFile = dir.write(QStringLiteral("outside/precious.txt"), "keep");
    dir.write(QStringLiteral("Tmp/a.txt"), "a");
    QDir().mkpath(dir.filePath(QStringLiteral("Tmp/sub")));
    // QFile::link takes the target first and the new link second. ASSERT is used because without
    // the links the test would pass without testing them. This one lies a level down, so the rule
    // must also hold in subfolders.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside")), dir.filePath(QStringLiteral("Tmp/sub/dirlink"))));
    ASSERT_TRUE(QFile::link(outsideFile, dir.filePath(QStringLiteral("Tmp/filelink"))));
    // The target does not exist. QFile::exists follows links and reports false here, so a deletion
    // relying on it would leave the link behind.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("Tmp/dangling"))));

    core::DeleteFolderTree(dir.filePath(QStringLiteral("Tmp")));

    // Reads the contents, so a file that was emptied or replaced would be noticed too.
    EXPECT_EQ(TempDir::read(outsideFile), QByteArray("keep"));
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("Tmp"))).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    // A link given as the folder itself is not walked either.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside")), dir.filePath(QStringLiteral("rootlink"))));
    // The starting folder needs its own check, since the links tested above were met while walking
    // its contents.
    core::DeleteFolderTree(dir.filePath(QStringLiteral("rootlink")));
    EXPECT_EQ(TempDir::read(outsideFile), QByteArray("keep"));
}

TEST(ClearTempFolder, RemovesTmpWithItsContents)
{
    testsupport::ScopedSession session;
    TempDir dir;
    // Must come before ClearTempFolder, which takes no path and works on the Tmp folder below
    // AppDir; otherwise it would act outside the test's directory.
    session->AppDir = dir.path();
    dir.write(QStringLiteral("Tmp/sub/x.jpg"), "x");
    // A neighbour of Tmp, to show that the rest of AppDir is untouched.
    dir.write(QStringLiteral("config.ini"), "[Other]\n");
    core::ClearTempFolder();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Tmp"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("config.ini"))));
    core::ClearTempFolder(); // no Tmp: nothing happens
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("config.ini"))));
}

TEST(ClearTempFolder, ATmpLinkIsRemovedButNotFollowed)
{
    testsupport::ScopedSession session;
    TempDir dir;
    session->AppDir = dir.path();
    const QString precious = dir.write(QStringLiteral("elsewhere/precious.txt"), "keep");
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")), dir.filePath(QStringLiteral("Tmp"))));
    core::ClearTempFolder();
    EXPECT_EQ(TempDir::read(precious), QByteArray("keep"));
    // isSymLink looks at the link itself and not at its target, so false means that the link is
    // gone.
    EXPECT_FALSE(QFileInfo(dir.filePath(QStringLiteral("Tmp"))).isSymLink());
}
