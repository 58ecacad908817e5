/*
 * Checks what the shell opens outside itself and the pictures it shows. Most tests put a recorder
 * in place of the desktop's opener and a collector in place of message boxes, run commands on a
 * real MainWindow and compare what both have gathered. One test instead starts small opener
 * scripts to see how their exit codes are reported. The session and the opener program are global,
 * so each test sets the values it relies on before acting.
 */
#include "ReferenceServer.h"

#include "shell/MainWindow.h"
#include "shell/RibbonCommands.h"
#include "shell/ShellLinks.h"

#include "core/ClientSession.h"
#include "coreui/DesktopOpen.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/MessageBoxes.h"
#include "support/TempDir.h"
#include "shell/ShellFactoryNames.h"

#include <QAction>
#include <QProcess>
#include <QTest>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSet>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// The program folder ships a Chinese manual that covers the windows of the
// program; "使用说明" opens it and "安装目录" the folder, both with the
// desktop's opener.
TEST(ShellLinks, TheShippedManualAndTheFolderOpenThroughTheDesktop)
{
    shelltest::ProgramFolder folder;
    // Points at the application folder of the source tree, so the manual that ships is read rather
    // than a sample.
    core::Session().AppDir = QStringLiteral(RECEIPT_APP_DIR);
    const QString manual = shell::UserManualPath();
    ASSERT_EQ(manual, QStringLiteral(RECEIPT_APP_DIR "/使用说明.html"));
    QFile file(manual);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("<html lang=\"zh-CN\">")));
    // Titles the manual has to mention; renaming one of them in the manual means changing this
    // list.
    for (const char *topic : {"连接服务器", "登陆", "主窗口", "离开锁定", "收据查询", "系统设置", "系统日志",
                              "表格列配置", "我的设置", "备份数据", "在线升级"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(topic))) << topic;

    // While this recorder lives, paths are noted instead of being handed to the desktop, so no
    // browser or file manager starts during the test.
    coreui::ScopedDesktopOpenRecorder recorder;
    coreui::ScopedMessageAnswer answers;
    shell::MainWindow window;
    window.RunCommand(QStringLiteral("B_M_Zswj"));
    window.RunCommand(QStringLiteral("B_T_Azml"));
    EXPECT_EQ(recorder.openedPaths(), (QStringList{manual, QStringLiteral(RECEIPT_APP_DIR)}));
    EXPECT_TRUE(answers.texts().isEmpty());

    // Without a manual the command says so and opens nothing.
    core::Session().AppDir = folder.path();
    window.RunCommand(QStringLiteral("B_M_Zswj"));
    // Still the two paths from before, so the refused command added none.
    EXPECT_EQ(recorder.openedPaths().size(), 2);
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("使用说明文件不存在！")});
}

// "官方网站", the log-in and connection dialogs' site link: only a web address
// of the maker's opens, in the browser.
TEST(ShellLinks, TheMakerSiteOpensOnlyAsAWebAddress)
{
    shelltest::ProgramFolder folder;
    coreui::ScopedDesktopOpenRecorder recorder;
    // Only the two addresses with a web scheme may pass; the file address, the name without a
    // scheme and the empty text are dropped.
    for (const char *site : {"http://maker.example", "https://maker.example/start", "file:///etc", "maker.example", ""}) {
        core::Session().MakerSiteUrl = QString::fromLatin1(site);
        shell::OpenMakerSite();
    }
    EXPECT_EQ(recorder.openedPaths(),
              (QStringList{QStringLiteral("http://maker.example"), QStringLiteral("https://maker.example/start")}));

    core::Session().MakerSiteUrl = QStringLiteral("http://maker.example");
    coreui::ScopedMessageAnswer answers;
    shell::MainWindow window;
    window.RunCommand(QStringLiteral("B_M_URL"));
    // The recorder still holds the two addresses from the loop, so the ribbon command has added
    // exactly one.
    EXPECT_EQ(recorder.openedPaths().size(), 3);
}

// A desktop that cannot open what was asked: "使用说明", "安装目录" and
// "官方网站" say so, with the path or the address to open by hand.
TEST(ShellLinks, AFailedDesktopOpenSaysWhatToOpenByHand)
{
    shelltest::ProgramFolder folder;
    core::Session().AppDir = QStringLiteral(RECEIPT_APP_DIR);
    core::Session().MakerSiteUrl = QStringLiteral("https://maker.example/start");
    // Passing false makes the recorder answer that opening failed, which leads to the message
    // path.
    coreui::ScopedDesktopOpenRecorder noOpener(false);
    coreui::ScopedMessageAnswer answers;
    shell::MainWindow window;
    for (const char *command : {"B_M_Zswj", "B_T_Azml", "B_M_URL"})
        window.RunCommand(QString::fromLatin1(command));
    // The messages may arrive after RunCommand has returned, so the event loop runs until all
    // three are there, for at most 10 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.texts().size() >= 3; }, 10000));
    // One message per command, in the order in which they were run: manual, folder, site.
    EXPECT_EQ(answers.texts(),
              (QStringList{coreui::DesktopOpenFailedText(QStringLiteral(RECEIPT_APP_DIR "/使用说明.html")),
                           coreui::DesktopOpenFailedText(QStringLiteral(RECEIPT_APP_DIR)),
                           coreui::DesktopOpenFailedText(QStringLiteral("https://maker.example/start"))}));
    EXPECT_TRUE(answers.texts().at(0).startsWith(QStringLiteral("无法打开：")));
}

// The desktop's opener program itself: its failure code is told, its success is not.
TEST(ShellLinks, TheOpenersFailureIsToldAndItsSuccessIsNot)
{
    testsupport::TempDir dir;
    // Writes a small executable shell script and returns its path. The file is closed before its
    // permissions are set, so its content is complete by the time it can be run.
    auto script = [&](const char *name, const char *body) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        // EXPECT rather than ASSERT, because a fatal check returns without a value and cannot be
        // used in a lambda that returns a path.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("#!/bin/sh\n") + body + "\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    const QString target = dir.filePath(QStringLiteral("模板.xls"));
    // Three ways an opener can end: it runs and exits with 3, it exits with 0, or it cannot be
    // started at all. The first and the last must be told.
    const struct
    {
        QString opener;
        bool told;
    } cases[] = {
        {script("no-method", "echo 'xdg-open: no method available' >&2; exit 3"), true},
        {script("opens", "exit 0"), false},
        {dir.filePath(QStringLiteral("no-such-opener")), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.opener.toStdString());
        coreui::SetDesktopOpenerProgram(c.opener);
        // Made anew for each case, so that a message from one opener is not counted for the next.
        coreui::ScopedMessageAnswer answers;
        coreui::OpenWithDesktop(target);
        if (c.told) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.texts().isEmpty(); }, 10000));
            EXPECT_EQ(answers.texts(), QStringList{coreui::DesktopOpenFailedText(target)});
        } else {
            // The opener's end is seen when its process object goes.
            ASSERT_TRUE(QTest::qWaitFor([&] { return QCoreApplication::instance()->findChildren<QProcess *>().isEmpty(); }, 10000));
            // Gives a message queued by the finished process one more chance to appear before its
            // absence is checked.
            QCoreApplication::processEvents();
            EXPECT_TRUE(answers.texts().isEmpty());
        }
    }
    // The opener program is a global setting, so the usual one is put back for later tests.
    coreui::SetDesktopOpenerProgram(QStringLiteral("xdg-open"));
}

// Every command has a picture of its own from the icon theme in the program
// folder, whose licence lies beside it; the ribbon's actions and the child
// windows' frames show them.
TEST(ShellLinks, EveryCommandShowsItsOwnPicture)
{
    shelltest::ProgramFolder folder;
    core::Session().AppDir = QStringLiteral(RECEIPT_APP_DIR);
    EXPECT_TRUE(QFile::exists(QStringLiteral(RECEIPT_APP_DIR "/icons/COPYING")));
    QFile copying(QStringLiteral(RECEIPT_APP_DIR "/icons/COPYING"));
    ASSERT_TRUE(copying.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copying.readAll().contains("GNU LESSER GENERAL PUBLIC LICENSE"));

    QSet<QString> pictures;
    for (const shell::RibbonCommand &command : shell::RibbonCommands()) {
        SCOPED_TRACE(command.name.toStdString());
        ASSERT_FALSE(command.icon.isEmpty());
        EXPECT_FALSE(shell::ProgramIcon(command.icon).isNull());
        // The two "退出系统" entries are one command.
        if (command.name != QStringLiteral("B_S_Close2")) {
            // The second exit entry is excepted from this check but its picture is still inserted,
            // so no other command may share it.
            EXPECT_FALSE(pictures.contains(command.icon)) << command.icon.toStdString();
        }
        pictures.insert(command.icon);
    }
    // These three pictures belong to the window, the application menu and the import drop-down and
    // to no single command, so the loop above does not reach them.
    for (const QString &name : {shell::kProgramIconName, shell::kApplicationMenuIconName, shell::kImportDropDownIconName})
        EXPECT_FALSE(shell::ProgramIcon(name).isNull()) << name.toStdString();
    // An unknown name gives a null icon, which is what lets the isNull() checks above detect a
    // missing picture.
    EXPECT_TRUE(shell::ProgramIcon(QStringLiteral("no-such-picture")).isNull());

    // Registers a plain widget under the system log's factory name, so the command can open a
    // child window without the real log page.
    coreui::FactoryRegistry::add(QString::fromLatin1(shell::factory::SystemLog), [](const QVariantMap &, QWidget *) {
        auto *w = new QWidget;
        w->setAttribute(Qt::WA_DeleteOnClose);
        return QVariant::fromValue<QWidget *>(w);
    });
    // B_S_SysLog is refused without an administrator's right, and then no child window would open
    // below.
    core::Session().rightname = QStringLiteral("管理员权限");
    shell::MainWindow window;
    EXPECT_FALSE(window.windowIcon().isNull());
    for (const shell::RibbonCommand &command : shell::RibbonCommands()) {
        QAction *action = window.commandAction(command.name);
        ASSERT_NE(action, nullptr);
        EXPECT_FALSE(action->icon().isNull()) << command.name.toStdString();
    }
    window.RunCommand(QStringLiteral("B_S_SysLog"));
    ASSERT_EQ(window.workArea()->subWindowList().size(), 1);
    const QIcon frameIcon = window.workArea()->subWindowList().first()->windowIcon();
    const QIcon expected = shell::ProgramIcon(QStringLiteral("folder-log"));
    // QIcon has no equality operator, so both icons are drawn at 32 pixels and their images
    // compared.
    EXPECT_EQ(frameIcon.pixmap(32).toImage(), expected.pixmap(32).toImage());
    // The registry is shared by the whole process, so the entry is removed lest later tests find
    // this widget.
    coreui::FactoryRegistry::remove(QString::fromLatin1(shell::factory::SystemLog));
}

} // namespace

