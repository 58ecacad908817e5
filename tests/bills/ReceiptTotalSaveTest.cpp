// The save of a receipt without lines: the typed total, the request bodies
// of a new and a stored receipt, and the receipt text for the clipboard.

#include "LineTables.h"
#include "SaveFixture.h"

#include "bills/ReceiptClipboardText.h"
#include "core/ReceiptLineRule.h"
#include "bills/ReceiptSave.h"
#include "core/AmountRules.h"
#include "core/ClientSession.h"
#include "support/ScopedSession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace bills;
using namespace billstest;
using Json = nlohmann::ordered_json;

namespace
{

// Tests the receipt whose total is typed in instead of summed from lines. The typed text is read
// and rounded by TypedReceiptTotal, FormSingleLine puts the result into the one line of the
// receipt, and PrepareReceiptSave builds the body from that line and the input. The capitals are
// passed in as shown on the form, so a test has to keep the total, the line and the capitals in
// step itself. The last test covers the clipboard text, which needs no save.
class ReceiptTotalSave : public SaveFixture
{
protected:
    void SetUp() override
    {
        // The override hides the base version, so the common setup has to be called explicitly,
        // before the rule is installed.
        SaveFixture::SetUp();
        core::InstallLineAmountRule(m_lines);
    }
};

// Thousands separators and outer blanks are ignored, and text that is not a number gives 0 instead
// of an error. Rounding follows the session's decimals: 10.126 at one place is 10.1, and -3.456 at
// two is -3.46.
TEST_F(ReceiptTotalSave, TheTypedTotalIsReadAndRoundedToTheAmountDecimals)
{
    const struct
    {
        const char *typed;
        int decimals;
        double stored;
    } cases[] = {
        {"1,234.50", 2, 1234.5}, {"1234.567", 2, 1234.57}, {"10.126", 1, 10.1}, {"  88 ", 2, 88},
        {"abc", 2, 0},           {"", 2, 0},               {"-3.456", 2, -3.46}, {"1,000,000.004", 2, 1000000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        m_session->point_amt = c.decimals;
        EXPECT_DOUBLE_EQ(TypedReceiptTotal(QString::fromUtf8(c.typed)), c.stored);
    }
}

TEST_F(ReceiptTotalSave, ANewReceiptSendsTheTypedTotalTheCapitalsAsShownAndOneLine)
{
    LoadLines(m_lines, 0, {});
    // The product picked: its columns in the line, then the total typed over its price.
    m_lines.append();
    // The line starts as the picker would leave it, at a price of 12.5, to show that the typed
    // total replaces the price while the product columns survive.
    m_lines.setFieldValue(u"goodsid", 3);
    m_lines.setFieldValue(u"tablecode", QStringLiteral("CP00003"));
    m_lines.setFieldValue(u"name", QStringLiteral("水费"));
    m_lines.setFieldValue(u"qty", 1);
    m_lines.setFieldValue(u"price", 12.5);
    ASSERT_TRUE(m_lines.post());
    // Rounded to 1234.57 before it goes anywhere, so the line, the header total and the boxes all
    // get the same figure.
    const double total = TypedReceiptTotal(QStringLiteral("1,234.567"));
    FormSingleLine(m_lines, total);

    ReceiptSaveInput in;
    // This gives billflag 1 and billtype 1 in the request; with lines both are 0.
    in.withLines = false;
    in.operatorName = QStringLiteral("张三");
    in.currencySign = QStringLiteral("￥");
    in.header.billDate = QDate(2023, 9, 1);
    in.header.billCode = QString::fromUtf16(kDefaultBillCodeText);
    in.header.customerName = QStringLiteral("散客");
    in.totalQty = 1;
    in.totalAmt = total;
    // Has to be supplied: without lines the capitals are sent as given here and not worked out
    // from the total.
    in.cnAmt = QStringLiteral("壹仟贰佰叁拾肆元伍角柒分"); // as the capitals box shows it
    const PreparedReceiptSave save = PrepareReceiptSave(in, m_lines);
    ASSERT_FALSE(save.nothingToSend);
    const Json body = Parse(save.body);
    EXPECT_EQ(body["billflag"], "1");
    EXPECT_EQ(body["updateflag"], "1");
    EXPECT_EQ(body["masterfldname"], "billsource,billdate,op_name,billtype,companyid,kh_name,totalqty,totalamt,cnamt,"
                                     "f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1,yy1,sy1,by1,qy1");
    EXPECT_EQ(QString::fromStdString(body["masterfldcontent"]),
              "0,'2023-09-01','张三',1,NULL,'散客',1,1234.57,'壹仟贰佰叁拾肆元伍角柒分',"
              "'7','5','4','3','2','1','￥','','','','','','',''");
    // The line was appended, posted and then changed again by FormSingleLine, and still counts as
    // a single insert. The check must stop the test on failure, since insertdata0 is read next.
    ASSERT_EQ(body["insertcnt0"], 1);
    EXPECT_EQ(save.insertCount, 1);
    // The one line: quantity 1, price and amount the rounded total.
    const QStringList columns = QString::fromStdString(body["insertdata0"][0]).split(QLatin1Char(','));
    const QString values = QString::fromStdString(body["insertdata0"][1]);
    const QStringList parts = values.split(QLatin1Char(','));
    // Names and values are matched by position after splitting at commas. This works only while no
    // value contains a comma itself, and the equal sizes confirm it.
    ASSERT_EQ(columns.size(), parts.size());
    // A column that is not in the list has index -1, for which value returns an empty string, so a
    // missing column fails the comparison and does not read out of range.
    auto valueOf = [&](const char *column) { return parts.value(columns.indexOf(QLatin1String(column))); };
    EXPECT_EQ(valueOf("qty"), "1");
    EXPECT_EQ(valueOf("price"), "1234.57");
    EXPECT_EQ(valueOf("amt"), "1234.57");
    EXPECT_EQ(valueOf("name"), "'水费'");
}

TEST_F(ReceiptTotalSave, AStoredReceiptSendsTheChangedTotalAndCapitalsAndEditsItsLine)
{
    LoadLines(m_lines, 41, {{101, 3, "CP00003", "水费", 1, 25.5, 25.5}});
    ReceiptSaveInput in;
    in.existing = true;
    in.withLines = false;
    in.saleId = 41;
    in.currencySign = QStringLiteral("￥");
    in.loaded.saleId = 41;
    in.loaded.billType = BillWithoutLines;
    in.loaded.header.billDate = QDate(2023, 9, 1);
    in.loaded.header.customerName = QStringLiteral("散客");
    in.loaded.totalQty = 1;
    in.loaded.totalAmt = 25.5;
    in.loaded.cnAmt = QStringLiteral("贰拾伍元伍角");
    in.header = in.loaded.header;
    in.totalQty = 1;
    in.totalAmt = 25.5;
    in.cnAmt = in.loaded.cnAmt;

    // Unchanged: the line is not touched and nothing goes out.
    FormSingleLine(m_lines, 25.5);
    // Writing the same total must leave the change log empty; an edit here would send a request
    // for a receipt nobody changed.
    EXPECT_EQ(m_lines.changeCount(), 0);
    EXPECT_TRUE(PrepareReceiptSave(in, m_lines).nothingToSend);

    // The total typed with separators; the capitals box follows the text.
    in.totalAmt = TypedReceiptTotal(QStringLiteral("1,000.5"));
    in.cnAmt = QStringLiteral("壹仟元伍角");
    // Must follow the new total and come before the prepare, which takes the line edit from the
    // table and the header total from the input.
    FormSingleLine(m_lines, in.totalAmt);
    const Json body = Parse(PrepareReceiptSave(in, m_lines).body);
    EXPECT_EQ(body["billflag"], "1");
    EXPECT_EQ(body["updateflag"], "2");
    // 1000.50 fills the boxes 0, 5, 0, 0, 0, 1 and the sign. The capitals come last here, after
    // the boxes, because they are compared on their own; with lines they directly follow the
    // total. The quantity is still 1 and is left out.
    EXPECT_EQ(QString::fromStdString(body["masterfldcontent"]),
              "totalamt=1000.5,f1='0',j1='5',y1='0',s1='0',b1='0',q1='1',w1='￥',sw1='',bw1='',qw1='',yy1='',"
              "sy1='',by1='',qy1='',cnamt='壹仟元伍角'");
    EXPECT_EQ(body["insertcnt0"], 0);
    EXPECT_EQ(body["editcnt0"], 1);
    EXPECT_EQ(body["delcnt0"], 0);
    // Searching the dumped entry checks the new amount and the line id without depending on how
    // the entry is laid out.
    const std::string edit = body["editdata0"].dump();
    EXPECT_NE(edit.find("1000.5"), std::string::npos) << edit;
    EXPECT_NE(edit.find("saledetailid=101"), std::string::npos) << edit;
}

// The capitals box of a receipt without lines is what is stored, also where
// it differs from the capitals of the total; a receipt with lines stores the
// capitals of its total whatever a box shows.
TEST_F(ReceiptTotalSave, CapitalsThatDifferFromTheTotalsAreSentAsShown)
{
    const QString computed = core::AmountToCN(25.5); // 贰拾伍元伍角
    // Without lines the shown capitals are compared with the stored ones, never with the total. So
    // 壹元整 on a receipt of 25.50 is no change as long as it was stored that way, and a new wording
    // alone is enough to send an update without totalamt. In the last case the receipt has lines,
    // and the capitals of 25.5 replace the ones shown.
    const struct {
        const char *what;
        bool withLines;
        bool existing;
        const char16_t *loadedCn; // stored with the receipt (25.50)
        double total;
        const char16_t *shownCn;
        const char *sentCn; // nullptr: nothing is sent
        bool totalSent;
    } cases[] = {
        {"new, other capitals typed", false, false, u"", 25.5, u"贰拾伍元整", "贰拾伍元整", true},
        {"stored, only the capitals changed", false, true, u"贰拾伍元伍角", 25.5, u"贰拾伍元整", "贰拾伍元整", false},
        {"stored with odd capitals, unchanged", false, true, u"壹元整", 25.5, u"壹元整", nullptr, false},
        {"stored, total changed, capitals typed", false, true, u"贰拾伍元伍角", 30, u"叁拾元", "叁拾元", true},
        {"with lines, new, other capitals shown", true, false, u"", 25.5, u"贰拾伍元整", "贰拾伍元伍角", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new receipt has no stored ids yet, so the receipt and its line both use 0.
        LoadLines(m_lines, c.existing ? 41 : 0, {{c.existing ? 101 : 0, 3, "CP00003", "水费", 1, 25.5, 25.5}});
        ReceiptSaveInput in;
        in.existing = c.existing;
        in.withLines = c.withLines;
        in.saleId = c.existing ? 41 : 0;
        in.operatorName = QStringLiteral("张三");
        in.currencySign = QStringLiteral("￥");
        if (c.existing) {
            in.loaded.saleId = 41;
            in.loaded.billType = c.withLines ? BillWithLines : BillWithoutLines;
            in.loaded.header.billDate = QDate(2023, 9, 1);
            in.loaded.header.customerName = QStringLiteral("散客");
            in.loaded.totalQty = 1;
            in.loaded.totalAmt = 25.5;
            in.loaded.cnAmt = QString::fromUtf16(c.loadedCn);
        }
        in.header.billDate = QDate(2023, 9, 1);
        // The loaded header has no number, so a stored case must keep it empty or billcode would
        // be sent as another change.
        in.header.billCode = c.existing ? QString() : QString::fromUtf16(kDefaultBillCodeText);
        in.header.customerName = QStringLiteral("散客");
        in.totalQty = 1;
        in.totalAmt = c.total;
        in.cnAmt = QString::fromUtf16(c.shownCn);
        // With lines the amount belongs to the lines, so only the other kind has its line formed
        // from the total.
        if (!c.withLines)
            FormSingleLine(m_lines, c.total);
        const PreparedReceiptSave save = PrepareReceiptSave(in, m_lines);
        // A null text marks the case in which no request may go out.
        if (!c.sentCn) {
            EXPECT_TRUE(save.nothingToSend);
            continue;
        }
        ASSERT_FALSE(save.nothingToSend);
        const Json body = Parse(save.body);
        const QString content = QString::fromStdString(body["masterfldcontent"]);
        const QString sent = QStringLiteral("'") + QString::fromUtf8(c.sentCn) + QStringLiteral("'");
        if (c.existing) {
            EXPECT_TRUE(content.endsWith(QStringLiteral("cnamt=") + sent)) << content.toStdString();
            // When the total changes too, the capitals could enter both with the total and by
            // themselves. They may appear only once, in the wording shown.
            EXPECT_EQ(content.count(QStringLiteral("cnamt=")), 1) << content.toStdString();
            EXPECT_EQ(content.contains(QStringLiteral("totalamt=")), c.totalSent) << content.toStdString();
        } else {
            const QStringList names = QString::fromStdString(body["masterfldname"]).split(QLatin1Char(','));
            const QStringList values = content.split(QLatin1Char(','));
            // The lookup below pairs names and values by position, so it is meaningful only if
            // both lists have the same length.
            ASSERT_EQ(names.size(), values.size()) << content.toStdString();
            EXPECT_EQ(values.value(names.indexOf(QStringLiteral("cnamt"))), sent);
            EXPECT_EQ(values.value(names.indexOf(QStringLiteral("totalamt"))), QStringLiteral("25.5"));
        }
    }
    // Confirms that the capitals written out in the table really are those of 25.5, on which the
    // cases with differing capitals rest.
    EXPECT_EQ(computed, QStringLiteral("贰拾伍元伍角"));
}

TEST_F(ReceiptTotalSave, TheClipboardTextHasEveryLineInItsPlace)
{
    // The name, phone and address of the payee side come from the session; the parts supply only
    // the name of the person who receives the money.
    m_session->reg_name = QStringLiteral("华远物业");
    m_session->reg_tel = QStringLiteral("010-1234");
    m_session->reg_adr = QStringLiteral("北京");
    ReceiptClipboardParts parts;
    parts.payeeName = QStringLiteral("李四");
    parts.customerName = QStringLiteral("散客");
    parts.linkman = QStringLiteral("王五");
    parts.phone = QStringLiteral("139");
    parts.address = QStringLiteral("上海");
    // The block holds the item and the amount section with the rule between them, and the amount
    // is written with two decimals: 1234.5 becomes 1234.50.
    parts.itemsBlock = SingleItemClipboardBlock(QStringLiteral("水费"), 1234.5);
    const QString dashes(50, QLatin1Char('-'));
    const QString stars(50, QLatin1Char('*'));
    // The remark was never set, yet its heading stays, so an empty part does not shift the layout.
    // The payee labels use a plain colon and the others a full-width one, and both are compared
    // exactly.
    const QStringList expected = {
        dashes, stars, "【收款单位】:华远物业", "【收款人姓名】:李四", "【收款人电话】:010-1234", "【收款人地址】:北京", stars,
        "【付款单位】：散客", "【付款人姓名】：王五", "【付款人电话】：139", "【付款人地址】：上海", stars, "",
        "【收款项目】：水费", "", stars, "", "【收款金额】：￥1234.50", "", stars, "", "【备注】：", "", stars, dashes};
    // Lines are joined with CR LF and none follows the last one, so an extra line end at the
    // bottom would fail the comparison.
    EXPECT_EQ(ReceiptClipboardText(parts), expected.join(QStringLiteral("\r\n")));
}

} // namespace
