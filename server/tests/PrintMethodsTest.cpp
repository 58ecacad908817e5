// PR_Print: the print data sets of a receipt; PR_File and the template store.

#include "ServerFixture.h"

#include "FileStore.h"

#include <QByteArray>
#include <regex>

namespace servertest {
namespace {

class PrintMethods : public ServerFixture
{
protected:
    // A PR_File body as the client sends it; the file in MIME Base64 (76-character lines).
    std::string upload(int opid, const std::string &printFile, const std::string &file, const std::string &style)
    {
        const QByteArray plain = QByteArray::fromStdString(file).toBase64();
        std::string mime;
        for (qsizetype i = 0; i < plain.size(); i += 76)
            mime += (i ? "\r\n" : "") + plain.mid(i, 76).toStdString();
        Json b = Json::object();
        b["loginflag"] = "0";
        b["accountid"] = 1;
        b["opid"] = opid;
        for (const auto &[key, value] :
             std::vector<std::pair<std::string, std::string>>{{"stylename", style}, {"defaultname", "有明细收据"},
                                                              {"mydefinename", "收据"}, {"printfile", printFile},
                                                              {"flag1", "0"}, {"flag2", "0"}, {"qty", "2"},
                                                              {"curno", "3"}, {"defaultstyle", "-1"},
                                                              {"remark", "说明"}, {"filedata", mime},
                                                              {"postop", "冒名者"}})
            b[key] = value;
        return b.dump(-1, ' ', true);
    }
    std::string storeFile(const std::string &name)
    {
        return server::FileStore::read(m_options.dataFolder + "/files/print/" + name).value_or("<missing>");
    }
    static std::string templateText(const std::string &name)
    {
        return R"({"format":"receipt-report","version":1,"name":")" + name + R"(","bands":[]})" +
               std::string(200, ' ');
    }

    std::string body(int family, int kind, int index, long long billId)
    {
        Json b = Json::object();
        b["loginflag"] = "0";
        b["accountid"] = 1;
        b["opid"] = 2;
        b["flag"] = family;
        b["flag1"] = kind;
        b["flag2"] = index;
        b["tbid"] = billId;
        b["condition"] = "";
        return b.dump(-1, ' ', true);
    }
};

TEST_F(PrintMethods, HeaderAndLinesOfABill)
{
    const std::string saleid = scalar("SELECT min(saleid) FROM ss_sale WHERE billtype = 0");
    const long long id = std::stoll(saleid);
    const Json head = post("PR_Print", body(0, 0, 0, id));
    ASSERT_EQ(head["msg"], "");
    const Rows h = rowsOf(head["datacontent"].get<std::string>());
    ASSERT_EQ(h.rows.size(), 1u);
    EXPECT_EQ(h.at(0, "单据编号"), scalar("SELECT billcode FROM ss_sale WHERE saleid = " + saleid));
    EXPECT_EQ(h.at(0, "客户名称"), scalar("SELECT kh_name FROM ss_sale WHERE saleid = " + saleid));
    EXPECT_FALSE(h.at(0, "收款日期").empty());
    EXPECT_EQ(h.at(0, "大写金额"), scalar("SELECT cnamt FROM ss_sale WHERE saleid = " + saleid));
    EXPECT_GE(h.column("qy1"), 0);
    EXPECT_GE(h.column("金额合计"), 0);

    const Json lines = post("PR_Print", body(0, 0, 1, id));
    const Rows l = rowsOf(lines["datacontent"].get<std::string>());
    ASSERT_EQ(std::to_string(l.rows.size()), scalar("SELECT count(*) FROM ss_saledetail WHERE saleid = " + saleid));
    EXPECT_EQ(l.at(0, "序号"), "1");
    EXPECT_FALSE(l.at(0, "商品名称").empty());
}

// Every print of a bill fetches its header once (a merged print once per
// bill, each with the template's other sets): that fetch counts the print, and
// the header carries the count with it. Design mode counts nothing.
TEST_F(PrintMethods, EachPrintOfABillIsCounted)
{
    auto counts = [this] {
        return scalar("SELECT group_concat(saleid || ':' || printqty, ',') FROM (SELECT * FROM ss_sale "
                      "WHERE saleid <= 4 ORDER BY saleid)");
    };
    ASSERT_EQ(counts(), "1:0,2:0,3:0,4:0");
    auto print = [this](long long billId, int sets) {
        std::string printed;
        for (int index = 0; index < sets; ++index) {
            const Json r = post("PR_Print", body(0, 0, index, billId));
            EXPECT_EQ(r["msg"], "");
            if (index == 0 && billId != 0)
                printed = rowsOf(r["datacontent"].get<std::string>()).at(0, "打印次数");
        }
        return printed;
    };
    // One print with a two-set template.
    EXPECT_EQ(print(1, 2), "1");
    EXPECT_EQ(counts(), "1:1,2:0,3:0,4:0");
    // The designer and the template preview fetch every set without a bill.
    print(0, 5);
    EXPECT_EQ(counts(), "1:1,2:0,3:0,4:0");
    // A merged print of three bills, the last selected first; then a reprint.
    for (const long long bill : {4, 3, 2})
        EXPECT_EQ(print(bill, 2), "1");
    EXPECT_EQ(counts(), "1:1,2:1,3:1,4:1");
    EXPECT_EQ(print(1, 1), "2");
    EXPECT_EQ(counts(), "1:2,2:1,3:1,4:1");
    // A bill that is not there counts nothing and changes nothing.
    const std::string before = snapshot();
    print(999, 2);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(PrintMethods, DesignModeGivesColumnsWithoutRows)
{
    for (int index = 0; index < 5; ++index) {
        const Json r = post("PR_Print", body(0, 1, index, 0));
        ASSERT_EQ(r["msg"], "") << index;
        const Rows rows = rowsOf(r["datacontent"].get<std::string>());
        EXPECT_TRUE(rows.rows.empty()) << index;
        EXPECT_FALSE(rows.columns.empty()) << index;
    }
    EXPECT_GE(rowsOf(post("PR_Print", body(0, 0, 0, 0))["datacontent"].get<std::string>()).column("单据编号"), 0);
}

TEST_F(PrintMethods, RefusesWhatItDoesNotServe)
{
    EXPECT_EQ(msg("PR_Print", body(1, 0, 0, 1)), "不支持的打印类型！");
    EXPECT_EQ(msg("PR_Print", body(0, 2, 0, 1)), "不支持的收据类型！");
    EXPECT_EQ(msg("PR_Print", body(0, 0, 5, 1)), "打印数据集序号超出范围！");
}

TEST_F(PrintMethods, DemoTemplatesAreInTheStore)
{
    const Rows rows = rowsOf(post("PR_Warn", "{" + head(1, 2) + "}")["datacontent"].get<std::string>());
    ASSERT_EQ(rows.rows.size(), 2u);
    for (size_t i = 0; i < rows.rows.size(); ++i) {
        const std::string name = rows.at(i, "PrintFile");
        const Json file = post("AA_GetFile", "{" + head(1, 2) + R"(,"fileflag":"2","fileuid":")" + name + "\"}");
        const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(file["filecontent"]));
        EXPECT_TRUE(bytes.contains("\"format\": \"receipt-report\"")) << name;
    }
}

TEST_F(PrintMethods, NewUploadGetsANameOfTheServersMaking)
{
    const std::string text = templateText("甲");
    const Json first = post("PR_File", upload(1, "ss_receipt_y3.fr3", text, "甲样式"));
    ASSERT_EQ(first["msg"], "");
    const std::string stored = first["printfile"];
    EXPECT_TRUE(std::regex_match(stored, std::regex(R"(ss_receipt_y3-[0-9a-f]{12}\.fr3)"))) << stored;
    EXPECT_EQ(storeFile(stored), text);
    EXPECT_FALSE(first["postdatetime"].get<std::string>().empty());
    // The uploader is the operator of the request, not the name the body gives.
    EXPECT_EQ(scalar("SELECT postop || '|' || defaultstyle || '|' || qty || '|' || stylename FROM xt_printcfg "
                     "WHERE PrintFile = '" + stored + "'"),
              "管理员|1|2|甲样式");

    // Another client's template of the same local name: a second row, its own file.
    const Json second = post("PR_File", upload(1, "ss_receipt_y3.fr3", templateText("乙"), "乙样式"));
    ASSERT_EQ(second["msg"], "");
    EXPECT_NE(second["printfile"], stored);
    EXPECT_EQ(storeFile(stored), text);
    EXPECT_EQ(scalar("SELECT count(*) FROM xt_printcfg WHERE PrintFile LIKE 'ss_receipt_y3-%'"), "2");

    // Uploading a template under the name the store gave it updates it in place.
    const Json again = post("PR_File", upload(1, stored, templateText("甲2"), "甲样式改"));
    ASSERT_EQ(again["msg"], "");
    EXPECT_EQ(again["printfile"], stored);
    EXPECT_EQ(storeFile(stored), templateText("甲2"));
    EXPECT_EQ(scalar("SELECT stylename FROM xt_printcfg WHERE PrintFile = '" + stored + "'"), "甲样式改");
    EXPECT_EQ(scalar("SELECT count(*) FROM xt_printcfg"), "4");
}

TEST_F(PrintMethods, UploadRefusals)
{
    const std::string before = snapshot();
    for (const char *bad : {"../x.fr3", "x.txt", "sub/x.fr3", ".fr3", "a\\b.fr3"})
        EXPECT_EQ(msg("PR_File", upload(1, bad, templateText("x"), "x")).rfind("不允许的样式文件名", 0), 0u) << bad;
    EXPECT_EQ(msg("PR_File", upload(1, "x.fr3", "object Report1: TfrxReport end", "x")), "上传的文件不是打印样式文件！");
    // The operator without the print configuration's audit right.
    EXPECT_EQ(msg("PR_File", upload(2, "x.fr3", templateText("x"), "x")).rfind("操作被阻止！", 0), 0u);
    EXPECT_EQ(snapshot(), before);
}

} // namespace
} // namespace servertest
