// PR_Print: the print data of one receipt, one data set per request.
//
// The wire keys carry the template's printcfg columns shifted by one: "flag"
// is the template family (flag1, 0 = receipts), "flag1" the receipt kind
// (flag2) and "flag2" the data-set index 0..4. "tbid" is the bill (0 in design
// mode: the columns without rows). The data sets and their columns are listed
// in README.md.

#include "FileStore.h"
#include "MethodContext.h"
#include "MethodError.h"
#include "MethodRegistry.h"
#include "Payload.h"
#include "SqlFunctions.h"
#include "UploadSpool.h"

#include <sodium.h>

#include <cctype>
#include <fstream>
#include <optional>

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
    // The bill's header is fetched once for every print of it (every client
    // print, preview and export, and each bill of a merged print): that
    // fetch counts the print, and the paper shows the count with this print.
    // Design mode (no bill) counts nothing.
    const bool counted = index == 0 && billId != 0;
    std::optional<Transaction> t;
    if (counted) {
        t.emplace(c);
        Statement raise = c.prepare("UPDATE ss_sale SET printqty = ifnull(printqty,0) + 1 WHERE saleid = ?");
        raise.bind(1, billId);
        raise.run();
    }
    Statement s = c.prepare(sql);
    s.bind(1, billId);
    const Payload::Hints hints = {{"收款事由", "nvarchar(2000)"}, {"序号", "int"}};
    Json r;
    r["msg"] = "";
    r["datacontent"] = ctx.largeValue("datacontent", Payload::fromStatement(s, nullptr, hints));
    s = Statement();
    if (t)
        t->commit();
    return r;
}

// The name a new template is stored under: the client's name with a random
// part that no client makes for its own templates ("ss_receipt_y3.fr3" becomes
// "ss_receipt_y3-1f0c9a2b7d4e.fr3"), so uploads of two clients never collide.
std::string storedTemplateName(const std::string &given)
{
    std::string stem = given.substr(0, given.size() - 4);
    if (stem.size() > 60)
        stem.resize(60);
    unsigned char random[6];
    randombytes_buf(random, sizeof random);
    static const char hex[] = "0123456789abcdef";
    std::string tag;
    for (unsigned char b : random) {
        tag += hex[b >> 4];
        tag += hex[b & 15];
    }
    return stem + "-" + tag + ".fr3";
}

bool isTemplateName(const std::string &name)
{
    if (!FileStore::isPlainName(name) || name.size() <= 4 || name.size() > 100)
        return false;
    std::string ext = name.substr(name.size() - 4);
    for (char &c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".fr3";
}

// Whether a file is a template of the report engine's own declarative format
// (an object whose "format" is "receipt-report"), read as it streams by:
// the file is never held whole.
bool isReportTemplate(const std::filesystem::path &file)
{
    struct FormatFinder : nlohmann::json_sax<Json>
    {
        int depth = 0;
        bool object = false;
        bool formatKey = false;
        std::string format;
        bool value()
        {
            formatKey = false;
            return true;
        }
        bool null() override { return value(); }
        bool boolean(bool) override { return value(); }
        bool number_integer(number_integer_t) override { return value(); }
        bool number_unsigned(number_unsigned_t) override { return value(); }
        bool number_float(number_float_t, const string_t &) override { return value(); }
        bool string(string_t &s) override
        {
            if (formatKey && depth == 1)
                format = s;
            return value();
        }
        bool binary(binary_t &) override { return value(); }
        bool start_object(std::size_t) override
        {
            if (depth == 0)
                object = true;
            formatKey = false;
            return ++depth <= 64;
        }
        bool key(string_t &k) override
        {
            formatKey = depth == 1 && k == "format";
            return true;
        }
        bool end_object() override
        {
            --depth;
            return true;
        }
        bool start_array(std::size_t) override
        {
            formatKey = false;
            return ++depth <= 64;
        }
        bool end_array() override
        {
            --depth;
            return true;
        }
        bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
        {
            return false;
        }
    } finder;
    std::ifstream in(file, std::ios::binary);
    return in && Json::sax_parse(in, &finder) && finder.object && finder.format == "receipt-report";
}

// PR_File: stores an uploaded template in the template store and records its
// row. A name the store already holds is an update of that template (the
// client had it from here); any other name is a new template, stored under a
// name of the server's making, which the reply gives back as "printfile". The
// uploader and the time are the server's own, not what the body claims.
Json storeTemplate(MethodContext &ctx)
{
    Connection c = ctx.account();
    const Operator op = ctx.requireOperator(c);
    MethodContext::requireRight(c, op, "0102006");
    const std::string given = ctx.text("printfile");
    if (!isTemplateName(given))
        throw MethodError("不允许的样式文件名：" + given);
    UploadSpool &upload = ctx.upload();
    // Only the report engine's own declarative format is shared between clients.
    if (!upload.hasFile() || upload.fileSize() == 0 || !isReportTemplate(upload.file()))
        throw MethodError("上传的文件不是打印样式文件！");
    const long long flag1 = ctx.integer("flag1");
    const long long flag2 = ctx.integer("flag2");
    const long long qty = ctx.integer("qty", 2);
    if (flag1 != 0 || (flag2 != 0 && flag2 != 1) || qty < 1 || qty > 5)
        throw MethodError("不支持的打印样式类型！");

    Statement find = c.prepare("SELECT printcfgid FROM xt_printcfg WHERE PrintFile = ?1");
    find.bind(1, given);
    long long existing = 0;
    if (find.step())
        existing = find.integer(0);
    const std::string name = existing ? given : storedTemplateName(given);
    const auto folder = ctx.db().fileStore() / "print";
    const auto file = FileStore::resolve(folder, name);
    if (!file)
        throw MethodError("不允许的样式文件名：" + name);
    const std::string now = SqlFunctions::formatDateTime(SqlFunctions::now());

    Transaction t(c);
    Statement w = c.prepare(existing
        ? "UPDATE xt_printcfg SET stylename=?1, DefaultName=?2, MydefineName=?3, curno=?4, flag1=?5, flag2=?6, "
          "qty=?7, defaultstyle=?8, remark=?9, postop=?10, postaccountid=?11, postdatetime=?12 WHERE PrintFile=?13"
        : "INSERT INTO xt_printcfg (stylename, DefaultName, MydefineName, curno, flag1, flag2, qty, defaultstyle, "
          "remark, postop, postaccountid, postdatetime, PrintFile) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13)");
    w.bind(1, ctx.text("stylename"))
        .bind(2, ctx.text("defaultname"))
        .bind(3, ctx.text("mydefinename"))
        .bind(4, ctx.integer("curno"))
        .bind(5, flag1)
        .bind(6, flag2)
        .bind(7, qty)
        .bind(8, ctx.integer("defaultstyle") != 0 ? 1 : 0)
        .bind(9, ctx.text("remark"))
        .bind(10, op.name)
        .bind(11, ctx.accountId())
        .bind(12, now)
        .bind(13, name);
    w.run();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!upload.moveTo(*file))
        throw MethodError("样式文件保存失败！");
    t.commit();
    Json r;
    r["msg"] = "";
    r["postdatetime"] = now;
    r["printfile"] = name;
    return r;
}

} // namespace

RECEIPT_SERVER_METHODS(PrintMethods)
{
    registry.add("PR_Print", &printData);
    registry.add("PR_File", &storeTemplate);
}

} // namespace server
