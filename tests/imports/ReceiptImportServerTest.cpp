// Receipts imported into the reference server, then read back as the bill
// windows read them.

#include "ReceiptSheets.h"
#include "ResultTexts.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"
#include "imports/ImportEngine.h"
#include "support/InProcessServer.h"

#include <gtest/gtest.h>

namespace {

// Feeds worksheet rows to the receipt import with an in-process server behind it, then queries
// that server's tables to see what was really stored. Three of the tests call run() with
// m_settings; the last goes through the import engine and the registered import instead. After an
// import, read() fetches sales, lines, products or customers, and Text() and Number() pick single
// cells out. The reads share m_table, so a test copies the ids and codes it still needs before it
// reads again.
class ReceiptImportServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes gtest skip the test body, so no test goes on against a
        // server that did not start.
        ASSERT_TRUE(m_server.started());
        m_settings = imports::ReceiptImportSettings::FromSession();
        // Pinned so that a date the import fills in by itself does not depend on the day the tests
        // run.
        m_settings.clock = [] { return QDateTime(QDate(2026, 3, 5), QTime(9, 0)); };
        m_settings.amountDecimals = 2;
        m_settings.currencySign = QStringLiteral("￥");
    }

    std::vector<imports::ImportResult> run(int kind, const QStringList &headings, const QList<QStringList> &rows,
                                           const std::map<QString, QString> &manual = {})
    {
        return importstest::ImportReceiptSheet(kind, headings, rows, manual, m_settings);
    }

    // Reads rows the way the windows do into the one table (the reference
    // stays valid only until the next read); fails the test when nothing came.
    core::MemTable &read(const QString &table, const QString &condition, const QString &sort)
    {
        core::PostGetPackData(m_table, m_client, 0, table, QStringLiteral("*"), sort, 1, condition);
        // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and this function
        // must return a reference. The table and condition are printed since a failure is reported
        // at this line, whichever test made the read.
        EXPECT_TRUE(m_table.isOpen()) << table.toStdString() << " " << condition.toStdString();
        return m_table;
    }
    static QString Text(const core::MemTable &t, int row, const char *column)
    {
        // A column the table lacks gives a marker text, so an equality check fails with a visible
        // cause rather than with an empty value.
        const int col = t.fieldIndex(QString::fromLatin1(column));
        return col < 0 ? QStringLiteral("<no column>") : t.text(row, col);
    }
    static double Number(const core::MemTable &t, int row, const char *column)
    {
        // The column must exist: unlike in Text(), the index is passed on without a check for a
        // negative one.
        return t.number(row, t.fieldIndex(QString::fromLatin1(column)));
    }

    // Members are built in this order and destroyed in reverse, so the server outlives the client
    // that talks to it.
    testsupport::InProcessServer m_server;
    imports::ReceiptImportSettings m_settings;
    core::HttpClient m_client;
    core::MemTable m_table;
};

TEST_F(ReceiptImportServerTest, ImportedReceiptsAreStoredWithTheirLinesProductsAndCustomers)
{
    // A product of the demo company, imported by its code.
    core::MemTable &known = read(QStringLiteral("aa_goods a"), QStringLiteral("goodsid=1"), QStringLiteral("goodsid asc"));
    ASSERT_EQ(known.rowCount(), 1);
    // Taken as values now, because the next read() refills the table that known refers to.
    const QString knownCode = Text(known, 0, "tablecode");
    const QString knownName = Text(known, 0, "name");

    const QStringList headings = {QStringLiteral("明细行数"), QStringLiteral("收据模式(0-有明细模式 1-无明细模式)"),
                                  QStringLiteral("单据编号"), QStringLiteral("开单日期"),
                                  QStringLiteral("客户名称"), QStringLiteral("联系人"),
                                  QStringLiteral("产品编号"), QStringLiteral("产品名称"),
                                  QStringLiteral("规格型号"), QStringLiteral("数量"),
                                  QStringLiteral("单价"),     QStringLiteral("说明")};
    // The count 2 in the first cell joins both rows into one receipt, hence a single result. The
    // second row leaves the header cells empty and brings a product code the server has not seen.
    // The known product comes with its code only, so its name has to be filled in from the
    // catalogue.
    const auto results = run(imports::ReceiptsWithProductsKind, headings,
                             {{"2", "0", "IMP-0001", "2026-02-14", "导入客户甲", "李四", knownCode, "", "", "2",
                               "12.5", "首行"},
                              {"", "", "", "", "", "", "IMP-P01", "导入新产品", "A-1", "3", "1.005", ""}});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].failed) << results[0].text.toStdString();

    core::MemTable &sale = read(QStringLiteral("v_ss_sale a"), QStringLiteral("billcode='IMP-0001'"),
                                QStringLiteral("saleid asc"));
    ASSERT_EQ(sale.rowCount(), 1);
    const QString saleId = Text(sale, 0, "saleid");
    // Only the first ten characters, the date, are compared; what may follow them is of no
    // interest here.
    EXPECT_EQ(Text(sale, 0, "billdate").left(10), "2026-02-14");
    EXPECT_EQ(Text(sale, 0, "kh_name"), "导入客户甲");
    EXPECT_EQ(Text(sale, 0, "by_companyname"), "导入客户甲");
    EXPECT_EQ(Text(sale, 0, "linkman"), "李四");
    EXPECT_EQ(Number(sale, 0, "billtype"), 0);
    EXPECT_EQ(Number(sale, 0, "billstate"), 0);
    EXPECT_EQ(Number(sale, 0, "totalqty"), 5);
    // 2 x 12.5 + 3 x 1.005 (3.015 rounds to 3.02).
    EXPECT_DOUBLE_EQ(Number(sale, 0, "totalamt"), 28.02);
    // 28.02 has no tenths, and the capitals mark that gap with 零 between 元 and 分.
    EXPECT_EQ(Text(sale, 0, "cnamt"), "贰拾捌元零贰分");
    // The boxes hold one digit each, lowest first: 28.02 is 2802 hundredths, so f1 gets the last 2
    // and s1, the fourth box, the leading 2.
    EXPECT_EQ(Text(sale, 0, "f1"), "2");
    EXPECT_EQ(Text(sale, 0, "s1"), "2");

    // Sorted by line id so that index 0 and 1 can be compared with the first and second worksheet
    // row.
    core::MemTable &lines = read(QStringLiteral("ss_saledetail a"), QStringLiteral("saleid=") + saleId,
                                 QStringLiteral("saledetailid asc"));
    ASSERT_EQ(lines.rowCount(), 2);
    EXPECT_EQ(Text(lines, 0, "goodsid"), "1");
    EXPECT_EQ(Text(lines, 0, "tablecode"), knownCode);
    EXPECT_EQ(Text(lines, 0, "name"), knownName); // the worksheet left it empty
    EXPECT_EQ(Text(lines, 0, "d_remark"), "首行");
    EXPECT_DOUBLE_EQ(Number(lines, 0, "amt"), 25);
    EXPECT_EQ(Text(lines, 1, "tablecode"), "IMP-P01");
    EXPECT_EQ(Text(lines, 1, "goodsmodal"), "A-1");
    EXPECT_DOUBLE_EQ(Number(lines, 1, "amt"), 3.02);
    EXPECT_EQ(Text(lines, 1, "j1"), "0");
    EXPECT_EQ(Text(lines, 1, "y1"), "3");
    const QString newProductId = Text(lines, 1, "goodsid");

    // The new product keeps the worksheet's code; the new customer got the server's.
    core::MemTable &product = read(QStringLiteral("aa_goods a"), QStringLiteral("tablecode='IMP-P01'"),
                                   QStringLiteral("goodsid asc"));
    ASSERT_EQ(product.rowCount(), 1);
    EXPECT_EQ(Text(product, 0, "name"), "导入新产品");
    // The stored line must point at the very product the import created, not just repeat its code.
    EXPECT_EQ(Text(product, 0, "goodsid"), newProductId);
    core::MemTable &customer = read(QStringLiteral("aa_company a"), QStringLiteral("name='导入客户甲'"),
                                    QStringLiteral("companyid asc"));
    ASSERT_EQ(customer.rowCount(), 1);
    // The number is the server's choice, so the test asks only that there is one.
    EXPECT_FALSE(Text(customer, 0, "tablecode").isEmpty());
    EXPECT_EQ(Text(customer, 0, "linkman"), "李四");
}

TEST_F(ReceiptImportServerTest, AKindFourReceiptAndARefusedBillNumberReadBackAsTheyWereReported)
{
    const QStringList headings = {QStringLiteral("明细行数"), QStringLiteral("收据模式(0-有明细模式 1-无明细模式)"),
                                  QStringLiteral("单据编号"), QStringLiteral("客户名称"),
                                  QStringLiteral("物业费"),   QStringLiteral("停车费")};
    // Maps each item field to the heading of the column that holds its amounts; that heading is
    // also the product name of the line.
    const std::map<QString, QString> items = {{QStringLiteral("*项目1"), QStringLiteral("物业费")},
                                              {QStringLiteral("项目2"), QStringLiteral("停车费")}};
    // Two receipts of one row each. The first adds up to 120 + 30.5 = 150.5; the second has no
    // bill number and an empty second item, so its total is 80 from a single line.
    const QList<QStringList> rows = {{"1", "1", "IMP-0100", "导入客户乙", "120", "30.5"},
                                     {"1", "1", "", "导入客户乙", "80", ""}};
    const auto first = run(imports::ReceiptsWithItemsKind, headings, rows, items);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_FALSE(first[0].failed) << first[0].text.toStdString();
    EXPECT_FALSE(first[1].failed) << first[1].text.toStdString();

    core::MemTable &sales = read(QStringLiteral("v_ss_sale a"), QStringLiteral("kh_name='导入客户乙'"),
                                 QStringLiteral("saleid asc"));
    ASSERT_EQ(sales.rowCount(), 2);
    EXPECT_EQ(Text(sales, 0, "billcode"), "IMP-0100");
    EXPECT_FALSE(Text(sales, 1, "billcode").isEmpty()); // numbered by the server
    EXPECT_EQ(Number(sales, 0, "billtype"), 1);
    EXPECT_DOUBLE_EQ(Number(sales, 0, "totalamt"), 150.5);
    EXPECT_DOUBLE_EQ(Number(sales, 1, "totalamt"), 80);
    // One customer, found again for the second receipt.
    EXPECT_EQ(Text(sales, 0, "companyid"), Text(sales, 1, "companyid"));
    // Copied before the lines are read, since that read replaces the sales rows.
    const QString firstSale = Text(sales, 0, "saleid");
    core::MemTable &lines = read(QStringLiteral("ss_saledetail a"), QStringLiteral("saleid=") + firstSale,
                                 QStringLiteral("saledetailid asc"));
    ASSERT_EQ(lines.rowCount(), 2);
    EXPECT_EQ(Text(lines, 0, "name"), "物业费");
    EXPECT_EQ(Text(lines, 1, "name"), "停车费");
    EXPECT_FALSE(Text(lines, 0, "tablecode").isEmpty()); // the server numbered the new product

    // The same sheet again: the bill number is taken, the other receipt is a new one.
    const auto again = run(imports::ReceiptsWithItemsKind, headings, rows, items);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_TRUE(again[0].failed);
    EXPECT_EQ(again[0].text, "单据编号IMP-0100已存在，请重新输入！");
    EXPECT_FALSE(again[1].failed);
    // Two receipts from the first run plus the unnumbered one from the second. The refused receipt
    // adds nothing, and it does not keep the receipt after it from being saved.
    EXPECT_EQ(read(QStringLiteral("v_ss_sale a"), QStringLiteral("kh_name='导入客户乙'"), QStringLiteral("saleid asc"))
                  .rowCount(),
              3);
    // Products are found by name the second time, not made again.
    EXPECT_EQ(read(QStringLiteral("aa_goods a"), QStringLiteral("name='停车费'"), QStringLiteral("goodsid asc"))
                  .rowCount(),
              1);
}

TEST_F(ReceiptImportServerTest, AProductTheOperatorMayNotCreateFailsItsReceiptAndNothingOfItIsStored)
{
    // 张三 imports receipts and adds customers but may not add products.
    m_server.loginAs(2, QStringLiteral("张三"), QStringLiteral("业务员"), QStringLiteral("0101303,0101403,0100603"));
    // m_settings was filled in SetUp, before this login, so the operator's name has to be changed
    // by hand to agree with the new session.
    m_settings.operatorName = QStringLiteral("张三");
    core::MemTable &known = read(QStringLiteral("aa_goods a"), QStringLiteral("goodsid=2"), QStringLiteral("goodsid asc"));
    ASSERT_EQ(known.rowCount(), 1);
    const QString knownCode = Text(known, 0, "tablecode");
    const QStringList headings = {QStringLiteral("明细行数"), QStringLiteral("收据模式(0-有明细模式 1-无明细模式)"),
                                  QStringLiteral("客户名称"), QStringLiteral("产品编号"),
                                  QStringLiteral("产品名称"), QStringLiteral("单价")};
    // Counts 2 and 1 make two receipts of three rows. The first fails on its second row although
    // its first row is fine; the second uses the known product only. With no quantity column each
    // line counts as one piece, so the second receipt comes to 1 x 20.
    const auto results = run(imports::ReceiptsWithProductsKind, headings,
                             {{"2", "0", "导入客户丙", knownCode, "", "10"},
                              {"", "", "", "IMP-P99", "不许新增的产品", "5"},
                              {"1", "0", "导入客户丙", knownCode, "", "20"}});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0].failed);
    // The headings are sheet row 1, so the second data row is row 3. Only the beginning is
    // compared because the server's own reason follows it.
    EXPECT_TRUE(results[0].text.startsWith(QStringLiteral("第(3)行产品IMP-P99新增失败："))) << results[0].text.toStdString();
    EXPECT_TRUE(results[0].text.contains(QStringLiteral("产品目录"))) << results[0].text.toStdString();
    EXPECT_FALSE(results[1].failed) << results[1].text.toStdString();

    core::MemTable &sales = read(QStringLiteral("v_ss_sale a"), QStringLiteral("kh_name='导入客户丙'"),
                                 QStringLiteral("saleid asc"));
    // One sale and not two: the valid first line of the failed receipt was not saved on its own.
    ASSERT_EQ(sales.rowCount(), 1);
    EXPECT_DOUBLE_EQ(Number(sales, 0, "totalamt"), 20);
    EXPECT_EQ(Text(sales, 0, "opid"), "2"); // saved under his own session
    // No 开单人 column: the importing operator issued it, as a typed receipt.
    EXPECT_EQ(Text(sales, 0, "op_name"), "张三");
    // Zero rows still have to arrive as an open table, or read() itself fails the test; a lost
    // answer cannot pass for an absent product.
    EXPECT_EQ(read(QStringLiteral("aa_goods a"), QStringLiteral("tablecode='IMP-P99'"), QStringLiteral("goodsid asc"))
                  .rowCount(),
              0);
}

TEST_F(ReceiptImportServerTest, AReceiptSheetRunsThroughTheImportRunWithOneEntryPerReceipt)
{
    imports::ImportRunSetup setup;
    setup.kind = imports::ReceiptsWithProductsKind;
    const QStringList headings = {QStringLiteral("明细行数"), QStringLiteral("收据模式(0-有明细模式 1-无明细模式)"),
                                  QStringLiteral("客户名称"), QStringLiteral("产品编号"),
                                  QStringLiteral("产品名称"), QStringLiteral("数量"),
                                  QStringLiteral("单价")};
    setup.mapping = importstest::ReceiptMapping(setup.kind, headings, {});
    // Sheet rows 2 to 5. The first receipt covers rows 2 and 3, row 4 has a quantity that is no
    // number, and row 5 announces two rows where only one is left.
    setup.rows = {{"2", "0", "导入客户丁", "IMP-R01", "导入产品丁", "2", "7.5"},
                  {"", "", "", "IMP-R01", "导入产品丁", "1", "7.5"},
                  {"1", "0", "导入客户丁", "IMP-R01", "导入产品丁", "x", "1"},
                  {"2", "0", "导入客户丁", "IMP-R01", "导入产品丁", "1", "1"}};
    // The receipt import the program registers at start-up, with the account
    // set's amount decimals.
    m_server.session()->point_amt = 2;
    imports::RegisterReceiptImport();
    // Nothing here hands m_settings to the engine, so what this test needs is set on the session
    // beforehand.
    imports::ImportEngine engine;
    engine.run(setup);
    // The factory is global to the test program; clearing it keeps this registration from reaching
    // later tests.
    imports::SetReceiptRowSinkFactory({});

    // Every entry names the sheet row its receipt starts on.
    EXPECT_EQ(importstest::EntryTexts(engine.successes()), QStringList{QStringLiteral("导入成功！行(2)")});
    EXPECT_EQ(importstest::EntryTexts(engine.failures()),
              (QStringList{QStringLiteral("导入失败！行(4)第(4)行数量错误：x"),
                           QStringLiteral("导入失败！行(5)明细行数(2)超出工作表的末尾，只有1行！")}));
    core::MemTable &sales = read(QStringLiteral("v_ss_sale a"), QStringLiteral("kh_name='导入客户丁'"),
                                 QStringLiteral("saleid asc"));
    ASSERT_EQ(sales.rowCount(), 1);
    // 2 + 1 pieces at 7.5 give 22.5. Neither of the two failed receipts left a sale for this
    // customer.
    EXPECT_EQ(Number(sales, 0, "totalqty"), 3);
    EXPECT_DOUBLE_EQ(Number(sales, 0, "totalamt"), 22.5);
}

} // namespace
