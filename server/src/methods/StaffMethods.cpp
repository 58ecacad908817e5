// Staff rights: the copy of one operator's rights to others.
#include "Access.h"
#include "MethodContext.h"
#include "MethodError.h"
#include "MethodRegistry.h"
#include "StaffRules.h"
#include "Statement.h"

namespace server {

namespace {

// XT_RightCopy: "souid" the source, "rowcnt" targets, each "insertdata<i>"
// an array holding the target's staff id as text.
Json rightCopy(MethodContext &ctx)
{
    Connection c = ctx.account();
    const Operator op = Access::requireRight(ctx, c, StaffRules::kRightsRight);
    const long long source = ctx.int32("souid");
    const int count = ctx.int32("rowcnt");
    if (count < 0 || count > 10000)
        throw MethodError("参数rowcnt格式错误！");
    std::vector<long long> targets;
    for (int i = 0; i < count; ++i) {
        const std::vector<std::string> piece = ctx.strings("insertdata" + std::to_string(i));
        if (piece.empty())
            throw MethodError("参数insertdata" + std::to_string(i) + "格式错误！");
        std::size_t used = 0;
        long long id = 0;
        try {
            id = std::stoll(piece.front(), &used);
        } catch (const std::exception &) {
            used = 0;
        }
        if (used == 0 || used != piece.front().size())
            throw MethodError("参数insertdata" + std::to_string(i) + "格式错误！");
        targets.push_back(id);
    }
    Transaction t(c);
    StaffRules::copyRights(c, op, source, targets);
    t.commit();
    return okResult();
}

} // namespace

RECEIPT_SERVER_METHODS(StaffMethods)
{
    registry.add("XT_RightCopy", &rightCopy);
}

} // namespace server
