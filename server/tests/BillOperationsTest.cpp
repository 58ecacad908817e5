// The bill operations of the bill query (audit, un-audit, void, un-void,
// delete) under the bill-state rules and the operator's rights, and the
// search conditions of the bill query through the server's fence.

#include "ServerFixture.h"

#include "core/BillSearch.h"
#include "core/Rights.h"
#include "core/SearchWhere.h"

#include "ReceiptServer.h"
#include "SqlFunctions.h"

namespace servertest {
namespace {

const char *const kRefusal = "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->收据查询中添加【";

class BillOperations : public ServerFixture
{
protected:
    std::string operate(int opid, int proflag, long long saleid)
    {
        const int billflag = proflag == 2 || proflag == 3 ? -100 : 0;
        return post("AA_YesNoDelBill", "{" + head(1, opid) + R"(,"modalflag":0,"proflag":)" +
                                           std::to_string(proflag) + R"(,"billflag":)" + std::to_string(billflag) +
                                           R"(,"tbid":)" + std::to_string(saleid) + "}")["msg"]
            .get<std::string>();
    }
    void exec(const std::string &sql) { m_server->database().account(1).exec(sql); }
    // 张三 (staff 2) holds exactly this one of the five operation rights, or none.
    void grantOnly(const std::string &code)
    {
        exec("DELETE FROM xt_authoritydetail WHERE staffid=2 AND tablecode IN "
             "('0101505','0101506','0101507','0101508','0101509')");
        if (!code.empty())
            exec("INSERT INTO xt_authoritydetail (staffid, tablecode) VALUES (2, '" + code + "')");
    }
    std::string state(long long saleid)
    {
        return scalar("SELECT billstate FROM ss_sale WHERE saleid=" + std::to_string(saleid));
    }
};

TEST_F(BillOperations, StateOperationAndRightGiveTheAnswerAndTheNewState)
{
    struct Case
    {
        int proflag;
        int stateBefore;
        bool right;
        std::string msg;   // "refusal" for the missing right's text
        std::string after; // "<none>": deleted
    };
    const std::string notWaiting = "该单据不是待审核状态，不能审核！";
    const std::string notAudited = "该单据不是已审核状态，不能反审核！";
    const std::string voided = "该单据已作废，不能重复作废！";
    const std::string notVoided = "该单据未作废，不能反作废！";
    const std::string onlyWaiting = "只有待审核的单据才能删除！";
    const Case cases[] = {
        // audit
        {0, 0, true, "", "1"},        {0, 1, true, notWaiting, "1"},  {0, 2, true, notWaiting, "2"},
        {0, 0, false, "refusal", "0"},
        // un-audit
        {1, 1, true, "", "0"},        {1, 0, true, notAudited, "0"},  {1, 2, true, notAudited, "2"},
        {1, 1, false, "refusal", "1"},
        // void: waiting and audited bills
        {2, 0, true, "", "2"},        {2, 1, true, "", "2"},          {2, 2, true, voided, "2"},
        {2, 1, false, "refusal", "1"},
        // un-void: back to waiting
        {3, 2, true, "", "0"},        {3, 0, true, notVoided, "0"},   {3, 1, true, notVoided, "1"},
        {3, 2, false, "refusal", "2"},
        // delete: only a waiting bill
        {4, 1, true, onlyWaiting, "1"}, {4, 2, true, onlyWaiting, "2"}, {4, 0, false, "refusal", "0"},
        {4, 0, true, "", "<none>"},
    };
    const char *rights[] = {"0101506", "0101507", "0101508", "0101509", "0101505"};
    const char *words[] = {"审核", "反审核", "作废", "反作废", "删除"};
    const long long bill = 2; // a receipt with two lines
    for (const Case &c : cases) {
        SCOPED_TRACE("proflag " + std::to_string(c.proflag) + " state " + std::to_string(c.stateBefore) +
                     (c.right ? " with" : " without") + " right");
        exec("UPDATE ss_sale SET billstate=" + std::to_string(c.stateBefore) + " WHERE saleid=2");
        grantOnly(c.right ? rights[c.proflag] : "");
        const std::string expected = c.msg == "refusal" ? std::string(kRefusal) + words[c.proflag] + "】权限！" : c.msg;
        EXPECT_EQ(operate(2, c.proflag, bill), expected);
        EXPECT_EQ(state(bill), c.after);
        EXPECT_EQ(scalar("SELECT count(*) FROM ss_saledetail WHERE saleid=2"), c.after == "<none>" ? "0" : "2");
    }
}

TEST_F(BillOperations, AServerStampsWhoAuditedAndVoided)
{
    // The administrator holds every right.
    EXPECT_EQ(operate(1, 0, 1), "");
    EXPECT_EQ(scalar("SELECT billstate || '/' || emp_name || '/' || (emp_date IS NOT NULL) FROM ss_sale WHERE saleid=1"),
              "1/管理员/1");
    EXPECT_EQ(operate(1, 1, 1), "");
    EXPECT_EQ(scalar("SELECT billstate || '/' || ifnull(emp_name,'-') FROM ss_sale WHERE saleid=1"), "0/-");
    EXPECT_EQ(operate(1, 2, 1), "");
    EXPECT_EQ(scalar("SELECT billstate || '/' || zf_name FROM ss_sale WHERE saleid=1"), "2/管理员");
    EXPECT_EQ(operate(1, 3, 1), "");
    EXPECT_EQ(scalar("SELECT billstate || '/' || ifnull(zf_name,'-') FROM ss_sale WHERE saleid=1"), "0/-");
    EXPECT_EQ(scalar("SELECT group_concat(opcontent, ',') FROM (SELECT opcontent FROM v_xt_log WHERE billid=1 AND "
                     "logflag=2 ORDER BY logid)"),
              "审核,反审核,作废,反作废");
}

TEST_F(BillOperations, AForgedRequestWithoutTheRightChangesNothing)
{
    grantOnly("");
    const std::string before = snapshot();
    // A request written without the client, for each operation 张三 lacks.
    for (int proflag = 0; proflag <= 4; ++proflag)
        EXPECT_EQ(operate(2, proflag, 1).rfind(kRefusal, 0), 0u) << proflag;
    // No number outside the five falls through to a delete, whoever asks.
    for (int proflag : {-1, 5, 7, 100})
        EXPECT_EQ(operate(1, proflag, 1), "不支持的单据操作！") << proflag;
    // Another kind of bill is not taken for a receipt.
    EXPECT_EQ(post("AA_YesNoDelBill", "{" + head(1, 1) + R"(,"modalflag":1,"proflag":4,"billflag":0,"tbid":1})")["msg"],
              "不支持的单据类型！");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(BillOperations, EverySearchAndTreeConditionPassesTheFence)
{
    auto read = [this](const QString &where) {
        const Json reply = post("AA_GetPackData", Ascii("{" + head(1, 2) +
                                                       R"(,"flag":1,"tablename":"v_ss_sale a","fldname":"saleid,billtype,billcode,billdate,billstate","sort":"saleid desc","curpage":1,"condition":)" +
                                                       Json(where.toStdString()).dump() + "}"));
        EXPECT_EQ(reply.value("msg", std::string("<none>")), "") << where.toStdString();
        return reply.contains("datacontent") ? rowsOf(reply["datacontent"].get<std::string>()).rows.size() : 0u;
    };
    // Every mode with quotes and wildcards in the text, under every node.
    QStringList nodes = core::BillTreeNodeCaptions();
    nodes.prepend(core::BillTreeRootCaption());
    for (int mode = 0; mode < core::BillSearchModes().size(); ++mode)
        for (const QString &text : {QStringLiteral("O'Neil"), QStringLiteral("50%_'')--;"), QString()}) {
            const auto base = core::BuildSearchWhere(core::BillSearchModes(), mode, text);
            if (!base)
                continue;
            for (const QString &node : nodes)
                read(core::BillListWhere(*base, node));
        }
    // The date is searched as the ISO text the operator types: today's two
    // demo receipts by the whole date, by its month, and none by a wrong day.
    const std::string today = server::SqlFunctions::formatDate(server::SqlFunctions::now());
    const auto byDate = [&](const std::string &text) {
        return read(*core::BuildSearchWhere(core::BillSearchModes(), 2, QString::fromStdString(text)));
    };
    const size_t sameMonth = std::stoul(scalar("SELECT count(*) FROM ss_sale WHERE substr(billdate,1,7)='" +
                                               today.substr(0, 7) + "'"));
    EXPECT_EQ(byDate(today), 2u);
    EXPECT_EQ(byDate(today.substr(0, 7)), sameMonth);
    EXPECT_EQ(byDate("1999-01-01"), 0u);
    // The fuzzy search finds the date too; a product search finds its bill.
    EXPECT_EQ(read(*core::BuildSearchWhere(core::BillSearchModes(), 0, QString::fromStdString(today))), 2u);
    const std::string product = scalar("SELECT name FROM ss_saledetail WHERE saleid=5 ORDER BY saledetailid LIMIT 1");
    EXPECT_GE(read(*core::BuildSearchWhere(core::BillSearchModes(), 10, QString::fromStdString(product))), 1u);
}

} // namespace
} // namespace servertest
