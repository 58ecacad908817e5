// Bill printing against a recording server: which data sets are asked for,
// the title, merged printing, and what a failed fetch leaves behind.

#include "PrintingTestEnv.h"

#include "printing/BillPrintService.h"
#include "printing/BillPrinting.h"
#include "printing/PrintTemplateDialog.h"
#include "printing/PrintTemplateListDialog.h"

#include "core/HttpClient.h"
#include "coreui/HandOff.h"
#include "coreui/FileDialogs.h"
#include "coreui/MessageBoxes.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace printing;
using namespace printingtest;

namespace {

// The header set (index 0) names the bill by its id; the others carry lines.
testsupport::ScriptedReply PrintData(const testsupport::RecordedRequest &r)
{
    using K = core::FieldKind;
    // The set index and the bill id are read from the request itself, so one handler serves every
    // bill. Index 0 gets the header layout and any other index the same one-line layout, whatever
    // the template's set count.
    const int index = NumberIn(r.Body, "flag2");
    const int bill = NumberIn(r.Body, "tbid");
    // For bill 5 the header row holds 5, "SK5", 2024-03-01, "客户5" and 12.5. The SK number differs
    // per bill, which lets the tests tell from a page's text whose bill it shows.
    if (index == 0)
        return testsupport::ScriptedReply::Envelope(
            {{"msg", ""},
             {"datacontent", Payload({Field(QStringLiteral("saleid"), K::Int32),
                                      Field(QStringLiteral("单据编号"), K::WideText, 30),
                                      Field(QStringLiteral("收款日期"), K::Date),
                                      Field(QStringLiteral("客户名称"), K::WideText, 50),
                                      Field(QStringLiteral("金额合计"), K::Double)},
                                     {{bill, QStringLiteral("SK%1").arg(bill), QDate(2024, 3, 1),
                                       QStringLiteral("客户%1").arg(bill), 12.5}})}});
    // The line set repeats the bill's id in saleid, as the header does. Its product name is the
    // same for every bill, so finding it on a page proves that a line set arrived, not whose it
    // was.
    return testsupport::ScriptedReply::Envelope(
        {{"msg", ""},
         {"datacontent", Payload({Field(QStringLiteral("saleid"), K::Int32), Field(QStringLiteral("商品名称"), K::WideText, 50)},
                                 {{bill, QStringLiteral("物业费")}})}});
}

// Every text of the prepared pages, page by page.
QStringList PageTexts(const report::PreparedReport &pages)
{
    // One string per page, so the size of the result is the page count. The newline after each
    // item keeps the texts of neighbouring items from running together into a match that no single
    // item holds.
    QStringList out;
    for (const auto &page : pages.pages) {
        QString text;
        for (const auto &item : page.items)
            text += item.text + QLatin1Char('\n');
        out << text;
    }
    return out;
}

// What the job's output was asked to do.
struct RecordingOutput {
    int previews = 0;
    int prints = 0;
    int designs = 0;
    bool previewPrints = false; // the operator prints from the preview
    QStringList pageTexts;
    QString title;
    // The callbacks capture this and are handed to the one shared service, so the object must stay
    // in place and alive while a job can still run. The counters are never reset: a test with
    // several jobs compares running totals.
    RecordingOutput()
    {
        BillPrintService::Output o;
        // The return value tells the service whether the operator printed from the preview. It is
        // read when the preview is called, so a test can change previewPrints between jobs.
        o.preview = [this](const report::PreparedReport &p, QWidget *) {
            ++previews;
            pageTexts = PageTexts(p);
            return previewPrints;
        };
        o.print = [this](const report::PreparedReport &p, QString *) {
            ++prints;
            pageTexts = PageTexts(p);
            return true;
        };
        // Records the title object's text as the designer receives it. A template without an
        // object named "Title" leaves an empty string instead of dereferencing null.
        o.design = [this](report::Report &r, QWidget *) {
            ++designs;
            title = r.findObject(QStringLiteral("Title")) ? r.findObject(QStringLiteral("Title"))->text : QString();
        };
        BillPrintService::instance().setOutput(o);
    }
    // Puts the default output back, since the installed callbacks would otherwise point to a
    // destroyed object when the next test prints.
    ~RecordingOutput() { BillPrintService::instance().setOutput(BillPrintService::defaultOutput()); }
};

// Runs one job to its end and hands back what the finished signal carried. If the signal doesn't
// come, the test is marked failed and a default outcome is returned, so that first() is not called
// on an empty list.
BillPrintOutcome PrintOne(const BillPrintRequest &request)
{
    // The spy has to exist before the job starts, or a job that finishes early would go unseen.
    QSignalSpy done(&BillPrintService::instance(), &BillPrintService::finished);
    BillPrintService::instance().printBill(request, nullptr);
    EXPECT_TRUE(WaitFor(done));
    return done.isEmpty() ? BillPrintOutcome() : done.first().first().value<BillPrintOutcome>();
}

// The data set indexes in the order the requests were recorded, so comparing the vector checks the
// order as well as the number of fetches.
std::vector<int> IndexesAsked(const PrintEnv &env)
{
    std::vector<int> indexes;
    for (const std::string &body : env.bodiesOf("PR_Print"))
        indexes.push_back(NumberIn(body, "flag2"));
    return indexes;
}

// The number of sets follows the template's qty but is held between 1 and 5: qty 0 still asks for
// the header, and qty 7 stops after index 4.
TEST(BillPrinting, DataSetCountFollowsQty)
{
    struct Case {
        int qty;
        std::vector<int> indexes;
    };
    for (const Case &c : {Case{0, {0}}, Case{1, {0}}, Case{3, {0, 1, 2}}, Case{7, {0, 1, 2, 3, 4}}}) {
        // A new environment for each case, so that the recorded requests hold only this case's
        // fetches.
        PrintEnv env;
        env.answer("PR_Print", PrintData);
        const PrintTemplate t = env.addTemplate(QStringLiteral("q.fr3"), 0, c.qty);
        BillReport r;
        QString error;
        ASSERT_TRUE(r.loadTemplate(t.recId, &error)) << error.toStdString();
        core::HttpClient client;
        ASSERT_TRUE(r.fetch(client, 41, QString(), &error)) << error.toStdString();
        EXPECT_EQ(IndexesAsked(env), c.indexes) << "qty " << c.qty;
        // Exactly the fetched tables are open. With qty 3, tables 0 to 2 are open and 3 and 4 stay
        // closed.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(r.table(i).isOpen(), i < int(c.indexes.size())) << "qty " << c.qty << " table " << i;
    }
}

// The body is compared as a whole string, which fixes key order and value types too: loginflag is
// quoted while tbid is a number. The request's flag2 is the data set index, 0 here because qty 1
// asks for the header alone.
TEST(BillPrinting, RequestCarriesTheTemplatesFlagsShiftedByOne)
{
    PrintEnv env;
    env.answer("PR_Print", PrintData);
    const PrintTemplate t = env.addTemplate(QStringLiteral("n.fr3"), 1, 1);
    BillReport r;
    QString error;
    ASSERT_TRUE(r.loadTemplate(t.recId, &error));
    core::HttpClient client;
    ASSERT_TRUE(r.fetch(client, 77, QStringLiteral("x"), &error));
    EXPECT_EQ(env.bodiesOf("PR_Print").at(0),
              R"({"loginflag":"0","accountid":1,"opid":1,"flag":0,"flag1":1,"flag2":0,"tbid":77,"condition":"x"})");
}

// The useaccountname setting picks which name leads, and the custom title is appended without a
// separator. An empty custom title leaves the bare name.
TEST(BillPrinting, TitleIsCompanyOrAccountSetFollowedByCustomTitle)
{
    PrintEnv env;
    env.session->reg_name = QStringLiteral("某公司");
    env.session->AccountSetName = QStringLiteral("第二账套");
    env.session->useaccountname = false;
    EXPECT_EQ(BillTitle(QStringLiteral("收据")), QStringLiteral("某公司收据"));
    env.session->useaccountname = true;
    EXPECT_EQ(BillTitle(QStringLiteral("收据")), QStringLiteral("第二账套收据"));
    EXPECT_EQ(BillTitle(QString()), QStringLiteral("第二账套"));
}

// Three jobs with the same request, changing only the setting and then alwaysPreview. The output's
// counters add up across them, so an unchanged number means that path was not taken again.
TEST(BillPrinting, PreviewShowsTheBillWithItsTitle)
{
    PrintEnv env;
    RecordingOutput output;
    env.session->printpreview = true;
    env.answer("PR_Print", PrintData);
    const PrintTemplate t = env.addTemplate(QStringLiteral("p.fr3"), 0, 2);
    BillPrintRequest q;
    q.billId = 5;
    q.styleRecId = t.recId;
    const BillPrintOutcome outcome = PrintOne(q);
    EXPECT_TRUE(outcome.ok);
    // A preview closed without printing is still a success: ok reports that the job went through,
    // printed that something was really printed.
    EXPECT_FALSE(outcome.printed);
    EXPECT_EQ(output.previews, 1);
    EXPECT_EQ(output.prints, 0);
    // Must hold before the page is indexed below. The title, the header's number and the line's
    // product then all have to be on that one page, which needs both data sets.
    ASSERT_EQ(output.pageTexts.size(), 1);
    EXPECT_TRUE(output.pageTexts[0].contains(QStringLiteral("某公司收据")));
    EXPECT_TRUE(output.pageTexts[0].contains(QStringLiteral("SK5")));
    EXPECT_TRUE(output.pageTexts[0].contains(QStringLiteral("物业费")));

    // Printing directly: no preview.
    env.session->printpreview = false;
    PrintOne(q);
    EXPECT_EQ(output.prints, 1);
    EXPECT_EQ(output.previews, 1);
    // "预览样式" previews whatever the setting says.
    q.alwaysPreview = true;
    PrintOne(q);
    EXPECT_EQ(output.previews, 2);
    EXPECT_EQ(output.prints, 1);
}

// The same bill is printed three times over one list, and its printqty goes 2, 2, 3, 4: unchanged
// after the unprinted preview, then one more for the print from the preview and one more for the
// direct print.
TEST(BillPrinting, PrintCountRisesOnlyForARealPrint)
{
    PrintEnv env;
    RecordingOutput output;
    env.answer("PR_Print", PrintData);
    const PrintTemplate t = env.addTemplate(QStringLiteral("c.fr3"), 0, 2);
    core::MemTable list;
    list.create({Field(QStringLiteral("saleid"), core::FieldKind::Int32),
                 Field(QStringLiteral("printqty"), core::FieldKind::Int32)});
    // Both rows start at 2 and only bill 9, the second row, is printed. A count written to the
    // wrong row would therefore show in row 0.
    for (int id : {8, 9}) {
        list.append();
        list.setValue(0, id);
        list.setValue(1, 2);
        list.post();
    }
    QObject owner;
    BillPrintRequest q;
    q.billId = 9;
    q.styleRecId = t.recId;
    q.listTable = &list;
    q.listOwner = &owner;
    // The column in which billId is looked up to find the row whose count rises.
    q.keyColumn = QStringLiteral("saleid");
    q.countPrint = true;

    env.session->printpreview = true;
    output.previewPrints = false; // closed unprinted
    EXPECT_FALSE(PrintOne(q).printed);
    EXPECT_EQ(list.integer(1, 1), 2);
    output.previewPrints = true; // printed from the preview
    EXPECT_TRUE(PrintOne(q).printed);
    EXPECT_EQ(list.integer(1, 1), 3);
    env.session->printpreview = false;
    EXPECT_TRUE(PrintOne(q).printed);
    EXPECT_EQ(list.integer(1, 1), 4);
    // Bill 8 was in the list all along but never printed, so its count is still 2.
    EXPECT_EQ(list.integer(0, 1), 2);

    // A list without printqty is left as it is.
    core::MemTable plain;
    plain.create({Field(QStringLiteral("saleid"), core::FieldKind::Int32)});
    plain.append();
    plain.setValue(0, 9);
    plain.post();
    q.listTable = &plain;
    EXPECT_TRUE(PrintOne(q).printed);
    // The print succeeds and no printqty column is added to a list that came without one.
    EXPECT_EQ(plain.fieldCount(), 1);
}

// The same request fails in three ways: a refused line set, an unreachable server and a missing
// template file. In each case the operator gets a message starting with "打印失败：" and no output is
// called.
TEST(BillPrinting, AFailedFetchPrintsNothingAndCountsNothing)
{
    PrintEnv env;
    RecordingOutput output;
    // Collects the message boxes' texts for the checks below. It is cleared before each further
    // failure, so that index 0 is that failure's message.
    coreui::ScopedMessageAnswer answers;
    env.session->printpreview = false;
    // The header comes, the lines fail.
    env.answer("PR_Print", [](const testsupport::RecordedRequest &r) {
        // Only the second set is refused, with a message and no datacontent. The header has
        // already arrived by then, so this shows that a partly fetched bill is not printed.
        if (NumberIn(r.Body, "flag2") == 1)
            return testsupport::ScriptedReply::Envelope({{"msg", "单据不存在！"}});
        return PrintData(r);
    });
    const PrintTemplate t = env.addTemplate(QStringLiteral("f.fr3"), 0, 2);
    core::MemTable list;
    list.create({Field(QStringLiteral("saleid"), core::FieldKind::Int32),
                 Field(QStringLiteral("printqty"), core::FieldKind::Int32)});
    list.append();
    list.setValue(0, 3);
    list.setValue(1, 0);
    list.post();
    QObject owner;
    BillPrintRequest q;
    q.billId = 3;
    q.styleRecId = t.recId;
    q.listTable = &list;
    q.listOwner = &owner;
    q.keyColumn = QStringLiteral("saleid");
    q.countPrint = true;
    const BillPrintOutcome outcome = PrintOne(q);
    EXPECT_FALSE(outcome.ok);
    // Both counters only ever rise, so a sum of zero means neither output was called.
    EXPECT_EQ(output.prints + output.previews, 0);
    EXPECT_EQ(list.integer(0, 1), 0);
    ASSERT_EQ(answers.texts().size(), 1);
    EXPECT_EQ(answers.texts().first(), QStringLiteral("打印失败：单据不存在！"));

    // No server at all, and a template whose file is gone.
    answers.clear();
    env.session->BaseUrl = QStringLiteral("http://127.0.0.1:1/");
    EXPECT_FALSE(PrintOne(q).ok);
    // Only the prefix is compared, because the rest of the text comes from the failed connection.
    // value(0) yields an empty string if no message came, which fails the check without indexing
    // past the end.
    EXPECT_TRUE(answers.texts().value(0).startsWith(QStringLiteral("打印失败："))) << answers.texts().value(0).toStdString();
    // The server address is still the unreachable one here. Getting the missing-file message
    // instead of a connection error shows that the template is loaded before anything is fetched.
    QFile::remove(env.printFile(QStringLiteral("f.fr3")));
    answers.clear();
    EXPECT_FALSE(PrintOne(q).ok);
    EXPECT_EQ(answers.texts().value(0), QStringLiteral("打印失败：报表文件不存在或丢失！"));
    EXPECT_EQ(output.prints + output.previews, 0);
}

// In design mode the request's billId of 12 is not used: both data sets are asked for with tbid 0,
// and the designer opens instead of a preview or a print.
TEST(BillPrinting, DesignModeFetchesBillZeroAndOpensTheDesignerWithoutTitle)
{
    PrintEnv env;
    RecordingOutput output;
    env.answer("PR_Print", PrintData);
    const PrintTemplate t = env.addTemplate(QStringLiteral("d.fr3"), 0, 2);
    BillPrintRequest q;
    q.design = true;
    q.billId = 12;
    q.styleRecId = t.recId;
    EXPECT_TRUE(PrintOne(q).ok);
    EXPECT_EQ(output.designs, 1);
    EXPECT_EQ(output.prints + output.previews, 0);
    for (const std::string &body : env.bodiesOf("PR_Print"))
        EXPECT_EQ(NumberIn(body, "tbid"), 0);
    // Without this count the loop above would also pass if nothing had been requested.
    EXPECT_EQ(env.bodiesOf("PR_Print").size(), 2u);
    EXPECT_NE(output.title, QStringLiteral("某公司收据"));
}

// Three selected bills become one job with one finished signal. Each bill's header and lines are
// fetched together before the next bill's, and the pages follow the order of the ids passed in.
TEST(BillPrinting, MergedPrintFetchesEveryBillsSetsLastSelectedFirst)
{
    PrintEnv env;
    RecordingOutput output;
    env.session->printpreview = true;
    output.previewPrints = true;
    env.answer("PR_Print", PrintData);
    const PrintTemplate t = env.addTemplate(QStringLiteral("m.fr3"), 0, 2);
    core::MemTable list;
    list.create({Field(QStringLiteral("saleid"), core::FieldKind::Int32),
                 Field(QStringLiteral("printqty"), core::FieldKind::Int32)});
    for (int id : {1, 2, 3, 4}) {
        list.append();
        list.setValue(0, id);
        list.setValue(1, 0);
        list.post();
    }
    QObject owner;
    QSignalSpy done(&BillPrintService::instance(), &BillPrintService::finished);
    // Rows 1, 2 and 4 selected in that order: printed from the last selected.
    BillPrintService::instance().printSelectedBills({4, 2, 1}, t.recId, &list, &owner, QStringLiteral("saleid"),
                                                    nullptr);
    ASSERT_TRUE(WaitFor(done));
    const auto outcome = done.first().first().value<BillPrintOutcome>();
    // Three bills with two data sets each make six requests.
    EXPECT_EQ(outcome.requests, 6);
    std::vector<int> bills;
    for (const std::string &body : env.bodiesOf("PR_Print"))
        bills.push_back(NumberIn(body, "tbid"));
    EXPECT_EQ(bills, (std::vector<int>{4, 4, 2, 2, 1, 1}));
    ASSERT_EQ(output.pageTexts.size(), 3);
    EXPECT_TRUE(output.pageTexts[0].contains(QStringLiteral("SK4")));
    EXPECT_TRUE(output.pageTexts[1].contains(QStringLiteral("SK2")));
    EXPECT_TRUE(output.pageTexts[2].contains(QStringLiteral("SK1")));
    for (const QString &page : output.pageTexts)
        EXPECT_TRUE(page.contains(QStringLiteral("某公司收据")));
    // Every bill of the merged print is counted once, in its own row. Row 2 holds bill 3, which
    // was not selected, and stays at 0.
    EXPECT_EQ(list.integer(0, 1), 1);
    EXPECT_EQ(list.integer(1, 1), 1);
    EXPECT_EQ(list.integer(2, 1), 0);
    EXPECT_EQ(list.integer(3, 1), 1);
}

// Six separate jobs are queued at once, and the preview callback keeps the event loop turning
// while it is "open". This would expose a service that started the next job from within the first
// one's preview.
TEST(BillPrinting, BillsPrintedOneByOneRunFromOneQueueInTheOrderAsked)
{
    PrintEnv env;
    env.session->printpreview = true;
    env.answer("PR_Print", PrintData);
    const PrintTemplate t = env.addTemplate(QStringLiteral("q.fr3"), 0, 2);
    // The preview is modal: it runs the event loop while it is open. No other
    // bill may be fetched or shown meanwhile.
    QStringList shown;
    int open = 0;
    int deepest = 0;
    std::vector<size_t> requestsAtPreview;
    BillPrintService::Output o;
    o.preview = [&](const report::PreparedReport &p, QWidget *) {
        // Counts the previews open at the same time; deepest keeps the highest value. A nested
        // preview would raise it to 2.
        ++open;
        deepest = std::max(deepest, open);
        // Taken as the preview opens, before events are processed. The nth preview must see 2n
        // requests, such as 6 for the third; a larger number means a later bill was fetched too
        // early.
        requestsAtPreview.push_back(env.bodiesOf("PR_Print").size());
        const QString text = PageTexts(p).join(QString());
        // The ids stay below 10, so no number such as "SK1" is the beginning of another and each
        // page matches its own bill only.
        for (int bill = 1; bill <= 6; ++bill)
            if (text.contains(QStringLiteral("SK%1").arg(bill)))
                shown << QString::number(bill);
        // Stands in for the modal dialog's own loop and gives pending replies and queued jobs
        // plenty of chances to run too early.
        for (int i = 0; i < 200; ++i)
            QCoreApplication::processEvents();
        --open;
        return false;
    };
    o.print = [](const report::PreparedReport &, QString *) { return true; };
    o.design = [](report::Report &, QWidget *) {};
    BillPrintService::instance().setOutput(o);

    QSignalSpy done(&BillPrintService::instance(), &BillPrintService::finished);
    // Six checked rows, asked for from the last selected to the first.
    for (int bill : {6, 5, 4, 3, 2, 1}) {
        BillPrintRequest q;
        q.billId = bill;
        q.styleRecId = t.recId;
        BillPrintService::instance().printBill(q, nullptr);
    }
    // One finished signal per bill, unlike the merged print, which sends one for the whole
    // selection.
    ASSERT_TRUE(WaitFor(done, 6));
    BillPrintService::instance().setOutput(BillPrintService::defaultOutput());
    EXPECT_EQ(shown, (QStringList{"6", "5", "4", "3", "2", "1"}));
    EXPECT_EQ(deepest, 1);
    // Each bill's two data sets, one bill after the other, none fetched while a preview was open.
    std::vector<int> bills;
    for (const std::string &body : env.bodiesOf("PR_Print"))
        bills.push_back(NumberIn(body, "tbid"));
    EXPECT_EQ(bills, (std::vector<int>{6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1}));
    EXPECT_EQ(requestsAtPreview, (std::vector<size_t>{2, 4, 6, 8, 10, 12}));
}

// The template list's buttons that go through the bill printing.
class TemplateListButtons : public ::testing::Test
{
protected:
    void open() { ASSERT_TRUE(ShowAndWait(m_list, &PrintTemplateListDialog::listLoaded)); }
    // Clicks a button whose job goes through the print service and waits for the job to end. It
    // suits only clicks that start a job: one that is refused beforehand sends no finished signal,
    // and the wait would fail.
    BillPrintOutcome click(const QString &caption)
    {
        QSignalSpy done(&BillPrintService::instance(), &BillPrintService::finished);
        m_list->button(caption)->click();
        EXPECT_TRUE(WaitFor(done));
        return done.isEmpty() ? BillPrintOutcome() : done.first().first().value<BillPrintOutcome>();
    }
    // Members are destroyed in reverse order, so the dialog goes first, then the output callbacks,
    // and the environment they both rely on goes last.
    PrintEnv env;
    RecordingOutput output;
    std::unique_ptr<PrintTemplateListDialog> m_list;
};

TEST_F(TemplateListButtons, DesignOpensTheDesignerAndPreviewAlwaysPreviews)
{
    env.answer("PR_Print", PrintData);
    env.session->printpreview = false; // bills print straight to the printer
    env.addTemplate(QStringLiteral("ss_receipt_y1.fr3"), 0, 2, QStringLiteral("标准"));
    open();
    EXPECT_TRUE(click(QStringLiteral("编辑样式")).ok);
    EXPECT_EQ(output.designs, 1);
    EXPECT_TRUE(click(QStringLiteral("预览样式")).ok);
    EXPECT_EQ(output.previews, 1);
    EXPECT_EQ(output.prints, 0);
    // Nothing went to a printer, so nothing counts as printed.
    EXPECT_EQ(output.designs, 1);

    // A template whose file is gone: told, nothing opened.
    QFile::remove(env.printFile(QStringLiteral("ss_receipt_y1.fr3")));
    coreui::ScopedMessageAnswer answers;
    // Clicked directly and not through click(), because no job is expected. The texts are compared
    // without waiting, so both refusals must appear during the clicks themselves; the two buttons
    // word them differently.
    m_list->button(QStringLiteral("编辑样式"))->click();
    m_list->button(QStringLiteral("预览样式"))->click();
    EXPECT_EQ(answers.texts(),
              QStringList({QStringLiteral("报表文件不存在或丢失！"), QStringLiteral("样式文件不存在或丢失！")}));
    EXPECT_EQ(output.designs, 1);
    EXPECT_EQ(output.previews, 1);
}

// Import goes through the record dialog, where the style name can be changed before saving; export
// writes the current template's file to a chosen place. Both are compared byte for byte with their
// source.
TEST_F(TemplateListButtons, ImportAddsTheChosenFileAndExportWritesACopy)
{
    env.addTemplate(QStringLiteral("ss_receipt_y1.fr3"), 0, 2, QStringLiteral("标准"));
    const QString foreign = env.appDir.filePath(QStringLiteral("外来样式.fr3"));
    {
        // The inner block closes the file, and so flushes it, before the import reads it.
        QFile f(foreign);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(PrintEnv::sample(0));
    }
    open();
    // Replaces the file dialog with a fixed answer. The hook is static and captures a local by
    // reference, so it is cleared right after the click.
    PrintTemplateListDialog::setImportChooser([&](QWidget *) { return foreign; });
    QString proposed;
    // Has to be queued before the click: the record dialog is modal and holds up the click until
    // it is closed. The timer fires inside that dialog's event loop, notes the proposed name and
    // presses save.
    QTimer::singleShot(0, [&]() {
        auto *record = qobject_cast<PrintTemplateDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(record, nullptr);
        proposed = record->styleNameEdit()->text();
        record->saveButton()->click();
    });
    coreui::ScopedMessageAnswer answers;
    QSignalSpy loaded(m_list.get(), &PrintTemplateListDialog::listLoaded);
    m_list->button(QStringLiteral("导入样式"))->click();
    PrintTemplateListDialog::setImportChooser({});
    ASSERT_TRUE(WaitFor(loaded));
    // The proposed style name is the chosen file's name without its extension.
    EXPECT_EQ(proposed, QStringLiteral("外来样式"));
    ASSERT_EQ(m_list->table().rowCount(), 2);
    QList<PrintTemplate> rows;
    ASSERT_TRUE(PrintTemplateStore::listTemplates(0, 0, &rows));
    bool imported = false;
    for (const PrintTemplate &t : rows)
        if (t.styleName == QStringLiteral("外来样式")) {
            imported = true;
            EXPECT_NE(t.printFile, QStringLiteral("外来样式.fr3")); // stored under the client's own name
            EXPECT_EQ(testsupport::TempDir::read(env.printFile(t.printFile)), PrintEnv::sample(0));
        }
    EXPECT_TRUE(imported);

    // Export: a copy of the focused template where the operator said.
    const QString target = env.appDir.filePath(QStringLiteral("导出的.fr3"));
    coreui::ScopedSaveFileAnswer saveAs(target, 0);
    answers.clear();
    const QString file = m_list->currentTemplate()->printFile;
    m_list->button(QStringLiteral("导出样式"))->click();
    ASSERT_EQ(answers.texts().size(), 1);
    EXPECT_EQ(testsupport::TempDir::read(target), testsupport::TempDir::read(env.printFile(file)));
    // The save dialog is offered the style name plus ".fr3", not the name under which the file is
    // stored.
    EXPECT_EQ(saveAs.proposedNames(), QStringList({m_list->currentTemplate()->styleName + QStringLiteral(".fr3")}));
}

} // namespace
