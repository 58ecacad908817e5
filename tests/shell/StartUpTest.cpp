/*
 * Exercises the checks the client makes while starting: single instance, database files, client
 * identity, the wrapper around each step and the comparison of build numbers. Every check returns
 * whether the start may go on, except the identity, which is left in core::Session().
 * ProgramFolder supplies the files they look at, and ScopedMessageAnswer collects the messages
 * that would be shown, so a test can check both the result and what the user is told.
 */
#include "ReferenceServer.h"

#include "shell/ShellFactoryNames.h"
#include "shell/StartUp.h"

#include "core/ClientSession.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/MessageBoxes.h"

#include <QFile>
#include <stdexcept>
#include <QLockFile>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

TEST(StartUp, MoreSoftAllowsOneExtraInstanceThenTheRuleAppliesAgain)
{
    shelltest::ProgramFolder folder;
    // The lock files go into a folder of this test, so a client running on the same machine does
    // not affect the result.
    testsupport::TempDir locks;
    std::unique_ptr<QLockFile> first;
    ASSERT_TRUE(shell::CheckSingleInstance(first, locks.path())); // no config.ini: as MoreSoft 0
    // The caller owns the lock, and the instance counts as running for as long as this pointer
    // holds it.
    ASSERT_TRUE(first);

    std::unique_ptr<QLockFile> second;
    EXPECT_FALSE(shell::CheckSingleInstance(second, locks.path()));
    // A refused start hands out no lock.
    EXPECT_FALSE(second);

    {
        // The inner scope ends the QSettings, whose destructor writes the value to config.ini
        // before the next check.
        QSettings ini(folder.filePath(QStringLiteral("config.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Other/MoreSoft"), 1);
    }
    EXPECT_TRUE(shell::CheckSingleInstance(second, locks.path()));
    QSettings ini(folder.filePath(QStringLiteral("config.ini")), QSettings::IniFormat);
    // The check has used up the permission by setting it back to 0, so the third start is refused
    // again.
    EXPECT_EQ(ini.value(QStringLiteral("Other/MoreSoft")).toInt(), 0);
    std::unique_ptr<QLockFile> third;
    EXPECT_FALSE(shell::CheckSingleInstance(third, locks.path()));

    // The second lock is still held here. Only the first one blocks a normal start, so releasing
    // it is enough.
    first.reset(); // the first instance ends: the next start may run
    EXPECT_TRUE(shell::CheckSingleInstance(third, locks.path()));
}

TEST(StartUp, OnlyTheFirstMissingDatabaseIsReported)
{
    shelltest::ProgramFolder folder;
    coreui::ScopedMessageAnswer answers;
    EXPECT_TRUE(shell::CheckDataFiles());
    // Two files are missing but one message appears, the one for the grid configuration, which is
    // checked before the print configuration.
    QFile::remove(folder.filePath(QStringLiteral("cltgridcfg.db")));
    QFile::remove(folder.filePath(QStringLiteral("cltprintcfg.db")));
    EXPECT_FALSE(shell::CheckDataFiles());
    // Now all three are missing and the connection file is reported, so it comes before the other
    // two.
    QFile::remove(folder.filePath(QStringLiteral("cltconcfg.db")));
    EXPECT_FALSE(shell::CheckDataFiles());
    EXPECT_EQ(answers.texts(),
              (QStringList{QStringLiteral("客户端表格配置文件丢失！"), QStringLiteral("客户端连接配置文件丢失！")}));
}

TEST(StartUp, ClientIdentityWithoutTheMakersService)
{
    shelltest::ProgramFolder folder;
    // The port becomes the suffix of loginclt, so it must be set before the identity is computed.
    core::Session().ServerPort = 6082;
    shell::ComputeClientIdentity();
    EXPECT_TRUE(core::Session().loginclt.endsWith(QStringLiteral(":6082")));
    EXPECT_FALSE(core::Session().loginclt.contains(QLatin1Char('[')));
    EXPECT_TRUE(core::Session().loginmachine.startsWith(QStringLiteral("PC@")));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("ErrorLog")))); // nothing was asked, nothing failed
}

// Whatever a start-up step raises ends the start with one message.
TEST(StartUp, EveryFailureOfAStepIsReported)
{
    struct Case {
        std::function<void()> step;
        bool goesOn;
        QStringList shown;
    };
    // Only a std::exception adds its text to the message. An int or a QString carries no what(),
    // so those get the general sentence alone, but they too must not escape the wrapper.
    const QList<Case> cases{
        {[] {}, true, {}},
        {[] { throw std::runtime_error("打印配置数据库无法打开"); }, false,
         {QStringLiteral("系统启动失败！详细信息：打印配置数据库无法打开")}},
        {[] { throw 42; }, false, {QStringLiteral("系统启动失败！")}},
        {[] { throw QStringLiteral("not a std::exception"); }, false, {QStringLiteral("系统启动失败！")}},
    };
    for (const Case &c : cases) {
        coreui::ScopedMessageAnswer answers;
        EXPECT_EQ(shell::RunStartUpStep(c.step), c.goesOn);
        EXPECT_EQ(answers.texts(), c.shown);
    }
}

// The three outcomes of the build check, shared by the start-up and every
// change of server.
TEST(StartUp, BuildCheckOutcomes)
{
    struct Case {
        int clientBuild;
        int serverBuild;
        bool goesOn;
        QList<int> updateModes;
        QStringList shown;
    };
    // Equal builds go on silently. An older client starts the update in mode 2 without a message;
    // a newer one gets the message and no update. Both of these stop the start.
    const QList<Case> cases{
        {2023090101, 2023090101, true, {}, {}},
        {2023090101, 2023100101, false, {2}, {}},
        {2023100101, 2023090101, false, {},
         {QStringLiteral("您当前使用的客户端版本高于服务器版本，请使用在线升级或下载安装最新的服务器版本！")}},
    };
    shelltest::ProgramFolder folder;
    QList<int> updateModes;
    const QString update = QString::fromLatin1(shell::factory::UpdateVersion);
    // The factory writes to a local list by reference, hence its removal at the end of the test.
    coreui::FactoryRegistry::add(update, [&updateModes](const QVariantMap &args, QWidget *) {
        updateModes << args.value(QStringLiteral("mode")).toInt();
        return QVariant();
    });
    for (const Case &c : cases) {
        // The list is shared by all rows, so it is emptied for each one, while the message
        // recorder is created anew in every pass.
        updateModes.clear();
        core::Session().BuildNumber = c.clientBuild;
        core::Session().SrvVersion = c.serverBuild;
        coreui::ScopedMessageAnswer answers;
        EXPECT_EQ(shell::AcceptServerBuild(), c.goesOn) << c.serverBuild;
        EXPECT_EQ(updateModes, c.updateModes) << c.serverBuild;
        EXPECT_EQ(answers.texts(), c.shown) << c.serverBuild;
    }
    coreui::FactoryRegistry::remove(update);
}

} // namespace
