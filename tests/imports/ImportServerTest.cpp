// The import run against the reference server: rows imported, then read back
// from the account set's database.

#include "imports/ImportEngine.h"

#include "AccountRows.h"
#include "ResultTexts.h"
#include "core/HttpClient.h"
#include "core/ServerRequest.h"

#include "support/InProcessServer.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <map>

using namespace imports;

namespace {

// GoogleTest builds a new fixture for each test, so each one has a server object of its own.
class ImportServerTest : public ::testing::Test
{
protected:
    // A heading's position in the list is the column its cells are read from, so every row must
    // follow the order of headings. Rows may be shorter; the missing cells count as empty.
    ImportRunSetup setupFor(int kind, const QStringList &headings, const QList<QStringList> &rows) const
    {
        ImportRunSetup setup;
        setup.kind = kind;
        setup.mapping = EmptyMapping(kind);
        AutoMatch(setup.mapping, headings);
        setup.rows = rows;
        return setup;
    }
    // Goes to the account database directly rather than through the client, so the tests see what
    // was really stored. Each result row maps column names to text, and SQL NULL shows up as the
    // text <null>, not as an empty string.
    std::vector<std::map<std::string, std::string>> read(const std::string &sql) const
    {
        return importstest::AccountRows(m_server.accountDatabase()).rows(sql);
    }

    testsupport::InProcessServer m_server;
};

} // namespace

TEST_F(ImportServerTest, ThousandProductsAreImportedAndReadBack)
{
    // Without a running server each later check would fail for the same reason, so the test stops
    // here.
    ASSERT_TRUE(m_server.started());
    const QStringList headings{QStringLiteral("*产品编号"), QStringLiteral("产品名称"), QStringLiteral("规格型号"),
                               QStringLiteral("类别"),      QStringLiteral("单位"),     QStringLiteral("单价"),
                               QStringLiteral("保质期"),    QStringLiteral("自定义6")};
    QList<QStringList> rows;
    // The codes are padded to four digits so that the text order of the query is also the number
    // order: IMP0001 comes first and IMP1000 last. Odd rows carry a category and even rows an
    // empty cell, and the last column has blanks around its text to show that it is stored
    // trimmed.
    for (int i = 1; i <= 1000; ++i)
        rows.append({QStringLiteral("IMP%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("导入产品%1").arg(i),
                     QStringLiteral("M-%1").arg(i), i % 2 ? QStringLiteral("办公用品") : QString(), QStringLiteral("个"),
                     QString::number(i * 1.25), QStringLiteral("12个月"), QStringLiteral(" 备用 ")});
    ImportEngine engine;
    engine.run(setupFor(ProductsKind, headings, rows));
    EXPECT_EQ(engine.successes().size(), 1000);
    EXPECT_EQ(importstest::EntryTexts(engine.failures()), QStringList());

    const auto stored = read("SELECT tablecode, name, namecode, goodsmodal, goodstypeid, unit_name, price, pdays, suserdef6, "
                             "startdate, updateop FROM aa_goods WHERE tablecode LIKE 'IMP%' ORDER BY tablecode");
    ASSERT_EQ(stored.size(), 1000u);
    const auto &first = stored.front();
    EXPECT_EQ(first.at("tablecode"), "IMP0001");
    EXPECT_EQ(first.at("name"), "导入产品1");
    // No heading supplies namecode, so a value here was filled in on the server's side. The same
    // goes for startdate and updateop below.
    EXPECT_FALSE(first.at("namecode").empty());
    EXPECT_EQ(first.at("goodsmodal"), "M-1");
    // The sheet names the category, the table keeps its id: 办公用品 is stored as 5.
    EXPECT_EQ(first.at("goodstypeid"), "5");
    EXPECT_EQ(first.at("unit_name"), "个");
    EXPECT_EQ(std::stod(first.at("price")), 1.25);
    EXPECT_EQ(first.at("pdays"), "12个月");
    EXPECT_EQ(first.at("suserdef6"), "备用");
    EXPECT_NE(first.at("startdate"), "<null>");
    EXPECT_EQ(first.at("updateop"), "管理员");
    // The second product has an even number and so an empty category cell, which is stored as NULL
    // rather than refused as an unknown category.
    EXPECT_EQ(stored.at(1).at("goodstypeid"), "<null>");
    EXPECT_EQ(stored.back().at("tablecode"), "IMP1000");
    // Row 1000 has the price 1000 * 1.25 = 1250. Prices are compared as numbers because the text
    // form of the column is not what matters.
    EXPECT_EQ(std::stod(stored.back().at("price")), 1250.0);
}

TEST_F(ImportServerTest, RefusedRowInTheMiddleCarriesTheServersReason)
{
    const QStringList headings{QStringLiteral("产品编号"), QStringLiteral("产品名称"), QStringLiteral("单价"), QStringLiteral("类别")};
    ImportEngine engine;
    // Rows 2 to 7, with one reason for refusal in each of rows 3 to 6: a code already used by row
    // 2, a price that is no number, an empty name and an unknown category. Row 7 is in order and
    // shows that the refusals before it do not end the run.
    engine.run(setupFor(ProductsKind, headings,
                        {{QStringLiteral("R001"), QStringLiteral("甲")},
                         {QStringLiteral("R001"), QStringLiteral("乙")},
                         {QStringLiteral("R002"), QStringLiteral("丙"), QStringLiteral("十元")},
                         {QStringLiteral("R003"), QString()},
                         {QStringLiteral("R004"), QStringLiteral("丁"), QString(), QStringLiteral("无此类")},
                         {QStringLiteral("R005"), QStringLiteral("戊"), QStringLiteral("3")}}));
    EXPECT_EQ(importstest::EntryTexts(engine.successes()),
              QStringList({QStringLiteral("导入成功！行(2)"), QStringLiteral("导入成功！行(7)")}));
    EXPECT_EQ(importstest::EntryTexts(engine.failures()),
              QStringList({QStringLiteral("导入失败！行(3)产品编号已存在：R001"),
                           QStringLiteral("导入失败！行(4)单价不是数字：十元"),
                           QStringLiteral("导入失败！行(5)产品名称不能为空！"),
                           QStringLiteral("导入失败！行(6)类别不存在：无此类")}));
    const auto stored = read("SELECT tablecode, name FROM aa_goods WHERE tablecode LIKE 'R00%' ORDER BY tablecode");
    // The refused rows must leave nothing behind. R001 keeps the name 甲 of the first row, so the
    // duplicate did not overwrite it.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.at(0).at("name"), "甲");
    EXPECT_EQ(stored.at(1).at("tablecode"), "R005");
}

TEST_F(ImportServerTest, SecondProductKindUpdatesTheProductOfItsCode)
{
    const QStringList headings{QStringLiteral("产品编号"), QStringLiteral("产品名称"), QStringLiteral("单价")};
    ImportEngine engine;
    engine.run(setupFor(ProductsKind, headings, {{QStringLiteral("U001"), QStringLiteral("旧名"), QStringLiteral("1")}}));
    // The same code U001 that ProductsKind would refuse as a duplicate is updated under
    // ProductsKind1, and U002, which does not exist yet, is added.
    engine.run(setupFor(ProductsKind1, headings,
                        {{QStringLiteral("U001"), QStringLiteral("新名"), QStringLiteral("2.5")},
                         {QStringLiteral("U002"), QStringLiteral("另一个")}}));
    // Three rows succeeded over the two runs but only the two of the second are counted, so a new
    // run starts with empty result lists.
    EXPECT_EQ(engine.successes().size(), 2);
    const auto stored = read("SELECT tablecode, name, price FROM aa_goods WHERE tablecode LIKE 'U00%' ORDER BY tablecode");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.at(0).at("name"), "新名");
    EXPECT_EQ(std::stod(stored.at(0).at("price")), 2.5);
    EXPECT_EQ(stored.at(1).at("name"), "另一个");
}

TEST_F(ImportServerTest, ProductWithoutCodeIsNumberedByTheServer)
{
    ImportEngine engine;
    engine.run(setupFor(ProductsKind, {QStringLiteral("产品编号"), QStringLiteral("产品名称")},
                        {{QString(), QStringLiteral("无编号产品")}}));
    EXPECT_EQ(engine.successes().size(), 1);
    // The code is not known beforehand, so the product is looked up by its name. Both checks below
    // are needed, since a NULL code would read as <null> and pass as not empty.
    const auto stored = read("SELECT tablecode FROM aa_goods WHERE name = '无编号产品'");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_FALSE(stored.at(0).at("tablecode").empty());
    EXPECT_NE(stored.at(0).at("tablecode"), "<null>");
}

TEST_F(ImportServerTest, CustomersAreImportedWithTheirCategory)
{
    const QStringList headings{QStringLiteral("客户编号"), QStringLiteral("*客户名称"), QStringLiteral("类别"),
                               QStringLiteral("联系人"),   QStringLiteral("QQ"),        QStringLiteral("开户帐号")};
    ImportEngine engine;
    // The second row repeats the first one's code and is refused. It also stops after two cells,
    // leaving the other fields empty.
    engine.run(setupFor(CustomersKind, headings,
                        {{QStringLiteral("KH-I1"), QStringLiteral("导入客户甲"), QStringLiteral("业主"), QStringLiteral("王先生"),
                          QStringLiteral("10001"), QStringLiteral("6222 0001")},
                         {QStringLiteral("KH-I1"), QStringLiteral("导入客户乙")}}));
    EXPECT_EQ(importstest::EntryTexts(engine.successes()), QStringList({QStringLiteral("导入成功！行(2)")}));
    EXPECT_EQ(importstest::EntryTexts(engine.failures()),
              QStringList({QStringLiteral("导入失败！行(3)客户编号已存在：KH-I1")}));
    const auto stored = read("SELECT name, companytypeid, linkman, qq, bankno FROM aa_company WHERE tablecode = 'KH-I1'");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.at(0).at("name"), "导入客户甲");
    // As with products, the category is given by name and stored by id: 业主 becomes 4. The blank
    // inside the account number is kept, since only the ends of a cell are trimmed.
    EXPECT_EQ(stored.at(0).at("companytypeid"), "4");
    EXPECT_EQ(stored.at(0).at("linkman"), "王先生");
    EXPECT_EQ(stored.at(0).at("qq"), "10001");
    EXPECT_EQ(stored.at(0).at("bankno"), "6222 0001");
}

TEST_F(ImportServerTest, OperatorWithoutTheImportRightIsRefused)
{
    // 张三 may add customers by hand but holds neither import right.
    m_server.loginAs(2, QStringLiteral("张三"), QStringLiteral("业务员"));
    for (int kind : {ProductsKind, CustomersKind}) {
        ImportEngine engine;
        // The headings cover the required names of both kinds, so the same row is complete as a
        // product and as a customer, and the missing right is left as the reason to refuse it.
        engine.run(setupFor(kind, {QStringLiteral("产品编号"), QStringLiteral("产品名称"), QStringLiteral("客户名称")},
                            {{QStringLiteral("Z1"), QStringLiteral("甲"), QStringLiteral("甲")}}));
        ASSERT_EQ(engine.failures().size(), 1);
        EXPECT_TRUE(engine.failures().at(0).text.contains(QStringLiteral("您没有此项权限")))
            << engine.failures().at(0).text.toStdString();
    }
    // The refusal has to come before anything is written, so neither table may contain the row.
    EXPECT_TRUE(read("SELECT goodsid FROM aa_goods WHERE tablecode = 'Z1'").empty());
    EXPECT_TRUE(read("SELECT companyid FROM aa_company WHERE name = '甲'").empty());
}

TEST_F(ImportServerTest, CaptionsTheServerDoesNotKnowAreRefused)
{
    // A hand-made request: the client only ever sends the captions of its kind.
    core::JsonBody body = core::RequestHead();
    // Built by hand in the form the engine sends, with inflag 2 for customers and two captions for
    // two cells. The first caption is valid, so the refusal must come from the second.
    body.addNumber(QStringLiteral("inflag"), 2)
        .addNumber(QStringLiteral("fldcnt"), 2)
        .addNumber(QStringLiteral("rowindex"), 2)
        .addStringArray(QStringLiteral("inputfld"), {QStringLiteral("*客户名称"), QStringLiteral("name); DROP TABLE aa_company;--")})
        .addStringArray(QStringLiteral("inputdata"), {QStringLiteral("甲"), QStringLiteral("x")});
    core::HttpClient client;
    const core::ServerReply reply = core::PostServerRequest(client, QStringLiteral("AA_InputData"), body);
    // The refusal is an ordinary reply: Ok is true and the reason is in msg. Code that looked at
    // Ok alone would take the row for imported.
    ASSERT_TRUE(reply.Ok);
    EXPECT_TRUE(reply.Result.text("msg").value_or(QString()).contains(QStringLiteral("不存在")));
    // count(*) returns one row even for an empty table, so getting a row back shows that
    // aa_company still exists; the number itself is not checked.
    EXPECT_FALSE(read("SELECT count(*) AS n FROM aa_company").empty());
}
