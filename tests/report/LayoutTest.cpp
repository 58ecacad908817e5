/*
 * Lays out whole reports and checks what lands on each page. A test loads a template from a sample
 * file or JSON, attaches data sets, calls prepare and then reads the prepared pages, whose items
 * carry a name, the final text and a rectangle in millimetres. The template has to be in place
 * before prepare, and data sets are handed over by address, so they are kept alive in the test
 * body. The last test leaves Report aside and calls the line breaker directly.
 */
#include "ReceiptFixture.h"

#include "report/Report.h"
#include "report/TextMeasure.h"

#include <gtest/gtest.h>

using namespace report;

namespace {

// Gives one entry for each printed copy, in page order. An empty list means the object was not
// printed at all, which differs from a list holding an empty text.
QStringList textsNamed(const PreparedPage &page, const QString &name)
{
    QStringList out;
    for (const auto &it : page.items)
        if (it.name == name)
            out << it.text;
    return out;
}

// Returns the first match or null. The pointer leads into page.items, so it must not be used after
// the pages are prepared again.
const PreparedItem *itemNamed(const PreparedPage &page, const QString &name)
{
    for (const auto &it : page.items)
        if (it.name == name)
            return &it;
    return nullptr;
}

class SampleLayout : public ::testing::Test
{
protected:
    // Returns void because ASSERT_TRUE can be used only in such functions.
    void load(Report &report, const char *sample)
    {
        QString error;
        ASSERT_TRUE(report.loadFromFile(SamplePath(QString::fromLatin1(sample)), &error)) << error.toStdString();
    }
};

TEST_F(SampleLayout, ThreeLinesOnOnePage)
{
    Report report;
    load(report, "Sample_Receipt_Y.fr3");
    // The three lines amount to 1.50, 3.00 and 4.50, which is where the total of 9.00, its wording
    // in Chinese and the digit boxes below come from.
    ReceiptFixture data(3);
    data.attach(report);
    QString error;
    ASSERT_TRUE(report.prepare(false, &error)) << error.toStdString();
    // Has to hold before first() is called, which needs a non-empty list.
    ASSERT_EQ(report.prepared().pages.size(), 1);
    const PreparedPage &page = report.prepared().pages.first();
    EXPECT_EQ(textsNamed(page, "Title"), QStringList{"收款收据"});
    EXPECT_EQ(textsNamed(page, "Customer"), QStringList{"客户名称：北京某某科技有限公司"});
    EXPECT_EQ(textsNamed(page, "BillDate"), QStringList{"收款日期：2024年05月18日"});
    EXPECT_EQ(textsNamed(page, "Cell1"), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(textsNamed(page, "Cell7"), (QStringList{"1.50", "3.00", "4.50"}));
    EXPECT_EQ(textsNamed(page, "SumAmt"), QStringList{"9.00"});
    EXPECT_EQ(textsNamed(page, "SumQty"), QStringList{"3"});
    EXPECT_EQ(textsNamed(page, "AmountCN"), QStringList{"玖元整"});
    EXPECT_EQ(textsNamed(page, "PageNo"), QStringList{"第1页 共1页"});
    // The fourteen boxes, 仟亿 first: ￥ just left of the units digit.
    QStringList digits;
    // Twelve boxes hold the integer digits and two the decimals, so for 9.00 the 9 falls into box
    // 12 and ￥ into box 11. value(0) yields an empty string for a box that was not printed, so
    // blank and absent boxes compare alike.
    for (int i = 1; i <= 14; ++i)
        digits << textsNamed(page, QStringLiteral("BoxDigit%1").arg(i)).value(0);
    EXPECT_EQ(digits, (QStringList{"", "", "", "", "", "", "", "", "", "", "￥", "9", "0", "0"}));
    // Rows follow the header without gaps, and the footer follows the rows.
    const auto *head = itemNamed(page, "Head1");
    ASSERT_TRUE(head);
    EXPECT_NEAR(textsNamed(page, "Cell1").size(), 3, 0);
    const auto *sumLabel = itemNamed(page, "SumLabel");
    ASSERT_TRUE(sumLabel);
    // Three rows of 6.5 mm each lie between the bottom of the header and the top of the footer
    // label.
    EXPECT_NEAR(sumLabel->rect.top(), head->rect.bottom() + 3 * 6.5, 0.01);
    // The page footer sits at the bottom margin.
    const auto *pageNo = itemNamed(page, "PageNo");
    ASSERT_TRUE(pageNo);
    // Works out at 120: the margin ends the usable height at 132, the 13 mm band starts at 119,
    // and the object sits 1 mm below the top of its band.
    EXPECT_NEAR(pageNo->rect.top(), 140 - 8 - 13 + 1, 0.01);
    EXPECT_TRUE(report.warnings().isEmpty()) << report.warnings().join('\n').toStdString();
}

TEST_F(SampleLayout, SixtyLinesBreakPagesAndRepeatTheHeader)
{
    Report report;
    load(report, "Sample_Receipt_Y.fr3");
    ReceiptFixture data(60);
    data.attach(report);
    ASSERT_TRUE(report.prepare());
    const auto &pages = report.prepared().pages;
    ASSERT_EQ(pages.size(), 5);
    // Collected over all pages and compared with 1 to 60 at the end, which shows that no row is
    // lost, doubled or moved at a page break.
    QStringList lineNumbers;
    for (int p = 0; p < pages.size(); ++p) {
        const PreparedPage &page = pages[p];
        EXPECT_EQ(textsNamed(page, "Head2"), QStringList{"商品名称"}) << "page " << p + 1;
        // Page 1 must already show the total of five, although that number is known only once the
        // last row has been placed.
        EXPECT_EQ(textsNamed(page, "PageNo"), QStringList{QStringLiteral("第%1页 共5页").arg(p + 1)});
        // The title belongs to the first page and the totals to the last, unlike the column
        // header, which every page repeats.
        EXPECT_EQ(textsNamed(page, "Title").size(), p == 0 ? 1 : 0);
        EXPECT_EQ(textsNamed(page, "SumAmt").size(), p == 4 ? 1 : 0);
        lineNumbers << textsNamed(page, "Cell1");
        // Nothing runs into the page footer.
        const auto *footer = itemNamed(page, "Payee");
        ASSERT_TRUE(footer);
        for (const auto &it : page.items) {
            if (it.name.startsWith(QLatin1String("Cell")) || it.name.startsWith(QLatin1String("Box"))) {
                // Payee lies 1 mm inside its band, so subtracting 1 gives the top edge of the
                // footer. The 0.01 absorbs rounding.
                EXPECT_LE(it.rect.bottom(), footer->rect.top() - 1 + 0.01) << it.name.toStdString();
            }
        }
    }
    QStringList expected;
    for (int i = 1; i <= 60; ++i)
        expected << QString::number(i);
    EXPECT_EQ(lineNumbers, expected);
    // Line amounts are 1.5 times the line number, so the total is 1.5 * 1830 = 2745 and covers the
    // rows of all five pages.
    EXPECT_EQ(textsNamed(pages[4], "SumAmt"), QStringList{"2745.00"});
    EXPECT_EQ(textsNamed(pages[4], "AmountCN"), QStringList{"贰仟柒佰肆拾伍元整"});
    // The title takes space on the first page, so it holds 11 rows where the second holds 16.
    EXPECT_EQ(textsNamed(pages[0], "Cell1").size(), 11);
    EXPECT_EQ(textsNamed(pages[1], "Cell1").size(), 16);
}

TEST_F(SampleLayout, ClosedDataSetPrintsNoRowsAndEmptyFields)
{
    Report report;
    load(report, "Sample_Receipt_Y.fr3");
    // No fixture is attached, yet preparing succeeds and gives one page. Fields evaluate to
    // nothing, so only the fixed label remains of the customer line.
    ASSERT_TRUE(report.prepare());
    ASSERT_EQ(report.prepared().pages.size(), 1);
    const PreparedPage &page = report.prepared().pages.first();
    EXPECT_TRUE(textsNamed(page, "Cell1").isEmpty());
    EXPECT_EQ(textsNamed(page, "Customer"), QStringList{"客户名称："});
}

TEST_F(SampleLayout, TitleIsSetAsPlainTextAndAppendModeKeepsEarlierBills)
{
    Report report;
    load(report, "Sample_Receipt_N.fr3");
    ReceiptFixture first(0, {}, 1, QStringLiteral("甲公司"));
    ReceiptFixture second(0, {}, 2, QStringLiteral("乙公司"));
    // In template text the brackets would start an expression. Text set through setObjectText has
    // to be printed as it stands, brackets included.
    ASSERT_TRUE(report.setObjectText(QStringLiteral("Title"), QStringLiteral("某公司[测试]收据")));
    EXPECT_FALSE(report.setObjectText(QStringLiteral("NoSuchObject"), QStringLiteral("x")));
    first.attach(report);
    ASSERT_TRUE(report.prepare(false));
    // Attaching the second bill replaces the data for the next run. Passing true to prepare then
    // adds its page behind the first, which keeps the text of its own bill.
    second.attach(report);
    ASSERT_TRUE(report.prepare(true));
    const auto &pages = report.prepared().pages;
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(textsNamed(pages[0], "Title"), QStringList{"某公司[测试]收据"});
    EXPECT_EQ(textsNamed(pages[0], "Payer"), QStringList{"甲公司"});
    EXPECT_EQ(textsNamed(pages[1], "Payer"), QStringList{"乙公司"});
    // An appended bill counts its own pages, so the second page overall still reads page 1 of 1.
    EXPECT_EQ(textsNamed(pages[1], "PageNo"), QStringList{"第1页 共1页"});
    // A first bill prepared again clears what was there.
    ASSERT_TRUE(report.prepare(false));
    EXPECT_EQ(report.prepared().pages.size(), 1);
}

TEST(Layout, GroupsDetailsAndPageSums)
{
    // The same Sum gives different results depending on its band: the group footer adds up its
    // group, the page footer its page, and the summary, which names band M, the whole report. The
    // Footer placed after the detail band totals the details of one master row.
    const QByteArray json = R"({"format":"receipt-report","version":1,
      "page":{"width":100,"height":80,"marginLeft":0,"marginTop":0,"marginRight":0,"marginBottom":0},
      "bands":[
       {"kind":"PageHeader","name":"PH","height":5,"objects":[{"kind":"Text","name":"PH","width":50,"height":5,"text":"P[Page]/[TotalPages]"}]},
       {"kind":"GroupHeader","name":"GH","height":5,"condition":"frxDBDataset1.\"cat\"","reprintOnNewPage":true,
        "objects":[{"kind":"Text","name":"GH","width":50,"height":5,"text":"G:[frxDBDataset1.\"cat\"]"}]},
       {"kind":"MasterData","name":"M","height":5,"dataSet":"frxDBDataset1",
        "objects":[{"kind":"Text","name":"M","width":50,"height":5,"text":"[frxDBDataset1.\"id\"]"}]},
       {"kind":"DetailData","name":"D","height":5,"dataSet":"frxDBDataset2","masterField":"id","detailField":"mid",
        "objects":[{"kind":"Text","name":"D","width":50,"height":5,"text":"[frxDBDataset2.\"v\"]"}]},
       {"kind":"Footer","name":"DF","height":5,"objects":[{"kind":"Text","name":"DF","width":50,"height":5,"text":"[Sum(frxDBDataset2.\"v\")]"}]},
       {"kind":"GroupFooter","name":"GF","height":5,"objects":[{"kind":"Text","name":"GF","width":50,"height":5,"text":"[Count(M)]|[Sum(frxDBDataset1.\"id\")]"}]},
       {"kind":"ReportSummary","name":"RS","height":5,"objects":[{"kind":"Text","name":"RS","width":50,"height":5,"text":"[Sum(frxDBDataset1.\"id\", M)]"}]},
       {"kind":"PageFooter","name":"PF","height":5,"objects":[{"kind":"Text","name":"PF","width":50,"height":5,"text":"[Sum(frxDBDataset1.\"id\")]"}]}
      ]})";
    ReportTemplate t;
    QString error;
    ASSERT_TRUE(ReportTemplate::fromJson(json, &t, &error)) << error.toStdString();
    Report report;
    ASSERT_TRUE(report.setTemplate(t, &error)) << error.toStdString();
    TableDataSet masters({"id", "cat"});
    masters.addRow({1, "A"});
    masters.addRow({2, "A"});
    masters.addRow({3, "B"});
    TableDataSet details({"mid", "v"});
    // No detail row refers to master 2, so neither a detail nor a detail footer is printed for it,
    // and M=2 is followed directly by the group footer. Master 1 gets 10 + 11 = 21.
    details.addRow({1, 10});
    details.addRow({1, 11});
    details.addRow({3, 30});
    // Index 0 supplies frxDBDataset1 and index 1 frxDBDataset2, the names used in the template.
    report.setDataSet(0, &masters);
    report.setDataSet(1, &details);
    ASSERT_TRUE(report.prepare(false, &error)) << error.toStdString();
    // Joining name and text in page order lets one comparison check sequence, values and the
    // absence of extra bands.
    QStringList flow;
    for (const auto &page : report.prepared().pages)
        for (const auto &it : page.items)
            flow << it.name + "=" + it.text;
    // 80 mm hold exactly the 15 bands: no page break.
    const QStringList expected = {
        "PH=P1/1", "GH=G:A", "M=1", "D=10", "D=11", "DF=21", "M=2", "GF=2|3", "GH=G:B", "M=3", "D=30", "DF=30",
        "GF=1|3", "RS=6", "PF=6",
    };
    EXPECT_EQ(flow, expected) << flow.join(", ").toStdString();
}

TEST(Layout, PageBreakRepeatsGroupHeaderAndResetsPageSum)
{
    // The header and page footer take 10 of the 40 mm, leaving room for three rows of 10, so rows
    // 4 and 5 move to a second page. The rows come from rowCount, without any data set.
    const QByteArray json = R"({"format":"receipt-report","version":1,
      "page":{"width":100,"height":40,"marginLeft":0,"marginTop":0,"marginRight":0,"marginBottom":0},
      "bands":[
       {"kind":"Header","name":"H","height":5,"reprintOnNewPage":true,"objects":[{"kind":"Text","name":"H","width":50,"height":5,"text":"head"}]},
       {"kind":"MasterData","name":"M","height":10,"rowCount":5,
        "objects":[{"kind":"Text","name":"M","width":50,"height":10,"text":"[Line]"}]},
       {"kind":"PageFooter","name":"PF","height":5,"objects":[{"kind":"Text","name":"PF","width":50,"height":5,"text":"[Count()]"}]}
      ]})";
    ReportTemplate t;
    QString error;
    ASSERT_TRUE(ReportTemplate::fromJson(json, &t, &error)) << error.toStdString();
    Report report;
    ASSERT_TRUE(report.setTemplate(t, &error));
    ASSERT_TRUE(report.prepare());
    QStringList flow;
    for (const auto &page : report.prepared().pages)
        for (const auto &it : page.items)
            flow << it.name + "=" + it.text;
    // The header is printed again on page 2, and Count() in the page footer starts afresh there:
    // 3, then 2, not 5. Line keeps counting across the break.
    const QStringList expected = {"H=head", "M=1", "M=2", "M=3", "PF=3", "H=head", "M=4", "M=5", "PF=2"};
    EXPECT_EQ(flow, expected) << flow.join(", ").toStdString();
}

TEST(Layout, StretchedTextGrowsItsBand)
{
    Report report;
    QString error;
    ASSERT_TRUE(report.loadFromFile(SamplePath("Sample_Receipt_Y.fr3"), &error));
    ReceiptFixture data(2);
    // The generated lines are replaced before the data is attached, so the first row has a
    // 40-character name that cannot fit on one line and the second a short one.
    data.lines.clear();
    data.lines.addRow({1, 1, "SP1", QString(40, QChar(u'长')), "A", "件", 1.0, 2.0, 2.0, QString()});
    data.lines.addRow({1, 2, "SP2", "短", "A", "件", 1.0, 3.0, 3.0, QString()});
    data.attach(report);
    ASSERT_TRUE(report.prepare());
    const PreparedPage &page = report.prepared().pages.first();
    // Both lists follow the row order, so index 0 is the long row and index 1 the short one.
    QList<const PreparedItem *> names, units;
    for (const auto &it : page.items) {
        if (it.name == "Cell2")
            names << &it;
        if (it.name == "Cell4")
            units << &it;
    }
    ASSERT_EQ(names.size(), 2);
    EXPECT_GT(names[0]->lines.size(), 1);
    // 6.5 is the height of an unstretched row.
    EXPECT_GT(names[0]->rect.height(), 6.5);
    // The other cells of the row stretch to the same height, and the next row starts below.
    EXPECT_NEAR(units[0]->rect.height(), names[0]->rect.height(), 0.01);
    EXPECT_NEAR(names[1]->rect.top(), names[0]->rect.bottom(), 0.01);
}

} // namespace

// Measured lines are kept between layouts: asking again for the same text in
// another font, width or wrap must not give back what was measured for the first.
TEST(Layout, MeasuredLinesDependOnFontWidthAndWrap)
{
    const QString text = QStringLiteral("北京某某科技有限公司办公用品第十二号 A4 复印纸\n第二段");
    FontSpec spec;
    spec.family = QString::fromLatin1(DefaultFontFamily);
    spec.size = 10;
    const QFont regular = MakeFont(spec);
    spec.bold = true;
    const QFont bold = MakeFont(spec);
    // Bold is switched off again so that the large font differs from the regular one in size
    // alone.
    spec.bold = false;
    spec.size = 14;
    const QFont large = MakeFont(spec);

    struct Asked {
        const QFont *font;
        double width;
        bool wrap;
    };
    // Each later entry differs from the first in one respect: width, wrap, weight, size, and
    // finally a width only 0.001 larger.
    const Asked asks[] = {{&regular, 30, true}, {&regular, 80, true}, {&regular, 30, false},
                          {&bold, 30, true},    {&large, 30, true},   {&regular, 30.001, true}};
    std::vector<QStringList> firstLines;
    std::vector<QList<double>> firstWidths;
    // The first round records the answers. The second asks again after all the other combinations
    // have been measured, so a stored result that was overwritten or mixed up shows as a
    // difference.
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < std::size(asks); ++i) {
            SCOPED_TRACE(testing::Message() << "ask " << i << ", round " << round);
            QStringList lines;
            QList<double> widths;
            QList<bool> ends;
            BreakLines(text, *asks[i].font, asks[i].width, asks[i].wrap, &lines, &widths, &ends);
            // The three lists run in parallel, with one width and one end flag per line, and the
            // last line must carry the flag.
            ASSERT_EQ(lines.size(), widths.size());
            ASSERT_EQ(lines.size(), ends.size());
            EXPECT_TRUE(ends.last());
            if (round == 0) {
                firstLines.push_back(lines);
                firstWidths.push_back(widths);
            } else {
                EXPECT_EQ(lines, firstLines[i]);
                EXPECT_EQ(widths, firstWidths[i]);
            }
        }
    }
    // Narrow wraps into more lines than wide; unwrapped keeps one line per paragraph.
    EXPECT_GT(firstLines[0].size(), firstLines[1].size());
    // The text holds a single line break, so two lines come back even though the first paragraph
    // is wider than the 30 asked for.
    EXPECT_EQ(firstLines[2].size(), 2);
    // A larger font measures wider than the regular one.
    double regularTotal = 0, largeTotal = 0;
    for (double w : firstWidths[0])
        regularTotal += w;
    for (double w : firstWidths[4])
        largeTotal += w;
    // Size 14 against 10 should come near a factor of 1.4, and 1.2 leaves room for font metrics.
    // Adding up all lines evens out their different breaks. Lines measured for the regular font
    // and returned for the large one would fail here.
    EXPECT_GT(largeTotal, regularTotal * 1.2);
    // Without wrap the lines are the paragraphs, whatever was measured before.
    EXPECT_EQ(firstLines[2], text.split(u'\n'));
}
