/*
 * Tests the client's data module: the check of the database files at start, construction, the
 * local database connections and the export of bills to files. The tests copy the databases into a
 * temporary folder and point the session's AppDir there before they create a ClientData or open a
 * connection. For exports, a function registered under factory::BillPrint takes the place of the
 * printing and records what it is asked to do. Exports finish in the background, so WaitForWorkers
 * has to come before the results are checked.
 */
#include "TestTables.h"

#include "core/ClientSession.h"
#include "coreui/ClientData.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/HandOff.h"
#include "coreui/LocalDatabase.h"
#include "coreui/MessageBoxes.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

using namespace coreui;
using namespace coreuitest;

namespace
{

// Restores the global session even when a failed ASSERT leaves the test early. The tests declare
// it first so that it is destroyed last, after the ClientData that uses the session.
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
    // RECEIPT_APP_DIR has to be a string literal, since it is joined to the "/" at compile time.
    for (const QString &name : names)
        QFile::copy(QStringLiteral(RECEIPT_APP_DIR "/") + name, to + "/" + name);
}

// The source of a print-image export: a grid over the bills showing their
// billcode, these rows selected.
void SelectBills(ConfiguredGrid &grid, core::MemTable &bills, const QList<int> &rows)
{
    grid.setTable(&bills);
    core::MemTable cfg;
    FillConfig(cfg, {{"billcode", "单据编号"}});
    grid.buildColumns(cfg);
    grid.view()->setSelectionMode(QAbstractItemView::MultiSelection);
    // Select without Clear adds to the rows chosen so far, and Rows widens the one index to its
    // whole row.
    for (int r : rows)
        grid.view()->selectionModel()->select(grid.model()->index(r, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace

// Just the first missing file is reported: with cltconcfg.db alone, two are missing but the
// message names the grid file.
TEST(ClientData, StartCheckReportsTheFirstMissingFileInOrder)
{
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
        // Catches the message boxes and keeps their texts, so the test does not wait for a click.
        ScopedMessageAnswer answers;
        EXPECT_EQ(CheckDataFiles(dir.path()), c.message == nullptr);
        EXPECT_EQ(answers.texts(), c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList{});
        // Never created by the check.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), c.present.size());
    }
}

TEST(ClientData, ConstructionSetsUpdateValuesAndOpensThePrintDatabase)
{
    SessionGuard guard;
    testsupport::TempDir dir;
    copyDatabases(dir.path(), {"cltconcfg.db", "cltgridcfg.db", "cltprintcfg.db"});
    // A leftover upgrader for the constructor to find: it has to delete the file and set
    // UpgraderBlocked.
    dir.write("QvxUpgrader.exe", "old");
    auto &s = core::Session();
    s.AppDir = dir.path();
    // Set before construction, because the constructor builds both update addresses from it.
    s.MakerSiteUrl = "http://maker.example";
    {
        // The inner scope destroys this instance before its database is removed and a second one
        // is tried.
        ClientData dm;
        EXPECT_EQ(ClientData::instance(), &dm);
        EXPECT_TRUE(s.UpgraderBlocked);
        EXPECT_FALSE(QFile::exists(dir.filePath("QvxUpgrader.exe")));
        EXPECT_EQ(s.UpdateNumber, 20);
        EXPECT_EQ(s.UpdateExeUrl, "http://maker.example/down/upload/soft/x86/8.2/c/cltupdate.exe");
        EXPECT_EQ(s.UpdateInfoUrl, "http://maker.example/down/upload/soft/x86/8.2/c/clt.ini");
        EXPECT_EQ(dm.images(ClientData::ImageList::BillStatus).size(), 10);
        EXPECT_EQ(dm.images(ClientData::ImageList::PrintStatus).size(), 2);
    }
    QFile::remove(dir.filePath("cltprintcfg.db"));
    EXPECT_THROW(ClientData broken, std::runtime_error);
    // The missing database was not created by the attempt.
    EXPECT_FALSE(QFile::exists(dir.filePath("cltprintcfg.db")));
}

// Qt allows a connection to be used only in the thread that created it, so each thread needs one
// under its own name.
TEST(ClientData, OneConnectionPerThread)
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
    // The worker writes to the test's local variables by reference. They are read only after
    // wait() has returned, so no lock is needed.
    QThread *worker = QThread::create([&]() {
        workerName = LocalConnection(LocalDb::PrintCfg).connectionName();
        ExecLocalStatement(LocalDb::PrintCfg,
                           "insert into printcfg (stylename, PrintFile, defaultstyle) values (?, ?, ?)",
                           {"样式1", "a.fr3", -1});
        read =
            ReadLocalQuery(LocalDb::PrintCfg, "select RecID, stylename, PrintFile from printcfg", {}, rows);
    });
    worker->start();
    worker->wait();
    // QThread::create leaves ownership with the caller, and the thread must have finished before
    // it is deleted.
    delete worker;
    EXPECT_FALSE(workerName.isEmpty());
    EXPECT_NE(workerName, mainName);
    ASSERT_TRUE(read);
    // The copied printcfg table is expected to start empty, so the one inserted row is all there
    // is.
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.text(0, rows.fieldIndex(u"stylename")), "样式1");
    // The worker's connection goes with its thread: its thread-local list is
    // released as the thread exits, which may be just after wait() returned.
    QElapsedTimer gone;
    gone.start();
    // Polls every 5 ms and gives up after 10 seconds, so a connection that is never released fails
    // the test instead of hanging it.
    while (QSqlDatabase::contains(workerName) && gone.elapsed() < 10000)
        QThread::msleep(5);
    EXPECT_FALSE(QSqlDatabase::contains(workerName));
}

TEST(ClientData, ExportFileNamesStayInsideTheFolder)
{
    core::MemTable header;
    FillTable(header, {Text("单据编号"), Date("收款日期"), Text("客户名称")},
              {{"SK001", QDate(2024, 3, 1), "王五"}, {"../../etc/x", QDate(2024, 3, 2), "a/b\\c:d"}});
    // Bill number, date and customer of the header's current row, joined by underscores.
    EXPECT_EQ(ClientData::ExportBaseName(false, {}, header), "SK001_2024-03-01_王五");
    // For a combined export the name is the time alone, as 14 digits, and the header's values are
    // not used.
    EXPECT_EQ(ClientData::ExportBaseName(true, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)), header),
              "20240506070809");
    // The name starts with the page and the file number. The format index picks the extension: 0
    // gives jpg, 1 pdf, 7 xlsx. The folder may end in a slash or not.
    EXPECT_EQ(ClientData::ExportFilePath("/tmp/out/", 1, 2, "SK001_2024-03-01_王五", 0),
              "/tmp/out/1_2_SK001_2024-03-01_王五.jpg");
    EXPECT_EQ(ClientData::ExportFilePath("/tmp/out", 3, 7, "x", 7), "/tmp/out/3_7_x.xlsx");
    // Moves to the second row, since ExportBaseName reads the current one.
    header.next();
    const QString hostile =
        ClientData::ExportFilePath("/tmp/out", 1, 5, ClientData::ExportBaseName(false, {}, header), 1);
    // Separators and the colon become underscores while dots inside a longer name stay, so
    // "../../etc/x" turns into ".._.._etc_x" and can no longer leave the folder.
    EXPECT_EQ(hostile, "/tmp/out/1_5_.._.._etc_x_2024-03-02_a_b_c_d.pdf");
    // The format index runs from 0 to 7; either side of that gives an empty path.
    EXPECT_EQ(ClientData::ExportFilePath("/tmp/out", 1, 1, "x", 8), "");
    EXPECT_EQ(ClientData::ExportFilePath("/tmp/out", 1, 1, "x", -1), "");
    // A name made of ".." alone would mean the parent folder, so here the dots are replaced too.
    EXPECT_EQ(SafeFileNamePart(".."), "__");
    EXPECT_EQ(SafeFileNamePart("a\tb"), "a_b");

    core::MemTable incomplete;
    FillTable(incomplete, {Text("单据编号")}, {{"SK001"}});
    // The date and customer columns are missing, which throws instead of giving a shortened name.
    EXPECT_THROW(ClientData::ExportBaseName(false, {}, incomplete), std::runtime_error);
}

TEST(ClientData, ExportPrintImagesOneFilePerSelectedBill)
{
    SessionGuard guard;
    testsupport::TempDir dir;
    copyDatabases(dir.path(), {"cltconcfg.db", "cltgridcfg.db", "cltprintcfg.db"});
    auto &s = core::Session();
    s.AppDir = dir.path();
    s.printfixed = false;
    s.ExportFormatIndex = 1;
    s.ExportStyleRecId = 4;
    // Neither folder exists yet; the export has to create both levels.
    s.ExportFolder = dir.filePath("out/sub") + "/";
    ClientData dm;

    core::MemTable bills;
    QList<QVariantList> rows;
    // Row i - 1 holds bill 100 + i, so the selected rows 1, 4 and 6 are bills 102, 105 and 107.
    // Bill 105 has the customer name that tries to leave the folder.
    for (int i = 1; i <= 8; ++i)
        rows.append({100 + i, QString("SK%1").arg(i), i == 5 ? QString("../x") : QString("客户%1").arg(i)});
    FillTable(bills, {Int("saleid"), Text("billcode"), Text("kh_name")}, rows);
    ConfiguredGrid grid;
    SelectBills(grid, bills, {1, 4, 6});
    dm.ExportSourceGrid = &grid;
    dm.ExportSourceTable = &bills;
    dm.ExportPageNo = 1;

    QStringList prepared;
    QStringList written;
    FactoryRegistry::add(factory::BillPrint, [&](const QVariantMap &args, QWidget *) -> QVariant {
        const QString action = args.value("action").toString();
        // "prepare" comes before "export" for a bill, because the file name is built from the
        // header table filled here.
        if (action == "prepare") {
            const int id = args.value("billId").toInt();
            prepared.append(QString::number(id));
            EXPECT_EQ(args.value("styleRecId").toInt(), 4);
            // The bill printing fills the header table of the client data.
            FillTable(dm.printTable(1), {Text("单据编号"), Date("收款日期"), Text("客户名称")},
                      {{QString("SK%1").arg(id - 100), QDate(2024, 3, id - 100),
                        id == 105 ? QString("../x") : QString("客户%1").arg(id - 100)}});
            return true;
        }
        if (action == "export") {
            const QString file = args.value("fileName").toString();
            written.append(QFileInfo(file).fileName());
            // Checks the folder after the path is resolved, so a name that climbed out of it would
            // fail here.
            EXPECT_EQ(QFileInfo(file).absolutePath(), QDir::cleanPath(dir.filePath("out/sub")));
            QFile f(file);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            return true;
        }
        return QVariant();
    });
    QWidget mainWindow;
    mainWindow.show();
    dm.ExportPrintImages(&mainWindow);
    ASSERT_TRUE(WaitForWorkers());
    // The registry outlives the test, and the function refers to its local variables, so it must
    // not stay registered.
    FactoryRegistry::remove(factory::BillPrint);
    // From the last selected row to the first.
    EXPECT_EQ(prepared, QStringList({"107", "105", "102"}));
    // The second number is the bill's row counted from 1, not its place in the export: row 6 gives
    // 7.
    EXPECT_EQ(written, QStringList({"1_7_SK7_2024-03-07_客户7.pdf", "1_5_SK5_2024-03-05_.._x.pdf",
                                    "1_2_SK2_2024-03-02_客户2.pdf"}));
    EXPECT_TRUE(QDir(dir.filePath("out/sub")).exists());
    EXPECT_TRUE(mainWindow.isEnabled());
}

TEST(ClientData, ExportPrintImagesCombinedAndUnknownFormat)
{
    SessionGuard guard;
    testsupport::TempDir dir;
    copyDatabases(dir.path(), {"cltconcfg.db", "cltgridcfg.db", "cltprintcfg.db"});
    auto &s = core::Session();
    s.AppDir = dir.path();
    // Switches to one document for all selected bills, prepared by a single "prepareSelected"
    // call.
    s.printfixed = true;
    s.ExportFormatIndex = 2;
    s.ExportFolder = dir.filePath("fixed") + "/";
    ClientData dm;
    core::MemTable bills;
    FillTable(bills, {Int("saleid"), Text("billcode")}, {{1, "A"}, {2, "B"}, {3, "C"}});
    ConfiguredGrid grid;
    SelectBills(grid, bills, {0, 2});
    dm.ExportSourceGrid = &grid;
    dm.ExportSourceTable = &bills;
    dm.ExportPageNo = 3;
    QVariantList combined;
    QStringList written;
    FactoryRegistry::add(factory::BillPrint, [&](const QVariantMap &args, QWidget *) -> QVariant {
        if (args.value("action") == "prepareSelected")
            combined = args.value("billIds").toList();
        if (args.value("action") == "export")
            written.append(QFileInfo(args.value("fileName").toString()).fileName());
        return true;
    });
    QWidget mainWindow;
    dm.ExportPrintImages(&mainWindow);
    ASSERT_TRUE(WaitForWorkers());
    // Rows 0 and 2 hold bills 1 and 3, and they are again passed from the last to the first.
    EXPECT_EQ(combined, QVariantList({3, 1}));
    ASSERT_EQ(written.size(), 1);
    // Two bills give one file: page 3, file number 1 and the 14-digit time, with png for format
    // index 2. The time is matched by pattern because it changes with each run.
    EXPECT_TRUE(QRegularExpression("^3_1_\\d{14}\\.png$").match(written[0]).hasMatch()) << written[0].toStdString();

    // A format outside 0..7 writes nothing.
    written.clear();
    s.ExportFormatIndex = 8;
    dm.ExportPrintImages(&mainWindow);
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_TRUE(written.isEmpty());
    // The refused format must not leave the window disabled either.
    EXPECT_TRUE(mainWindow.isEnabled());
    FactoryRegistry::remove(factory::BillPrint);
}
