/*
 * Ties announcements and notes to their authors. requireAuthor() checks the rows before a write
 * and returns the restriction that write must carry; the stamp functions set the author and
 * last-saver columns with updates of their own. readRestriction() supplies the row filter for
 * reading notes. Tables outside these rules pass through untouched.
 */
#include "OfficeRules.h"

#include "SqlFunctions.h"

#include "MethodError.h"
#include "SqlFragment.h"
#include "TableWrites.h"

namespace server {

namespace {
// Makes the comparison in isReadCount() independent of spacing: "viewcnt = viewcnt + 1" matches.
// Letter case still counts.
std::string compact(const std::string &s)
{
    std::string out;
    for (char ch : s)
        if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n')
            out += ch;
    return out;
}
} // namespace

bool OfficeRules::governs(const std::string &table)
{
    return table == "oa_callboard" || table == "oa_note";
}

bool OfficeRules::isReadCount(const std::string &table, const std::string &set)
{
    return table == "oa_callboard" && compact(set) == "viewcnt=viewcnt+1";
}

std::string OfficeRules::requireAuthor(Connection &c, const Operator &op, const std::string &table,
                                       const std::string &condition, bool deleting)
{
    if (!governs(table))
        return {};
    const std::string key = TableWrites::keyOf(c.database(), table);
    // The brackets keep an OR inside the condition from bypassing the author test. A row without
    // an author counts as someone else's, and one foreign row refuses the whole write.
    Statement s = c.prepareFenced("SELECT count(*) FROM " + table + " WHERE (" + SqlFragment::translate(condition) +
                                      ") AND (opid IS NULL OR opid <> " + std::to_string(op.id) + ")",
                                  Fence::Mode::Read);
    if (s.step() && s.integer(0) > 0) {
        const std::string what = table == "oa_note" ? "该记事信息" : "该公告信息";
        throw MethodError(what + "不是由您所新增，不能" + (deleting ? "删除" : "修改") + "！");
    }
    return "opid = " + std::to_string(op.id);
}

void OfficeRules::stampInsert(Connection &c, const std::string &table, long long id, const Operator &op)
{
    if (!governs(table))
        return;
    const std::string now = SqlFunctions::formatDateTime(SqlFunctions::now());
    Statement s = c.prepare("UPDATE " + table + " SET opid = ?, updateopid = ?, opdate = ?, updatetime = ? WHERE " +
                            TableWrites::keyOf(c.database(), table) + " = ?");
    // Overwrites whatever author and times the inserted row came with.
    s.bind(1, op.id).bind(2, op.id).bind(3, now).bind(4, now).bind(5, id);
    s.run();
}

void OfficeRules::stampUpdate(Connection &c, const std::string &table, const std::string &condition,
                              const Operator &op)
{
    if (!governs(table))
        return;
    TableWrites::update(c, table,
                        "updateopid=" + std::to_string(op.id) + ",updatetime='" +
                            SqlFunctions::formatDateTime(SqlFunctions::now()) + "'",
                        condition, "opid = " + std::to_string(op.id));
}

// The text has OR at its top level, so it needs brackets when joined to another condition with
// AND. A NULL flag counts as shared.
std::string OfficeRules::readRestriction(const std::string &table, const Operator &op)
{
    if (table != "oa_note" && table != "v_oa_note")
        return {};
    return "opid = " + std::to_string(op.id) + " OR ifnull(flag,0) = 0";
}

} // namespace server
