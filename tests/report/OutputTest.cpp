/*
 * Takes prepared receipts through the output routes (image, PDF, XLS, XLSX, printer and preview)
 * and reads the results back with independent tools. The usual path is prepareReceipt, which loads
 * a sample, attaches the fixture's tables and prepares; an export into a temporary folder; then a
 * check by pdffonts, pdftotext, QImageReader, FreeXL or an XML reader. The pdffonts and pdftotext
 * programs must be installed, since runTool starts them as processes. Preview tests drive modal
 * dialogs from timers, and the font test works on state shared through FontCheck.
 */
#include "ReceiptFixture.h"

#include "report/PagePainter.h"
#include "report/Report.h"
#include "report/ReportExport.h"
#include "report/ReportPrinter.h"
#include "report/TextMeasure.h"
#include "support/TempDir.h"

#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFile>
#include <QRadioButton>
#include <QImageReader>
#include <QAction>
#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <freexl.h>
#include <gtest/gtest.h>
#include <thread>
#include "../coreui/ZipEntryReader.h"

using namespace report;

namespace {

// A prepared receipt: 123.45 in three lines, so the capitals read 壹佰贰拾叁元肆角伍分.
void prepareReceipt(Report &report, ReceiptFixture &data, const char *sample = "Sample_Receipt_Y.fr3")
{
    // An ASSERT macro needs a function returning void, so errors cannot be passed back as a
    // result. It leaves just this helper, not the test that called it.
    QString error;
    ASSERT_TRUE(report.loadFromFile(SamplePath(QString::fromLatin1(sample)), &error)) << error.toStdString();
    // The report receives pointers to the fixture's tables, so they have to be attached before
    // prepare and data has to be alive while it runs.
    data.attach(report);
    ASSERT_TRUE(report.prepare(false, &error)) << error.toStdString();
}

// Runs a program and returns its standard output as UTF-8 text. A program that cannot be started,
// or is not done within a minute, gives an empty string, so callers see missing text rather than a
// separate error. The exit code is not looked at.
QString runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Share of pixels that differ visibly, and whether the sizes match.
double differingShare(const QImage &a, const QImage &b)
{
    // Different sizes count as a complete mismatch, which also keeps the loops below within both
    // images.
    if (a.size() != b.size())
        return 1.0;
    // In this format a scan line is a row of 32-bit QRgb values, which the casts below depend on.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            // The largest difference of the three channels decides. White (255, 255, 255) against
            // (200, 150, 250) gives max(55, 105, 5) = 105 and counts; a difference of 96 or less
            // in each channel is taken as anti-aliasing noise.
            const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col]))});
            if (d > 96)
                ++differing;
        }
    }
    return double(differing) / double(x.width() * x.height());
}

// One sample to render, the number of product lines to fill it with, and the stored image to
// compare with. The golden file name also supplies the test's name.
struct GoldenCase {
    const char *sample;
    int lines;
    const char *golden;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GoldenCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const GoldenCase &c, std::ostream *out)
{
    *out << c.golden;
}

class SampleImages : public ::testing::TestWithParam<GoldenCase>
{
};

TEST_P(SampleImages, MatchStoredRendering)
{
    const GoldenCase c = GetParam();
    Report report;
    ReceiptFixture data(c.lines, {100.0, 20.0, 3.45});
    prepareReceipt(report, data, c.sample);
    // The helper has already prepared the pages, so the new title shows up only after the second
    // prepare below.
    report.setObjectText(QStringLiteral("Title"), QStringLiteral("演示公司收据"));
    ASSERT_TRUE(report.prepare());
    const QImage rendered = RenderPage(report.prepared().pages.first(), 100);
    const QString goldenPath = TestDataPath(QStringLiteral("golden/") + QString::fromLatin1(c.golden));
    // Setting this variable, even to an empty value, rewrites the stored images instead of
    // comparing with them. The test then reports itself as skipped, so that such a run is not
    // taken for a match.
    if (qEnvironmentVariableIsSet("RECEIPT_UPDATE_GOLDEN")) {
        ASSERT_TRUE(rendered.save(goldenPath));
        GTEST_SKIP() << "golden image written: " << goldenPath.toStdString();
    }
    // On a 210 × 140 mm page at 100 dpi, about 455,000 pixels, the limit below lets some 1,800
    // differ.
    QImage golden(goldenPath);
    ASSERT_FALSE(golden.isNull()) << goldenPath.toStdString();
    // Font rasterising differs a little between machines; the layout must not.
    EXPECT_LT(differingShare(rendered, golden), 0.004) << c.golden;
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleImages,
                         ::testing::Values(GoldenCase{"Sample_Receipt_Y.fr3", 3, "Sample_Receipt_Y_3.png"},
                                           GoldenCase{"Sample_Receipt_N.fr3", 3, "Sample_Receipt_N.png"}),
                         [](const ::testing::TestParamInfo<GoldenCase> &info) {
                             // GoogleTest accepts letters, digits and underscores in these names,
                             // so the name is cut at the first dot: "Sample_Receipt_Y_3.png"
                             // becomes "Sample_Receipt_Y_3".
                             std::string name = info.param.golden;
                             return name.substr(0, name.find('.'));
                         });

TEST(Output, PdfEmbedsFontsAndCarriesTheTexts)
{
    Report report;
    ReceiptFixture data(3, {100.0, 20.0, 3.45}, 7, QStringLiteral("上海示例贸易有限公司"));
    prepareReceipt(report, data);
    testsupport::TempDir dir;
    const QString pdf = dir.filePath(QStringLiteral("收据.pdf"));
    QString error;
    ASSERT_TRUE(ExportPdf(report.prepared(), pdf, &error)) << error.toStdString();
    // Names a folder that receives a copy of the PDF for looking at by hand. QFile::copy does not
    // overwrite, so an older receipt.pdf there stays as it is.
    if (qEnvironmentVariableIsSet("RECEIPT_KEEP_OUTPUT"))
        QFile::copy(pdf, QDir(qEnvironmentVariable("RECEIPT_KEEP_OUTPUT")).filePath("receipt.pdf"));

    const QString fonts = runTool(QStringLiteral("pdffonts"), {pdf});
    // The first two lines of pdffonts are the column heads and a row of dashes. If the tool gave
    // no output the list is empty, and the assertion below fails instead of the loop passing with
    // nothing to check.
    const QStringList fontLines = fonts.split('\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(fontLines.isEmpty()) << fonts.toStdString();
    for (const QString &line : fontLines) {
        // Columns: name type encoding emb sub uni object ID
        const QStringList cols = line.simplified().split(' ');
        ASSERT_GE(cols.size(), 7) << line.toStdString();
        // The column is counted from the right because a type such as "CID TrueType" contains a
        // space. The last five words are emb, sub, uni and the two numbers of the object ID: in a
        // row of nine words emb is at index 4.
        EXPECT_EQ(cols.at(cols.size() - 5), QStringLiteral("yes")) << "not embedded: " << line.toStdString();
    }
    const QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                                               QStringLiteral("-")});
    // Text extraction can put spaces and line breaks between pieces that were positioned
    // separately, so texts are compared with whitespace removed.
    const QString compact = QString(text).remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_TRUE(compact.contains(QStringLiteral("收款收据"))) << text.toStdString();
    EXPECT_TRUE(compact.contains(QStringLiteral("上海示例贸易有限公司"))) << text.toStdString();
    EXPECT_TRUE(compact.contains(QStringLiteral("壹佰贰拾叁元肆角伍分"))) << text.toStdString();
    EXPECT_TRUE(compact.contains(QStringLiteral("123.45"))) << text.toStdString();
}

// The text layer of a printed receipt holds its whole bill number and
// customer: digits after letters ("SK-2026", "T001") and ideographs that
// share their glyph with a radical (户) included; the same for the export and
// for a print to a PDF file.
TEST(Output, APrintedReceiptsPdfCarriesTheWholeBillNumberAndCustomer)
{
    Report report;
    ReceiptFixture data(2, {100.0, 20.0}, 7, QStringLiteral("测试客户T001"), QStringLiteral("SK-20261217-0001"));
    prepareReceipt(report, data);
    testsupport::TempDir dir;
    const QString exported = dir.filePath(QStringLiteral("exported.pdf"));
    QString error;
    ASSERT_TRUE(ExportPdf(report.prepared(), exported, &error)) << error.toStdString();
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    {
        // The inner block destroys the printer before pdftotext opens the file it wrote.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        // The paper has to be set before painting starts, so that the first page already has the
        // right size.
        SetupPrinter(printer, report.reportTemplate().page);
        ASSERT_TRUE(PaintToPrinter(report.prepared(), printer, &error)) << error.toStdString();
    }
    // Both files must pass the same checks, as the export and the print reach the PDF by different
    // calls.
    for (const QString &pdf : {exported, printed}) {
        const QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                                                   pdf, QStringLiteral("-")});
        const QString compact = QString(text).remove(QRegularExpression(QStringLiteral("\\s")));
        EXPECT_TRUE(compact.contains(QStringLiteral("SK-20261217-0001"))) << pdf.toStdString() << text.toStdString();
        EXPECT_TRUE(compact.contains(QStringLiteral("测试客户T001"))) << pdf.toStdString() << text.toStdString();
    }
}

TEST(Output, EveryImageFormatReadsBack)
{
    Report report;
    ReceiptFixture data(20); // two pages, stacked in one image
    prepareReceipt(report, data);
    ASSERT_EQ(report.prepared().pages.size(), 2);
    // Size of one page at the export resolution, the measure for the stacked image below.
    const QSize page = PagePixelSize(report.prepared().pages.first(), ExportImageDpi);
    testsupport::TempDir dir;
    // Pairs each format with the name Qt's reader uses for it, which can differ from the file
    // extension: .tif reads back as "tiff".
    struct {
        ExportFormat format;
        const char *readerFormat;
    } const formats[] = {{ExportFormat::Jpg, "jpeg"}, {ExportFormat::Png, "png"}, {ExportFormat::Bmp, "bmp"},
                         {ExportFormat::Gif, "gif"},  {ExportFormat::Tif, "tiff"}};
    for (const auto &f : formats) {
        const QString path = dir.filePath(QStringLiteral("out") + ExportExtension(int(f.format)));
        QString error;
        ASSERT_TRUE(ExportReport(report.prepared(), f.format, path, &error)) << f.readerFormat << error.toStdString();
        QImageReader reader(path);
        EXPECT_EQ(reader.format(), QByteArray(f.readerFormat));
        const QImage img = reader.read();
        ASSERT_FALSE(img.isNull()) << f.readerFormat << reader.errorString().toStdString();
        EXPECT_EQ(img.width(), page.width());
        // The pages are stacked without a gap, so the height is exactly twice that of one page.
        EXPECT_EQ(img.height(), 2 * page.height());
        // Paper is white and the title is dark.
        EXPECT_GT(qGray(img.pixel(2, 2)), 240) << f.readerFormat;
        // Counts dark pixels in the title's band, 8 to 18 mm from the top. At 150 dpi these are
        // rows 47 to 105 of the first page.
        int dark = 0;
        for (int x = 0; x < img.width(); ++x)
            for (int y = int(8 / 25.4 * 150); y < int(18 / 25.4 * 150); ++y)
                if (qGray(img.pixel(x, y)) < 100)
                    ++dark;
        EXPECT_GT(dark, 200) << f.readerFormat;
    }
    // A number beyond the known formats gives an empty extension. The Tif line pins the number 5
    // to its format, as callers pass plain integers.
    EXPECT_TRUE(ExportExtension(8).isEmpty());
    EXPECT_EQ(ExportExtension(5), QStringLiteral(".tif"));
}

TEST(Output, ExportReplacesAnExistingFileAndReportsAnUnwritableOne)
{
    Report report;
    ReceiptFixture data(1);
    prepareReceipt(report, data);
    testsupport::TempDir dir;
    // The old content is not an image, so being able to load the file afterwards proves that it
    // was replaced.
    const QString path = dir.write(QStringLiteral("old.png"), "old");
    QString error;
    ASSERT_TRUE(ExportReport(report.prepared(), ExportFormat::Png, path, &error));
    EXPECT_FALSE(QImage(path).isNull());
    // Missing folders are not created: the export fails and has to fill in the error text.
    EXPECT_FALSE(ExportReport(report.prepared(), ExportFormat::Pdf, dir.filePath("missing/dir/x.pdf"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(Output, XlsReadsBackWithFreeXl)
{
    Report report;
    ReceiptFixture data(3, {100.0, 20.0, 3.45});
    prepareReceipt(report, data);
    testsupport::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("收据.xls"));
    QString error;
    ASSERT_TRUE(ExportReport(report.prepared(), ExportFormat::Xls, path, &error)) << error.toStdString();
    const void *handle = nullptr;
    // FreeXL takes a file name in bytes, so the name with Chinese characters goes through
    // QFile::encodeName.
    ASSERT_EQ(freexl_open(QFile::encodeName(path).constData(), &handle), FREEXL_OK);
    // The sheet has to be selected first, as the size and cell calls below refer to the active
    // one.
    ASSERT_EQ(freexl_select_active_worksheet(handle, 0), FREEXL_OK);
    unsigned int rows = 0;
    unsigned short cols = 0;
    ASSERT_EQ(freexl_worksheet_dimensions(handle, &rows, &cols), FREEXL_OK);
    // Collects text and number cells alike as strings, so that the checks below need not know in
    // which cell an object landed.
    QStringList texts;
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK)
                continue;
            // The text belongs to the open workbook, and fromUtf8 copies it, so the list can still
            // be used after freexl_close. Numbers are written with six significant digits, enough
            // for 123.45.
            if (v.type == FREEXL_CELL_TEXT || v.type == FREEXL_CELL_SST_TEXT)
                texts << QString::fromUtf8(v.value.text_value);
            else if (v.type == FREEXL_CELL_DOUBLE)
                texts << QString::number(v.value.double_value);
            else if (v.type == FREEXL_CELL_INT)
                texts << QString::number(v.value.int_value);
        }
    }
    freexl_close(handle);
    EXPECT_TRUE(texts.contains(QStringLiteral("收款收据"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("壹佰贰拾叁元肆角伍分")));
    EXPECT_TRUE(texts.contains(QStringLiteral("123.45")));
    // The label and the field value are one object in the template and must arrive as one cell.
    EXPECT_TRUE(texts.contains(QStringLiteral("客户名称：北京某某科技有限公司")));
}

TEST(Output, XlsxReadsBack)
{
    Report report;
    ReceiptFixture data(3, {100.0, 20.0, 3.45});
    prepareReceipt(report, data);
    testsupport::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("收据.xlsx"));
    QString error;
    ASSERT_TRUE(ExportReport(report.prepared(), ExportFormat::Xlsx, path, &error)) << error.toStdString();
    QStringList strings;
    {
        // A workbook keeps its texts in this shared table, with cells referring to them by index.
        // Each t element holds one piece of text.
        QXmlStreamReader xml(coreuitest::ZipEntry(path, QStringLiteral("xl/sharedStrings.xml")));
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"t")
                strings << xml.readElementText();
    }
    EXPECT_TRUE(strings.contains(QStringLiteral("收款收据")));
    EXPECT_TRUE(strings.contains(QStringLiteral("壹佰贰拾叁元肆角伍分")));
    // The sheet is searched as raw bytes. The space in "<mergeCell " keeps the enclosing
    // mergeCells element from matching, so at least one real merge is needed.
    const QByteArray xml = coreuitest::ZipEntry(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    // The amounts are numbers, not texts, and wide objects are merged cells.
    EXPECT_TRUE(xml.contains("<v>100</v>")) << xml.left(2000).toStdString();
    EXPECT_TRUE(xml.contains("<mergeCell "));
}

TEST(Output, PrinterOutputUsesTheTemplatePaper)
{
    Report report;
    // The default prices add up to 1.5 + 3.0 + 4.5 = 9, the amount in words looked for at the end.
    ReceiptFixture data(3);
    prepareReceipt(report, data);
    testsupport::TempDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
    SetupPrinter(printer, report.prepared().page);
    // With full page set, the painter's origin is the corner of the paper and not that of the
    // printable area.
    EXPECT_TRUE(printer.fullPage());
    // The full rectangle takes the orientation into account, so a landscape receipt is wider than
    // it is high.
    const QSizeF paper = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
    EXPECT_NEAR(paper.width(), 210, 0.5);
    EXPECT_NEAR(paper.height(), 140, 0.5);
    QString error;
    ASSERT_TRUE(PaintToPrinter(report.prepared(), printer, &error)) << error.toStdString();
    // The printer still exists here, so PaintToPrinter itself must have ended the painting for the
    // file to be complete.
    const QString text = runTool(QStringLiteral("pdftotext"), {printer.outputFileName(), QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("玖元整"))) << text.toStdString();
}

TEST(Fonts, MissingFamilyAndGlyphsAreReportedOnce)
{
    // What has been reported is kept across tests, so an earlier one could otherwise swallow the
    // messages expected here.
    FontCheck::resetForTests();
    QStringList seen;
    // The handler refers to the local list, which is why it is removed again before the test ends.
    FontCheck::setHandler([&](const QString &m) { seen << m; });
    FontSpec spec;
    spec.family = QStringLiteral("No Such Font Family");
    const QFont font = MakeFont(spec);
    FontCheck::check(font, QStringLiteral("收据"));
    FontCheck::check(font, QStringLiteral("收据"));
    // A character from a private-use area no font has.
    FontCheck::check(font, QString(QChar(0xE000)));
    FontCheck::check(font, QString(QChar(0xE001)));
    FontCheck::setHandler(nullptr);
    // Four checks give two messages: one for the missing family, whose repeat is silent, and one
    // for the first missing glyph. The second private-use character adds none.
    ASSERT_EQ(seen.size(), 2) << seen.join('\n').toStdString();
    EXPECT_TRUE(seen[0].contains(QStringLiteral("No Such Font Family")));
    EXPECT_TRUE(seen[1].contains(QChar(0xE000)));
    // The default family has the Chinese glyphs.
    FontCheck::resetForTests();
    // No handler is set now, so the result is read from reported() instead.
    FontCheck::check(MakeFont(FontSpec()), QStringLiteral("收款收据壹佰贰拾叁元肆角伍分￥"));
    EXPECT_TRUE(FontCheck::reported().isEmpty()) << FontCheck::reported().join('\n').toStdString();
}

} // namespace

namespace {

TEST(Output, PreviewShowsThePreparedPages)
{
    Report report;
    ReceiptFixture data(20);
    prepareReceipt(report, data);
    bool sawPreview = false;
    int previewPages = 0;
    // The preview is modal: look at it once it is up, then close it.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Kept apart from the page count, so that a preview that never appeared can be told from
        // one without pages.
        sawPreview = true;
        if (auto *widget = dialog->findChild<QPrintPreviewWidget *>())
            previewPages = widget->pageCount();
        // Closing the dialog ends its event loop and lets ShowPreview return.
        dialog->reject();
    });
    ShowPreview(report.prepared(), nullptr);
    EXPECT_TRUE(sawPreview);
    EXPECT_EQ(previewPages, 2);
}

// The page set-up opened from the preview shows the receipt's own paper,
// 210 × 140 mm across, not the first paper of its list.
TEST(Output, ThePreviewsPageSetupShowsTheTemplatesPaper)
{
    Report report;
    ReceiptFixture data(3);
    prepareReceipt(report, data);
    QString paper, orientation;
    // These stay 0 if the set-up was never read. The quotient is then not a number, which fails
    // the check at the end.
    double width = 0, height = 0;
    QTimer::singleShot(0, [&] {
        auto *preview = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        if (!preview)
            return;
        // The action is found by its label, in English or Chinese, because the dialog's texts
        // depend on the installed translation.
        QAction *pageSetup = nullptr;
        for (QAction *a : preview->findChildren<QAction *>())
            if (a->text().contains(QStringLiteral("Page setup"), Qt::CaseInsensitive) ||
                a->text().contains(QStringLiteral("页面设置")))
                pageSetup = a;
        if (pageSetup) {
            // The second timer is started before the action is triggered, because trigger blocks
            // while the page set-up is open.
            QTimer::singleShot(0, [&] {
                QWidget *dialog = QApplication::activeModalWidget();
                // If no set-up opened, the preview is still the active dialog and must not be
                // mistaken for it.
                if (!dialog || dialog == preview)
                    return;
                // These are the object names inside Qt's own page set-up dialog. A name that is
                // not found leaves its variable at the starting value, and the checks at the end
                // fail.
                if (auto *sizes = dialog->findChild<QComboBox *>(QStringLiteral("pageSizeCombo")))
                    paper = sizes->currentText();
                if (auto *w = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("pageWidth")))
                    width = w->value();
                if (auto *h = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("pageHeight")))
                    height = h->value();
                if (auto *landscape = dialog->findChild<QRadioButton *>(QStringLiteral("landscape")))
                    orientation = landscape->isChecked() ? QStringLiteral("landscape") : QStringLiteral("portrait");
                static_cast<QDialog *>(dialog)->reject();
            });
            pageSetup->trigger();
        }
        // Runs once the set-up has been closed and trigger has returned, or straight away if no
        // action was found.
        preview->reject();
    });
    ShowPreview(report.prepared(), nullptr);
    EXPECT_EQ(paper, QStringLiteral("210 × 140 mm"));
    EXPECT_EQ(orientation, QStringLiteral("landscape"));
    // The boxes show the paper in the unit the set-up starts with.
    EXPECT_NEAR(width / height, 210.0 / 140.0, 0.01) << width << " x " << height;
}

TEST(Output, ManyMergedPagesStillMakeOneImage)
{
    Report report;
    ReceiptFixture data(3);
    QString error;
    ASSERT_TRUE(report.loadFromFile(SamplePath(QStringLiteral("Sample_Receipt_N.fr3")), &error));
    data.attach(report);
    // The first pass starts a new result and the other 699 append to it, giving one page each.
    for (int i = 0; i < 700; ++i)
        ASSERT_TRUE(report.prepare(i > 0));
    ASSERT_EQ(report.prepared().pages.size(), 700);
    testsupport::TempDir dir;
    for (ExportFormat f : {ExportFormat::Jpg, ExportFormat::Gif}) {
        const QString path = dir.filePath(QStringLiteral("many") + ExportExtension(int(f)));
        ASSERT_TRUE(ExportReport(report.prepared(), f, path, &error)) << error.toStdString();
        QImageReader reader(path);
        // Reads the size without decoding the whole picture, which matters for an image this tall.
        const QSize size = reader.size();
        EXPECT_GT(size.height(), 0);
        // JPEG and GIF store the height in 16 bits. With 700 pages in one image that leaves at
        // most 93 pixels for each, so the export has to make do with less than full resolution.
        EXPECT_LE(size.height(), 65535);
    }
}

TEST(Output, PreparesAndExportsInAWorkerThread)
{
    testsupport::TempDir dir;
    bool ok = false;
    QString error;
    int pages = 0;
    // The report and its data are created, used and destroyed inside the thread. Failures return
    // early with ok still false, and the main thread does the asserting.
    std::thread worker([&] {
        Report report;
        ReceiptFixture data(20);
        if (!report.loadFromFile(SamplePath(QStringLiteral("Sample_Receipt_Y.fr3")), &error))
            return;
        data.attach(report);
        if (!report.prepare(false, &error))
            return;
        pages = int(report.prepared().pages.size());
        // The image is exported only if the PDF succeeded, so error belongs to the step that
        // failed.
        ok = ExportPdf(report.prepared(), dir.filePath(QStringLiteral("w.pdf")), &error)
             && ExportReport(report.prepared(), ExportFormat::Png, dir.filePath(QStringLiteral("w.png")), &error);
    });
    // After the join the results written by the thread can be read without a lock.
    worker.join();
    ASSERT_TRUE(ok) << error.toStdString();
    EXPECT_EQ(pages, 2);
    EXPECT_FALSE(QImage(dir.filePath(QStringLiteral("w.png"))).isNull());
}

} // namespace
