// PR_Print: the print data of one receipt, one data set per request.
//
// The wire keys carry the template's printcfg columns shifted by one: "flag"
// is the template family (flag1, 0 = receipts), "flag1" the receipt kind
// (flag2) and "flag2" the data-set index 0..4. "tbid" is the bill (0 in design
// mode: the columns without rows). The data sets and their columns are listed
// in README.md.

#include "MethodContext.h"
#include "MethodError.h"
#include "MethodRegistry.h"
#include "Payload.h"

namespace server {

namespace {

// Set 0: the bill header. The fourteen amount boxes keep their column names.
const char *const kHeaderSql =
    "SELECT a.saleid AS saleid, a.billcode AS \"单据编号\", a.billdate AS \"收款日期\", a.kh_name AS \"客户名称\", "
    "a.linkman AS \"联系人\", a.phone AS \"电话\", a.adr AS \"地址\", a.skfs_name AS \"收款方式\", "
    "a.ywy_name AS \"业务员\", a.department_name AS \"部门\", a.skr_name AS \"收款人\", a.kj_name AS \"会计\", "
    "a.zg_name AS \"主管\", a.op_name AS \"制单人\", "
    "(SELECT group_concat(d.name, '、') FROM ss_saledetail d WHERE d.saleid = a.saleid) AS \"收款事由\", "
    "a.m_remark AS \"备注\", a.totalqty AS \"数量合计\", a.totalamt AS \"金额合计\", a.cnamt AS \"大写金额\", "
    "a.printqty AS \"打印次数\", a.billstate AS \"单据状态\", "
    "a.f1, a.j1, a.y1, a.s1, a.b1, a.q1, a.w1, a.sw1, a.bw1, a.qw1, a.yy1, a.sy1, a.by1, a.qy1 "
    "FROM ss_sale a WHERE a.saleid = ?1";

// Set 1: the product lines in their entry order.
const char *const kLinesSql =
    "SELECT d.saleid AS saleid, row_number() OVER (ORDER BY d.saledetailid) AS \"序号\", "
    "d.tablecode AS \"商品编码\", d.name AS \"商品名称\", d.goodsmodal AS \"规格型号\", d.unit_name AS \"单位\", "
    "d.brand_name AS \"品牌\", d.barcode AS \"条码\", d.qty AS \"数量\", d.price AS \"单价\", d.amt AS \"金额\", "
    "d.d_remark AS \"备注\", "
    "d.f1, d.j1, d.y1, d.s1, d.b1, d.q1, d.w1, d.sw1, d.bw1, d.qw1, d.yy1, d.sy1, d.by1, d.qy1 "
    "FROM ss_saledetail d WHERE d.saleid = ?1 ORDER BY d.saledetailid";

// Sets 2 to 4 are not used by the receipts: open, one key column, no rows.
const char *const kUnusedSql = "SELECT saleid FROM ss_sale WHERE 0 AND saleid = ?1";

Json printData(MethodContext &ctx)
{
    Connection c = ctx.account();
    ctx.requireOperator(c);
    if (ctx.integer("flag") != 0)
        throw MethodError("不支持的打印类型！");
    const long long kind = ctx.integer("flag1");
    if (kind != 0 && kind != 1)
        throw MethodError("不支持的收据类型！");
    const long long index = ctx.integer("flag2");
    if (index < 0 || index > 4)
        throw MethodError("打印数据集序号超出范围！");
    // "condition" is sent empty by every caller; it is not pasted into SQL.
    const long long billId = ctx.integer("tbid");
    const char *sql = index == 0 ? kHeaderSql : index == 1 ? kLinesSql : kUnusedSql;
    Statement s = c.prepare(sql);
    s.bind(1, billId);
    const Payload::Hints hints = {{"收款事由", "nvarchar(2000)"}, {"序号", "int"}};
    Json r;
    r["msg"] = "";
    r["datacontent"] = Payload::fromStatement(s, nullptr, hints);
    return r;
}

} // namespace

RECEIPT_SERVER_METHODS(PrintMethods)
{
    registry.add("PR_Print", &printData);
}

} // namespace server
