#include "ReferenceServer.h"

#include "shell/StartUp.h"

#include "core/ClientSession.h"
#include "coreui/MessageBoxes.h"

#include <QFile>
#include <QLockFile>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

TEST(StartUp, MoreSoftAllowsOneExtraInstanceThenTheRuleAppliesAgain)
{
    shelltest::ProgramFolder folder;
    testsupport::TempDir locks;
    std::unique_ptr<QLockFile> first;
    ASSERT_TRUE(shell::CheckSingleInstance(first, locks.path())); // no config.ini: as MoreSoft 0
    ASSERT_TRUE(first);

    std::unique_ptr<QLockFile> second;
    EXPECT_FALSE(shell::CheckSingleInstance(second, locks.path()));
    EXPECT_FALSE(second);

    {
        QSettings ini(folder.filePath(QStringLiteral("config.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Other/MoreSoft"), 1);
    }
    EXPECT_TRUE(shell::CheckSingleInstance(second, locks.path()));
    QSettings ini(folder.filePath(QStringLiteral("config.ini")), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("Other/MoreSoft")).toInt(), 0);
    std::unique_ptr<QLockFile> third;
    EXPECT_FALSE(shell::CheckSingleInstance(third, locks.path()));

    first.reset(); // the first instance ends: the next start may run
    EXPECT_TRUE(shell::CheckSingleInstance(third, locks.path()));
}

TEST(StartUp, OnlyTheFirstMissingDatabaseIsReported)
{
    shelltest::ProgramFolder folder;
    coreui::ScopedMessageAnswer answers;
    EXPECT_TRUE(shell::CheckDataFiles());
    QFile::remove(folder.filePath(QStringLiteral("cltgridcfg.db")));
    QFile::remove(folder.filePath(QStringLiteral("cltprintcfg.db")));
    EXPECT_FALSE(shell::CheckDataFiles());
    QFile::remove(folder.filePath(QStringLiteral("cltconcfg.db")));
    EXPECT_FALSE(shell::CheckDataFiles());
    EXPECT_EQ(answers.texts(),
              (QStringList{QStringLiteral("客户端表格配置文件丢失！"), QStringLiteral("客户端连接配置文件丢失！")}));
}

TEST(StartUp, ClientIdentityWithoutTheMakersService)
{
    shelltest::ProgramFolder folder;
    core::Session().ServerPort = 6082;
    shell::ComputeClientIdentity();
    EXPECT_TRUE(core::Session().loginclt.endsWith(QStringLiteral(":6082")));
    EXPECT_FALSE(core::Session().loginclt.contains(QLatin1Char('[')));
    EXPECT_TRUE(core::Session().loginmachine.startsWith(QStringLiteral("PC@")));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("ErrorLog")))); // nothing was asked, nothing failed
}

} // namespace
