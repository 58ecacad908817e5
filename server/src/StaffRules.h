#pragma once

#include "MethodContext.h"

#include <string>

namespace server {

// What the server itself decides about staff members and their rights,
// whatever the client sends:
// - rights (xt_authoritydetail rows) are changed only by an operator holding
//   the rights right (0102403), and never by an operator on his own row;
// - a delete of staff rows never takes the logged-in operator or the last
//   administrator of the account set who may log in (the rows receipts use
//   are kept by MasterDataRules).
class StaffRules
{
public:
    static constexpr const char *kRightsRight = "0102403";

    // Throws unless the operator may change the rights of staff member `target`.
    static void requireRightsEdit(Connection &c, const Operator &op, long long target);

    // Throws a refusal naming the first staff row of the delete's condition
    // that may not go.
    static void refuseDelete(Connection &c, const Operator &op, const std::string &condition);

    // Who may log in, and who is an administrator: SQL conditions on a row of
    // aa_staff (columns prefixed with `alias`, e.g. "a."). The log-in, every
    // request's operator, the log-in dialog's pick list and the
    // last-administrator rule all read staff rows through these two, so that
    // they never disagree. An operator may log in when enabled (useflag 0 or
    // empty) and offered by the pick list (loginflag_p 1); an administrator
    // has gly_flag 1. Any other value (an older folder's 0.5 or 'x') is not set.
    static std::string mayLogIn(const std::string &alias = {});
    static std::string isAdministrator(const std::string &alias = {});

    // Throws unless the account set keeps an enabled administrator who may
    // log in: no write may demote, disable or block the last one.
    static void requireAdministratorWhoMayLogIn(Connection &c);

    // The audit columns of staff rows (update time, updating operator) from
    // the server's clock and the session, whatever the client sent: of the
    // row inserted, or of the rows an update's condition reached.
    static void stampInsert(Connection &c, long long staffId, const Operator &op);
    static void stampUpdate(Connection &c, const std::string &condition, const std::string &restriction,
                            const Operator &op);

    // XT_RightCopy: the granted rights of every target replaced by copies of
    // the source's. The targets must be other staff members than the source
    // and the operator, and no administrators unless the operator is one;
    // the operator holds the rights right (checked per target).
    static int copyRights(Connection &c, const Operator &op, long long source, const std::vector<long long> &targets);
};

} // namespace server
