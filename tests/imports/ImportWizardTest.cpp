#include "imports/ImportTemplates.h"
#include "imports/ImportWindows.h"
#include "imports/ImportWizard.h"

#include "ResultTexts.h"
#include "core/ClientSession.h"
#include "core/WorkbookReader.h"
#include "core/XlsWriter.h"
#include "coreui/ClientEvents.h"
#include "coreui/DesktopOpen.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/FileDialogs.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WaitPopup.h"
#include "shell/ShellFactoryNames.h"

#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"

#include "support/InProcessServer.h"
#include "support/RecordingHttpServer.h"
#include "support/ScopedSession.h"
#include "support/TempDir.h"
#include "support/XlsxParts.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

using namespace imports;
using coreui::ScopedMessageAnswer;
using testsupport::RecordingHttpServer;
using testsupport::ScriptedReply;
using testsupport::TempDir;

namespace {

// Gives each test a fresh session, folder and recording server, along with builders for sample
// workbooks and helpers that click and then wait. The helpers use EXPECT, since GoogleTest's
// ASSERT macros cannot be used in functions that return a value; a failed step is therefore
// reported and the test goes on.
class ImportWizardTest : public ::testing::Test
{
protected:
    // Points the session at this test's own folder and server before a wizard exists. AppDir
    // decides where the wizard looks for templates and writes its result files, and BaseUrl
    // decides where the import requests go, which is why the tests can find both in m_dir and
    // m_server.
    void SetUp() override
    {
        m_session->AppDir = m_dir.path();
        m_session->BaseUrl = m_server.baseUrl();
        m_session->accountid = 1;
        m_session->opid = 1;
        m_session->WorkAreaWidth = 1200;
        m_session->WorkAreaHeight = 800;
    }

    // A workbook of products: a sheet "产品" with headings and rows, and an empty "备用".
    QString productWorkbook(int rows = 3)
    {
        core::XlsWriter writer;
        const int sheet = writer.addSheet(QStringLiteral("产品"));
        const QStringList headings{QStringLiteral("产品编号"), QStringLiteral("*产品名称"), QStringLiteral("单位"),
                                   QStringLiteral("单价")};
        for (int c = 0; c < headings.size(); ++c)
            writer.writeText(sheet, 0, c, headings.at(c));
        for (int r = 1; r <= rows; ++r) {
            writer.writeText(sheet, r, 0, QStringLiteral("W%1").arg(r));
            writer.writeText(sheet, r, 1, QStringLiteral("产品%1").arg(r));
            writer.writeText(sheet, r, 2, QStringLiteral("个"));
            // Written as a number and not as text, so that the tests also cover how a numeric cell
            // is turned into the text sent to the server.
            writer.writeNumber(sheet, r, 3, r * 1.5);
        }
        writer.addSheet(QStringLiteral("备用"));
        const QString path = m_dir.filePath(QStringLiteral("产品.xls"));
        EXPECT_TRUE(writer.save(path));
        return path;
    }

    // The same products as an .xlsx: a sheet "产品" of inline texts and
    // numbers, and an empty "备用". `broken` spoils the sheet's XML after its
    // second row, so that reading it fails.
    QString productXlsx(int rows, bool broken = false)
    {
        // Builds one text cell that carries its text in the cell itself, so the package needs no
        // shared strings part. The value goes into the XML unescaped; it must not contain markup
        // characters such as & or <.
        const auto text = [](const QByteArray &cell, const QString &value) -> QByteArray {
            return "<c r=\"" + cell + "\" t=\"inlineStr\"><is><t>" + value.toUtf8() + "</t></is></c>";
        };
        QByteArray sheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
        sheet += "<row r=\"1\">" + text("A1", QStringLiteral("产品编号")) + text("B1", QStringLiteral("*产品名称")) +
                 text("C1", QStringLiteral("单位")) + text("D1", QStringLiteral("单价")) + "</row>";
        // Here r is the row number as the spreadsheet shows it, starting at 2 below the headings,
        // so the product's own number is r - 1. With rows = 3 the last row is 4: X3, priced at (4
        // - 1) * 2.5 = 7.5.
        for (int r = 2; r <= rows + 1; ++r) {
            const QByteArray n = QByteArray::number(r);
            sheet += "<row r=\"" + n + "\">" + text(QByteArray("A") + n, QStringLiteral("X%1").arg(r - 1)) +
                     text(QByteArray("B") + n, QStringLiteral("表格产品%1").arg(r - 1)) + text(QByteArray("C") + n, QStringLiteral("箱")) +
                     "<c r=\"D" + n + "\"><v>" + QByteArray::number((r - 1) * 2.5) + "</v></c></row>";
            // The extra row closes a <t> that was never opened. It is added only once row 3 has
            // been written, so a broken workbook needs at least two products. The workbook part
            // and its relationships stay intact, so the file still opens and lists its sheets, and
            // the failure comes when the sheet is read.
            if (broken && r == 3)
                sheet += "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is></t></is></c></row>";
        }
        sheet += "</sheetData></worksheet>";
        const QByteArray workbook = R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="产品" sheetId="1" r:id="rId1"/><sheet name="备用" sheetId="2" r:id="rId2"/></sheets></workbook>)";
        const QByteArray rels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/>
</Relationships>)";
        const QByteArray empty = R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/></worksheet>)";
        // The broken workbook gets a name of its own, so it does not replace the good one in the
        // same folder.
        return testsupport::WriteXlsx(m_dir, broken ? QStringLiteral("损坏.xlsx") : QStringLiteral("产品.xlsx"),
                                      {{QStringLiteral("xl/workbook.xml"), workbook},
                                       {QStringLiteral("xl/_rels/workbook.xml.rels"), rels},
                                       {QStringLiteral("xl/worksheets/sheet1.xml"), sheet},
                                       {QStringLiteral("xl/worksheets/sheet2.xml"), empty}});
    }

    // Finds a widget by type and object name, at any depth below the wizard. A missing one fails
    // the test with the name that was sought, and null is returned. The object names are thus part
    // of what these tests rely on: renaming a widget in the wizard breaks them.
    template <typename T> static T *child(const ImportWizard &w, const char *name)
    {
        T *found = w.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    static void click(const ImportWizard &w, const char *button)
    {
        QTest::mouseClick(child<QPushButton>(w, button), Qt::LeftButton);
    }

    // Chooses the workbook through the open dialog's seam; waits until a
    // worker has opened it (or failed to).
    static void choose(const ImportWizard &w, const QString &path)
    {
        // Has to be in place before the click, since the click is what asks for a file. It stays
        // until the function returns, so the wait below is covered too.
        coreui::ScopedOpenFilesAnswer answer({path});
        click(w, "chooseFileButton");
        // Also holds at once when no reading was started, for example when the chosen file does
        // not exist, so the helper serves refused files as well as good ones.
        EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.isReadingWorkbook(); }, 30000));
    }

    // "下一步" on page 1: the worksheet is read on a worker; waits until its
    // rows are here (or the read failed).
    static void readSheet(const ImportWizard &w)
    {
        click(w, "nextButton");
        EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.isReadingWorkbook(); }, 30000));
    }

    // Runs the import of page 2 to its end.
    static bool runToEnd(ImportWizard &w)
    {
        // The spy is connected before the click that starts the run, so that the end of a short
        // run cannot slip by unnoticed.
        QSignalSpy finished(w.engine(), &ImportEngine::runFinished);
        click(w, "nextButton");
        const bool ended = finished.wait(30000);
        // The signal alone does not show that the workers have finished, so they are waited for
        // before the caller looks at the wizard or the server. The result tells only whether the
        // run ended within 30 seconds, not whether its rows were accepted.
        coreui::WaitForWorkers();
        return ended;
    }

    static QStringList items(const QListWidget *list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out.append(list->item(i)->text());
        return out;
    }

    // Members are destroyed in reverse order: the server first, then the folder, then the session.
    // The wizards are locals of the test bodies and are gone before any of these.
    testsupport::ScopedSession m_session;
    TempDir m_dir;
    RecordingHttpServer m_server;
};

} // namespace

// For each opener the kind box must list just that opener's kinds, with the opener itself chosen
// at first. The item data carries the kind number, so the box can be checked against the opener
// without relying on its position.
TEST_F(ImportWizardTest, KindBoxOffersTheKindsOfItsOpener)
{
    const struct
    {
        int opener;
        QString caption;
        QStringList entries;
    } cases[] = {
        {ProductsKind, QStringLiteral("导入产品资料"), {QStringLiteral("产品资料1"), QStringLiteral("产品资料2")}},
        {CustomersKind, QStringLiteral("导入客户资料"), {QStringLiteral("客户资料")}},
        {ReceiptsWithProductsKind, QStringLiteral("导入收据资料"), {QStringLiteral("收据资料1"), QStringLiteral("收据资料2")}},
    };
    for (const auto &c : cases) {
        ImportWizard wizard(c.opener);
        EXPECT_EQ(wizard.windowTitle(), c.caption);
        auto *box = child<QComboBox>(wizard, "kindBox");
        QStringList entries;
        for (int i = 0; i < box->count(); ++i)
            entries.append(box->itemText(i));
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(box->currentData().toInt(), c.opener);
        EXPECT_EQ(wizard.currentPage(), ImportWizard::ChoosingPage);
        EXPECT_FALSE(child<QPushButton>(wizard, "backButton")->isEnabled());
        EXPECT_TRUE(child<QPushButton>(wizard, "nextButton")->isEnabled());
        // Choosing the last entry must change the kind that is imported: products go to
        // ProductsKind1 and receipts to ReceiptsWithItemsKind. Customers have a single entry, so
        // the index stays 0 and the kind stays as it was.
        box->setCurrentIndex(box->count() - 1);
        EXPECT_EQ(wizard.importKind(), c.opener == ProductsKind ? ProductsKind1 : c.opener == CustomersKind ? CustomersKind : ReceiptsWithItemsKind);
    }
}

// Walks through the refusals of page 1 in order and compares all the messages at once, so a
// message too many fails the test just as a missing one does. The four are no file chosen, a file
// that does not exist, a file that is no workbook, and no worksheet to choose.
TEST_F(ImportWizardTest, FirstPageSaysWhatIsMissing)
{
    ScopedMessageAnswer answers;
    ImportWizard wizard(ProductsKind);
    wizard.show();
    click(wizard, "nextButton");
    choose(wizard, m_dir.filePath(QStringLiteral("gone.xlsx")));
    // A path that does not exist is not taken over into the edit, whereas the unreadable file
    // below keeps its path there but leaves the sheet box empty. That empty box is what makes the
    // next click ask for a worksheet instead of a file.
    EXPECT_TRUE(child<QLineEdit>(wizard, "pathEdit")->text().isEmpty());
    const QString broken = m_dir.write(QStringLiteral("broken.xls"), "not a workbook at all");
    choose(wizard, broken);
    EXPECT_EQ(child<QLineEdit>(wizard, "pathEdit")->text(), broken) << "the path stays";
    EXPECT_EQ(child<QComboBox>(wizard, "sheetBox")->count(), 0);
    click(wizard, "nextButton");
    EXPECT_EQ(answers.texts(), QStringList({QStringLiteral("请选择您要导入的文件！"),
                                            QStringLiteral("您要导入的文件不存在，请重新选择！"),
                                            QStringLiteral("您要导入的文件错误，请重新选择！详细信息：文件错误：工作簿：不是 Excel 工作簿"),
                                            QStringLiteral("请选择您要导入的工作表！")}));
    EXPECT_EQ(wizard.currentPage(), ImportWizard::ChoosingPage);
    // A chosen file that has gone since is refused at 下一步.
    const QString path = productWorkbook();
    choose(wizard, path);
    // Removed only after the workbook has been opened and its sheets listed, so this reaches the
    // check made by the next button and not the one made when choosing.
    QFile::remove(path);
    answers.clear();
    click(wizard, "nextButton");
    EXPECT_EQ(answers.texts(), QStringList({QStringLiteral("您要导入的文件不存在，请重新选择！")}));
    EXPECT_EQ(wizard.currentPage(), ImportWizard::ChoosingPage);
}

// Checks how sheet headings are matched to the fields of the kind, how a match is taken back with
// the keyboard, and that a required field left empty stops the import before a request is sent.
TEST_F(ImportWizardTest, MappingPageMatchesColumnsAndBackspaceEmptiesARow)
{
    ScopedMessageAnswer answers;
    ImportWizard wizard(ProductsKind);
    wizard.show();
    choose(wizard, productWorkbook());
    auto *sheets = child<QComboBox>(wizard, "sheetBox");
    ASSERT_EQ(sheets->count(), 2);
    EXPECT_EQ(sheets->currentText(), QStringLiteral("产品"));
    readSheet(wizard);
    ASSERT_EQ(wizard.currentPage(), ImportWizard::MappingPage);
    EXPECT_TRUE(child<QPushButton>(wizard, "backButton")->isEnabled());

    auto *grid = child<QTableWidget>(wizard, "mappingGrid");
    // The grid has a row for each field of the kind, not for each column of the sheet. Only four
    // of the 20 fields find a heading here: rows 0, 1, 7 and 11 take the sheet's columns 0, 1, 2
    // and 3.
    ASSERT_EQ(grid->rowCount(), 20);
    const Mapping mapping = wizard.mapping();
    EXPECT_EQ(mapping.at(0).columnHeading, QStringLiteral("产品编号"));
    EXPECT_EQ(mapping.at(1).columnHeading, QStringLiteral("*产品名称"));
    EXPECT_EQ(mapping.at(7).caption, QStringLiteral("单位"));
    EXPECT_EQ(mapping.at(7).column, 2);
    EXPECT_EQ(mapping.at(11).column, 3);
    EXPECT_FALSE(mapping.at(2).isMapped());
    auto *box = qobject_cast<QComboBox *>(grid->cellWidget(7, 1));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), 5) << "an empty choice, then the four headings";
    EXPECT_FALSE(box->isEditable());

    // Backspace on the grid empties the current row; Delete on a row's box empties that row.
    grid->setFocus();
    grid->setCurrentCell(0, 0);
    QTest::keyClick(grid, Qt::Key_Backspace);
    // The key goes to the box of row 7 while the grid's current row is still 0, so this shows that
    // a box clears its own row and not the current one.
    QTest::keyClick(box, Qt::Key_Delete);
    EXPECT_FALSE(wizard.mapping().at(0).isMapped());
    EXPECT_FALSE(wizard.mapping().at(7).isMapped());
    EXPECT_TRUE(wizard.mapping().at(1).isMapped());
    // Row 0 is a required field and is now empty, which is enough for the refusal although row 1,
    // the other starred heading of the sheet, is still mapped. Row 7 is empty too, but its caption
    // has no star.
    click(wizard, "nextButton");
    EXPECT_EQ(answers.texts(), QStringList({QStringLiteral("带*号的为必选字段，请重新选择！")}));
    EXPECT_EQ(wizard.currentPage(), ImportWizard::MappingPage);
    EXPECT_EQ(m_server.requestCount(), 0u);

    // Back to page 1 and on again builds the mapping anew.
    click(wizard, "backButton");
    EXPECT_EQ(wizard.currentPage(), ImportWizard::ChoosingPage);
    EXPECT_FALSE(child<QPushButton>(wizard, "backButton")->isEnabled());
    readSheet(wizard);
    EXPECT_TRUE(wizard.mapping().at(0).isMapped());
}

// The captions depend on the kind alone, so this needs neither a wizard nor the fixture. Both
// product kinds share one word, and both receipt kinds share another.
TEST(ImportWizardCaptions, TheResultListsNameWhatEachKindImports)
{
    const struct
    {
        int kind;
        const char16_t *things;
    } cases[] = {{ProductsKind, u"产品"},
                 {ProductsKind1, u"产品"},
                 {CustomersKind, u"客户"},
                 {ReceiptsWithProductsKind, u"单据"},
                 {ReceiptsWithItemsKind, u"单据"}};
    for (const auto &c : cases) {
        const QString things = QString::fromUtf16(c.things);
        EXPECT_EQ(ImportWizard::SuccessListCaption(c.kind), QStringLiteral("以下成功导入的") + things + u'：') << c.kind;
        EXPECT_EQ(ImportWizard::FailureListCaption(c.kind), QStringLiteral("以下由于错误未成功导入的") + things + u'：')
            << c.kind;
    }
}

// Follows a run with one refused row from the first request to the result files, then tries the
// same rows a second time. The message box answers No at first, so the repeat has to be refused
// before it is allowed.
TEST_F(ImportWizardTest, RunListsEveryRowAndAsksBeforeImportingTheSameRowsAgain)
{
    // An empty msg means the row was accepted, and any other text is the reason for its refusal.
    // Row 3 of the sheet is W2, so W1 and W3 succeed as rows 2 and 4, and the failure list shows
    // the server's text behind row 3.
    m_server.setHandler([](const testsupport::RecordedRequest &request) {
        const auto body = nlohmann::ordered_json::parse(request.Body);
        return ScriptedReply::Envelope({{"msg", body["rowindex"] == 3 ? "产品编号已存在！" : ""}});
    });
    ScopedMessageAnswer answers(QMessageBox::No);
    coreui::ScopedDesktopOpenRecorder opened;
    ImportWizard wizard(ProductsKind);
    wizard.show();
    choose(wizard, productWorkbook());
    readSheet(wizard);
    ASSERT_TRUE(runToEnd(wizard));

    EXPECT_EQ(wizard.currentPage(), ImportWizard::ResultPage);
    EXPECT_EQ(m_server.requestCount(), 3u);
    const auto first = nlohmann::ordered_json::parse(m_server.requests().front().Body);
    // The field names sent are the captions of the kind and not the headings of the sheet: the
    // sheet says 产品编号 without a star, yet the request carries it with one. Only the four mapped
    // fields are sent, in the order of the grid's rows, and the numeric price travels as the text
    // 1.5.
    EXPECT_EQ(first["inputfld"], nlohmann::ordered_json({"*产品编号", "*产品名称", "单位", "单价"}));
    EXPECT_EQ(first["inputdata"], nlohmann::ordered_json({"W1", "产品1", "个", "1.5"}));
    EXPECT_EQ(items(child<QListWidget>(wizard, "successList")),
              QStringList({QStringLiteral("导入成功！行(2)"), QStringLiteral("导入成功！行(4)")}));
    EXPECT_EQ(items(child<QListWidget>(wizard, "failureList")), QStringList({QStringLiteral("导入失败！行(3)产品编号已存在！")}));
    // Products are no bills: the lists say what was imported.
    EXPECT_EQ(child<QLabel>(wizard, "successCaption")->text(), QStringLiteral("以下成功导入的产品："));
    EXPECT_EQ(child<QLabel>(wizard, "failureCaption")->text(), QStringLiteral("以下由于错误未成功导入的产品："));
    EXPECT_FALSE(child<QProgressBar>(wizard, "importProgress")->isVisible());
    EXPECT_TRUE(wizard.isEnabled());
    EXPECT_TRUE(child<QPushButton>(wizard, "backButton")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(wizard, "nextButton")->isEnabled());

    // The lists' menu writes the result files and opens them.
    wizard.findChild<QAction *>(QStringLiteral("exportFailuresAction"))->trigger();
    wizard.findChild<QAction *>(QStringLiteral("exportSuccessesAction"))->trigger();
    EXPECT_EQ(opened.openedPaths(), QStringList({m_dir.filePath(QStringLiteral("InErrorInfo.txt")),
                                                 m_dir.filePath(QStringLiteral("InSuccessInfo.txt"))}));
    EXPECT_TRUE(TempDir::read(m_dir.filePath(QStringLiteral("InSuccessInfo.txt"))).contains("\r\n"));

    // Back, then 下一步: the same rows again only when the operator says so.
    click(wizard, "backButton");
    EXPECT_EQ(wizard.currentPage(), ImportWizard::MappingPage);
    // Drops the messages recorded so far, so that the one counted below can only be the question
    // about importing the same rows again.
    answers.clear();
    click(wizard, "nextButton");
    ASSERT_EQ(answers.shown().size(), 1);
    EXPECT_EQ(answers.shown().at(0).title, QStringLiteral("询问"));
    EXPECT_EQ(wizard.currentPage(), ImportWizard::MappingPage);
    EXPECT_EQ(m_server.requestCount(), 3u) << "nothing sent after No";

    // The question comes up again inside the click made by runToEnd, so the answer has to be
    // changed beforehand. The server keeps counting across both runs, hence 3 + 3 = 6 requests,
    // while the list shows 2 successes and not 4.
    answers.setAnswer(QMessageBox::Yes);
    ASSERT_TRUE(runToEnd(wizard));
    EXPECT_EQ(m_server.requestCount(), 6u);
    EXPECT_EQ(child<QListWidget>(wizard, "successList")->count(), 2) << "a new run starts with empty lists";
}

// Leaving the wizard is refused while rows are still being sent and works again once the run has
// ended. Each reply is held back for 300 ms, so the run is still under way when reject is called.
TEST_F(ImportWizardTest, ExitWaitsForARunningImport)
{
    m_server.setDefaultReply([] {
        ScriptedReply slow = ScriptedReply::Envelope({{"msg", ""}});
        slow.DelayMs = 300;
        return slow;
    }());
    ScopedMessageAnswer answers;
    ImportWizard wizard(ProductsKind);
    wizard.show();
    choose(wizard, productWorkbook(2));
    readSheet(wizard);
    QSignalSpy finished(wizard.engine(), &ImportEngine::runFinished);
    click(wizard, "nextButton");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !wizard.isEnabled(); }, 5000)) << "disabled while the run goes on";
    // Called directly because the window is disabled during the run and its exit button cannot be
    // used. The refusal must therefore sit in reject itself, not just in the state of the button.
    wizard.reject();
    EXPECT_TRUE(wizard.isVisible());
    ASSERT_TRUE(finished.wait(30000));
    coreui::WaitForWorkers();
    EXPECT_TRUE(wizard.isEnabled());
    click(wizard, "exitButton");
    EXPECT_FALSE(wizard.isVisible());
}

// A large worksheet takes seconds to read: the read runs on a worker while
// the window keeps answering, shows the wait window, and starts nothing else.
TEST_F(ImportWizardTest, TheWorksheetIsReadOnAWorkerWhileTheWindowKeepsAnswering)
{
    m_server.setDefaultReply(ScriptedReply::Envelope({{"msg", ""}}));
    ScopedMessageAnswer answers;
    // Written by the worker and read by the test's thread, hence atomic. These and the semaphore
    // are declared before the hook that refers to them, and the wizard after it, so the wizard
    // goes first and the hook's captures outlive the hook.
    std::atomic<int> reads{0};
    std::atomic<bool> onUiThread{false};
    std::atomic<bool> waiting{false};
    QSemaphore goOn;
    ScopedWorksheetRead slowRead([&](core::WorkbookReader &book, const QString &name, core::WorksheetData *out,
                                     QString *error) {
        ++reads;
        onUiThread = QThread::currentThread() == qApp->thread();
        // Set after onUiThread, so that once the test sees waiting as true, the thread check
        // already has its value.
        waiting = true;
        // Bounded, so that a read on the UI thread fails the test instead of hanging it.
        goOn.tryAcquire(1, 15000);
        // Reset when the wait is over. A read on the UI thread would block the click for the full
        // 15 seconds and leave this false again, so the test's wait for it to become true would
        // run out and fail.
        waiting = false;
        return book.readSheet(name, out, error);
    });
    ImportWizard wizard(ProductsKind);
    wizard.show();
    const QString path = productXlsx(3);
    choose(wizard, path);
    click(wizard, "nextButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting.load(); }, 10000));
    EXPECT_FALSE(onUiThread.load());

    // The event loop runs while the read waits.
    bool ticked = false;
    // The tick can only arrive if this thread's event loop is turning. That waiting is still true
    // afterwards shows the tick came during the read and not after it.
    QTimer::singleShot(10, [&ticked] { ticked = true; });
    EXPECT_TRUE(QTest::qWaitFor([&ticked] { return ticked; }, 5000));
    EXPECT_TRUE(waiting.load());
    EXPECT_TRUE(wizard.isReadingWorkbook());
    EXPECT_FALSE(wizard.isEnabled());
    coreui::WaitPopup *wait = coreui::WaitWindow::windowFor(&wizard);
    ASSERT_NE(wait, nullptr);
    EXPECT_TRUE(wait->isVisible());
    EXPECT_EQ(wizard.currentPage(), ImportWizard::ChoosingPage);

    // Neither a button nor a direct call starts a second read, moves on or
    // changes the workbook meanwhile.
    click(wizard, "nextButton");
    // The direct calls matter because they pass by the disabled window: a mouse click on a
    // disabled button has no effect anyway, so only these show that the methods themselves refuse
    // while a read is going on.
    wizard.goNext();
    wizard.goBack();
    {
        // Offers a different, valid workbook. If chooseWorkbook went ahead, the path edit would
        // change from the .xlsx to this .xls and the check below would fail.
        coreui::ScopedOpenFilesAnswer other({productWorkbook()});
        wizard.chooseWorkbook();
    }
    // Gives a second read, had one been started by mistake, time to reach the hook and raise the
    // counter before it is compared with 1.
    QTest::qWait(50);
    EXPECT_EQ(reads.load(), 1);
    EXPECT_EQ(wizard.currentPage(), ImportWizard::ChoosingPage);
    EXPECT_EQ(child<QLineEdit>(wizard, "pathEdit")->text(), path);

    // Lets through the one read that is waiting. The hook then calls the real reader, so the rows
    // that follow are those of the workbook on disk.
    goOn.release();
    ASSERT_TRUE(QTest::qWaitFor([&wizard] { return !wizard.isReadingWorkbook(); }, 10000));
    EXPECT_EQ(wizard.currentPage(), ImportWizard::MappingPage);
    EXPECT_TRUE(wizard.isEnabled());
    EXPECT_EQ(coreui::WaitWindow::windowFor(&wizard), nullptr);
    EXPECT_TRUE(answers.texts().isEmpty());
    const Mapping mapping = wizard.mapping();
    EXPECT_EQ(mapping.at(0).columnHeading, QStringLiteral("产品编号"));
    EXPECT_EQ(mapping.at(11).column, 3);

    // The rows read are the ones the run sends.
    ASSERT_TRUE(runToEnd(wizard));
    ASSERT_EQ(m_server.requestCount(), 3u);
    const auto last = nlohmann::ordered_json::parse(m_server.lastRequest().Body);
    // The last of the three rows, as built by productXlsx: X3 stands in row 4 of the sheet and
    // costs 3 * 2.5 = 7.5.
    EXPECT_EQ(last["inputdata"], nlohmann::ordered_json({"X3", "表格产品3", "箱", "7.5"}));
    EXPECT_EQ(last["rowindex"], 4);
    EXPECT_EQ(items(child<QListWidget>(wizard, "successList")).size(), 3);
}

// A read that fails says why in the error box and keeps page 1, with the
// kind's rows in the mapping grid but no choices; the next good read goes on.
TEST_F(ImportWizardTest, AFailingWorksheetReadKeepsTheFirstPage)
{
    const struct
    {
        const char *name;
        bool brokenSheet;     // a real workbook whose sheet cannot be read
        QString seamError;    // else a read that fails with this text
        bool outOfMemory;     // or runs out of memory
        // The text the error box must show. The reader's own text is passed on as it is, an empty
        // one gives way to a general text, and a thrown bad_alloc gets a text of its own.
        QString shown;
    } cases[] = {
        {"a broken sheet", true, QString(), false, QStringLiteral("文件错误：xl/worksheets/sheet1.xml：标记不配对")},
        {"a failing read", false, QStringLiteral("磁盘读取错误"), false, QStringLiteral("磁盘读取错误")},
        {"a failing read without a reason", false, QString(), false, QStringLiteral("文件错误")},
        {"a read that runs out of memory", false, QString(), true, QStringLiteral("文件错误：内存不足")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedMessageAnswer answers;
        ImportWizard wizard(ProductsKind);
        wizard.show();
        // A sheet read before, then back to page 1.
        choose(wizard, productXlsx(3));
        readSheet(wizard);
        ASSERT_EQ(wizard.currentPage(), ImportWizard::MappingPage);
        click(wizard, "backButton");

        // Optional because the broken sheet needs no hook, as the real reader fails on it, and
        // because the hook must be taken away in the middle of the turn for the good read at the
        // end.
        std::optional<ScopedWorksheetRead> failing;
        if (!c.brokenSheet)
            failing.emplace([&c](core::WorkbookReader &, const QString &, core::WorksheetData *, QString *error) {
                // Thrown on the worker, so this also checks that an exception there reaches the
                // user as a message instead of ending the program.
                if (c.outOfMemory)
                    throw std::bad_alloc();
                *error = c.seamError;
                return false;
            });
        // Choosing succeeds in all four cases, since only the reading of the sheet is hooked or
        // broken. The single message counted below therefore comes from the read.
        choose(wizard, productXlsx(3, c.brokenSheet));
        readSheet(wizard);
        EXPECT_EQ(wizard.currentPage(), ImportWizard::ChoosingPage);
        ASSERT_EQ(answers.shown().size(), 1);
        EXPECT_EQ(answers.shown().at(0).icon, QMessageBox::Critical);
        EXPECT_EQ(answers.shown().at(0).title, QStringLiteral("错误"));
        EXPECT_EQ(answers.shown().at(0).text, c.shown);
        EXPECT_TRUE(wizard.isEnabled());
        auto *grid = child<QTableWidget>(wizard, "mappingGrid");
        ASSERT_EQ(grid->rowCount(), 20);
        // One entry is the empty choice alone. After the good read above, the box also held the
        // four headings.
        EXPECT_EQ(qobject_cast<QComboBox *>(grid->cellWidget(0, 1))->count(), 1) << "no choices from an earlier sheet";

        // Done only after readSheet has waited for the failed read to end, so no worker is still
        // inside the hook when it is removed.
        failing.reset();
        answers.clear();
        choose(wizard, productXlsx(3));
        readSheet(wizard);
        EXPECT_EQ(wizard.currentPage(), ImportWizard::MappingPage);
        EXPECT_TRUE(answers.texts().isEmpty());
    }
}

// The workbook is opened on a worker behind the wait window. One that
// cannot be opened, hostile or broken, or whose opening runs out of memory,
// says why after "您要导入的文件错误，请重新选择！详细信息："; the wizard then
// goes on with the next file.
TEST_F(ImportWizardTest, TheWorkbookIsOpenedOnAWorkerAndAFailureSaysWhy)
{
    ScopedMessageAnswer answers;
    ImportWizard wizard(ProductsKind);
    wizard.show();
    auto *sheetBox = child<QComboBox>(wizard, "sheetBox");
    const auto sheetNames = [sheetBox] {
        QStringList names;
        for (int i = 0; i < sheetBox->count(); ++i)
            names << sheetBox->itemText(i);
        return names;
    };
    std::atomic<bool> waiting{false};
    std::atomic<bool> onUiThread{false};
    QSemaphore goOn;
    {
        // The hook and the file answer live in this block only, so the cases further down open
        // their files with the real reader again. The block is left after the opening has ended,
        // when no worker needs them any more.
        ScopedWorkbookOpen slowOpen([&](const QString &path, QString *error) {
            onUiThread = QThread::currentThread() == qApp->thread();
            waiting = true;
            // Bounded, so that an opening on the UI thread fails the test instead of hanging it.
            goOn.tryAcquire(1, 15000);
            waiting = false;
            return core::WorkbookReader::open(path, error);
        });
        coreui::ScopedOpenFilesAnswer answer({productXlsx(3)});
        click(wizard, "chooseFileButton");
        ASSERT_TRUE(QTest::qWaitFor([&] { return waiting.load(); }, 10000));
        EXPECT_FALSE(onUiThread.load());
        EXPECT_TRUE(wizard.isReadingWorkbook());
        EXPECT_FALSE(wizard.isEnabled());
        coreui::WaitPopup *wait = coreui::WaitWindow::windowFor(&wizard);
        ASSERT_NE(wait, nullptr);
        EXPECT_TRUE(wait->isVisible());
        // Neither "下一步" nor another file is taken meanwhile.
        wizard.goNext();
        // No sheet has been listed yet, so a goNext that went through would complain about a
        // missing file or sheet. The check below that no message was shown covers this as well.
        EXPECT_EQ(wizard.currentPage(), ImportWizard::ChoosingPage);
        goOn.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard.isReadingWorkbook(); }, 10000));
    }
    EXPECT_TRUE(wizard.isEnabled());
    EXPECT_EQ(coreui::WaitWindow::windowFor(&wizard), nullptr);
    EXPECT_EQ(sheetNames(), (QStringList{QStringLiteral("产品"), QStringLiteral("备用")}));
    EXPECT_TRUE(answers.texts().isEmpty());

    const QByteArray rels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
</Relationships>)";
    const QByteArray workbook = R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="产品" sheetId="1" r:id="rId1"/></sheets></workbook>)";
    // The XML declaration ends with a line break, so the bare & stands on the second line of the
    // part, which is the line the expected message names. The other parts are well formed, so the
    // message can only come from the shared strings.
    const QString rawAmpersand = testsupport::WriteXlsx(
        m_dir, QStringLiteral("坏字符串.xlsx"),
        {{QStringLiteral("xl/workbook.xml"), workbook},
         {QStringLiteral("xl/_rels/workbook.xml.rels"), rels},
         {QStringLiteral("xl/sharedStrings.xml"), "<?xml version=\"1.0\"?>\n<sst><si><t>A & B</t></si></sst>"},
         {QStringLiteral("xl/worksheets/sheet1.xml"), "<worksheet><sheetData/></worksheet>"}});
    const QString prefix = QStringLiteral("您要导入的文件错误，请重新选择！详细信息：");
    const struct
    {
        const char *name;
        // Empty for the looping file, which is built inside the loop below from a good workbook.
        QString path;
        bool outOfMemory;
        // Only the beginning is compared, because the rest of the text is the parser's or reader's
        // own detail.
        QString shown; // how the message begins
    } cases[] = {
        {"a raw & in the shared strings", rawAmpersand, false, prefix + QStringLiteral("文件错误：xl/sharedStrings.xml：XML 错误（第 2 行）：")},
        {"a compound file whose chain loops", QString(), false, prefix + QStringLiteral("文件错误：复合文档：")},
        {"an opening that runs out of memory", productXlsx(3), true, prefix + QStringLiteral("文件错误：内存不足")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString path = c.path;
        if (path.isEmpty()) {
            // The products workbook with its directory's chain pointing at itself.
            QByteArray bytes = TempDir::read(productWorkbook());
            // In a compound file's header, offset 48 holds the number of the first directory
            // sector and offset 76 that of the first FAT sector. The header fills the first 512
            // bytes, so sector n starts at (n + 1) * 512; a FAT in sector 0 would start at byte
            // 512.
            const quint32 directory = qFromLittleEndian<quint32>(bytes.constData() + 48);
            const qsizetype fat = (qsizetype(qFromLittleEndian<quint32>(bytes.constData() + 76)) + 1) * 512;
            // Each FAT entry takes 4 bytes and names the sector that follows. For a directory in
            // sector 5 the entry lies 20 bytes into the FAT; writing 5 there makes the sector its
            // own successor, so a reader that merely follows the chain would never reach its end.
            // The first FAT sector covers sectors 0 to 127, which is enough for this small file.
            qToLittleEndian(directory, bytes.data() + fat + qsizetype(directory) * 4);
            path = m_dir.write(QStringLiteral("循环.xls"), bytes);
        }
        std::optional<ScopedWorkbookOpen> failing;
        // The return type is spelled out because the body only throws, and from that alone the
        // compiler would deduce void.
        if (c.outOfMemory)
            failing.emplace([](const QString &, QString *) -> std::unique_ptr<core::WorkbookReader> { throw std::bad_alloc(); });
        answers.clear();
        choose(wizard, path);
        ASSERT_EQ(answers.texts().size(), 1);
        EXPECT_TRUE(answers.texts().at(0).startsWith(c.shown)) << answers.texts().at(0).toStdString();
        EXPECT_EQ(child<QLineEdit>(wizard, "pathEdit")->text(), path) << "the path stays";
        EXPECT_TRUE(sheetNames().isEmpty());
        EXPECT_TRUE(wizard.isEnabled());

        // The next file goes on as ever.
        failing.reset();
        answers.clear();
        choose(wizard, productXlsx(3));
        EXPECT_EQ(sheetNames(), (QStringList{QStringLiteral("产品"), QStringLiteral("备用")}));
        readSheet(wizard);
        EXPECT_EQ(wizard.currentPage(), ImportWizard::MappingPage);
        EXPECT_TRUE(answers.texts().isEmpty());
        // One wizard serves all the cases, so it has to be back on page 1, where a file is chosen,
        // before the next turn.
        click(wizard, "backButton");
    }
}

// Closing the wizard while its worksheet is read: the rows are dropped when
// they come, and a wizard destroyed meanwhile is not reached at all.
TEST_F(ImportWizardTest, ClosingTheWizardDuringAReadDropsTheRows)
{
    ScopedMessageAnswer answers;
    // A counter and not a flag, because two reads pass through the hook in this test and each has
    // to be recognised as it arrives.
    std::atomic<int> waiting{0};
    QSemaphore goOn;
    ScopedWorksheetRead slowRead([&](core::WorkbookReader &book, const QString &name, core::WorksheetData *out,
                                     QString *error) {
        ++waiting;
        goOn.tryAcquire(1, 15000);
        return book.readSheet(name, out, error);
    });
    const QString path = productXlsx(3);
    // A wizard closed while the worker waits inside its read.
    const auto closedDuringRead = [&]() {
        auto wizard = std::make_unique<ImportWizard>(ProductsKind);
        wizard->show();
        choose(*wizard, path);
        const int before = waiting.load();
        click(*wizard, "nextButton");
        EXPECT_TRUE(QTest::qWaitFor([&] { return waiting.load() == before + 1; }, 10000));
        // Unlike during an import run, closing is allowed here: the window disappears at once
        // although the read has not ended.
        wizard->reject();
        return wizard;
    };

    auto closed = closedDuringRead();
    EXPECT_FALSE(closed->isVisible());
    goOn.release();
    // The closed wizard still exists and still takes note that the read is over, but it stays on
    // page 1 and its mapping stays empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !closed->isReadingWorkbook(); }, 10000));
    EXPECT_EQ(closed->currentPage(), ImportWizard::ChoosingPage) << "the rows were not taken";
    EXPECT_FALSE(closed->mapping().at(0).isMapped());

    // As the ribbon's modal call does: the window goes when it is closed.
    closedDuringRead().reset();
    goOn.release();
    EXPECT_TRUE(coreui::WaitForWorkers());
    // A result posted to the UI thread is delivered only when the event loop turns, so a short
    // spell of it is needed after the workers are done. A message box or a wait window left
    // showing would be noticed below.
    QTest::qWait(20);
    EXPECT_TRUE(answers.texts().isEmpty());
    EXPECT_EQ(coreui::SharedWaitPopup() ? coreui::SharedWaitPopup()->isVisible() : false, false);
}

// Without a template on disk the link only shows a message and opens nothing. Once the templates
// are written to the session's program folder, it opens the one for the kind chosen in the box,
// here the second receipt kind.
TEST_F(ImportWizardTest, TemplateLinkOpensTheKindsSampleWorkbook)
{
    ScopedMessageAnswer answers;
    coreui::ScopedDesktopOpenRecorder opened;
    ImportWizard wizard(ReceiptsWithProductsKind);
    wizard.show();
    click(wizard, "templateLink");
    EXPECT_EQ(answers.texts(), QStringList({QStringLiteral("导入模板不存在！")}));
    EXPECT_TRUE(opened.openedPaths().isEmpty());

    ASSERT_TRUE(WriteImportTemplates(m_dir.path()));
    child<QComboBox>(wizard, "kindBox")->setCurrentIndex(1);
    click(wizard, "templateLink");
    EXPECT_EQ(opened.openedPaths(), QStringList({m_dir.filePath(QStringLiteral("Template/收据资料导入模板1-1.xls"))}));
}

// When the desktop cannot open the template, the message must give its path, so that the operator
// can find the file without the program's help.
TEST_F(ImportWizardTest, ATemplateTheDesktopCannotOpenIsNamedForOpeningByHand)
{
    ASSERT_TRUE(WriteImportTemplates(m_dir.path()));
    ScopedMessageAnswer answers;
    // Constructed with false, it still records the path but reports that opening failed. The
    // message may come after the click has returned, hence the wait below.
    coreui::ScopedDesktopOpenRecorder noOpener(false);
    ImportWizard wizard(ProductsKind);
    wizard.show();
    click(wizard, "templateLink");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.texts().isEmpty(); }, 10000));
    ASSERT_EQ(noOpener.openedPaths().size(), 1);
    EXPECT_EQ(answers.texts(),
              QStringList{QStringLiteral("无法打开：") + QDir::toNativeSeparators(noOpener.openedPaths().at(0)) +
                          QStringLiteral("\r\n本机没有可以打开它的程序，请手动打开。")});
}

// Opens the wizard through the registry, by name and with the kind as a parameter, and recognises
// the kind by the window's caption: kind 2 must give the customers' wizard.
TEST_F(ImportWizardTest, RibbonFactoryOpensTheWizardOfItsKind)
{
    RegisterImportWindows();
    const QString name = QString::fromLatin1(shell::factory::ExcelImport);
    ASSERT_TRUE(coreui::FactoryRegistry::has(name));
    QString caption;
    // Has to be queued before the call, because invoke runs the wizard modally and returns only
    // when it is closed. The timer fires inside the dialog's own event loop, copies the caption
    // while the window still exists, and closes it.
    QTimer::singleShot(0, [&caption] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *wizard = qobject_cast<ImportWizard *>(w); wizard && wizard->isVisible()) {
                caption = wizard->windowTitle();
                wizard->reject();
            }
    });
    coreui::FactoryRegistry::invoke(name, {{QStringLiteral("kind"), 2}});
    EXPECT_EQ(caption, QStringLiteral("导入客户资料"));
}

// Ties the sample workbooks to the field lists of the kinds: the headings must equal the captions,
// there must be no data rows, and matching must find a column for each field. A field added to a
// kind but not to its template fails here.
TEST(ImportTemplatesTest, EverySampleSheetIsReadBackWithTheHeadingsOfItsKind)
{
    TempDir dir;
    ASSERT_TRUE(WriteImportTemplates(dir.path()));
    for (const ImportTemplate &t : ImportTemplates()) {
        QString error;
        auto reader = core::WorkbookReader::open(dir.filePath(t.fileName), &error);
        ASSERT_TRUE(reader) << t.fileName.toStdString() << " " << error.toStdString();
        ASSERT_EQ(reader->sheetNames(), t.sheetNames);
        // sheetNames and kinds run in parallel, so sheet s of the file belongs to kind s of the
        // template.
        for (int s = 0; s < t.sheetNames.size(); ++s) {
            core::WorksheetData sheet;
            ASSERT_TRUE(reader->readSheet(s, &sheet));
            EXPECT_EQ(sheet.headings, MappingCaptions(t.kinds.at(s)));
            EXPECT_TRUE(sheet.rows.isEmpty());
            Mapping mapping = EmptyMapping(t.kinds.at(s));
            AutoMatch(mapping, sheet.headings);
            for (const FieldMapping &row : mapping)
                EXPECT_TRUE(row.isMapped()) << row.caption.toStdString();
        }
    }
    // The build put them into the program folder.
    for (const ImportTemplate &t : ImportTemplates())
        EXPECT_TRUE(QFile::exists(QDir(QStringLiteral(RECEIPT_APP_DIR)).filePath(t.fileName))) << t.fileName.toStdString();
}

// The whole way on the reference server: a receipt workbook chosen in the
// wizard, its receipts saved and read back.
TEST(ImportWizardServerTest, ReceiptWorkbookBecomesReceiptsOnTheServer)
{
    testsupport::InProcessServer server;
    ASSERT_TRUE(server.started());
    TempDir dir;
    core::XlsWriter writer;
    const int sheet = writer.addSheet(QStringLiteral("收据"));
    const QStringList headings{QStringLiteral("明细行数"), QStringLiteral("收据模式(0-有明细模式 1-无明细模式)"),
                               QStringLiteral("客户名称"), QStringLiteral("产品编号"), QStringLiteral("产品名称"),
                               QStringLiteral("数量"),     QStringLiteral("单价")};
    // Three rows that make two receipts. The first says it has 2 detail lines and so takes rows 2
    // and 3 of the sheet; the cells for line count, mode and customer are blank in row 3 because
    // they belong to the receipt as a whole. The second has one line, in row 4, and uses mode 1.
    const QList<QStringList> rows{{QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("向导客户"), QStringLiteral("WZ1"),
                                   QStringLiteral("向导产品一"), QStringLiteral("2"), QStringLiteral("30")},
                                  {QString(), QString(), QString(), QStringLiteral("WZ2"), QStringLiteral("向导产品二"),
                                   QStringLiteral("1"), QStringLiteral("15")},
                                  {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("向导客户"), QString(),
                                   QStringLiteral("向导产品一"), QStringLiteral("1"), QStringLiteral("30")}};
    for (int c = 0; c < headings.size(); ++c)
        writer.writeText(sheet, 0, c, headings.at(c));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows.at(r).size(); ++c)
            writer.writeText(sheet, r + 1, c, rows.at(r).at(c));
    const QString path = dir.filePath(QStringLiteral("收据.xls"));
    ASSERT_TRUE(writer.save(path));

    RegisterImportWindows();
    ScopedMessageAnswer answers;
    ImportWizard wizard(ReceiptsWithProductsKind);
    wizard.show();
    {
        coreui::ScopedOpenFilesAnswer answer({path});
        QTest::mouseClick(wizard.findChild<QPushButton *>(QStringLiteral("chooseFileButton")), Qt::LeftButton);
    }
    ASSERT_TRUE(QTest::qWaitFor([&wizard] { return !wizard.isReadingWorkbook(); }, 30000));
    // The same button serves both pages: the first click reads the sheet, and the second, after
    // the mapping page has come up, starts the import.
    auto *next = wizard.findChild<QPushButton *>(QStringLiteral("nextButton"));
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&wizard] { return !wizard.isReadingWorkbook(); }, 30000));
    ASSERT_EQ(wizard.currentPage(), ImportWizard::MappingPage) << answers.texts().join(u'\n').toStdString();
    QSignalSpy finished(wizard.engine(), &ImportEngine::runFinished);
    // Connected before the run so that every notice is counted. Two receipts are saved but one
    // notice is expected, so the signal stands for the run and not for each receipt.
    QSignalSpy changed(&coreui::ClientEvents::instance(), &coreui::ClientEvents::receiptsChanged);
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_TRUE(finished.wait(60000));
    coreui::WaitForWorkers();

    // An entry stands for a receipt and names the row it starts in. Row 3 is missing from the list
    // because it is the second line of the receipt from row 2.
    EXPECT_EQ(importstest::EntryTexts(wizard.engine()->successes()),
              QStringList({QStringLiteral("导入成功！行(2)"), QStringLiteral("导入成功！行(4)")}));
    EXPECT_EQ(changed.count(), 1) << "the start page's totals are read again";
    EXPECT_EQ(wizard.findChild<QLabel *>(QStringLiteral("successCaption"))->text(), QStringLiteral("以下成功导入的单据："));
    EXPECT_EQ(importstest::EntryTexts(wizard.engine()->failures()), QStringList());
    core::HttpClient client;
    core::MemTable receipts;
    // Ordered by saleid, so that row 0 is the receipt saved first, and limited to this test's
    // customer, so that other receipts on the server do not count.
    core::PostGetPackData(receipts, client, 0, QStringLiteral("ss_sale a"), QStringLiteral("*"), QStringLiteral("saleid asc"),
                          1, QStringLiteral("kh_name='向导客户'"));
    ASSERT_EQ(receipts.rowCount(), 2);
    // The first receipt's two lines add up to 2 * 30 + 1 * 15 = 75. The 1 in the next check is the
    // mode given in the second receipt's row of the sheet.
    EXPECT_EQ(receipts.number(0, receipts.fieldIndex(QStringLiteral("totalamt"))), 75.0);
    EXPECT_EQ(receipts.number(1, receipts.fieldIndex(QStringLiteral("billtype"))), 1.0);
}
