/*
 * Adds rows to the change log and prepares the words they carry. write() sends its text through
 * readable(), which looks for a table name after the full-width colon and swaps it for the caption
 * found by ListCaption(). flagOfTable() and recordName() are not called by write(): whoever logs a
 * change passes the flag and the record's name in. No state is kept between calls.
 */
#include "AuditLog.h"

#include "SqlFunctions.h"

#include <algorithm>
#include <utility>

namespace server {

namespace {

// The caption under which an operator knows the list of a table.
const char *ListCaption(const std::string &table)
{
    static const std::pair<const char *, const char *> captions[] = {
        {"aa_brand", "品牌列表"},         {"aa_chargemodal", "产品模板"},  {"aa_chargemodaldetail", "产品模板"},
        {"aa_chargetype", "收款方式"},    {"aa_color", "颜色列表"},        {"aa_company", "客户目录"},
        {"aa_companytype", "客户分类"},   {"aa_department", "部门目录"},   {"aa_goods", "产品目录"},
        {"aa_goodstype", "产品分类"},     {"aa_parea", "产地列表"},        {"aa_picfile", "图文管理"},
        {"aa_printway", "打印通道"},      {"aa_remark", "系统字典"},       {"aa_staff", "员工目录"},
        {"aa_stafflvcfg", "表格列配置"},  {"aa_texture", "材质列表"},      {"aa_unit", "计量单位"},
        {"aa_userdef", "系统字典"},       {"oa_callboard", "内部公告"},    {"oa_note", "记事本"},
        {"ss_sale", "收据"},              {"ss_saledetail", "收据"},       {"xt_accountset", "系统设置"},
        {"xt_log", "系统日志"},           {"xt_printcfg", "打印配置"},
    };
    // The comparison is exact, case included; a table without an entry yields nullptr, on which
    // readable() gives its text back unchanged.
    for (const auto &[name, caption] : captions)
        if (table == name)
            return caption;
    return nullptr;
}

} // namespace

std::string AuditLog::readable(const std::string &content)
{
    // "<what>：<table>[ <condition>]": the table becomes its list's caption.
    static const std::string colon = "：";
    const std::size_t at = content.find(colon);
    if (at == std::string::npos)
        return content;
    // Positions count bytes: in UTF-8 the colon takes three, so in "导入新增：aa_company" it is found
    // at 12 and the table name starts at 15.
    const std::size_t start = at + colon.size();
    // Without a space find() gives npos; capping it at the length keeps the last substr() in
    // range, where it then adds nothing.
    const std::size_t end = std::min(content.find(' ', start), content.size());
    const char *caption = ListCaption(content.substr(start, end - start));
    if (!caption)
        return content;
    return content.substr(0, start) + caption + content.substr(end);
}

void AuditLog::write(Connection &c, int opid, int logflag, long long billid, const std::string &billcode,
                     const std::string &rawContent)
{
    const std::string content = readable(rawContent);
    Statement s = c.prepare("INSERT INTO xt_log (loginflag, opid, opdate, billid, logflag, billcode, opcontent) "
                            "VALUES (0, ?, ?, ?, ?, ?, ?)");
    // The placeholders follow the column list, not the parameter list: billid is third and logflag
    // fourth.
    s.bind(1, opid).bind(2, SqlFunctions::formatDateTime(SqlFunctions::now())).bind(3, billid).bind(4, logflag);
    s.bind(5, billcode).bind(6, content);
    s.run();
}

std::string AuditLog::recordName(Connection &c, const std::string &table, long long key)
{
    // Table and key column enter the SQL as text, so they come only from this list; the key itself
    // is bound.
    static const std::pair<const char *, const char *> keys[] = {
        {"aa_goods", "goodsid"}, {"aa_company", "companyid"}, {"aa_staff", "staffid"}};
    for (const auto &[name, keyColumn] : keys) {
        if (table != name)
            continue;
        // Joining with NULL gives NULL in SQL, hence ifnull; trim drops the space left over when
        // code or name is missing.
        Statement s = c.prepare("SELECT trim(ifnull(tablecode,'') || ' ' || ifnull(name,'')) FROM " + table +
                                " WHERE " + keyColumn + " = ?");
        s.bind(1, key);
        return s.step() ? s.text(0) : std::string();
    }
    return {};
}

int AuditLog::flagOfTable(const std::string &table)
{
    // A receipt's detail rows are logged under the same kind as the receipt.
    if (table == "ss_sale" || table == "ss_saledetail")
        return Receipts;
    if (table == "aa_goods")
        return Products;
    if (table == "aa_company")
        return Customers;
    if (table == "aa_staff")
        return Staff;
    return Other;
}

} // namespace server
