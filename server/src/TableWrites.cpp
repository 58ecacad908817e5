#include "TableWrites.h"

#include "AsciiText.h"
#include "ColumnKinds.h"
#include "MethodError.h"
#include "Numbering.h"
#include "SqlFragment.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <set>

namespace server {

namespace {
// Tables only their own methods change: passwords, rights, settings, logs,
// grid layouts, print templates and the bills.
const std::set<std::string> kGeneric = {
    "aa_department", "aa_goods",      "aa_company",  "aa_texture",     "aa_parea",    "aa_unit",
    "aa_brand",      "aa_color",      "aa_chargetype", "aa_printway",  "aa_chargemodal", "aa_remark",
    "aa_userdef",    "aa_goodstype",  "aa_companytype", "oa_callboard", "oa_note"};

std::string trim(const std::string &s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// A value of a client's value list that is a plain literal, to be bound
// instead of written into the SQL: the statement's text is then the same for
// every row of the same columns, and its connection prepares it once.
struct Literal
{
    enum class Kind { Null, Integer, Real, Text } kind = Kind::Null;
    long long integer = 0;
    std::string text; // a string's characters, or a real number's digits
};

// NULL, 'text' (quotes doubled inside), an integer that fits 64 bits, or a
// decimal number without exponent; nothing for anything else.
std::optional<Literal> plainLiteral(const std::string &value)
{
    const std::string v = trim(value);
    Literal l;
    if (v.size() == 4 && std::equal(v.begin(), v.end(), "NULL", [](char a, char b) {
            return std::toupper(static_cast<unsigned char>(a)) == b;
        }))
        return l;
    if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') {
        l.kind = Literal::Kind::Text;
        for (size_t i = 1; i + 1 < v.size(); ++i) {
            if (v[i] == '\'') {
                if (i + 2 >= v.size() || v[i + 1] != '\'')
                    return std::nullopt; // a lone quote: not one string
                ++i;
            }
            l.text += v[i];
        }
        return l;
    }
    size_t i = v.size() > 1 && (v[0] == '-' || v[0] == '+') ? 1 : 0;
    const size_t digitsStart = i;
    while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])))
        ++i;
    const size_t intDigits = i - digitsStart;
    bool point = false;
    if (i < v.size() && v[i] == '.') {
        point = true;
        ++i;
        while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])))
            ++i;
    }
    if (i != v.size() || (intDigits == 0 && (!point || i == digitsStart + 1)))
        return std::nullopt;
    if (!point) {
        errno = 0;
        char *end = nullptr;
        const long long n = std::strtoll(v.c_str(), &end, 10);
        if (errno == 0 && end == v.c_str() + v.size()) {
            l.kind = Literal::Kind::Integer;
            l.integer = n;
            return l;
        }
    }
    // SQLite reads the digits itself (CAST), exactly as it reads them in SQL.
    l.kind = Literal::Kind::Real;
    l.text = v;
    return l;
}
} // namespace

namespace {
// The category tables keep their tree (level codes, parents, unique codes)
// through AA_Tree1 only; the generic delete is checked against their use.
bool isCategoryTable(const std::string &table)
{
    return table == "aa_goodstype" || table == "aa_companytype";
}

// A write names only the table's own declared columns, and never its key:
// not by its name, nor by one of the names SQLite also gives it. A changed
// key would slip past every check that reads the row again by the key it had,
// and a key the client picks would leave the rows that use it pointing at
// nothing.
void requireOwnColumn(Database &db, const std::string &table, const std::string &name, bool inserting)
{
    const std::string column = lower(name);
    const std::vector<std::string> columns = db.columnsOf(table);
    const std::string key = columns.empty() ? std::string() : columns.front();
    const bool declared = std::find(columns.begin(), columns.end(), column) != columns.end();
    const bool keyAlias = !declared && (column == "rowid" || column == "oid" || column == "_rowid_");
    if (column == key || keyAlias) {
        const std::string what = column == key ? key : column + "（" + table + "的主键" + key + "）";
        throw MethodError(inserting ? "不允许的操作：不能指定" + what
                                    : "不允许的操作：不能修改" + (column == key ? table + "的主键" + key : what));
    }
    if (!declared)
        throw MethodError("不允许的操作：" + table + "没有字段" + name);
}

// The columns of a write whose values are checked against their kind (every
// one but the free texts), for its RETURNING list.
std::vector<std::pair<std::string, ColumnKind>> checkedColumns(Database &db, const std::string &table,
                                                               const std::vector<std::string> &columns)
{
    std::vector<std::pair<std::string, ColumnKind>> out;
    for (const std::string &column : columns) {
        const ColumnKind kind = ColumnKinds::ofDeclaredType(db.declaredType(table, column));
        const bool seen = std::any_of(out.begin(), out.end(), [&](const auto &c) { return c.first == column; });
        if (kind != ColumnKind::Text && !seen)
            out.emplace_back(column, kind);
    }
    return out;
}

std::string returningClause(const std::vector<std::pair<std::string, ColumnKind>> &checked)
{
    std::string out;
    for (const auto &[column, kind] : checked)
        out += (out.empty() ? " RETURNING " : ",") + column;
    return out;
}

// Refuses the statement's current row at the first value that does not fit
// its column; the row holds the checked columns in their order.
void requireFittingValues(const Statement &s, const std::vector<std::pair<std::string, ColumnKind>> &checked)
{
    for (size_t i = 0; i < checked.size(); ++i)
        if (!ColumnKinds::fits(checked[i].second, s.get(), static_cast<int>(i)))
            throw MethodError(ColumnKinds::refusal(checked[i].second, checked[i].first));
}

// Runs a write that returns the checked columns of every row it wrote, and
// refuses it at the first value that does not fit its column (the caller's
// transaction then undoes it). Returns the rows written.
int runFittingWrite(Connection &c, Statement &s, const std::vector<std::pair<std::string, ColumnKind>> &checked)
{
    if (checked.empty()) {
        s.run();
        return c.changes();
    }
    int rows = 0;
    while (s.step()) {
        ++rows;
        requireFittingValues(s, checked);
    }
    return rows;
}
} // namespace

bool TableWrites::genericInsert(const std::string &table)
{
    return kGeneric.count(table) != 0 && !isCategoryTable(table);
}

bool TableWrites::genericUpdate(const std::string &table)
{
    return (kGeneric.count(table) != 0 && !isCategoryTable(table)) || table == "aa_staff";
}

bool TableWrites::genericDelete(const std::string &table)
{
    return kGeneric.count(table) != 0 || table == "aa_staff" || table == "aa_stafflvcfg" || table == "xt_log";
}

void TableWrites::requireTable(Database &db, const std::string &table)
{
    if (!SqlFragment::isIdentifier(table) || !db.isTable(table))
        throw MethodError("不允许的操作：表" + table + "不存在");
}

std::string TableWrites::keyOf(Database &db, const std::string &table)
{
    const auto cols = db.columnsOf(table);
    if (cols.empty())
        throw MethodError("不允许的操作：表" + table + "不存在");
    return cols.front();
}

long long TableWrites::insert(Connection &c, const std::string &table, const std::string &columnsText,
                              const std::string &valuesText, int numberingRule,
                              const std::vector<std::pair<std::string, std::string>> &extra)
{
    auto columns = SqlFragment::parseColumnList(columnsText);
    if (!columns || columns->empty())
        throw MethodError("字段列表不合法！");
    for (const std::string &column : *columns)
        requireOwnColumn(c.database(), table, column, true);
    for (const auto &[column, value] : extra)
        requireOwnColumn(c.database(), table, column, true);
    std::vector<std::string> values;
    const std::string translated = SqlFragment::translate(valuesText);
    if (!trim(translated).empty())
        values = SqlFragment::splitTopLevel(translated);
    std::vector<std::pair<std::string, std::string>> bound = extra;
    const std::string last = columns->back();
    const bool numbered = numberingRule != 0 && Numbering::numberedColumn(numberingRule, table, last);
    if (numbered && (values.size() + 1 == columns->size() ||
                     (values.size() == columns->size() && trim(values.back()) == "''"))) {
        if (values.size() == columns->size())
            values.pop_back();
        columns->pop_back();
        bound.insert(bound.begin(), {last, Numbering::next(c, numberingRule, table, last, SqlFunctions::now())});
    }
    if (values.size() != columns->size())
        throw MethodError("字段数与值的个数不一致！");
    // Plain literals are bound when every value is one; otherwise the values
    // are compiled as they stand.
    std::vector<Literal> literals;
    for (const std::string &value : values) {
        std::optional<Literal> l = plainLiteral(value);
        if (!l) {
            literals.clear();
            break;
        }
        literals.push_back(std::move(*l));
    }
    const bool allBound = literals.size() == values.size();
    std::string sql = "INSERT INTO " + table + " (";
    std::string vals;
    for (size_t i = 0; i < columns->size(); ++i) {
        sql += (i ? "," : "") + (*columns)[i];
        vals += i ? "," : "";
        if (!allBound)
            vals += values[i];
        else
            vals += literals[i].kind == Literal::Kind::Real ? "CAST(? AS REAL)" : "?";
    }
    std::vector<std::string> written = *columns;
    for (const auto &[col, value] : bound) {
        if (!SqlFragment::isIdentifier(col))
            throw MethodError("字段列表不合法！");
        sql += "," + col;
        vals += ",?";
        written.push_back(col);
    }
    if (columns->empty() && !bound.empty()) {
        sql.erase(sql.find('(') + 1, 1);
        vals.erase(0, 1);
    }
    const auto checked = checkedColumns(c.database(), table, written);
    sql += ") VALUES (" + vals + ")" + returningClause(checked);
    Statement s = allBound ? c.prepareFencedKept(sql, table) : c.prepareFenced(sql, Fence::Mode::Write, table);
    int index = sqlite3_bind_parameter_count(s.get()) - static_cast<int>(bound.size() + literals.size()) + 1;
    for (const Literal &l : literals) {
        switch (l.kind) {
        case Literal::Kind::Null:
            s.bindNull(index++);
            break;
        case Literal::Kind::Integer:
            s.bind(index++, l.integer);
            break;
        case Literal::Kind::Real:
        case Literal::Kind::Text:
            s.bind(index++, l.text);
            break;
        }
    }
    for (const auto &[col, value] : bound)
        s.bind(index++, value);
    runFittingWrite(c, s, checked);
    return c.lastInsertId();
}

void TableWrites::duplicateTest(Connection &c, const std::string &table, const std::string &condition,
                                const std::string &caption)
{
    const std::string where = SqlFragment::translate(condition);
    if (trim(where).empty())
        return;
    Statement s = c.prepareFenced("SELECT count(*) FROM " + table + " WHERE " + where, Fence::Mode::Read);
    if (s.step() && s.integer(0) > 0)
        throw MethodError((caption.empty() ? std::string("该记录") : caption) + "已存在，请重新输入！");
}

void TableWrites::updateCheck(Connection &c, const std::string &table, const std::string &checkfld,
                              const std::string &checkid)
{
    const std::string fld = SqlFragment::translate(checkfld);
    if (trim(fld).empty())
        return;
    std::string sql = "SELECT count(*) FROM " + table + " WHERE (" + fld + ")";
    const std::string id = SqlFragment::translate(checkid);
    if (!trim(id).empty())
        sql += " AND NOT (" + id + ")";
    Statement s = c.prepareFenced(sql, Fence::Mode::Read);
    if (s.step() && s.integer(0) > 0)
        throw MethodError("该记录已存在（编号或名称重复），请重新输入！");
}

int TableWrites::update(Connection &c, const std::string &table, const std::string &set,
                        const std::string &condition, const std::string &extraWhere)
{
    const std::string assignments = SqlFragment::translate(set);
    const std::string where = SqlFragment::translate(condition);
    if (trim(assignments).empty())
        throw MethodError("没有要修改的内容！");
    if (trim(where).empty())
        throw MethodError("不允许的操作：修改必须带条件");
    const std::vector<std::string> columns = assignedColumns(set);
    for (const std::string &col : columns)
        requireOwnColumn(c.database(), table, col, false);
    const auto checked = checkedColumns(c.database(), table, columns);
    std::string sql = "UPDATE " + table + " SET " + assignments + " WHERE (" + where + ")";
    if (!extraWhere.empty())
        sql += " AND " + extraWhere;
    Statement s = c.prepareFenced(sql + returningClause(checked), Fence::Mode::Write, table);
    return runFittingWrite(c, s, checked);
}

void TableWrites::requireFittingRow(Connection &c, const std::string &table, long long id)
{
    const auto checked = checkedColumns(c.database(), table, c.database().columnsOf(table));
    if (checked.empty())
        return;
    std::string columns;
    for (const auto &[column, kind] : checked)
        columns += (columns.empty() ? "" : ",") + column;
    Statement s = c.prepare("SELECT " + columns + " FROM " + table + " WHERE " + keyOf(c.database(), table) + " = ?");
    s.bind(1, id);
    if (s.step())
        requireFittingValues(s, checked);
}

std::vector<long long> TableWrites::keysWhere(Connection &c, const std::string &table, const std::string &condition,
                                              const std::string &extraWhere)
{
    const std::string where = SqlFragment::translate(condition);
    if (trim(where).empty())
        return {};
    const std::string key = keyOf(c.database(), table);
    Statement s = c.prepareFenced("SELECT " + key + " FROM " + table + " WHERE (" + where + ")" +
                                      (extraWhere.empty() ? "" : " AND " + extraWhere) + " ORDER BY " + key,
                                  Fence::Mode::Read);
    std::vector<long long> keys;
    while (s.step())
        keys.push_back(s.integer(0));
    return keys;
}

int TableWrites::remove(Connection &c, const std::string &table, const std::string &condition,
                        const std::string &extraWhere)
{
    const std::string where = SqlFragment::translate(condition);
    if (trim(where).empty())
        throw MethodError("不允许的操作：删除必须带条件");
    std::string sql = "DELETE FROM " + table + " WHERE (" + where + ")";
    if (!extraWhere.empty())
        sql += " AND " + extraWhere;
    Statement s = c.prepareFenced(sql, Fence::Mode::Write, table);
    s.run();
    return c.changes();
}

std::vector<std::string> TableWrites::assignedColumns(const std::string &set)
{
    std::vector<std::string> out;
    for (const std::string &piece : SqlFragment::splitTopLevel(SqlFragment::translate(set))) {
        const auto eq = piece.find('=');
        const std::string name = eq == std::string::npos ? std::string() : trim(piece.substr(0, eq));
        if (!SqlFragment::isIdentifier(name))
            throw MethodError("修改内容不合法！");
        out.push_back(name);
    }
    return out;
}

long long TableWrites::keyValue(const std::string &piece, const std::string &key)
{
    const std::string p = trim(piece);
    const auto eq = p.find('=');
    if (eq == std::string::npos)
        throw MethodError("明细条件不合法：" + piece);
    std::string name = trim(p.substr(0, eq));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
    const std::string id = trim(p.substr(eq + 1));
    if (name != key || id.empty() || id.size() > 18 ||
        id.find_first_not_of("0123456789") != std::string::npos)
        throw MethodError("明细条件不合法：" + piece);
    return std::stoll(id);
}

} // namespace server
