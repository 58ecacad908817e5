#include "MasterDataRules.h"

#include "MethodError.h"
#include "SqlFragment.h"
#include "SqlFunctions.h"
#include "TableWrites.h"

#include <set>

namespace server {

namespace {

const std::set<std::string> kDictionaries = {"aa_texture", "aa_parea",  "aa_unit",   "aa_brand",    "aa_color",
                                             "aa_chargemodal", "aa_chargetype", "aa_remark", "aa_userdef",
                                             "aa_printway"};

bool audited(const std::string &table)
{
    return table == "aa_company" || table == "aa_goods";
}

std::string quoted(const std::string &text)
{
    std::string out = "'";
    for (char ch : text) {
        out += ch;
        if (ch == '\'')
            out += '\'';
    }
    return out + "'";
}

// Where a dictionary entry's name lives on in receipts: the table and column,
// by the entry's typeflag where a table holds several lists (-1: any).
struct Use
{
    const char *table;
    int typeflag;
    const char *usedIn;
    const char *usedColumn;
};
const Use kUses[] = {
    {"aa_texture", -1, "ss_saledetail", "texture_name"}, {"aa_parea", -1, "ss_saledetail", "parea_name"},
    {"aa_unit", -1, "ss_saledetail", "unit_name"},       {"aa_brand", -1, "ss_saledetail", "brand_name"},
    {"aa_color", -1, "ss_saledetail", "color_name"},     {"aa_chargetype", -1, "ss_sale", "skfs_name"},
    {"aa_remark", 0, "ss_sale", "m_remark"},             {"aa_remark", 1, "ss_saledetail", "d_remark"},
    {"aa_userdef", 0, "ss_sale", "zdy1_name"},           {"aa_userdef", 1, "ss_sale", "zdy2_name"},
    {"aa_userdef", 2, "ss_sale", "zdy3_name"},
};

// Rows other rows refer to by key: a product used by receipts or templates,
// a category in use or with sub-categories, a department with staff, a staff
// member who issued receipts, a print channel that is a staff member's default
// (customers and the other dictionaries: below, by name).
struct Reference
{
    const char *table;  // the table whose rows would be deleted
    const char *from;   // the referring table
    const char *column; // its column holding the key
    const char *message;
};
const Reference kReferences[] = {
    {"aa_goods", "ss_saledetail", "goodsid", "该产品已被收据使用，不能删除！"},
    {"aa_goods", "aa_chargemodaldetail", "goodsid", "该产品已被产品模板使用，不能删除！"},
    {"aa_goodstype", "aa_goods", "goodstypeid", "该分类下已有产品，不能删除！"},
    {"aa_goodstype", "aa_goodstype", "parentid", "该分类下还有子分类，不能删除！"},
    {"aa_companytype", "aa_company", "companytypeid", "该分类下已有客户，不能删除！"},
    {"aa_companytype", "aa_companytype", "parentid", "该分类下还有子分类，不能删除！"},
    {"aa_department", "aa_staff", "departmentid", "该部门下已有员工，不能删除！"},
    {"aa_staff", "ss_sale", "opid", "该员工已开具收据，不能删除！"},
    // A freed id goes to the next new channel: the members' default channel
    // would silently become that one.
    {"aa_printway", "aa_staff", "printwayid", "该打印方式已被员工设为默认打印方式，不能删除！"},
};

bool exists(Connection &c, const std::string &sql, long long id, const std::string &text = {})
{
    Statement s = c.prepare(sql);
    if (text.empty())
        s.bind(1, id);
    else
        s.bind(1, text);
    return s.step();
}

} // namespace

void MasterDataRules::stampInsert(Connection &c, const std::string &table, long long id, const Operator &op)
{
    if (!audited(table))
        return;
    const SqlFunctions::DateTime now = SqlFunctions::now();
    Statement s = c.prepare("UPDATE " + table + " SET startdate = ?, updatetime = ?, updateop = ? WHERE " +
                            TableWrites::keyOf(c.database(), table) + " = ?");
    s.bind(1, SqlFunctions::formatDate(now)).bind(2, SqlFunctions::formatDateTime(now)).bind(3, op.name).bind(4, id);
    s.run();
}

void MasterDataRules::stampUpdate(Connection &c, const std::string &table, const std::string &condition,
                                  const std::string &restriction, const Operator &op)
{
    if (!audited(table))
        return;
    // Server values only; the condition is the one the update itself ran with.
    TableWrites::update(c, table,
                        "updatetime=" + quoted(SqlFunctions::formatDateTime(SqlFunctions::now())) +
                            ",updateop=" + quoted(op.name),
                        condition, restriction);
}

void MasterDataRules::refuseUsedRows(Connection &c, const std::string &table, const std::string &condition,
                                     const std::string &restriction)
{
    const std::string where = SqlFragment::translate(condition);
    if (where.find_first_not_of(" \t\r\n") == std::string::npos)
        return; // the delete refuses an empty condition itself
    const std::string key = TableWrites::keyOf(c.database(), table);
    for (const Reference &ref : kReferences) {
        if (table != ref.table)
            continue;
        Statement s = c.prepareFenced(std::string("SELECT 1 FROM ") + ref.from + " WHERE " + ref.column + " IN (SELECT " +
                                          key + " FROM " + table + " WHERE (" + where + ")" +
                                          (restriction.empty() ? "" : " AND " + restriction) + ") LIMIT 1",
                                      Fence::Mode::Read);
        if (s.step())
            throw MethodError(ref.message);
    }
    const bool dictionary = kDictionaries.count(table) != 0;
    if (!dictionary && table != "aa_company")
        return;
    const bool typed = table == "aa_remark" || table == "aa_userdef";
    Statement rows = c.prepareFenced("SELECT " + key + ", name" + (typed ? ", typeflag" : "") + " FROM " + table +
                                         " WHERE (" + where + ")",
                                     Fence::Mode::Read);
    while (rows.step()) {
        const long long id = rows.integer(0);
        const std::string name = rows.text(1);
        if (table == "aa_company") {
            if (exists(c, "SELECT 1 FROM ss_sale WHERE companyid = ? LIMIT 1", id))
                throw MethodError("客户【" + name + "】已有收据，不能删除！");
            continue;
        }
        if (table == "aa_chargemodal") {
            if (exists(c, "SELECT 1 FROM aa_chargemodaldetail WHERE chargemodalid = ? LIMIT 1", id))
                throw MethodError("产品模板【" + name + "】中还有产品明细，请先在产品模板中删除明细！");
            continue;
        }
        const long long typeflag = typed ? rows.integer(2) : -1;
        for (const Use &use : kUses) {
            if (table != use.table || (use.typeflag >= 0 && use.typeflag != typeflag))
                continue;
            if (exists(c, std::string("SELECT 1 FROM ") + use.usedIn + " WHERE " + use.usedColumn + " = ? LIMIT 1", 0,
                       name))
                throw MethodError("【" + name + "】已被收据使用，不能删除！");
        }
    }
}

} // namespace server
