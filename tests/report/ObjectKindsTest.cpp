/*
 * Builds small report templates from inline JSON and checks what preparing and painting make of
 * them. Three of the four tests run the same path: ReportTemplate::fromJson, Report::setTemplate,
 * prepare, then RenderPage. Checks first look at the prepared items, found by object name, and
 * then count dark pixels in the image where an object should have left ink. The fourth test skips
 * the report and asks a SealedTextDocument for an image directly.
 */
#include "ReceiptFixture.h"

#include "report/PagePainter.h"
#include "report/Report.h"
#include "report/RichText.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

using namespace report;

namespace {

// Returns the first item with that name as a pointer into page.items, so it is valid as long as
// the page is kept unchanged. An unknown name gives nullptr.
const PreparedItem *itemNamed(const PreparedPage &page, const char *name)
{
    for (const auto &it : page.items)
        if (it.name == QLatin1String(name))
            return &it;
    return nullptr;
}

// Counts pixels with a grey value under 128 inside an area given in millimetres. At 150 dpi, y
// from 59.5 to 60.5 mm becomes rows 351 to 357.
int darkPixels(const QImage &img, const QRectF &mm, double dpi)
{
    // A QRect built from two points includes both corners, hence the <= in the loops. Parts of the
    // area outside the image are skipped by the contains test.
    const QRect r((mm.topLeft() / 25.4 * dpi).toPoint(), (mm.bottomRight() / 25.4 * dpi).toPoint());
    int dark = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.rect().contains(x, y) && qGray(img.pixel(x, y)) < 128)
                ++dark;
    return dark;
}

TEST(ObjectKinds, EveryKindPreparesAndPaints)
{
    // A solid black picture makes the later pixel count a direct test that the image was decoded
    // and drawn.
    QImage logo(20, 10, QImage::Format_RGB32);
    logo.fill(Qt::black);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    logo.save(&buf, "PNG");
    // The raw string is split in two so that the PNG can be put in as base64 text.
    const QByteArray json =
        R"({"format":"receipt-report","version":1,
        "page":{"width":100,"height":100,"marginLeft":0,"marginTop":0,"marginRight":0,"marginBottom":0},
        "bands":[{"kind":"ReportTitle","name":"T","height":90,"objects":[
          {"kind":"Barcode","name":"Code","x":5,"y":5,"width":60,"height":15,"text":"[frxDBDataset1.\"单据编号\"]","barcodeType":"code128","showText":true},
          {"kind":"Barcode","name":"Qr","x":70,"y":5,"width":20,"height":20,"text":"SK1","barcodeType":"qrcode","showText":false},
          {"kind":"CheckBox","name":"Paid","x":5,"y":25,"width":5,"height":5,"text":"[frxDBDataset1.\"金额合计\" > 1]","checkStyle":"cross"},
          {"kind":"CheckBox","name":"Void","x":15,"y":25,"width":5,"height":5,"text":"[frxDBDataset1.\"金额合计\" < 0]"},
          {"kind":"Picture","name":"Logo","x":5,"y":35,"width":20,"height":10,"image":")"
        + png.toBase64() + R"("},
          {"kind":"RichText","name":"Rich","x":30,"y":35,"width":60,"height":5,"stretch":"actual",
           "text":"<b>客户</b>：[frxDBDataset1.\"客户名称\"]<br><img src=\"file:///etc/hostname\">第二行<br>第三行"},
          {"kind":"Line","name":"Rule","x":5,"y":60,"width":80,"height":0,"lineWidth":0.5},
          {"kind":"Rect","name":"Box","x":5,"y":65,"width":80,"height":20,"lineWidth":0.3,"fill":"#eeeeee"}
        ]}]})";
    ReportTemplate t;
    QString error;
    ASSERT_TRUE(ReportTemplate::fromJson(json, &t, &error)) << error.toStdString();
    Report report;
    ASSERT_TRUE(report.setTemplate(t, &error)) << error.toStdString();
    // Two lines at the default prices make a total of 1.5 + 3.0 = 4.5, so the "> 1" box gets
    // ticked and the "< 0" box does not. The customer name holds markup to show whether field
    // values are escaped.
    ReceiptFixture data(2, {}, 1, QStringLiteral("<script>甲</script>"));
    data.attach(report);
    ASSERT_TRUE(report.prepare(false, &error)) << error.toStdString();
    // The rich text names a local file in an img tag, and even that must leave no warning.
    EXPECT_TRUE(report.warnings().isEmpty()) << report.warnings().join('\n').toStdString();
    const PreparedPage &page = report.prepared().pages.first();

    const auto *code = itemNamed(page, "Code");
    ASSERT_TRUE(code && code->barcode);
    EXPECT_TRUE(code->barcode->error.isEmpty());
    EXPECT_GT(code->barcode->bars.size(), 10);
    // The fixture's default sale id 1, padded to six digits, gives this bill number.
    EXPECT_EQ(code->text, QStringLiteral("SK2024000001"));
    EXPECT_TRUE(itemNamed(page, "Qr")->barcode->keepAspect);
    EXPECT_TRUE(itemNamed(page, "Paid")->checked);
    EXPECT_TRUE(itemNamed(page, "Paid")->cross);
    EXPECT_FALSE(itemNamed(page, "Void")->checked);
    EXPECT_FALSE(itemNamed(page, "Logo")->image.isNull());
    const auto *rich = itemNamed(page, "Rich");
    // Field values are escaped inside rich text, and the object grew to its three lines.
    EXPECT_TRUE(rich->html.contains(QStringLiteral("&lt;script&gt;甲&lt;/script&gt;")));
    // The template gives the object a height of 5 mm, so anything above that comes from
    // stretching.
    EXPECT_GT(rich->rect.height(), 5);

    const QImage img = RenderPage(page, 150);
    EXPECT_GT(darkPixels(img, code->rect, 150), 200);
    EXPECT_GT(darkPixels(img, itemNamed(page, "Logo")->rect, 150), 100);
    // The line object has height 0, so a 1 mm band around its y of 60 is measured instead of its
    // own rectangle. At 150 dpi a 0.5 mm line is about 3 pixels thick and 470 long, far above the
    // limit.
    EXPECT_GT(darkPixels(img, QRectF(5, 59.5, 80, 1), 150), 100);
}

TEST(ObjectKinds, JustifiedTextFillsItsLinesButNotTheLast)
{
    // Inside the raw string the \n stays an escape that the JSON parser turns into a line break,
    // so the text has two paragraphs: a long one that must wrap at 30 mm and a single character.
    const QByteArray json = R"({"format":"receipt-report","version":1,
        "page":{"width":100,"height":100,"marginLeft":0,"marginTop":0,"marginRight":0,"marginBottom":0},
        "bands":[{"kind":"ReportTitle","name":"T","height":30,"objects":[
          {"kind":"Text","name":"J","width":30,"height":30,"hAlign":"justify",
           "text":"收款收据收款收据收款收据收款收据收款收据收款\n短"}]}]})";
    ReportTemplate t;
    QString error;
    ASSERT_TRUE(ReportTemplate::fromJson(json, &t, &error)) << error.toStdString();
    Report report;
    ASSERT_TRUE(report.setTemplate(t, &error));
    ASSERT_TRUE(report.prepare());
    const auto *j = itemNamed(report.prepared().pages.first(), "J");
    ASSERT_TRUE(j);
    // Two or more lines from the wrapped paragraph plus the short one.
    ASSERT_GE(j->lines.size(), 3);
    // paragraphEnds runs parallel to lines. A line wrapped in mid-paragraph has false here, the
    // last line has true.
    EXPECT_FALSE(j->paragraphEnds.first());
    EXPECT_TRUE(j->paragraphEnds.last());
    EXPECT_EQ(j->lines.last(), QStringLiteral("短"));
    // The first line reaches the right edge of the text area.
    const QImage img = RenderPage(report.prepared().pages.first(), 300);
    // At 300 dpi this strip covers pixel columns 319 to 347, just inside the 30 mm wide object.
    EXPECT_GT(darkPixels(img, QRectF(27, 0.5, 2.4, 5), 300), 20);
}

// The picture really exists on disk and is a valid PNG, so an invalid resource means that loading
// was refused, not that the file was missing.
TEST(ObjectKinds, RichTextNeverLoadsResources)
{
    testsupport::TempDir dir;
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString path = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(img.save(path));
    SealedTextDocument doc(QStringLiteral("<img src=\"%1\">").arg(QUrl::fromLocalFile(path).toString()), QFont(), 1000);
    EXPECT_FALSE(doc.resource(QTextDocument::ImageResource, QUrl::fromLocalFile(path)).isValid());
}

// One barcode has an unknown type and the other gives letters to EAN-13, which encodes digits.
// Preparing must still succeed with one warning for each, and the page must still paint.
TEST(ObjectKinds, UnknownBarcodeTypeIsAWarningNotACrash)
{
    const QByteArray json = R"({"format":"receipt-report","version":1,"bands":[{"kind":"ReportTitle","name":"T",
        "height":20,"objects":[{"kind":"Barcode","name":"B","width":30,"height":10,"text":"x","barcodeType":"nope"},
        {"kind":"Barcode","name":"E","width":30,"height":10,"text":"abc","barcodeType":"ean13"}]}]})";
    ReportTemplate t;
    QString error;
    ASSERT_TRUE(ReportTemplate::fromJson(json, &t, &error)) << error.toStdString();
    Report report;
    ASSERT_TRUE(report.setTemplate(t, &error));
    ASSERT_TRUE(report.prepare());
    EXPECT_EQ(report.warnings().size(), 2) << report.warnings().join('\n').toStdString();
    EXPECT_FALSE(RenderPage(report.prepared().pages.first(), 72).isNull());
}

} // namespace
