// AA_InputData: one product or customer row of the client's Excel import.
//
// The client sends the captions of the fields it matched ("*产品编号", "单位"...)
// and the row's texts; what a caption means is decided here, and every value
// reaches SQL as a bound parameter. inflag 0 adds products and refuses a code
// that exists; inflag 1 adds products or updates the product of that code;
// inflag 2 adds customers and refuses a code that exists. An empty code is
// numbered by the account set's rule. A refused row is answered with its
// reason in msg.

#include "Access.h"
#include "AuditLog.h"
#include "MasterDataRules.h"
#include "MethodContext.h"
#include "MethodError.h"
#include "MethodRegistry.h"
#include "Numbering.h"
#include "SqlFunctions.h"

#include "core/TextHelpers.h"

#include <QString>

#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace server {

namespace {

// What a caption stores: a column, the category (by name) or the price (a number).
enum class Stored { Text, Category, Price };

// Most captions store plain text, so an entry that names only its column gets Stored::Text; only
// categories and prices state their kind.
struct Column
{
    const char *column;
    Stored kind = Stored::Text;
};

// Keys are captions without the leading "*", so a lookup must go through captionName first. The
// map is a function-local static, built on first use and kept until exit, which lets Target hold a
// plain pointer to it.
const std::map<std::string, Column> &productColumns()
{
    static const std::map<std::string, Column> columns = {
        {"产品编号", {"tablecode"}},        {"产品名称", {"name"}},
        {"规格型号", {"goodsmodal"}},       {"原厂编号", {"providerno"}},
        {"类别", {"goodstypeid", Stored::Category}},
        {"材质", {"texture_name"}},         {"产地", {"parea_name"}},
        {"单位", {"unit_name"}},            {"品牌", {"brand_name"}},
        {"颜色", {"color_name"}},           {"保质期", {"pdays"}},
        {"单价", {"price", Stored::Price}}, {"条码", {"barcode"}},
        {"备注", {"remark"}},               {"自定义1", {"suserdef1"}},
        {"自定义2", {"suserdef2"}},         {"自定义3", {"suserdef3"}},
        {"自定义4", {"suserdef4"}},         {"自定义5", {"suserdef5"}},
        {"自定义6", {"suserdef6"}},
    };
    return columns;
}

const std::map<std::string, Column> &customerColumns()
{
    static const std::map<std::string, Column> columns = {
        {"客户编号", {"tablecode"}}, {"客户名称", {"name"}},
        {"联系电话", {"phone"}},     {"类别", {"companytypeid", Stored::Category}},
        {"联系人", {"linkman"}},     {"微信", {"wxcode"}},
        {"邮编", {"zip"}},           {"地址", {"adr"}},
        {"网址", {"url"}},           {"邮箱", {"e_mail"}},
        {"QQ", {"qq"}},              {"传真", {"fax"}},
        {"税号", {"taxno"}},         {"开户帐号", {"bankno"}},
        {"开户行", {"bank"}},        {"备注", {"remark"}},
    };
    return columns;
}

// What one import kind writes to.
struct Target
{
    // These names are pasted into SQL text, so they must stay literals from targetOf and never
    // come from the request.
    const char *table;
    const char *key;
    const char *categoryTable;
    const char *categoryKey;
    // Both captions must be spelled exactly as in the column map, without "*": inputData compares
    // them with the stripped caption to pick out the code and the name.
    const char *codeCaption;
    const char *nameCaption;
    int numberingRule;
    int auditFlag;
    int rightModule;
    const std::map<std::string, Column> *columns;
};

// Kinds 0 and 1 share one target; what sets them apart is updateExisting in inputData. An unknown
// kind throws here, before a right is looked up, because the right itself depends on the target.
Target targetOf(long long inflag)
{
    if (inflag == 0 || inflag == 1)
        return {"aa_goods", "goodsid", "aa_goodstype", "goodstypeid", "产品编号", "产品名称", Numbering::Product,
                AuditLog::Products, Access::ProductImport, &productColumns()};
    if (inflag == 2)
        return {"aa_company", "companyid", "aa_companytype", "companytypeid", "客户编号", "客户名称",
                Numbering::Customer, AuditLog::Customers, Access::CustomerImport, &customerColumns()};
    throw MethodError("不允许的操作：导入类别" + std::to_string(inflag) + "不存在");
}

// One value to store: a text, a number or a key (null when empty).
struct Value
{
    std::string column;
    std::optional<std::string> text;
    std::optional<double> number;
    std::optional<long long> id;
    bool null = false;
};

// Tests null first and falls back to text, which is dereferenced unchecked: a Value that is not
// null and has neither number nor id must carry a text, even an empty one.
void bindValue(Statement &s, int index, const Value &v)
{
    if (v.null)
        s.bindNull(index);
    else if (v.number)
        s.bind(index, *v.number);
    else if (v.id)
        s.bind(index, *v.id);
    else
        s.bind(index, *v.text);
}

std::optional<double> priceOf(const std::string &text)
{
    if (text.empty())
        return 0.0;
    bool ok = false;
    const double value = QString::fromStdString(text).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Drops a single leading "*", so "*产品编号" and "产品编号" find the same column.
std::string captionName(const std::string &caption)
{
    return !caption.empty() && caption.front() == '*' ? caption.substr(1) : caption;
}

// Works in two stages: the cells are first turned into typed values with no write, then one
// transaction looks up the code and updates or inserts. A bad cell therefore refuses the row
// before anything is stored.
Json inputData(MethodContext &ctx)
{
    Connection c = ctx.account();
    const Target target = targetOf(ctx.integer("inflag"));
    // The add right is asked for even when the row ends up updating an existing product.
    const Operator op = Access::requireRight(ctx, c, Access::code(target.rightModule, RightAction::Add));
    const bool updateExisting = ctx.integer("inflag") == 1;

    const std::vector<std::string> captions = ctx.strings("inputfld");
    const std::vector<std::string> data = ctx.strings("inputdata");
    if (captions.size() != data.size() || static_cast<long long>(captions.size()) != ctx.integer("fldcnt"))
        throw MethodError("不允许的操作：导入字段与数据的个数不一致");

    std::string code, name;
    std::vector<Value> values;
    for (size_t i = 0; i < captions.size(); ++i) {
        const std::string field = captionName(captions[i]);
        const auto found = target.columns->find(field);
        if (found == target.columns->end())
            throw MethodError("不允许的操作：导入字段" + captions[i] + "不存在");
        // Compares columns rather than captions, so "*单位" together with "单位" is caught too. Each
        // column thus appears at most once in the SQL built below.
        for (const Value &v : values)
            if (v.column == found->second.column)
                throw MethodError("不允许的操作：导入字段" + captions[i] + "重复");
        const std::string &cell = data[i];
        Value v;
        v.column = found->second.column;
        switch (found->second.kind) {
        case Stored::Text:
            v.text = cell;
            break;
        case Stored::Price:
            v.number = priceOf(cell);
            if (!v.number)
                throw MethodError(field + "不是数字：" + cell);
            break;
        // An empty cell stores NULL. An unknown name refuses the row instead of creating a
        // category, and if several categories share the name, the lowest key wins.
        case Stored::Category:
            if (cell.empty()) {
                v.null = true;
            } else {
                Statement s = c.prepare(std::string("SELECT ") + target.categoryKey + " FROM " + target.categoryTable +
                                        " WHERE name = ? ORDER BY " + target.categoryKey + " LIMIT 1");
                s.bind(1, cell);
                if (!s.step())
                    throw MethodError("类别不存在：" + cell);
                v.id = s.integer(0);
            }
            break;
        }
        // Code and name stay in values as well; these copies serve the checks, the code lookup and
        // the derived namecode.
        if (field == target.codeCaption)
            code = cell;
        if (field == target.nameCaption)
            name = cell;
        values.push_back(std::move(v));
    }
    // Also catches a row whose name caption was not sent at all, so an update needs the name too.
    if (name.empty())
        throw MethodError(std::string(target.nameCaption) + "不能为空！");

    // Opened before the code lookup, so that the lookup, the numbering, the write, the stamp and
    // the audit entry belong to one transaction.
    Transaction t(c);
    long long existing = 0;
    // With an empty code the lookup is skipped and existing stays 0, so such a row is inserted
    // even when updates are allowed.
    if (!code.empty()) {
        Statement s = c.prepare(std::string("SELECT ") + target.key + " FROM " + target.table +
                                " WHERE tablecode = ? ORDER BY " + target.key + " LIMIT 1");
        s.bind(1, code);
        if (s.step())
            existing = s.integer(0);
    }
    if (existing != 0 && !updateExisting)
        throw MethodError(std::string(target.codeCaption) + "已存在：" + code);

    // No caption maps to namecode, so this cannot duplicate a column. It is rebuilt from the name
    // on updates as well, which keeps the two in step.
    values.push_back(Value{"namecode", core::MakeNameCode(QString::fromStdString(name)).toStdString(), {}, {}, false});
    long long id = existing;
    if (existing != 0) {
        std::string set;
        // The code is left out because the row was found by it. Columns whose captions were not
        // sent keep their old values. The list is never empty, since namecode is in it.
        for (const Value &v : values)
            if (v.column != "tablecode")
                set += (set.empty() ? "" : ", ") + v.column + " = ?";
        Statement s = c.prepare(std::string("UPDATE ") + target.table + " SET " + set + " WHERE " + target.key + " = ?");
        int index = 1;
        // Must skip the same column as the loop that built the SET list, or values land in the
        // wrong placeholders. With code, name and price sent, the list is "name = ?, price = ?,
        // namecode = ?", and index ends at 4, the key in the WHERE clause.
        for (const Value &v : values)
            if (v.column != "tablecode")
                bindValue(s, index++, v);
        s.bind(index, existing);
        s.run();
        MasterDataRules::stampUpdate(c, target.table, std::string(target.key) + "=" + std::to_string(existing), {}, op);
        AuditLog::write(c, op.id, target.auditFlag, existing, code, std::string("导入修改：") + target.table);
    } else {
        if (code.empty()) {
            code = Numbering::next(c, target.numberingRule, target.table, "tablecode", SqlFunctions::now());
            bool hasCode = false;
            // If the code caption was sent with an empty cell, its entry is filled in; otherwise
            // one is appended. Either way tablecode appears once in the INSERT.
            for (Value &v : values)
                if (v.column == "tablecode") {
                    v.text = code;
                    hasCode = true;
                }
            if (!hasCode)
                values.push_back(Value{"tablecode", code, {}, {}, false});
        }
        // Columns and marks grow in step, in the order of values, and the binding loop below
        // relies on that order: three values give "?, ?, ?".
        std::string columns, marks;
        for (const Value &v : values) {
            columns += (columns.empty() ? "" : ", ") + v.column;
            marks += marks.empty() ? "?" : ", ?";
        }
        Statement s = c.prepare(std::string("INSERT INTO ") + target.table + " (" + columns + ") VALUES (" + marks + ")");
        int index = 1;
        for (const Value &v : values)
            bindValue(s, index++, v);
        s.run();
        // Read straight after the insert, since another insert on this connection would change it;
        // the stamp and the audit entry both need this key.
        id = c.lastInsertId();
        MasterDataRules::stampInsert(c, target.table, id, op);
        AuditLog::write(c, op.id, target.auditFlag, id, code, std::string("导入新增：") + target.table);
    }
    t.commit();
    return okResult();
}

} // namespace

RECEIPT_SERVER_METHODS(ImportMethods)
{
    registry.add("AA_InputData", &inputData);
}

} // namespace server
