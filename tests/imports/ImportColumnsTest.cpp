// Every caption of every Excel import kind lands in its own column: one
// workbook row holding a different text under each caption is read by the
// workbook reader, matched by the import's mapping, run through the import
// against the reference server, and each column is read back. A caption
// mapped to a neighbour's column, or to none, leaves some column wrong.

#include "AccountRows.h"
#include "ReceiptSheets.h"
#include "ResultTexts.h"

#include "core/WorkbookReader.h"
#include "core/XlsWriter.h"
#include "imports/ImportEngine.h"
#include "imports/ReceiptImport.h"

#include "support/InProcessServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace imports;

namespace {

// One caption: the text written under it, the column it must reach and what
// that column must then hold.
struct CaptionCase
{
    QString caption;
    QString cell;
    std::string column;
    // Compared as text, in the form AccountRows gives it, so numbers are written as SQLite prints
    // them and a null would read "<null>".
    std::string stored;
};

// GoogleTest makes a new fixture for each test, so each has its own server, folder and book
// counter. A test passes its cases through workbookOf to get a sheet, through import to get them
// stored, and through expectColumns to compare the database with the same cases.
class ImportColumnsTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works against a server
    // that did not start.
    void SetUp() override { ASSERT_TRUE(m_server.started()); }

    // The cases' captions as the headings of a one-sheet workbook with one row
    // of their cells, read back as the wizard reads it.
    core::WorksheetData workbookOf(const std::vector<CaptionCase> &cases, const QStringList &extraHeadings = {},
                                   const QStringList &extraCells = {})
    {
        // Headings go to row 0 and cells to row 1. One column counter runs through the cases and
        // then the extra headings, so the extras stand to the right of the cases.
        core::XlsWriter writer;
        const int sheet = writer.addSheet(QStringLiteral("导入"));
        int column = 0;
        for (const CaptionCase &c : cases) {
            writer.writeText(sheet, 0, column, c.caption);
            // The counter moves only with the second write, which keeps a caption and its cell in
            // the same column.
            writer.writeText(sheet, 1, column++, c.cell);
        }
        for (int i = 0; i < extraHeadings.size(); ++i) {
            writer.writeText(sheet, 0, column, extraHeadings.at(i));
            // value() gives an empty text when there are fewer extra cells than headings, so such
            // a heading gets an empty cell.
            writer.writeText(sheet, 1, column++, extraCells.value(i));
        }
        // The counter gives every workbook of a test its own name, as the product test writes two
        // into the same folder.
        const QString path = m_dir.filePath(QStringLiteral("导入%1.xls").arg(++m_books));
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(writer.save(path));
        QString error;
        auto reader = core::WorkbookReader::open(path, &error);
        core::WorksheetData data;
        // The reader is tested first, so a failed open is reported with its error text and is
        // never dereferenced. The caller then gets an empty sheet.
        EXPECT_TRUE(reader && reader->readSheet(0, &data, &error)) << error.toStdString();
        return data;
    }

    // Runs the sheet as the wizard's run does, the kind's captions matched to
    // its headings (`manual` by hand); true when every row was imported.
    bool import(int kind, const core::WorksheetData &sheet, const std::map<QString, QString> &manual = {})
    {
        ImportRunSetup setup;
        setup.kind = kind;
        setup.mapping = importstest::ReceiptMapping(kind, sheet.headings, manual);
        setup.rows = sheet.rows;
        m_server.session()->point_amt = 2;
        RegisterReceiptImport();
        ImportEngine engine;
        engine.run(setup);
        // Cleared straight after the run and before the result is judged, so it happens whether or
        // not rows failed.
        SetReceiptRowSinkFactory({});
        // Comparing the texts with an empty list, instead of testing a flag, puts the reasons of
        // the failed rows into the test's output.
        EXPECT_EQ(importstest::EntryTexts(engine.failures()), QStringList());
        // No failures is not enough: a run that imported nothing has none either, so at least one
        // success is asked for.
        return engine.failures().isEmpty() && !engine.successes().isEmpty();
    }

    std::vector<std::map<std::string, std::string>> read(const std::string &sql) const
    {
        // Opens the database file read-only for this query and closes it again, so the values come
        // from what was stored and not from the server's answers. A query that SQLite rejects
        // gives no rows.
        return importstest::AccountRows(m_server.accountDatabase()).rows(sql);
    }

    // Every case's column of the one row the query gives.
    void expectColumns(const std::string &query, const std::vector<CaptionCase> &cases)
    {
        const auto rows = read(query);
        // Exactly one row is required: none means the import stored nothing or the query is wrong,
        // two mean a duplicate. A failed ASSERT leaves only this helper, and the calling test goes
        // on.
        ASSERT_EQ(rows.size(), 1u) << query;
        for (const CaptionCase &c : cases) {
            const auto it = rows[0].find(c.column);
            // Tells a column name the table lacks from a wrong value, and keeps the iterator from
            // being read at the end.
            ASSERT_NE(it, rows[0].end()) << c.column;
            EXPECT_EQ(it->second, c.stored) << c.caption.toStdString() << " -> " << c.column;
        }
    }

    testsupport::InProcessServer m_server;
    testsupport::TempDir m_dir;
    int m_books = 0;
};

// The tag goes in front of every text except the product code. Two calls with different tags thus
// describe the same product with other contents, such as 甲名称 and then 乙名称. Category and price are
// left to the caller, since they are not free text.
std::vector<CaptionCase> ProductCases(const QString &tag)
{
    // Both lambdas build the same string, one for the sheet and one as the std::string that the
    // database gives back.
    const auto text = [&tag](const char *what) { return QString(tag + QString::fromUtf8(what)); };
    const auto stored = [&tag](const char *what) { return QString(tag + QString::fromUtf8(what)).toStdString(); };
    std::vector<CaptionCase> cases = {
        {QStringLiteral("*产品编号"), QStringLiteral("COL-P1"), "tablecode", "COL-P1"},
        {QStringLiteral("*产品名称"), text("名称"), "name", stored("名称")},
        {QStringLiteral("规格型号"), text("规格"), "goodsmodal", stored("规格")},
        {QStringLiteral("原厂编号"), text("原厂"), "providerno", stored("原厂")},
        {QStringLiteral("材质"), text("材质"), "texture_name", stored("材质")},
        {QStringLiteral("产地"), text("产地"), "parea_name", stored("产地")},
        {QStringLiteral("单位"), text("单位"), "unit_name", stored("单位")},
        {QStringLiteral("品牌"), text("品牌"), "brand_name", stored("品牌")},
        {QStringLiteral("颜色"), text("颜色"), "color_name", stored("颜色")},
        {QStringLiteral("保质期"), text("保质期"), "pdays", stored("保质期")},
        {QStringLiteral("条码"), text("条码"), "barcode", stored("条码")},
        {QStringLiteral("备注"), text("备注"), "remark", stored("备注")},
    };
    // For n = 3 and the tag 甲 this adds the caption 自定义3 with the cell 甲自定义3, expected in
    // suserdef3.
    for (int n = 1; n <= 6; ++n)
        cases.push_back({QStringLiteral("自定义%1").arg(n), QString(tag + QStringLiteral("自定义%1").arg(n)),
                         "suserdef" + std::to_string(n), QString(tag + QStringLiteral("自定义%1").arg(n)).toStdString()});
    return cases;
}

TEST_F(ImportColumnsTest, EveryProductCaptionFillsItsColumnOnAddAndOnUpdate)
{
    // The category by its name, the price as a number.
    std::vector<CaptionCase> cases = ProductCases(QStringLiteral("甲"));
    // The sheet holds the category's name but the column holds its id, so this case also covers
    // the lookup: 办公用品 must become 5.
    cases.push_back({QStringLiteral("类别"), QStringLiteral("办公用品"), "goodstypeid", "5"});
    cases.push_back({QStringLiteral("单价"), QStringLiteral("12.5"), "price", "12.5"});
    // 12 fixed captions, 6 custom ones and these 2 make 20. A caption added to the mapping without
    // a case here fails at this line, before anything is imported.
    ASSERT_EQ(cases.size(), size_t(MappingCaptions(ProductsKind).size()));
    ASSERT_TRUE(import(ProductsKind, workbookOf(cases)));
    expectColumns("SELECT * FROM aa_goods WHERE tablecode = 'COL-P1'", cases);

    // The second product kind updates the product of the code, every column anew.
    std::vector<CaptionCase> changed = ProductCases(QStringLiteral("乙"));
    // Another category than before, so the id must change from 5 to 6.
    changed.push_back({QStringLiteral("类别"), QStringLiteral("日用百货"), "goodstypeid", "6"});
    changed.push_back({QStringLiteral("单价"), QStringLiteral("7.25"), "price", "7.25"});
    // The last case is the price, 7.25 against 12.5. Were both the same, an update that left the
    // price alone would pass unseen.
    ASSERT_NE(changed.back().stored, cases.back().stored);
    ASSERT_TRUE(import(ProductsKind1, workbookOf(changed)));
    // As expectColumns wants a single row, this also shows that the second run changed the product
    // and did not add another with the same code.
    expectColumns("SELECT * FROM aa_goods WHERE tablecode = 'COL-P1'", changed);
}

TEST_F(ImportColumnsTest, EveryCustomerCaptionFillsItsColumn)
{
    // No two cells are alike, so two captions with swapped columns, such as phone and fax, show up
    // as wrong values. The category is again given by name and stored as an id, 业主 as 4.
    const std::vector<CaptionCase> cases = {
        {QStringLiteral("*客户编号"), QStringLiteral("COL-K1"), "tablecode", "COL-K1"},
        {QStringLiteral("*客户名称"), QStringLiteral("列客户名称"), "name", "列客户名称"},
        {QStringLiteral("联系电话"), QStringLiteral("010-1"), "phone", "010-1"},
        {QStringLiteral("类别"), QStringLiteral("业主"), "companytypeid", "4"},
        {QStringLiteral("联系人"), QStringLiteral("列联系人"), "linkman", "列联系人"},
        {QStringLiteral("微信"), QStringLiteral("列微信"), "wxcode", "列微信"},
        {QStringLiteral("邮编"), QStringLiteral("100001"), "zip", "100001"},
        {QStringLiteral("地址"), QStringLiteral("列地址"), "adr", "列地址"},
        {QStringLiteral("网址"), QStringLiteral("列网址"), "url", "列网址"},
        {QStringLiteral("邮箱"), QStringLiteral("列邮箱"), "e_mail", "列邮箱"},
        {QStringLiteral("QQ"), QStringLiteral("10002"), "qq", "10002"},
        {QStringLiteral("传真"), QStringLiteral("010-3"), "fax", "010-3"},
        {QStringLiteral("税号"), QStringLiteral("列税号"), "taxno", "列税号"},
        {QStringLiteral("开户帐号"), QStringLiteral("6222 4"), "bankno", "6222 4"},
        {QStringLiteral("开户行"), QStringLiteral("列开户行"), "bank", "列开户行"},
        {QStringLiteral("备注"), QStringLiteral("列备注"), "remark", "列备注"},
    };
    // All 16 captions of the mapping need a case, or the test stops here.
    ASSERT_EQ(cases.size(), size_t(MappingCaptions(CustomersKind).size()));
    ASSERT_TRUE(import(CustomersKind, workbookOf(cases)));
    expectColumns("SELECT * FROM aa_company WHERE tablecode = 'COL-K1'", cases);
}

// The header captions of both receipt kinds; "单据编号" names the receipt.
std::vector<CaptionCase> ReceiptHeaderCases(const QString &billCode)
{
    // The order counts: StoredHeaderCases drops the first two entries, and the tests reach the
    // mode as entry 1 and the customer's name, contact, phone and address as entries 5 to 8. The
    // mode's cell is left empty for each test to fill in.
    return {
        {QStringLiteral("*明细行数"), QStringLiteral("1"), "billtype", ""}, // checked apart, below
        {QStringLiteral("*收据模式(0-有明细模式 1-无明细模式)"), QString(), "billtype", ""},
        {QStringLiteral("单据编号"), billCode, "billcode", billCode.toStdString()},
        {QStringLiteral("开单日期"), QStringLiteral("2026-02-14"), "billdate", "2026-02-14"},
        {QStringLiteral("开单人"), QStringLiteral("列开单人"), "op_name", "列开单人"},
        {QStringLiteral("*客户名称"), QStringLiteral("列收据客户"), "kh_name", "列收据客户"},
        {QStringLiteral("联系人"), QStringLiteral("列收据联系人"), "linkman", "列收据联系人"},
        {QStringLiteral("联系电话"), QStringLiteral("020-5"), "phone", "020-5"},
        {QStringLiteral("地址"), QStringLiteral("列收据地址"), "adr", "列收据地址"},
        {QStringLiteral("主管"), QStringLiteral("列主管"), "zg_name", "列主管"},
        {QStringLiteral("会计"), QStringLiteral("列会计"), "kj_name", "列会计"},
        {QStringLiteral("收款人"), QStringLiteral("列收款人"), "skr_name", "列收款人"},
        {QStringLiteral("业务员"), QStringLiteral("列业务员"), "ywy_name", "列业务员"},
        {QStringLiteral("业务部门"), QStringLiteral("列业务部门"), "department_name", "列业务部门"},
        {QStringLiteral("收款方式"), QStringLiteral("列收款方式"), "skfs_name", "列收款方式"},
        {QStringLiteral("备注"), QStringLiteral("列收据备注"), "m_remark", "列收据备注"},
    };
}

// The header cases whose column the saved receipt shows as it was written.
std::vector<CaptionCase> StoredHeaderCases(const std::vector<CaptionCase> &header)
{
    // Skips the line count and the mode, whose expected values are only placeholders. Of the 16
    // header cases 14 remain.
    return {header.begin() + 2, header.end()};
}

TEST_F(ImportColumnsTest, EveryCaptionOfAReceiptWithProductLinesFillsItsColumn)
{
    std::vector<CaptionCase> header = ReceiptHeaderCases(QStringLiteral("COL-R3"));
    // Mode 0 is the receipt with product lines, and billtype is checked against it below.
    header[1].cell = QStringLiteral("0");
    const std::vector<CaptionCase> line = {
        {QStringLiteral("*产品编号"), QStringLiteral("COL-L1"), "tablecode", "COL-L1"},
        {QStringLiteral("*产品名称"), QStringLiteral("列明细名称"), "name", "列明细名称"},
        {QStringLiteral("规格型号"), QStringLiteral("列明细规格"), "goodsmodal", "列明细规格"},
        {QStringLiteral("材质"), QStringLiteral("列明细材质"), "texture_name", "列明细材质"},
        {QStringLiteral("产地"), QStringLiteral("列明细产地"), "parea_name", "列明细产地"},
        {QStringLiteral("单位"), QStringLiteral("列明细单位"), "unit_name", "列明细单位"},
        {QStringLiteral("品牌"), QStringLiteral("列明细品牌"), "brand_name", "列明细品牌"},
        {QStringLiteral("颜色"), QStringLiteral("列明细颜色"), "color_name", "列明细颜色"},
        {QStringLiteral("数量"), QStringLiteral("3"), "qty", "3"},
        {QStringLiteral("单价"), QStringLiteral("2.5"), "price", "2.5"},
        // Never read: the amount is the quantity times the price.
        {QStringLiteral("金额"), QStringLiteral("999"), "amt", "7.5"},
        {QStringLiteral("说明"), QStringLiteral("列明细说明"), "d_remark", "列明细说明"},
        {QStringLiteral("条码"), QStringLiteral("列明细条码"), "barcode", "列明细条码"},
        {QStringLiteral("保质期"), QStringLiteral("列明细保质期"), "pdays", "列明细保质期"},
        {QStringLiteral("自定义1"), QStringLiteral("列自定义1"), "suserdef1", "列自定义1"},
        {QStringLiteral("自定义2"), QStringLiteral("列自定义2"), "suserdef2", "列自定义2"},
        {QStringLiteral("自定义3"), QStringLiteral("列自定义3"), "suserdef3", "列自定义3"},
        {QStringLiteral("自定义4"), QStringLiteral("列自定义4"), "suserdef4", "列自定义4"},
        {QStringLiteral("自定义5"), QStringLiteral("列自定义5"), "suserdef5", "列自定义5"},
        {QStringLiteral("自定义6"), QStringLiteral("列自定义6"), "suserdef6", "列自定义6"},
    };
    std::vector<CaptionCase> all = header;
    all.insert(all.end(), line.begin(), line.end());
    // 16 header captions and 20 line captions, 36 in all, must cover the whole mapping.
    ASSERT_EQ(all.size(), size_t(MappingCaptions(ReceiptsWithProductsKind).size()));
    ASSERT_TRUE(import(ReceiptsWithProductsKind, workbookOf(all)));

    expectColumns("SELECT * FROM ss_sale WHERE billcode = 'COL-R3'", StoredHeaderCases(header));
    // The receipt's id is not known beforehand, so it is read by the bill code and then used to
    // find the detail line.
    const auto sale = read("SELECT saleid, billtype, totalqty, totalamt FROM ss_sale WHERE billcode = 'COL-R3'");
    ASSERT_EQ(sale.size(), 1u);
    EXPECT_EQ(sale[0].at("billtype"), "0");
    EXPECT_EQ(sale[0].at("totalqty"), "3");
    // 3 times 2.5 is 7.5. The 999 in the sheet must not reach the total either.
    EXPECT_EQ(sale[0].at("totalamt"), "7.5");
    // One sheet row must give one detail line, since a second one would fail the row count in
    // expectColumns.
    expectColumns("SELECT * FROM ss_saledetail WHERE saleid = " + sale[0].at("saleid"), line);

    // The product made for the line, and the customer made for the receipt,
    // take the worksheet's texts into their own columns.
    expectColumns("SELECT * FROM aa_goods WHERE tablecode = 'COL-L1'",
                  {line[1], line[2], line[3], line[4], line[5], line[6], line[7], line[9], line[12]});
    // Looked up by name, as the sheet has no customer code. The single row expected here means
    // that the receipt made one customer of that name.
    expectColumns("SELECT * FROM aa_company WHERE name = '列收据客户'", {
                                                                         {header[5].caption, header[5].cell, "name", header[5].stored},
                                                                         {header[6].caption, header[6].cell, "linkman", header[6].stored},
                                                                         {header[7].caption, header[7].cell, "phone", header[7].stored},
                                                                         {header[8].caption, header[8].cell, "adr", header[8].stored},
                                                                     });
}

TEST_F(ImportColumnsTest, EveryItemOfAReceiptWithoutProductLinesBecomesALineNamedByItsColumn)
{
    std::vector<CaptionCase> header = ReceiptHeaderCases(QStringLiteral("COL-R4"));
    // Mode 1 is the receipt without product lines, where each item column becomes a line.
    header[1].cell = QStringLiteral("1");
    // Items 1 to 8 under headings of their own, matched by hand; item k costs k*10.
    QStringList itemHeadings;
    QStringList itemCells;
    std::map<QString, QString> manual;
    for (int k = 1; k <= 8; ++k) {
        itemHeadings << QStringLiteral("收费项%1").arg(k);
        itemCells << QString::number(k * 10);
        // The key is the import's caption and the value the sheet's heading. Only the first
        // caption has a star, so k = 1 maps *项目1 to 收费项1 and k = 2 maps 项目2 to 收费项2.
        manual[(k == 1 ? QStringLiteral("*项目") : QStringLiteral("项目")) + QString::number(k)] = itemHeadings.last();
    }
    // This heading is the import's own caption, so it is matched without an entry in manual.
    itemHeadings << QStringLiteral("说明");
    itemCells << QStringLiteral("列项目说明");
    // Eight items and the remark are the 9 captions beyond the 16 of the header.
    ASSERT_EQ(header.size() + 9, size_t(MappingCaptions(ReceiptsWithItemsKind).size()));
    const core::WorksheetData sheet = workbookOf(header, itemHeadings, itemCells);
    ASSERT_TRUE(import(ReceiptsWithItemsKind, sheet, manual));

    expectColumns("SELECT * FROM ss_sale WHERE billcode = 'COL-R4'", StoredHeaderCases(header));
    const auto sale = read("SELECT saleid, billtype, totalamt FROM ss_sale WHERE billcode = 'COL-R4'");
    ASSERT_EQ(sale.size(), 1u);
    EXPECT_EQ(sale[0].at("billtype"), "1");
    // 10 + 20 + ... + 80 = 360, so an item that was lost or read twice changes the sum.
    EXPECT_EQ(sale[0].at("totalamt"), "360");
    // Sorted by id because SQL promises no order without it, and the loop below pairs line k with
    // item k by position.
    const auto lines = read("SELECT name, qty, price, amt, d_remark FROM ss_saledetail WHERE saleid = " +
                            sale[0].at("saleid") + " ORDER BY saledetailid");
    // Fatal, because the loop indexes all eight lines. They come from a single sheet row.
    ASSERT_EQ(lines.size(), 8u);
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE(k);
        const auto &l = lines[size_t(k - 1)];
        EXPECT_EQ(l.at("name"), QStringLiteral("收费项%1").arg(k).toStdString());
        // An item has no quantity in the sheet and gets 1, so price and amount are equal: item 3
        // shows 30 in both.
        EXPECT_EQ(l.at("qty"), "1");
        EXPECT_EQ(l.at("price"), std::to_string(k * 10));
        EXPECT_EQ(l.at("amt"), std::to_string(k * 10));
        // The sheet has one remark for the row, and every line must carry it.
        EXPECT_EQ(l.at("d_remark"), "列项目说明");
    }
}

} // namespace
