/*
 * Turns right codes into decisions and refusal texts. A check loads the session's operator through
 * the context, lets an administrator pass, and otherwise looks for a row granting the exact code
 * in xt_authoritydetail; failure is thrown as MethodError. Table names become codes through a
 * fixed map, and the same codes are parsed back to word the refusal. Reads of client-named tables
 * take a separate path, which also sets which tables the connection hides from reads.
 */
#include "Access.h"

#include "MethodError.h"

#include <cstdio>
#include <map>
#include <regex>
#include <set>

namespace server {

namespace {

struct ModuleEntry
{
    const char *caption;   // as the refusal's menu path names it
    bool masterDataPath;   // add, modify, delete and export name "基础数据->" instead
};

// The rights catalogue as far as refusals name it (module 1 to 25).
const ModuleEntry kModules[] = {
    {"系统字典", true},      {"部门目录", true},     {"员工目录", true},     {"员工图文", true},
    {"客户分类", false},     {"客户目录", true},     {"导入客户", false},    {"产品分类", false},
    {"产品目录", true},      {"产品图文", true},     {"导入产品资料", false}, {"导入产品图文", false},
    {"收据开单", false},     {"导入收据", false},    {"收据查询", false},    {"收据明细统计", false},
    {"收据汇总统计", false}, {"记事本", true},       {"内部公告", true},     {"打印配置", false},
    {"备份数据", false},     {"表格列配置", false},  {"查看保密图文", false}, {"权限设置", false},
    {"产品模板", true},
};

// Indexed by action number minus 2, so the order must follow RightAction: Browse (2) is entry 0,
// Print (11) is entry 9.
const char *const kActions[] = {"浏览", "新增", "修改", "删除", "审核", "反审核", "作废", "反作废", "导出", "打印"};

// A table left out of this map has module 0, which requireTableRight treats as reserved to
// administrators.
const std::map<std::string, int> &tableModules()
{
    static const std::map<std::string, int> map = {
        {"aa_texture", Access::Dictionaries},        {"aa_parea", Access::Dictionaries},
        {"aa_unit", Access::Dictionaries},           {"aa_brand", Access::Dictionaries},
        {"aa_color", Access::Dictionaries},          {"aa_chargetype", Access::Dictionaries},
        {"aa_printway", Access::Dictionaries},       {"aa_remark", Access::Dictionaries},
        {"aa_userdef", Access::Dictionaries},        {"aa_department", Access::Departments},
        {"aa_staff", Access::Staff},                 {"aa_companytype", Access::CustomerCategories},
        {"aa_company", Access::Customers},           {"aa_goodstype", Access::ProductCategories},
        {"aa_goods", Access::Products},              {"ss_sale", Access::ReceiptEntry},
        {"ss_saledetail", Access::ReceiptEntry},     {"oa_note", Access::Notebook},
        {"oa_callboard", Access::Announcements},     {"xt_printcfg", Access::PrintTemplates},
        {"xt_authoritydetail", Access::RightsSetting},
        // Template names are kept in the dictionaries; their lines under the templates' rights.
        {"aa_chargemodal", Access::Dictionaries},
        {"aa_chargemodaldetail", Access::ProductTemplates},
    };
    return map;
}

// Accepts exactly "01" and five more digits. "0101506" gives module 15 and action 6.
bool parseCode(const std::string &code, int &module, int &action)
{
    if (code.size() != 7 || code.compare(0, 2, "01") != 0)
        return false;
    // Checked before the conversions below, so std::stoi gets digits only and can't throw.
    for (char ch : code)
        if (ch < '0' || ch > '9')
            return false;
    module = std::stoi(code.substr(2, 3));
    action = std::stoi(code.substr(5, 2));
    // These bounds keep module - 1 inside kModules and action - 2 inside kActions; widen them only
    // together with those arrays.
    return module >= 1 && module <= 25 && action >= 2 && action <= 11;
}

} // namespace

std::string Access::code(int module, RightAction action)
{
    char text[16];
    std::snprintf(text, sizeof text, "01%03d%02d", module, static_cast<int>(action));
    return text;
}

int Access::tableModule(const std::string &table)
{
    const auto &map = tableModules();
    const auto it = map.find(table);
    return it == map.end() ? 0 : it->second;
}

// Every value other than 1 counts as a product attachment, not just 0.
int Access::attachmentModule(long long referbilltype)
{
    return referbilltype == 1 ? StaffAttachments : ProductAttachments;
}

// A right is granted by the mere existence of a row. The code is compared as text, so a wrongly
// formatted one simply finds no grant for a non-administrator.
bool Access::hasRight(Connection &c, const Operator &op, const std::string &rightCode)
{
    if (op.admin)
        return true;
    Statement s = c.prepare("SELECT 1 FROM xt_authoritydetail WHERE staffid = ? AND tablecode = ?");
    s.bind(1, op.id).bind(2, rightCode);
    return s.step();
}

Operator Access::requireRight(MethodContext &ctx, Connection &c, const std::string &rightCode)
{
    const Operator op = ctx.requireOperator(c);
    if (!hasRight(c, op, rightCode))
        throw MethodError(refusal(rightCode));
    return op;
}

Operator Access::requireTableRight(MethodContext &ctx, Connection &c, const std::string &table, RightAction action)
{
    const int module = tableModule(table);
    if (module == 0) {
        // No coded right reaches these tables: only administrators write them.
        return requireAdministrator(ctx, c);
    }
    return requireRight(ctx, c, code(module, action));
}

Operator Access::requireAdministrator(MethodContext &ctx, Connection &c)
{
    const Operator op = ctx.requireOperator(c);
    if (!op.admin)
        throw MethodError(administratorRefusal());
    return op;
}

namespace {
const std::set<std::string> kAdministratorsOnly = {"xt_log", "v_xt_log", "xt_loginlog"};
}

// An administrator gets an empty set, so nothing is hidden from him.
void Access::fenceReads(Connection &c, const Operator &op)
{
    c.hideFromReads(op.admin ? std::set<std::string>() : kAdministratorsOnly);
}

void Access::requireReadable(Connection &c, const Operator &op, const std::string &table, const std::string &fields,
                             const std::string &condition, const std::string &sort)
{
    // Stands before the administrator test, so administrators are refused too, with a text that
    // says the table doesn't exist.
    if (table == "xt_password")
        throw MethodError("不允许的操作：表或视图" + table + "不存在");
    if (op.admin)
        return;
    if (table == "v_xt_log" && fields == "*" && (sort.empty() || sort == "logid asc")) {
        // The operation log of one record: its exact form holds no sub-query.
        static const std::regex kRecordLog("billid=[0-9]{1,18} and logflag=([12])");
        // The whole condition must match, so nothing can be appended to it. "billid=42 and
        // logflag=2" requires "0101502", the same with logflag=1 requires "0100902".
        std::smatch m;
        if (std::regex_match(condition, m, kRecordLog)) {
            const std::string browse = code(m[1] == "2" ? ReceiptQuery : Products, RightAction::Browse);
            if (!hasRight(c, op, browse))
                throw MethodError(refusal(browse));
            // Lifts the fence for this one accepted form; otherwise v_xt_log would stay hidden
            // from the operator who may read it here.
            c.hideFromReads({});
            return;
        }
    }
    if (kAdministratorsOnly.count(table))
        throw MethodError(administratorRefusal());
    // The table itself is allowed, but the fields, condition or sort may still name a log in a
    // sub-query, which the fence covers.
    fenceReads(c, op);
}

// Falls back to a text without advice when the code can't be parsed. "0101510" names "收据查询统计" and
// "导出", under the "员工目录->" path.
std::string Access::refusal(const std::string &rightCode)
{
    int module = 0, action = 0;
    if (!parseCode(rightCode, module, action))
        return "操作被阻止！\r\n原因：您没有此项权限！";
    const ModuleEntry &entry = kModules[module - 1];
    std::string name = entry.caption;
    // The receipt query's caption depends on the action: browse (2) and export (10) have their own
    // names, the others share one.
    if (module == ReceiptQuery)
        name = action == 2 ? "收款查询" : action == 10 ? "收据查询统计" : "收据查询";
    const bool masterData = entry.masterDataPath && action != 2;
    return std::string("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在") +
           (masterData ? "基础数据->员工资料->" : "员工目录->员工资料->") + name + "中添加【" +
           kActions[action - 2] + "】权限！";
}

std::string Access::administratorRefusal()
{
    return "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：增加管理员权限！";
}

std::string Access::sessionRefusal()
{
    return "操作被阻止！\r\n原因：请求与当前登录的账套或操作员不符！\r\n建议：请重新登录！";
}

std::string Access::loginRefusal()
{
    return "操作被阻止！\r\n原因：未登录或登录已超时！\r\n建议：请重新登录！";
}

} // namespace server
