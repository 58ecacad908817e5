// PR_Print: the print data sets of a receipt.

#include "ServerFixture.h"

namespace servertest {
namespace {

class PrintMethods : public ServerFixture
{
protected:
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

} // namespace
} // namespace servertest
