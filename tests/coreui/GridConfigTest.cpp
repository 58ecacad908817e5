/*
 * Checks the path from grid configuration rows to what a user sees: number formats, columns,
 * totals, field lists and label captions. The format, column and caption tests call the functions
 * with fixed values or with small tables built by FillConfig. The loading tests put a recording
 * HTTP server and a temporary program folder behind the loaders, then look at the rows, the result
 * text and the request that was sent. All of this leans on the global session, so SessionNumbers
 * and ProgramFolder copy it first and put it back at the end of their scope.
 */
#include "TestTables.h"

#include "core/ClientSession.h"
#include "core/DataSetPayload.h"
#include "core/HttpClient.h"
#include "coreui/GridColumn.h"
#include "coreui/GridConfig.h"
#include "coreui/LocalDatabase.h"
#include "support/RecordingHttpServer.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

using namespace coreui;
using namespace coreuitest;

namespace
{

// The session's number settings for one test.
struct NumberSettings {
    // Filled by position from a brace list, so the order matters. {1, 2, 0, 4, 1, 2} means
    // quantities with a thousands comma and 2 decimals, prices without a comma and 4 decimals,
    // amounts with a comma and 2 decimals.
    int comma_qty, point_qty, comma_price, point_price, comma_amt, point_amt;
};

// Sets the six number settings for one scope. The copy of the session is taken in the initialiser
// list, before the body overwrites anything, and the destructor writes the whole session back, so
// other session changes made in the same scope are undone as well.
class SessionNumbers
{
  public:
    explicit SessionNumbers(NumberSettings n) : m_saved(core::Session())
    {
        auto &s = core::Session();
        s.comma_qty = n.comma_qty;
        s.point_qty = n.point_qty;
        s.comma_price = n.comma_price;
        s.point_price = n.point_price;
        s.comma_amt = n.comma_amt;
        s.point_amt = n.point_amt;
    }
    ~SessionNumbers() { core::Session() = m_saved; }

  private:
    core::ClientSession m_saved;
};

// A program folder of its own with the local databases the build made.
class ProgramFolder
{
  public:
    // Without the grid database the local fallback of the loaders has nothing to read, which is
    // how tests reach the case where both stores fail. The other two databases are still copied.
    explicit ProgramFolder(bool withGridDb = true) : m_saved(core::Session())
    {
        for (const char *name : {"cltconcfg.db", "cltgridcfg.db", "cltprintcfg.db"}) {
            if (!withGridDb && QLatin1String(name) == QLatin1String("cltgridcfg.db"))
                continue;
            QFile::copy(QStringLiteral(RECEIPT_APP_DIR "/") + name, m_dir.filePath(name));
        }
        // From here on the local databases are looked up in the temporary folder. Tests create
        // this object before they set BaseUrl or opid, so that those changes are undone with it.
        core::Session().AppDir = m_dir.path();
    }
    // The destructor body runs before the members are destroyed, so the session stops naming the
    // folder while m_dir still exists.
    ~ProgramFolder() { core::Session() = m_saved; }
    QString path() const { return m_dir.path(); }

  private:
    testsupport::TempDir m_dir;
    core::ClientSession m_saved;
};

} // namespace

// Decimals within the range give a fixed pattern, such as 3 to "0.000". Outside it the pattern
// turns open: for kinds 0 and 2 at 6 or -2 it ends in four optional places, for kind 1 at 7 or 9
// in ten. The comma flag counts only when it is 1, so {1, 2, 1} gives "0.0" without grouping.
TEST(GridConfigFormats, NumberDisplayFormatTable)
{
    struct Case {
        int kind, comma, decimals;
        const char *expected;
    } cases[] = {
        {2, 1, 2, "#,##0.00"},     {2, 0, 0, "0"},          {2, 1, 6, "#,##.####"},
        {0, 0, 3, "0.000"},        {0, 1, 4, "#,##0.0000"}, {1, 1, 7, "#,##.##########"},
        {1, 0, 9, "#.##########"}, {0, 0, -2, "#.####"},    {3, 1, 2, ""},
        {1, 2, 1, "0.0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NumberDisplayFormat(c.kind, c.comma, c.decimals), QString::fromUtf8(c.expected))
            << c.kind << " " << c.comma << " " << c.decimals;
}

// A stored code can stand for a session setting instead of being used literally. "#.##########"
// becomes "0.0000" because the price settings are no comma and 4 decimals, while a date pattern
// such as "yyyy-mm-dd" passes through unchanged.
TEST(GridConfigFormats, DisplayFormatForCodes)
{
    SessionNumbers numbers({1, 2, 0, 4, 1, 2});
    struct Case {
        const char *code, *expected;
    } cases[] = {
        {"#.##", "#,##0.00"},
        {"#.##########", "0.0000"},
        {"#.####", "#,##0.00"},
        {"#.#", "#,##0"},
        {"#.###", ""},
        {"%", ""},
        {"#.#####", ""},
        {"‰", ""},
        {"#.######", ""},
        {"x", ""},
        {"yyyy-mm-dd", "yyyy-mm-dd"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DisplayFormatFor(QString::fromUtf8(c.code)), QString::fromUtf8(c.expected)) << c.code;
}

// A "0" forces a digit and a "#" does not, so 0.5 is "0.50" under "0.00" but ".5" under "#.##".
// Rounding works on the decimal value: 2.675 gives "2.68" although the nearest double lies just
// below it. It also comes before grouping and the sign, so 999.9995 carries over to "1,000.000"
// and -0.004 loses its minus.
TEST(GridConfigFormats, FormatFloatTable)
{
    struct Case {
        const char *format;
        double value;
        const char *expected;
    } cases[] = {
        {"#,##0.00", 1234.5, "1,234.50"},
        {"#,##0.00", -1234.5, "-1,234.50"},
        {"0", 12, "12"},
        {"0.00", 0.5, "0.50"},
        {"#.##", 0.5, ".5"},
        {"#.##", 0, ""},
        {"#.##", 1234, "1234"},
        {"#,##0", 1234567.6, "1,234,568"},
        {"#,##.####", 1234.56789, "1,234.5679"},
        {"0.00", 2.675, "2.68"},
        {"0.00", -0.004, "0.00"},
        {"#,##0.000", 999.9995, "1,000.000"},
        {"0.0000", 1.23, "1.2300"},
        {"#.##########", 0.1, ".1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.expected))
            << c.format << " " << c.value;
}

// The first argument picks the half and the second the kind of number, here 2, which reads the
// amount settings. With a comma and 2 decimals 1234.5 is formatted as "1,234.50" and cut before
// the point, so the point belongs to the second half.
TEST(GridConfigFormats, FormatNumberPartSplitsAtThePoint)
{
    {
        SessionNumbers numbers({0, 0, 0, 0, 1, 2});
        EXPECT_EQ(FormatNumberPart(0, 2, 1234.5), "1,234");
        EXPECT_EQ(FormatNumberPart(1, 2, 1234.5), ".50");
    }
    {
        SessionNumbers numbers({0, 0, 0, 0, 0, 0});
        EXPECT_EQ(FormatNumberPart(0, 2, 12), "12");
        EXPECT_EQ(FormatNumberPart(1, 2, 12), "");
    }
}

TEST(GridConfigFormats, SummaryCodes)
{
    // The position in this array is the code stored in configuration rows, so 4 means no total and
    // 5 a sum. Reordering the codes would change the meaning of rows already stored.
    const SummaryKind kinds[] = {SummaryKind::Average, SummaryKind::Count, SummaryKind::Max,
                                 SummaryKind::Min,     SummaryKind::None,  SummaryKind::Sum};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(SummaryKindOf(i), kinds[i]);
    EXPECT_EQ(SummaryPositionOf(0), SummaryPosition::Footer);
    EXPECT_EQ(SummaryPositionOf(1), SummaryPosition::GroupFooter);
}

TEST(GridConfigColumns, ColumnsAndFieldListFromRows)
{
    SessionNumbers numbers({1, 2, 0, 4, 1, 2});
    core::MemTable cfg;
    // The values stand in a fixed order: field, caption, width, editor kind, format code, shown
    // flag, footer flag and footer kind come first. The totalamt row therefore has its footer on
    // (1) with kind 5, a sum. The last value of the kh_name row names a second field that must be
    // fetched with it.
    FillConfig(cfg, {{"billcode", "单据编号", 120},
                     {"totalamt", "金额", 90, 4, "#.####", 1, 1, 5},
                     {"kh_name", "客户名称", 150, 0, "", 1, 0, 4, 1, "", "companyid"}});
    const auto cols = GridColumnsFromConfig(cfg);
    ASSERT_EQ(cols.size(), 3);
    // billcode is the first column and has no total, so it carries the fixed label of the footer
    // row.
    EXPECT_EQ(cols[0].footerText, "合计");
    EXPECT_EQ(cols[1].displayFormat, "#,##0.00");
    EXPECT_TRUE(cols[1].footer);
    EXPECT_EQ(cols[1].footerKind, SummaryKind::Sum);
    EXPECT_EQ(cols[2].width, 150);
    // The key field leads, then the columns follow in order. companyid is listed although no
    // column shows it, because the kh_name row names it.
    EXPECT_EQ(GridFieldList(cols, "saleid"), "saleid,billcode,totalamt,kh_name,companyid");
    // Without a key field its place stays empty, so the list begins with a comma.
    EXPECT_EQ(GridFieldList(cols), ",billcode,totalamt,kh_name,companyid");

    // A first column with a total of its own gets no fixed text.
    core::MemTable withTotal;
    FillConfig(withTotal, {{"qty", "数量", 80, 7, "#.##", 1, 1, 1}});
    EXPECT_TRUE(GridColumnsFromConfig(withTotal)[0].footerText.isEmpty());
}

// The fixed text sits in the first column's footer cell, so it must give way to a total that
// column shows itself. A total in the grid footer or in the group footer both count, but a group
// total matters only when the caller says grouping is on.
TEST(GridConfigColumns, FixedTotalTextOnlyWhereTheFirstColumnHasNoTotal)
{
    struct Case {
        int footer, footerPosition, groupFooter;
        bool grouping;
        const char *footerText;
    };
    const Case cases[] = {
        {0, 0, 0, false, "合计"},
        {1, 0, 0, false, ""}, // its own total in the grid footer
        {1, 1, 0, false, ""}, // its own total, placed in the group footer
        {0, 0, 1, true, ""},  // a group total
        {0, 0, 1, false, "合计"}, // a group total counts only with grouping on
    };
    for (const Case &c : cases) {
        core::MemTable cfg;
        FillConfig(cfg, {{"billcode", "单据编号", 120, 0, "", 1, c.footer, 1}, {"qty", "数量"}});
        // FillConfig is not given these two fields here, so they are written into the first row
        // afterwards, between edit and post.
        cfg.first();
        ASSERT_TRUE(cfg.edit());
        ASSERT_TRUE(cfg.setFieldValue(u"d_totalfooterposition", c.footerPosition));
        ASSERT_TRUE(cfg.setFieldValue(u"d_groupfooter", c.groupFooter));
        ASSERT_TRUE(cfg.post());
        const auto cols = GridColumnsFromConfig(cfg, c.grouping);
        ASSERT_EQ(cols.size(), 2);
        EXPECT_EQ(cols[0].footerText, QString::fromUtf8(c.footerText))
            << c.footer << c.footerPosition << c.groupFooter << c.grouping;
        // The second column stays without the text in each case, even where the first column has
        // given it up.
        EXPECT_TRUE(cols[1].footerText.isEmpty());
    }
}

// ---- labels

TEST(LabelConfig, CaptionsFontsAndExclusions)
{
    core::MemTable labels;
    // The second value is the caption to show, and the tenth the default caption that a label is
    // matched by. "单据编号：" is matched without its colon against "单据编号", and the colon is put back
    // on the result, which gives "编号：".
    FillConfig(labels, {{"billcode", "编号", 100, 0, "", 1, 0, 4, 1, "单据编号"},
                        {"kh_name", "购货单位名称", 100, 0, "", 1, 0, 4, 1, "客户名称"},
                        {"linkman", "联系人员", 100, 0, "", 1, 0, 4, 1, "联系人"},
                        {"adr", "收货详细地址", 100, 0, "", 1, 0, 4, 1, "地址"}});
    EXPECT_EQ(LabelCaptionFor(labels, "单据编号："), "编号：");
    EXPECT_EQ(LabelCaptionFor(labels, "单据编号:"), ""); // the colon is the full-width one
    EXPECT_EQ(LabelCaptionFor(labels, "备注："), "");

    QWidget window;
    auto *panel = new QGroupBox(&window);
    // Three of the labels sit one level deeper, so the pass has to search the whole widget tree
    // and not just the direct children of the window.
    auto *nested = new QWidget(panel);
    auto *a = new QLabel("单据编号：", panel);
    auto *b = new QLabel("客户名称：", nested);
    auto *c = new QLabel("联系人：", nested);
    auto *d = new QLabel("地址：", nested);
    auto *title = new QLabel("单据编号：", panel);
    title->setObjectName("LB_BillTitle");
    auto *fixed = new QLabel("客户名称：", panel);
    fixed->setObjectName("LB_FixedFlag3");
    auto *hidden = new QLabel("联系人：", panel);
    // The window is never shown, so isVisible() is false for all of these labels. What sets this
    // one apart is the explicit hide().
    hidden->hide();
    auto *unmatched = new QLabel("备注：", panel);
    ApplyLabelCaptions(&window, labels);
    EXPECT_EQ(a->text(), "编号：");
    // The size depends on the length of the new text with its colon: 3 and 5 characters get 9
    // points, 6 get 7 and 7 get 6. Longer captions shrink to fit the room the default caption had.
    EXPECT_EQ(a->font().pointSize(), 9); // 3 characters
    EXPECT_EQ(b->text(), "购货单位名称：");
    EXPECT_EQ(b->font().pointSize(), 6); // 7 characters
    EXPECT_EQ(c->text(), "联系人员：");
    EXPECT_EQ(c->font().pointSize(), 9); // 5 characters
    EXPECT_EQ(d->text(), "收货详细地址：");
    EXPECT_EQ(d->font().pointSize(), 6);
    EXPECT_EQ(title->text(), "单据编号：");
    EXPECT_EQ(fixed->text(), "客户名称：");
    EXPECT_EQ(hidden->text(), "联系人：");
    // A fresh label gives the size to compare with, since a label without a matching row must keep
    // its font as well as its text.
    const int defaultSize = QLabel().font().pointSize();
    EXPECT_EQ(unmatched->text(), "备注："); // no row names it: the default caption stays
    EXPECT_EQ(unmatched->font().pointSize(), defaultSize);

    core::MemTable six;
    FillConfig(six, {{"phone", "联系人电话", 100, 0, "", 1, 0, 4, 1, "电话"}});
    // This label lives on the stack with a parent. That works because it is declared after the
    // window and destroyed first, which takes it off the window's list of children before the
    // window deletes them.
    QLabel phone("电话：", &window);
    ApplyLabelCaptions(&window, six);
    EXPECT_EQ(phone.text(), "联系人电话：");
    EXPECT_EQ(phone.font().pointSize(), 7); // 6 characters
}

TEST(LabelConfig, ExcludedLabelsKeepTheirCaptions)
{
    core::MemTable labels;
    FillConfig(labels, {{"billcode", "编号", 100, 0, "", 1, 0, 4, 1, "单据编号"}});
    // Each of these would match a row; none is relabelled. A plain label is, as a control.
    const char *names[] = {"LB_UpdateLog", "LB_GoodsItem", "LB_BillTitle", "LB_RightMsg", "LB_FixedFlag12", ""};
    QWidget window;
    QList<QLabel *> shown;
    for (const char *name : names) {
        auto *label = new QLabel("单据编号：", &window);
        label->setObjectName(name);
        shown.append(label);
    }
    // Read before the captions are applied, so it is the untouched size that the excluded labels
    // must still have afterwards.
    const int defaultSize = shown[0]->font().pointSize();
    ApplyLabelCaptions(&window, labels);
    // The loop stops one short because the last label is the control. Without it the test would
    // also pass if no label were ever changed.
    for (int i = 0; i + 1 < shown.size(); ++i) {
        EXPECT_EQ(shown[i]->text(), "单据编号：") << names[i];
        EXPECT_EQ(shown[i]->font().pointSize(), defaultSize) << names[i];
    }
    EXPECT_EQ(shown.last()->text(), "编号：");
}

TEST(LabelConfig, ALabelSetThatFailedToLoadBlanksNothing)
{
    QWidget window;
    QLabel a("单据编号：", &window);
    QLabel b("客户名称：", &window);
    core::MemTable closed; // what a failed load leaves
    ApplyLabelCaptions(&window, closed);
    EXPECT_EQ(a.text(), "单据编号：");
    EXPECT_EQ(b.text(), "客户名称：");
    // A failed read of both stores, through the loader itself: a dead server and
    // no grid-layout database in the program folder.
    ProgramFolder folder(false);
    // Set after the folder object has saved the session, so the unreachable address does not stay
    // behind for later tests.
    core::Session().BaseUrl =
        QStringLiteral("http://127.0.0.1:%1/QVXSrv/8.2/TServerMethods1/").arg(testsupport::DeadPort());
    core::MemTable labels;
    LoadLabelCfg(labels, "收据查询主项");
    // A load that fails on both sides leaves the table closed instead of open and empty.
    // ApplyLabelCaptions must accept that state and keep the default captions.
    EXPECT_FALSE(labels.isOpen());
    ApplyLabelCaptions(&window, labels);
    EXPECT_EQ(a.text(), "单据编号：");
    EXPECT_EQ(b.text(), "客户名称：");
}

// Each box left out fails just one condition: b is a direct child but disabled, and inner is
// enabled but belongs to a nested widget. The second call shows that the same function also clears
// boxes.
TEST(LabelConfig, PanelCheckBoxesOnlyDirectAndEnabled)
{
    QWidget panel;
    QCheckBox a(&panel), b(&panel);
    b.setEnabled(false);
    QWidget nested(&panel);
    QCheckBox inner(&nested);
    SetPanelCheckBoxes(&panel, true);
    EXPECT_TRUE(a.isChecked());
    EXPECT_FALSE(b.isChecked());
    EXPECT_FALSE(inner.isChecked());
    SetPanelCheckBoxes(&panel, false);
    EXPECT_FALSE(a.isChecked());
}

// ---- loading

TEST(GridConfigLoad, OperatorRowsComeFromTheServerWithTheExactRequest)
{
    ProgramFolder folder;
    testsupport::RecordingHttpServer server;
    auto &s = core::Session();
    s.BaseUrl = server.baseUrl();
    s.accountid = 3;
    s.opid = 17;
    core::MemTable own;
    FillConfig(own, {{"billcode", "编号", 90}, {"kh_name", "客户", 120}});
    // The reply carries a real table packed by the program's own writer, so the loader has to
    // decode it just as it would a normal answer.
    const QByteArray payload = core::DataSetPayloadWriter::WritePayload(own);
    server.enqueue(testsupport::ScriptedReply::Envelope(
        {{"datacontent", payload.toStdString()}, {"datapage", "1"}, {"datacount", "2"}}));
    core::MemTable rows;
    core::HttpClient client;
    // The returned text tells which store the rows came from: this one for the operator's own
    // rows, "默认配置" for the factory rows.
    EXPECT_EQ(LoadGridCfg(rows, "收据查询主项", true, &client), "自定义配置");
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.text(1, rows.fieldIndex(u"m_colcaption")), "客户");
    ASSERT_EQ(server.requestCount(), 1u);
    const auto req = server.lastRequest();
    EXPECT_NE(req.Path.find("/AA_GetPackData/"), std::string::npos);
    const auto body = nlohmann::ordered_json::parse(req.Body);
    EXPECT_EQ(body["tablename"], "aa_stafflvcfg");
    EXPECT_EQ(body["fldname"], "*");
    EXPECT_EQ(body["sort"], "m_colno asc");
    EXPECT_EQ(body["flag"], 0);
    // The operator number 17 goes out as staffid. The last part comes from the third argument,
    // which asks for shown columns only.
    EXPECT_EQ(body["condition"], "staffid=17 and gridname='收据查询主项' and m_showflag=1");
}

TEST(GridConfigLoad, FallsBackToTheFactoryRows)
{
    ProgramFolder folder;
    testsupport::RecordingHttpServer server;
    core::Session().BaseUrl = server.baseUrl();
    core::Session().opid = 5;
    // The server answers with no rows.
    server.setDefaultReply(
        testsupport::ScriptedReply::Envelope({{"datacontent", ""}, {"datapage", "0"}, {"datacount", "0"}}));
    core::MemTable rows;
    core::HttpClient client;
    EXPECT_EQ(LoadGridCfg(rows, "收据查询主项", true, &client), "默认配置");
    ASSERT_GT(rows.rowCount(), 5);
    const int shown = rows.fieldIndex(u"m_showflag");
    const int no = rows.fieldIndex(u"m_colno");
    // The column numbers must rise strictly, so two rows with the same number would fail here too.
    for (int r = 0; r < rows.rowCount(); ++r) {
        EXPECT_EQ(rows.integer(r, shown), 1);
        if (r > 0) {
            EXPECT_LT(rows.integer(r - 1, no), rows.integer(r, no));
        }
    }
    // The server is asked first, with the operator's number, even though the rows come from the
    // local database in the end.
    const auto body = nlohmann::ordered_json::parse(server.lastRequest().Body);
    EXPECT_EQ(body["condition"], "staffid=5 and gridname='收据查询主项' and m_showflag=1");

    // All rows: the hidden ones too, hidden first locally.
    core::MemTable all;
    EXPECT_EQ(LoadGridCfg(all, "收据查询主项", false, &client), "默认配置");
    EXPECT_GT(all.rowCount(), rows.rowCount());
    // The server is asked for shown rows first, while the local rows start with the hidden ones.
    // Code that reads all rows must not count on the same order from both stores.
    EXPECT_EQ(all.integer(0, all.fieldIndex(u"m_showflag")), 0);
    EXPECT_EQ(nlohmann::ordered_json::parse(server.lastRequest().Body)["sort"],
              "m_showflag desc,m_colno asc");

    // A name with no rows anywhere: no columns, the factory result.
    core::MemTable none;
    // An unknown name is not reported as an error. The result text is the same as for a normal
    // fallback, so only the row count tells them apart.
    EXPECT_EQ(LoadGridCfg(none, "没有这个表格", true, &client), "默认配置");
    EXPECT_EQ(none.rowCount(), 0);
}

TEST(GridConfigLoad, DeadServerAndMissingDatabaseGiveNoRows)
{
    ProgramFolder folder(false);
    core::Session().BaseUrl =
        QStringLiteral("http://127.0.0.1:%1/QVXSrv/8.2/TServerMethods1/").arg(testsupport::DeadPort());
    core::MemTable rows;
    // The result text is the factory one even when nothing could be read. A caller that needs to
    // know has to ask the table whether it is open.
    EXPECT_EQ(LoadGridCfg(rows, "收据查询主项", true), "默认配置");
    EXPECT_FALSE(rows.isOpen());
    EXPECT_EQ(FirstMissingLocalDb(), "cltgridcfg.db");
    // A closed table turns into an empty column list, so a grid can be set up after a failed load
    // without a check of its own.
    EXPECT_TRUE(GridColumnsFromConfig(rows).isEmpty());
}

TEST(GridConfigLoad, EveryListedGridHasFactoryRows)
{
    ProgramFolder folder;
    EXPECT_EQ(FirstMissingLocalDb(), "");
    QFile list(QStringLiteral(RECEIPT_SOURCE_DIR "/resources/grids/gridnames.txt"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    int grids = 0;
    for (const QByteArray &line : list.readAll().split('\n')) {
        const QString name = QString::fromUtf8(line).trimmed();
        if (name.isEmpty() || name.startsWith('#'))
            continue;
        ++grids;
        core::MemTable rows;
        LoadDefaultGridCfg(rows, name, true);
        EXPECT_GT(rows.rowCount(), 0) << name.toStdString();
        // A grid name with a quote is bound, never pasted into the statement.
    }
    // A lower bound keeps the test from passing on an empty list, where the loop body would never
    // run. Grids added to the list need no change here.
    EXPECT_GE(grids, 11);
    core::MemTable quoted;
    // Bound as a parameter, this is just a name that no row has, so the query succeeds with no
    // rows. As part of the statement text, its second half would be true for every row.
    LoadDefaultGridCfg(quoted, "x' or '1'='1", true);
    EXPECT_TRUE(quoted.isOpen());
    EXPECT_EQ(quoted.rowCount(), 0);
}

TEST(GridConfigLoad, EveryFactoryQuantityAndAmountColumnIsTotalled)
{
    ProgramFolder folder;
    QFile list(QStringLiteral(RECEIPT_SOURCE_DIR "/resources/grids/gridnames.txt"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    int totalled = 0;
    for (const QByteArray &line : list.readAll().split('\n')) {
        const QString name = QString::fromUtf8(line).trimmed();
        if (name.isEmpty() || name.startsWith('#'))
            continue;
        core::MemTable rows;
        // Only the shown columns are loaded, so a hidden quantity or amount column is not required
        // to have a total.
        LoadDefaultGridCfg(rows, name, true);
        for (const GridColumn &col : GridColumnsFromConfig(rows)) {
            // The match is on the exact field name. Columns such as totalamt are not covered by
            // this check.
            if (col.field != QLatin1String("qty") && col.field != QLatin1String("amt"))
                continue;
            ++totalled;
            EXPECT_TRUE(col.footer) << name.toStdString() << " " << col.field.toStdString();
            EXPECT_EQ(col.footerKind, SummaryKind::Sum) << name.toStdString() << " " << col.field.toStdString();
        }
    }
    EXPECT_GE(totalled, 10);
}

TEST(GridConfigLoad, LabelLoadsUseShownOperatorRowsOrAllFactoryRows)
{
    ProgramFolder folder;
    testsupport::RecordingHttpServer server;
    core::Session().BaseUrl = server.baseUrl();
    core::Session().opid = 9;
    core::MemTable labels;
    core::HttpClient client;
    // No reply is scripted for this server, so the labels end up with the factory rows. The
    // request asks for shown rows only, whereas the local fallback takes all of them.
    LoadLabelCfg(labels, "员工目录主项", &client);
    const auto body = nlohmann::ordered_json::parse(server.lastRequest().Body);
    EXPECT_EQ(body["condition"], "staffid=9 and gridname='员工目录主项' and m_showflag=1");
    EXPECT_EQ(body["sort"], "m_colno asc");
    // The factory rows with hidden ones: a hidden column still relabels.
    EXPECT_EQ(LabelCaptionFor(labels, "籍贯："), "籍贯：");
}
