/*
 * Tests the client's local data layer: report functions, the start-up file check, module
 * construction, per-thread connections and export file names. Tests that need databases copy them
 * into a temporary folder. Where the code finds that folder through core::Session().AppDir, the
 * test sets it before the first call and a SessionGuard restores the session afterwards.
 */
#include "TestTables.h"

#include "core/ClientSession.h"
#include "coreui/Clt_DM2.h"
#include "coreui/LocalDatabase.h"
#include "coreui/MessageBoxes.h"
#include "support/TempDir.h"

#include <QFile>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>

using namespace coreui;
using namespace coreuitest;

namespace {

// Keeps a full copy of the session and writes it back on destruction, so the global is restored
// even when a failed ASSERT leaves the test early.
class SessionGuard
{
public:
    SessionGuard() : m_saved(core::Session()) {}
    ~SessionGuard() { core::Session() = m_saved; }

private:
    core::ClientSession m_saved;
};

void copyDatabases(const QString &to, const QStringList &names)
{
    for (const QString &name : names)
        QFile::copy(QStringLiteral(RECEIPT_APP_DIR "/") + name, to + "/" + name);
}

} // namespace

TEST(DataModule, ReportUserFunctions)
{
    // Function names match without regard to case. Argument 2 picks the units digit, 4, out of
    // 1234.5, and an unknown name gives an invalid QVariant.
    EXPECT_EQ(frxReport1UserFunction("AmtToNum", {2, 1234.5}).toString(), "4");
    EXPECT_EQ(frxReport1UserFunction("numtocn", {"-"}).toString(), "负");
    EXPECT_EQ(frxReport1UserFunction("AMTTOCN", {1234.56}).toString(), "壹仟贰佰叁拾肆元伍角陆分");
    EXPECT_EQ(frxReport1UserFunction("NumToCN", {"7"}).toString(), "柒");
    EXPECT_FALSE(frxReport1UserFunction("Other", {1}).isValid());
}

TEST(DataModule, StartCheckReportsTheFirstMissingFileInOrder)
{
    // Each case adds the next file in checking order, so the one expected message moves on with
    // it; nullptr marks the complete set, which passes silently.
    struct Case {
        QStringList present;
        const char *message;
    } cases[] = {
        {{}, "客户端连接配置文件丢失！"},
        {{"cltconcfg.db"}, "客户端表格配置文件丢失！"},
        {{"cltconcfg.db", "cltgridcfg.db"}, "客户端打印配置文件丢失！"},
        {{"cltconcfg.db", "cltgridcfg.db", "cltprintcfg.db"}, nullptr},
    };
    for (const Case &c : cases) {
        testsupport::TempDir dir;
        copyDatabases(dir.path(), c.present);
        ScopedMessageAnswer answers;
        EXPECT_EQ(CheckDataFiles(dir.path()), c.message == nullptr);
        EXPECT_EQ(answers.texts(), c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList{});
        // Never created by the check.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), c.present.size());
    }
}

TEST(DataModule, ConstructionSetsUpdateValuesAndOpensThePrintDatabase)
{
    SessionGuard guard;
    testsupport::TempDir dir;
    copyDatabases(dir.path(), {"cltconcfg.db", "cltgridcfg.db", "cltprintcfg.db"});
    dir.write("QvxUpgrader.exe", "old");
    auto &s = core::Session();
    s.AppDir = dir.path();
    s.MakerSiteUrl = "http://maker.example";
    {
        // The session must be filled before this line: the constructor builds the update URLs from
        // MakerSiteUrl and removes QvxUpgrader.exe from AppDir.
        TClt_DM1 dm;
        EXPECT_EQ(TClt_DM1::Clt_DM1(), &dm);
        EXPECT_TRUE(s.UpgraderBlocked);
        EXPECT_FALSE(QFile::exists(dir.filePath("QvxUpgrader.exe")));
        EXPECT_EQ(s.UpdateNumber, 20);
        EXPECT_EQ(s.UpdateExeUrl, "http://maker.example/down/upload/soft/x86/8.2/c/cltupdate.exe");
        EXPECT_EQ(s.UpdateInfoUrl, "http://maker.example/down/upload/soft/x86/8.2/c/clt.ini");
        EXPECT_EQ(dm.images(TClt_DM1::ImageList::BillStatus).size(), 10);
        EXPECT_EQ(dm.images(TClt_DM1::ImageList::PrintStatus).size(), 2);
    }
    QFile::remove(dir.filePath("cltprintcfg.db"));
    // The first module has left its scope, so this construction starts afresh and has to throw.
    EXPECT_THROW(TClt_DM1 broken, std::runtime_error);
    // The missing database was not created by the attempt.
    EXPECT_FALSE(QFile::exists(dir.filePath("cltprintcfg.db")));
}

TEST(DataModule, OneConnectionPerThread)
{
    SessionGuard guard;
    testsupport::TempDir dir;
    copyDatabases(dir.path(), {"cltconcfg.db", "cltgridcfg.db", "cltprintcfg.db"});
    core::Session().AppDir = dir.path();
    QString mainName = LocalConnection(LocalDb::PrintCfg).connectionName();
    ASSERT_FALSE(mainName.isEmpty());
    EXPECT_EQ(LocalConnection(LocalDb::PrintCfg).connectionName(), mainName);
    QString workerName;
    core::MemTable rows;
    bool read = false;
    // A QSqlDatabase connection may be used only in the thread that made it, so the same call must
    // give the worker one under another name.
    QThread *worker = QThread::create([&]() {
        workerName = LocalConnection(LocalDb::PrintCfg).connectionName();
        ExecLocalStatement(LocalDb::PrintCfg,
                           "insert into printcfg (stylename, PrintFile, defaultstyle) values (?, ?, ?)",
                           {"样式1", "a.fr3", -1});
        read = ReadLocalQuery(LocalDb::PrintCfg, "select RecID, stylename, PrintFile from printcfg", {}, rows);
    });
    worker->start();
    // Once wait() returns, the locals captured by reference can be read without a lock and the
    // QThread may be deleted.
    worker->wait();
    delete worker;
    EXPECT_FALSE(workerName.isEmpty());
    EXPECT_NE(workerName, mainName);
    ASSERT_TRUE(read);
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.text(0, rows.fieldIndex(u"stylename")), "样式1");
    // The worker's connection went with its thread.
    EXPECT_FALSE(QSqlDatabase::contains(workerName));
}

TEST(DataModule, ExportFileNamesStayInsideTheFolder)
{
    core::MemTable header;
    FillTable(header, {Text("单据编号"), Date("收款日期"), Text("客户名称")},
              {{"SK001", QDate(2024, 3, 1), "王五"}, {"../../etc/x", QDate(2024, 3, 2), "a/b\\c:d"}});
    EXPECT_EQ(TClt_DM1::ExportBaseName(false, {}, header), "SK001_2024-03-01_王五");
    EXPECT_EQ(TClt_DM1::ExportBaseName(true, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)), header),
              "20240506070809");
    // The last argument picks the extension: 0 gives jpg, 1 pdf and 7 xlsx, while 8 and -1 are out
    // of range and give an empty path. A trailing slash on the folder is not doubled.
    EXPECT_EQ(TClt_DM1::ExportFilePath("/tmp/out/", 1, 2, "SK001_2024-03-01_王五", 0),
              "/tmp/out/1_2_SK001_2024-03-01_王五.jpg");
    EXPECT_EQ(TClt_DM1::ExportFilePath("/tmp/out", 3, 7, "x", 7), "/tmp/out/3_7_x.xlsx");
    // ExportBaseName reads the current row, so this moves to the one with separators in its
    // values. Each slash, backslash or colon ends up as an underscore: "a/b\c:d" becomes
    // "a_b_c_d".
    header.next();
    const QString hostile = TClt_DM1::ExportFilePath("/tmp/out", 1, 5, TClt_DM1::ExportBaseName(false, {}, header), 1);
    EXPECT_EQ(hostile, "/tmp/out/1_5_.._.._etc_x_2024-03-02_a_b_c_d.pdf");
    EXPECT_EQ(TClt_DM1::ExportFilePath("/tmp/out", 1, 1, "x", 8), "");
    EXPECT_EQ(TClt_DM1::ExportFilePath("/tmp/out", 1, 1, "x", -1), "");
    EXPECT_EQ(SafeFileNamePart(".."), "__");
    EXPECT_EQ(SafeFileNamePart("a\tb"), "a_b");

    // A header lacking the date and customer columns throws instead of giving a shortened name.
    core::MemTable incomplete;
    FillTable(incomplete, {Text("单据编号")}, {{"SK001"}});
    EXPECT_THROW(TClt_DM1::ExportBaseName(false, {}, incomplete), std::runtime_error);
}
