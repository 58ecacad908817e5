#include "ReferenceServer.h"

#include "shell/MainWindow.h"
#include "shell/RibbonCommands.h"
#include "shell/ShellLinks.h"

#include "core/ClientSession.h"
#include "coreui/DesktopOpen.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/MessageBoxes.h"
#include "shell/ShellFactoryNames.h"

#include <QAction>
#include <QDesktopServices>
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
    core::Session().AppDir = QStringLiteral(RECEIPT_APP_DIR);
    const QString manual = shell::UserManualPath();
    ASSERT_EQ(manual, QStringLiteral(RECEIPT_APP_DIR "/使用说明.html"));
    QFile file(manual);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("<html lang=\"zh-CN\">")));
    for (const char *topic : {"连接服务器", "登陆", "主窗口", "离开锁定", "收据查询", "系统设置", "系统日志",
                              "表格列配置", "我的设置", "备份数据", "在线升级"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(topic))) << topic;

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
    EXPECT_EQ(recorder.openedPaths().size(), 2);
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("使用说明文件不存在！")});
}

// Takes the addresses the desktop would open, so that nothing starts.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    UrlCatcher()
    {
        for (const QString &scheme : {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file")})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlCatcher() override
    {
        for (const QString &scheme : {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file")})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QStringList opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened << url.toString(); }
};

// "官方网站", the log-in and connection dialogs' site link: only a web address
// of the maker's opens, in the browser.
TEST(ShellLinks, TheMakerSiteOpensOnlyAsAWebAddress)
{
    shelltest::ProgramFolder folder;
    UrlCatcher catcher;
    for (const char *site : {"http://maker.example", "https://maker.example/start", "file:///etc", "maker.example", ""}) {
        core::Session().MakerSiteUrl = QString::fromLatin1(site);
        shell::OpenMakerSite();
    }
    EXPECT_EQ(catcher.opened, (QStringList{QStringLiteral("http://maker.example"), QStringLiteral("https://maker.example/start")}));

    core::Session().MakerSiteUrl = QStringLiteral("http://maker.example");
    coreui::ScopedMessageAnswer answers;
    shell::MainWindow window;
    window.RunCommand(QStringLiteral("B_M_URL"));
    EXPECT_EQ(catcher.opened.size(), 3);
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
            EXPECT_FALSE(pictures.contains(command.icon)) << command.icon.toStdString();
        }
        pictures.insert(command.icon);
    }
    for (const QString &name : {shell::kProgramIconName, shell::kApplicationMenuIconName, shell::kImportDropDownIconName})
        EXPECT_FALSE(shell::ProgramIcon(name).isNull()) << name.toStdString();
    EXPECT_TRUE(shell::ProgramIcon(QStringLiteral("no-such-picture")).isNull());

    coreui::FactoryRegistry::add(QString::fromLatin1(shell::factory::SystemLog), [](const QVariantMap &, QWidget *) {
        auto *w = new QWidget;
        w->setAttribute(Qt::WA_DeleteOnClose);
        return QVariant::fromValue<QWidget *>(w);
    });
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
    EXPECT_EQ(frameIcon.pixmap(32).toImage(), expected.pixmap(32).toImage());
    coreui::FactoryRegistry::remove(QString::fromLatin1(shell::factory::SystemLog));
}

} // namespace

#include "ShellLinksTest.moc"
