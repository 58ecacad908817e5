// The receipt import against a recording server that keeps a small product
// and customer catalogue: worksheets in, AA_EditBill bodies and result
// entries out.

#include "ReceiptSheets.h"
#include "ResultTexts.h"

#include "bills/LineTables.h"
#include "core/ClientSession.h"
#include "core/DataSetPayload.h"
#include "imports/ImportEngine.h"
#include "support/RecordingHttpServer.h"
#include "support/ScopedSession.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <stdexcept>

using Json = nlohmann::ordered_json;
using testsupport::RecordedRequest;
using testsupport::ScriptedReply;
// ss_saledetail's columns as the server sends them, shared with the bill tests.
using billstest::Column;
using billstest::LineColumns;

namespace {

// Runs the receipt import against a scripted server and checks the exact requests it sends and the
// results it reports. The fixture's handler passes each request to Catalogue::answer(), which
// looks up, creates or refuses products and customers and replies to saves, so one request can
// change the answer to a later one. Payload() encodes the rows of those answers. Afterwards
// requestsTo(), bills() and productLookups() turn the recorded requests back into values to
// compare, with SplitValues() taking value lists apart. The last tests put the import behind an
// import run that breaks off and behind the global factory.
std::string Payload(const QList<core::FieldDef> &fields, const QList<QVariantList> &rows)
{
    core::DataSetPayloadWriter writer;
    writer.begin(fields);
    for (const QVariantList &row : rows)
        writer.addRow(row);
    return writer.finish().toStdString();
}

// The values of an SQL value list, quotes removed.
std::vector<std::string> SplitValues(const std::string &list)
{
    std::vector<std::string> out;
    std::string current;
    // True between an opening and a closing quote, where a comma belongs to the value: the list
    // 'a,b',3 gives a,b and 3.
    bool quoted = false;
    for (size_t i = 0; i < list.size(); ++i) {
        const char c = list[i];
        if (quoted) {
            // Two quotes in a row inside a quoted value stand for one, so '它''s' reads as 它's. The
            // length check keeps a closing quote at the very end from looking past the list.
            if (c == '\'' && i + 1 < list.size() && list[i + 1] == '\'') {
                current += '\'';
                ++i;
            } else if (c == '\'') {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == '\'') {
            quoted = true;
        } else if (c == ',') {
            out.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The last value has no comma behind it. For the same reason an empty list gives one empty
    // value, never none, so taking the first value cannot fail.
    out.push_back(current);
    return out;
}

// A product and customer catalogue behind the recording server.
struct Catalogue
{
    struct Product
    {
        int id;
        std::string code;
        std::string name;
    };
    // Searched from the front, so of two products with the same name the earlier one is found.
    std::vector<Product> products;
    std::map<std::string, int> customers; // name -> id
    std::set<std::string> refusedProducts;  // names whose creation is refused
    std::set<std::string> refusedCustomers; // names whose creation is refused
    std::vector<ScriptedReply> billReplies; // answers to AA_EditBill in order, then an empty msg
    // New ids start far from the fixture's own, 11 to 13 for products and 7 for the customer, so
    // an id in a sent bill shows whether its record was found or created.
    int nextProduct = 100;
    int nextCustomer = 500;
    // Counts the codes given out to products that came without one: CP1, CP2 and so on.
    int numbered = 0;

    // The order must agree with the values productRows() puts in a row: id, code, name.
    static QList<core::FieldDef> ProductColumns()
    {
        return {Column("goodsid", core::FieldKind::Int32), Column("tablecode", core::FieldKind::WideText),
                Column("name", core::FieldKind::WideText)};
    }
    static QList<core::FieldDef> CustomerColumns()
    {
        return {Column("companyid", core::FieldKind::Int32), Column("name", core::FieldKind::WideText)};
    }
    // An empty result is still a good answer: msg is empty and the columns are sent, only the page
    // and row counts are 0.
    ScriptedReply rows(const QList<core::FieldDef> &fields, const QList<QVariantList> &rows) const
    {
        return ScriptedReply::Envelope({{"msg", ""},
                                        {"datacontent", Payload(fields, rows)},
                                        {"datapage", rows.isEmpty() ? 0 : 1},
                                        {"datacount", rows.size()}});
    }
    // Gives the first match only, so a lookup returns one row or none.
    QList<QVariantList> productRows(const std::function<bool(const Product &)> &match) const
    {
        for (const Product &p : products)
            if (match(p))
                return {{p.id, QString::fromStdString(p.code), QString::fromStdString(p.name)}};
        return {};
    }

    // Answers by the method named in the path. A table not listed here, a save with no scripted
    // reply and any other method end at the plain success at the bottom.
    ScriptedReply answer(const RecordedRequest &request)
    {
        const Json body = Json::parse(request.Body);
        if (request.Path.find("AA_GetPackData") != std::string::npos) {
            const std::string table = body["tablename"];
            const std::string condition = body["condition"];
            // The import asks for the line table to learn its columns; no lines are stored here,
            // so it gets the columns without rows.
            if (table == "ss_saledetail a")
                return rows(LineColumns(), {});
            if (table == "aa_goods a" || table == "v_aa_goodslist") {
                // Splits a condition such as tablecode='P1' into the column and 'P1' with its
                // quotes still on. Text columns are therefore compared with a quoted value,
                // goodsid with bare digits. A test for tablecode='' would match the product whose
                // code is empty.
                const auto eq = condition.find('=');
                const std::string column = condition.substr(0, eq);
                const std::string value = condition.substr(eq + 1);
                return rows(ProductColumns(), productRows([&](const Product &p) {
                                if (column == "goodsid")
                                    return std::to_string(p.id) == value;
                                return "'" + (column == "tablecode" ? p.code : p.name) + "'" == value;
                            }));
            }
            if (table == "aa_company a" || table == "v_aa_companylist") {
                // A customer can be asked for by name or by id. The name is compared as a whole
                // condition, quotes included.
                for (const auto &[name, id] : customers)
                    if (condition == "name='" + name + "'" || condition == "companyid=" + std::to_string(id))
                        return rows(CustomerColumns(), {{id, QString::fromStdString(name)}});
                return rows(CustomerColumns(), {});
            }
        }
        if (request.Path.find("AA_Insert1") != std::string::npos) {
            // Relies on name being the first column of both kinds of insert.
            const std::vector<std::string> values = SplitValues(body["fldcontent"]);
            const std::string &name = values.at(0);
            if (body["tbname"] == "aa_goods") {
                // A refusal returns id 0 and uses up neither an id nor a code, so the records
                // created later are numbered as if it had not happened.
                if (refusedProducts.count(name))
                    return ScriptedReply::Envelope({{"msg", "产品编号已存在，请重新输入！"}, {"mytbid", 0}});
                // tablecode is the last of fourteen columns. Fourteen values mean the worksheet
                // supplied the code; with thirteen the catalogue makes one up, as the server does.
                const std::string code = values.size() == 14 ? values.back() : "CP" + std::to_string(++numbered);
                products.push_back({nextProduct, code, name});
                // The product was stored under nextProduct just before, so the id may move on only
                // here, in the reply. From now on lookups find the product.
                return ScriptedReply::Envelope({{"msg", ""}, {"mytbid", nextProduct++}});
            }
            // An insert into a table other than aa_goods is taken to be a customer.
            if (refusedCustomers.count(name))
                return ScriptedReply::Envelope({{"msg", "没有新增客户的权限！"}, {"mytbid", 0}});
            customers[name] = nextCustomer;
            return ScriptedReply::Envelope({{"msg", ""}, {"mytbid", nextCustomer++}});
        }
        // Scripted replies are used up one per save. Once they are gone, saves succeed again.
        if (request.Path.find("AA_EditBill") != std::string::npos && !billReplies.empty()) {
            ScriptedReply reply = billReplies.front();
            billReplies.erase(billReplies.begin());
            return reply;
        }
        return ScriptedReply::Envelope({{"msg", ""}, {"tbid", 1}});
    }
};

// One receipt save as the server received it.
struct SentBill
{
    // Both are comma lists in the same order, so a value is found by the position of its column.
    std::string columns;
    std::string values;
    // The bill number the worksheet asked for; empty when the receipt has none.
    std::string billid;
    std::vector<std::string> lineColumns; // the column list of each line
    std::vector<std::string> lineValues;  // the value list of each line
};

// Each test starts with a fresh catalogue and an empty request record. A test may change
// m_settings or m_catalogue up to its call of run(): settings are passed at that call, and the
// handler reads the catalogue whenever a request comes in.
class ReceiptImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_session->BaseUrl = m_server.baseUrl();
        m_session->accountid = 1;
        m_session->opid = 2;
        m_server.setHandler([this](const RecordedRequest &r) { return m_catalogue.answer(r); });
        // One product for each way of being found: P1 by its code, 物业费 by its name with a code to
        // take over, and one that has no code at all.
        m_catalogue.products = {{11, "P1", "产品一"}, {12, "FW001", "物业费"}, {13, "", "无编号产品"}};
        m_catalogue.customers = {{"客户甲", 7}};
        m_settings.operatorName = QStringLiteral("张三");
        m_settings.amountDecimals = 2;
        m_settings.currencySign = QStringLiteral("￥");
        // Supplies the date of receipts without one and the update time of new records, which the
        // tests compare to the second.
        m_settings.clock = [] { return QDateTime(QDate(2026, 3, 5), QTime(10, 20, 30)); };
    }

    std::vector<imports::ImportResult> run(int kind, const QStringList &headings, const QList<QStringList> &rows,
                                           const std::map<QString, QString> &manual = {})
    {
        return importstest::ImportReceiptSheet(kind, headings, rows, manual, m_settings);
    }

    // Matches the method name anywhere in the path and keeps the order in which the requests
    // arrived.
    std::vector<RecordedRequest> requestsTo(const char *method) const
    {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest &r : m_server.requests())
            if (r.Path.find(method) != std::string::npos)
                out.push_back(r);
        return out;
    }
    std::vector<SentBill> bills() const
    {
        std::vector<SentBill> out;
        for (const RecordedRequest &r : requestsTo("AA_EditBill")) {
            const Json body = Json::parse(r.Body);
            SentBill bill{body["masterfldname"], body["masterfldcontent"], body["billid"], {}, {}};
            // The lines are not an array in the body: each has its own key, insertdata0,
            // insertdata1 and so on, and insertcnt0 says how many there are. Each one is a pair of
            // column list and value list.
            for (int k = 0; k < body["insertcnt0"].get<int>(); ++k) {
                const Json &piece = body["insertdata" + std::to_string(k)];
                bill.lineColumns.push_back(piece[0]);
                bill.lineValues.push_back(piece[1]);
            }
            out.push_back(bill);
        }
        return out;
    }
    // The conditions of the product lookups, in order.
    std::vector<std::string> productLookups() const
    {
        std::vector<std::string> out;
        for (const RecordedRequest &r : requestsTo("AA_GetPackData")) {
            const Json body = Json::parse(r.Body);
            // Reads of v_aa_goodslist are left out although the catalogue answers them too, so the
            // expected lists hold only the searches by code or name.
            if (body["tablename"] == "aa_goods a")
                out.push_back(body["condition"]);
        }
        return out;
    }

    // Declared first and so destroyed last, after the server whose address SetUp writes into it.
    testsupport::ScopedSession m_session;
    testsupport::RecordingHttpServer m_server;
    Catalogue m_catalogue;
    imports::ReceiptImportSettings m_settings;
};

// The digit boxes of an amount, lowest digit first, closed by the currency sign. 1003.26 fills
// them with 6, 2, 3, 0, 0, 1 and ￥; the other seven stay empty.
const QString kBoxes = QStringLiteral("f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1,yy1,sy1,by1,qy1");

// Gives the braced list a type inside EXPECT_EQ, and its parentheses keep the commas of the list
// from splitting the macro's arguments.
std::vector<imports::ImportResult> Results(std::initializer_list<imports::ImportResult> list)
{
    return list;
}

// The rows of the tests follow this order: row count, receipt kind, date, customer, product code,
// product name, quantity, price.
const QStringList kKind3Headings = {QStringLiteral("明细行数"), QStringLiteral("收据模式(0-有明细模式 1-无明细模式)"),
                                    QStringLiteral("开单日期"), QStringLiteral("客户名称"),
                                    QStringLiteral("产品编号"), QStringLiteral("产品名称"),
                                    QStringLiteral("数量"),     QStringLiteral("单价")};

TEST(ImportCells, CellsLoseOnlyBlanksAndControlCharactersAtTheirEnds)
{
    // QString::trimmed() would get two of these cases wrong: it removes the full-width blank
    // U+3000, which must stay, and keeps a control character such as 0x01, which must go.
    const struct
    {
        QString cell;
        QString read;
    } cases[] = {
        {QStringLiteral("  P1\t\r\n"), QStringLiteral("P1")},
        {QString(QChar(0x01)) + QStringLiteral("a b") + QChar(0x1f), QStringLiteral("a b")},
        {QString(QChar(0x3000)) + QStringLiteral("全角") + QChar(0x3000),
         QString(QChar(0x3000)) + QStringLiteral("全角") + QChar(0x3000)},
        {QStringLiteral(" \t "), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(imports::TrimCell(c.cell), c.read) << c.cell.toStdString();
    // Columns count from 0, so 2 is the third cell. The cell is trimmed on the way out.
    imports::FieldMapping mapped{QStringLiteral("单价"), 2, QStringLiteral("单价")};
    EXPECT_EQ(imports::MappedCell({"a", "b", " 3 "}, mapped), "3");
    EXPECT_EQ(imports::MappedCell({"a", "b"}, mapped), ""); // a short row
    // A field mapped to no column reads as empty, whatever the row holds.
    mapped.column = -1;
    EXPECT_EQ(imports::MappedCell({"a", "b", "c"}, mapped), "");
}

TEST_F(ReceiptImportTest, AKindThreeReceiptSendsItsHeaderLinesTotalsAndBoxesInOneBill)
{
    const auto results = run(imports::ReceiptsWithProductsKind, kKind3Headings,
                             {{"2", "0", "2026-01-02", "客户甲", "P1", "产品一", "2", "1.5"},
                              // The header is read from the receipt's first row only.
                              {"", "", "2026-02-02", "客户丙", "P2", "产品二", "", "1000.255"}});
    EXPECT_EQ(results, Results({{false, 2, QString()}}));
    const auto sent = bills();
    ASSERT_EQ(sent.size(), 1u);
    // P1 is known; P2 is created with the worksheet's code.
    EXPECT_EQ(productLookups(), (std::vector<std::string>{"tablecode='P1'", "tablecode='P2'"}));
    const auto inserts = requestsTo("AA_Insert1");
    // A single insert, for P2: 客户甲 is in the catalogue, so no customer is created.
    ASSERT_EQ(inserts.size(), 1u);
    const Json insert = Json::parse(inserts[0].Body);
    EXPECT_EQ(insert["tbname"], "aa_goods");
    EXPECT_EQ(insert["fldname"], "name,namecode,goodsmodal,texture_name,parea_name,unit_name,brand_name,color_name,"
                                 "barcode,price,startdate,updatetime,updateop,tablecode");
    // CPE is made of the pinyin initials of 产品二. The price keeps its three decimals and stands
    // without quotes; rounding applies to amounts, not to prices.
    EXPECT_EQ(insert["fldcontent"], "'产品二','CPE',"
                                    "'','','','','','','',1000.255,'2026-03-05','2026-03-05 10:20:30','张三','P2'");
    EXPECT_EQ(insert["billflag"], 1);
    EXPECT_EQ(insert["billid"], 1);

    const Json body = Json::parse(requestsTo("AA_EditBill")[0].Body);
    // ordered_json keeps the keys as they came, so the comparison below covers their order as well
    // as their names.
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"loginflag", "accountid", "opid", "modalflag", "billflag", "updateflag",
                                              "tbid", "masterpk", "masterfldname", "masterfldcontent", "passflag",
                                              "tbcnt", "picfilecnt", "billid", "detailtbname0", "insertcnt0",
                                              "insertdata0", "insertdata1", "editcnt0", "delcnt0"}));
    // Types count too: in JSON "0" and 0 are not equal, so tbid has to be a string and editcnt0 a
    // number.
    const Json head = Json::parse(R"({"loginflag":"0","accountid":1,"opid":2,"modalflag":"1","billflag":"0",
        "updateflag":"1","tbid":"0","masterpk":"saleid","passflag":"0","tbcnt":"1","picfilecnt":"0","billid":"",
        "detailtbname0":"ss_saledetail","insertcnt0":2,"editcnt0":0,"delcnt0":0})");
    for (auto it = head.begin(); it != head.end(); ++it)
        EXPECT_EQ(body[it.key()], it.value()) << it.key();
    // 2 x 1.5 + 1 x 1000.255 (rounded half away from zero to 1000.26).
    EXPECT_EQ(sent[0].columns,
              "billdate,kh_name,op_name,billsource,billtype,companyid,totalqty,totalamt,cnamt," + kBoxes.toStdString());
    // Without a 开单人 column the importing operator issued the receipt.
    EXPECT_EQ(sent[0].values, "'2026-01-02','客户甲','张三',0,0,7,3,1003.26,'壹仟零叁元贰角陆分',"
                              "'6','2','3','0','0','1','￥','','','','','','',''");
    // Both lines have the same columns because neither has a remark and both products have a code.
    const std::string lineColumns =
        "goodsid,tablecode,name,qty,price,amt,f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1,yy1,sy1,by1,qy1";
    EXPECT_EQ(sent[0].lineColumns, (std::vector<std::string>{lineColumns, lineColumns}));
    // The empty quantity of the second line became 1, and 100 is the id the catalogue gave the new
    // product. Each line fills the boxes with its own amount: 3 gives 0, 0, 3 and 1000.26 gives 6,
    // 2, 0, 0, 0, 1, with the sign next to the highest digit.
    EXPECT_EQ(sent[0].lineValues,
              (std::vector<std::string>{"11,'P1','产品一',2,1.5,3,'0','0','3','￥','','','','','','','','','',''",
                                        "100,'P2','产品二',1,1000.255,1000.26,'6','2','0','0','0','1','￥','','','','',"
                                        "'','',''"}));
}

TEST_F(ReceiptImportTest, ReceiptsAreNumberedByTheSheetRowTheyStartOnAndRowCountsSpanTheirRows)
{
    // Counts 2, 1, 0 and -1: the first spans two rows, the others one each.
    const auto results = run(imports::ReceiptsWithProductsKind, kKind3Headings,
                             {{"2", "0", "", "客户甲", "P1", "产品一", "1", "1"},
                              {"", "", "", "", "P1", "产品一", "1", "1"},
                              {"1", "1", "", "客户甲", "P1", "产品一", "1", "2"},
                              {"0", "2", "", "客户甲", "P1", "产品一", "1", "3"},
                              {"-1", "x", "", "客户甲", "P1", "产品一", "1", "4"}});
    // Five rows, four receipts: the next one starts on row 4 because row 3 belongs to the first.
    EXPECT_EQ(results, Results({{false, 2, {}}, {false, 4, {}}, {false, 5, {}}, {false, 6, {}}}));
    const auto sent = bills();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].lineValues.size(), 2u);
    // The receipt kind: 1 for any integer but 0, 0 for a text that is no integer.
    const std::vector<std::string> kinds = {"0", "1", "1", "0"};
    // Position 4 is billtype, after billdate, kh_name, op_name and billsource. The kind cells 0,
    // 1, 2 and x give 0, 1, 1 and 0.
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(SplitValues(sent[i].values).at(4), kinds[i]) << i;
    // An empty date cell sends today.
    EXPECT_EQ(SplitValues(sent[0].values).at(0), "2026-03-05");
}

// One worksheet with its expected outcome. The lookups show how far a receipt got before it
// failed, and so pin the order of the checks.
struct FailureCase
{
    const char *name;
    QList<QStringList> rows;
    std::vector<imports::ImportResult> results;
    size_t bills; // receipts sent
    std::vector<std::string> lookups; // product lookups made
};

TEST_F(ReceiptImportTest, EveryFailingReceiptIsReportedWithItsReasonAndNotSent)
{
    const QString overrun = QStringLiteral("明细行数(3)超出工作表的末尾，只有2行！");
    // The lookup lists tell when each check happens. Dates, quantities and prices are read before
    // the product of their row is looked up, so a bad quantity on the second row leaves only the
    // first row's lookup. Customer, empty detail and negative total are judged after the rows,
    // when the products have been looked up. An overrun shows only at the end of the sheet, by
    // which time both of its rows were looked up. After a failure the remaining rows of that
    // receipt are passed over without a second entry.
    const std::vector<FailureCase> cases = {
        {"a receipt running past the sheet's end",
         {{"1", "0", "", "客户甲", "P1", "产品一", "1", "1"}, {"3", "0", "", "客户甲", "P1", "产品一", "1", "1"},
          {"", "", "", "", "P1", "产品一", "1", "1"}},
         {{false, 2, {}}, {true, 3, overrun}},
         1,
         {"tablecode='P1'", "tablecode='P1'", "tablecode='P1'"}},
        {"a row count that is no integer ends its receipt with its row",
         {{"x", "0", "", "客户甲", "P1", "产品一", "1", "1"}, {"1", "0", "", "客户甲", "P1", "产品一", "1", "1"}},
         {{true, 2, QStringLiteral("明细行数错误！")}, {false, 3, {}}},
         1,
         {"tablecode='P1'"}},
        {"a bad date",
         {{"2", "0", "2026-02-30", "客户甲", "P1", "产品一", "1", "1"}, {"", "", "", "", "P1", "产品一", "1", "1"}},
         {{true, 2, QStringLiteral("第(2)行开单日期错误：2026-02-30")}},
         0,
         {}},
        {"a time where the date belongs",
         {{"1", "0", "10:30", "客户甲", "P1", "产品一", "1", "1"}},
         {{true, 2, QStringLiteral("第(2)行开单日期错误：10:30")}},
         0,
         {}},
        {"a bad quantity on the second row",
         {{"2", "0", "", "客户甲", "P1", "产品一", "1", "1"}, {"", "", "", "", "P2", "产品二", "两个", "1"}},
         {{true, 2, QStringLiteral("第(3)行数量错误：两个")}},
         0,
         {"tablecode='P1'"}},
        {"a bad price",
         {{"1", "0", "", "客户甲", "P1", "产品一", "1", "1,5"}},
         {{true, 2, QStringLiteral("第(2)行单价错误：1,5")}},
         0,
         {}},
        {"a product with a code that is not known and no name",
         {{"1", "0", "", "客户甲", "P9", "", "1", "1"}},
         {{true, 2, QStringLiteral("第(2)行产品编号P9不存在，产品名称为空，不能新增产品！")}},
         0,
         {"tablecode='P9'"}},
        {"a refused product",
         {{"1", "0", "", "客户甲", "P8", "坏产品", "1", "1"}},
         {{true, 2, QStringLiteral("第(2)行产品P8新增失败：产品编号已存在，请重新输入！")}},
         0,
         {"tablecode='P8'"}},
        {"a refused customer",
         {{"1", "0", "", "坏客户", "P1", "产品一", "1", "1"}},
         {{true, 2, QStringLiteral("客户坏客户新增失败：没有新增客户的权限！")}},
         0,
         {"tablecode='P1'"}},
        {"a receipt without customer",
         {{"1", "0", "", "", "P1", "产品一", "1", "1"}},
         {{true, 2, QStringLiteral("客户名称为空！")}},
         0,
         {"tablecode='P1'"}},
        {"a receipt without lines",
         {{"1", "0", "", "客户甲", "", "", "1", "1"}},
         {{true, 2, QStringLiteral("产品明细为空！")}},
         0,
         {}},
        {"a negative total",
         {{"1", "0", "", "客户甲", "P1", "产品一", "-1", "1"}},
         {{true, 2, QStringLiteral("总金额不能为负数！")}},
         0,
         {"tablecode='P1'"}},
    };
    // The cases share one catalogue but do not disturb each other, since none of them adds a
    // product or a customer. The text searched for at the end of the loop would be billsource,
    // billtype and companyid all 0, that is, a receipt saved for no customer.
    for (const FailureCase &c : cases) {
        // bills() and productLookups() go through the whole record, so the requests of the case
        // before must be gone.
        m_server.clearRequests();
        m_catalogue.refusedProducts = {"坏产品"};
        m_catalogue.refusedCustomers = {"坏客户"};
        EXPECT_EQ(run(imports::ReceiptsWithProductsKind, kKind3Headings, c.rows), c.results) << c.name;
        EXPECT_EQ(bills().size(), c.bills) << c.name;
        EXPECT_EQ(productLookups(), c.lookups) << c.name;
        // A failed receipt never sends an id of nothing.
        for (const SentBill &bill : bills())
            EXPECT_EQ(bill.values.find(",0,0,0,"), std::string::npos) << c.name;
    }
}

TEST_F(ReceiptImportTest, TheServersAnswerToTheSaveDecidesTheEntry)
{
    // One reply each for the first three saves; the fourth finds the list empty and gets the usual
    // success. The third reply carries an id but no msg, and the id alone does not make it a
    // success.
    m_catalogue.billReplies = {ScriptedReply::Envelope({{"msg", "单据编号SK-1已存在，请重新输入！"}}),
                               ScriptedReply::Raw("<html>busy</html>"),
                               ScriptedReply::Envelope({{"tbid", 9}})};
    // Four identical receipts, so only the replies can explain different results. A failed save
    // does not stop the ones after it.
    const auto results = run(imports::ReceiptsWithProductsKind, kKind3Headings,
                             {{"1", "0", "", "客户甲", "P1", "产品一", "1", "1"},
                              {"1", "0", "", "客户甲", "P1", "产品一", "1", "1"},
                              {"1", "0", "", "客户甲", "P1", "产品一", "1", "1"},
                              {"1", "0", "", "客户甲", "P1", "产品一", "1", "1"}});
    // A refusal keeps its text; a reply that is not the envelope, or one
    // without msg, is a failure with nothing to add.
    EXPECT_EQ(results, Results({{true, 2, QStringLiteral("单据编号SK-1已存在，请重新输入！")},
                                {true, 3, {}},
                                {true, 4, {}},
                                {false, 5, {}}}));
}

TEST_F(ReceiptImportTest, ANegativeTotalIsSentWhenTheAccountSetAllowsIt)
{
    m_settings.amtminus = true;
    EXPECT_EQ(run(imports::ReceiptsWithProductsKind, kKind3Headings,
                  {{"1", "0", "", "客户甲", "P1", "产品一", "-2", "1.25"}}),
              Results({{false, 2, {}}}));
    ASSERT_EQ(bills().size(), 1u);
    // -2 x 1.25 is -2.5. The capitals open with 负, and the minus takes a box of its own between
    // the highest digit and the currency sign.
    EXPECT_EQ(bills()[0].values, "'2026-03-05','客户甲','张三',0,0,7,-2,-2.5,'负贰元伍角',"
                                 "'0','5','2','-','￥','','','','','','','','',''");
}

// Without negative totals, lines that come to exactly 0 are sent; a total one
// cent below 0 is refused.
TEST_F(ReceiptImportTest, LinesThatComeToExactlyZeroAreSentWithoutNegativeTotals)
{
    m_settings.amtminus = false;
    // The first receipt is 2 x 1.25 - 2.5 = 0, the second 2.5 - 2.51 = -0.01. The lines with a
    // negative amount are accepted in both; only the total is judged.
    EXPECT_EQ(run(imports::ReceiptsWithProductsKind, kKind3Headings,
                  {{"2", "0", "", "客户甲", "P1", "产品一", "2", "1.25"},
                   {"", "", "", "", "P1", "产品一", "-1", "2.5"},
                   {"2", "0", "", "客户甲", "P1", "产品一", "2", "1.25"},
                   {"", "", "", "", "P1", "产品一", "-1", "2.51"}}),
              Results({{false, 2, {}}, {true, 4, QStringLiteral("总金额不能为负数！")}}));
    ASSERT_EQ(bills().size(), 1u);
    // Position 7 is totalamt. It is compared as text, so a -0 left over from the subtraction would
    // fail.
    EXPECT_EQ(SplitValues(bills()[0].values).at(7), "0");
}

TEST_F(ReceiptImportTest, ProductsAreFoundByCodeElseByNameAndKeepTheirOwnCodeWhenFoundByName)
{
    // One receipt of three rows, all without a code: a product that has one in the catalogue, one
    // that has none there, and one that does not exist yet.
    const auto results = run(imports::ReceiptsWithProductsKind, kKind3Headings,
                             {{"3", "0", "", "客户甲", "", "物业费", "1", "5"},
                              {"", "", "", "", "", "无编号产品", "1", "6"},
                              {"", "", "", "", "", "新产品", "1", "7"}});
    EXPECT_EQ(results, Results({{false, 2, {}}}));
    // Never a test of an empty code, which every product without a code would pass.
    EXPECT_EQ(productLookups(),
              (std::vector<std::string>{"name='物业费'", "name='无编号产品'", "name='新产品'"}));
    const auto inserts = requestsTo("AA_Insert1");
    ASSERT_EQ(inserts.size(), 1u);
    // Without a code the server numbers the new product: no value for tablecode.
    EXPECT_EQ(SplitValues(Json::parse(inserts[0].Body)["fldcontent"]).size(), 13u);
    const auto sent = bills();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].lineValues.size(), 3u);
    // Position 1 is tablecode. The worksheet left it empty, so FW001 came from the product that
    // was found.
    EXPECT_EQ(SplitValues(sent[0].lineValues[0]).at(1), "FW001");
    // A product without a code gives a line without one.
    EXPECT_EQ(sent[0].lineColumns[1].find("tablecode"), std::string::npos);
    // The reply to an insert holds only the new id, so the import has to read the product again to
    // learn CP1. That read is not among the lookups above, which means it went to v_aa_goodslist.
    EXPECT_EQ(SplitValues(sent[0].lineValues[2]).at(1), "CP1");
    EXPECT_EQ(SplitValues(sent[0].lineValues[2]).at(0), "100");
}

TEST_F(ReceiptImportTest, HeaderDefaultsCapitalsAndTheBillNumber)
{
    m_settings.lower2upper = true;
    const QStringList headings = {QStringLiteral("明细行数"), QStringLiteral("收据模式(0-有明细模式 1-无明细模式)"),
                                  QStringLiteral("单据编号"), QStringLiteral("开单人"),
                                  QStringLiteral("客户名称"), QStringLiteral("联系人"),
                                  QStringLiteral("联系电话"), QStringLiteral("地址"),
                                  QStringLiteral("收款人"),   QStringLiteral("备注"),
                                  QStringLiteral("产品编号"), QStringLiteral("产品名称")};
    // The blanks around the bill number are to be cut off, and the quote in the remark has to be
    // doubled in the value list. Quantity and price are not mapped, so the line counts one piece
    // at no price.
    const auto results = run(imports::ReceiptsWithProductsKind, headings,
                             {{"1", "0", " SK-0001 ", "", "abc公司", "王经理", "010-1234", "北京", "", "它's",
                               "P1", "产品一"}});
    EXPECT_EQ(results, Results({{false, 2, {}}}));
    const auto sent = bills();
    ASSERT_EQ(sent.size(), 1u);
    // The bill number travels in a field of its own and not in the column list.
    EXPECT_EQ(sent[0].billid, "SK-0001");
    // No date column when the date is not mapped; the operator where 开单人
    // and 收款人 are empty; the customer in capitals, looked up and created so.
    EXPECT_EQ(sent[0].columns, "op_name,kh_name,linkman,phone,adr,skr_name,m_remark,billsource,billtype,companyid,"
                               "totalqty,totalamt,cnamt," +
                                   kBoxes.toStdString());
    // An amount of 0 still fills three boxes with 0 before the sign, down to 0.00, and is written
    // 零元整. 500 is the id of the customer created just before the save.
    EXPECT_EQ(sent[0].values, "'张三','ABC公司','王经理','010-1234','北京','张三','它''s',0,0,500,1,0,'零元整',"
                              "'0','0','0','￥','','','','','','','','','',''");
    const auto inserts = requestsTo("AA_Insert1");
    ASSERT_EQ(inserts.size(), 1u);
    const Json customer = Json::parse(inserts[0].Body);
    EXPECT_EQ(customer["tbname"], "aa_company");
    // Nine columns are named but only eight values follow: tablecode comes last and has none,
    // which leaves the numbering to the server.
    EXPECT_EQ(customer["fldname"], "name,namecode,linkman,phone,adr,startdate,updatetime,updateop,tablecode");
    EXPECT_EQ(customer["fldcontent"],
              "'ABC公司','ABCGS','王经理','010-1234','北京','2026-03-05','2026-03-05 10:20:30','张三'");
    EXPECT_EQ(customer["billid"], 2);
}

const QStringList kKind4Headings = {QStringLiteral("明细行数"), QStringLiteral("收据模式(0-有明细模式 1-无明细模式)"),
                                    QStringLiteral("客户名称"), QStringLiteral("物业费"),
                                    QStringLiteral("水费"),     QStringLiteral("停车费"),
                                    QStringLiteral("说明")};
// Ties each item field to one of the amount columns above. 说明 is no item; it becomes the remark of
// the lines of its row.
const std::map<QString, QString> kItems = {{QStringLiteral("*项目1"), QStringLiteral("物业费")},
                                           {QStringLiteral("项目2"), QStringLiteral("水费")},
                                           {QStringLiteral("项目3"), QStringLiteral("停车费")}};

TEST_F(ReceiptImportTest, AKindFourRowGivesOneLinePerFilledItemNamedAfterItsColumn)
{
    // The first row gives lines for 100 and 20.5; an amount of 0 counts as not filled, so 水费 gives
    // none. The second row adds 30, which makes three lines, three pieces and 150.5.
    const auto results = run(imports::ReceiptsWithItemsKind, kKind4Headings,
                             {{"2", "1", "客户甲", "100", "0", "20.5", "三月"},
                              // The header is read from the first row only: 客户乙 is not the customer.
                              {"", "", "客户乙", "30", "", "", ""}},
                             kItems);
    EXPECT_EQ(results, Results({{false, 2, {}}}));
    // Items are found by name, never by an empty code.
    EXPECT_EQ(productLookups(), (std::vector<std::string>{"name='物业费'", "name='停车费'", "name='物业费'"}));
    const auto sent = bills();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].columns,
              "kh_name,op_name,billsource,billtype,companyid,totalqty,totalamt,cnamt," + kBoxes.toStdString());
    EXPECT_EQ(sent[0].values, "'客户甲','张三',0,1,7,3,150.5,'壹佰伍拾元伍角',"
                              "'0','5','0','5','1','￥','','','','','','','',''");
    // The remark column is present because the first row has a remark. The third line comes from a
    // row without one and has a value less.
    EXPECT_EQ(sent[0].lineColumns[0],
              "goodsid,tablecode,name,qty,price,amt,d_remark,f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1,yy1,sy1,by1,qy1");
    EXPECT_EQ(sent[0].lineValues,
              (std::vector<std::string>{
                  "12,'FW001','物业费',1,100,100,'三月','0','0','0','0','1','￥','','','','','','','',''",
                  "100,'CP1','停车费',1,20.5,20.5,'三月','0','5','0','2','￥','','','','','','','','',''",
                  "12,'FW001','物业费',1,30,30,'0','0','0','3','￥','','','','','','','','',''"}));
}

TEST_F(ReceiptImportTest, AKindFourItemAmountThatIsNoNumberFailsItsReceipt)
{
    // 物业费 in the first row is a good amount, yet no lookup is made for it: the amounts of a row
    // are read before any product is searched. The second row fills no item and so has no lines.
    const auto results = run(imports::ReceiptsWithItemsKind, kKind4Headings,
                             {{"1", "0", "客户甲", "100", "十元", "", ""}, {"1", "0", "客户甲", "", "", "", ""}},
                             kItems);
    EXPECT_EQ(results, Results({{true, 2, QStringLiteral("第(2)行水费金额错误：十元")},
                                {true, 3, QStringLiteral("产品明细为空！")}}));
    EXPECT_TRUE(bills().empty());
    EXPECT_TRUE(productLookups().empty());
}

TEST_F(ReceiptImportTest, AnUnreachableServerFailsEachReceiptWithoutSendingIt)
{
    // Replaces the address set in SetUp with a port that nobody serves, so the first request
    // already fails. That is the read of the line table, which the messages name.
    m_session->BaseUrl = core::MakeBaseUrl(QStringLiteral("127.0.0.1"),
                                           QString::number(testsupport::DeadPort()), QStringLiteral("8.2"));
    // The second receipt makes its own attempt and gets its own entry; the first failure does not
    // end the import.
    const auto results = run(imports::ReceiptsWithProductsKind, kKind3Headings,
                             {{"1", "0", "", "客户甲", "P1", "产品一", "1", "1"},
                              {"1", "0", "", "客户甲", "P1", "产品一", "1", "1"}});
    EXPECT_EQ(results, Results({{true, 2, QStringLiteral("第(2)行收据明细表读取失败！")},
                                {true, 3, QStringLiteral("第(3)行收据明细表读取失败！")}}));
}

// The receipt import behind a run that a failure outside it ends after a
// given worksheet row.
class ImportFailingAfterRow final : public imports::ReceiptRowSink
{
public:
    ImportFailingAfterRow(int kind, const imports::Mapping &mapping, const imports::ReceiptImportSettings &settings,
                          int lastRow)
        : m_import(kind, mapping, settings), m_lastRow(lastRow)
    {
    }
    void addRow(const QStringList &cells, int rowNumber, const Report &report) override
    {
        // The real import takes the row before the exception is thrown, so the row counts as read
        // in the receipt that is left open.
        m_import.addRow(cells, rowNumber, report);
        if (rowNumber == m_lastRow)
            throw std::runtime_error("网络连接已断开");
    }
    // Handed on unchanged, because the import reports its open receipt from here.
    void finish(RunEnd end, const Report &report) override { m_import.finish(end, report); }

private:
    imports::ReceiptImport m_import;
    // A sheet row number, counted with the heading row as 1.
    int m_lastRow;
};

TEST_F(ReceiptImportTest, AReceiptLeftOpenByAnInterruptedRunIsReportedAsNotSaved)
{
    testsupport::TempDir dir; // the run's error log
    m_session->AppDir = dir.path();
    imports::ImportRunSetup setup;
    setup.kind = imports::ReceiptsWithProductsKind;
    setup.mapping = importstest::ReceiptMapping(setup.kind, kKind3Headings, {});
    // The first receipt covers rows 2 and 3 and is complete. The second covers rows 4 to 6, and
    // the break after row 5 leaves it with two of its three rows.
    setup.rows = {{"2", "0", "", "客户甲", "P1", "产品一", "1", "1"},
                  {"", "", "", "", "P1", "产品一", "1", "2"},
                  {"3", "0", "", "客户甲", "P1", "产品一", "1", "3"},
                  {"", "", "", "", "P1", "产品一", "1", "4"},
                  {"", "", "", "", "P1", "产品一", "1", "5"}};
    // Gives this run its own import with the fixture's settings, without touching the global
    // factory.
    setup.receiptSinkFactory = [this](int kind, const imports::Mapping &mapping) {
        return std::make_unique<ImportFailingAfterRow>(kind, mapping, m_settings, 5);
    };
    imports::ImportEngine engine;
    engine.run(setup);

    EXPECT_EQ(importstest::EntryTexts(engine.successes()), QStringList{QStringLiteral("导入成功！行(2)")});
    // The interruption comes first, with the row it happened on. The open receipt follows when the
    // engine finishes the import, under the row it starts on.
    EXPECT_EQ(
        importstest::EntryTexts(engine.failures()),
        (QStringList{QStringLiteral("导入失败！行(5)导入中断：网络连接已断开"),
                     QStringLiteral("导入失败！行(4)明细行数(3)只读取了2行，导入已中断，收据未保存！")}));
    EXPECT_EQ(bills().size(), 1u) << "the open receipt is not sent";
}

TEST(ReceiptImportRegistration, ReceiptRunsGetTheReceiptImportOnceItIsRegistered)
{
    imports::RegisterReceiptImport();
    const imports::ReceiptRowSinkFactory factory = imports::RegisteredReceiptRowSinkFactory();
    ASSERT_TRUE(factory);
    const std::unique_ptr<imports::ReceiptRowSink> sink =
        factory(imports::ReceiptsWithItemsKind, imports::EmptyMapping(imports::ReceiptsWithItemsKind));
    // A dynamic_cast gives null for an object of another type, so this checks the class that was
    // built and not merely that something was.
    EXPECT_NE(dynamic_cast<imports::ReceiptImport *>(sink.get()), nullptr);
    imports::SetReceiptRowSinkFactory({}); // other tests of this program start without one
}

} // namespace
