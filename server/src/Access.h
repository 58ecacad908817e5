#pragma once

// What an operator may do, decided by the server.
//
// How a method file uses it. The dispatch has already done these before a
// handler runs:
//   - a request without a valid session token is refused (only AA_LinkSrv,
//     the log-in itself and the log-in dialog's two pick lists are answered
//     without one);
//   - a body whose "accountid", "opid" or "oldopid" names another account set
//     or operator than the session is refused;
//   - a disabled account set serves nothing.
// ctx.accountId() and ctx.opId() are the session's. A handler then checks the
// right of what it does, at its start, before it reads or changes anything:
//
//   Json saveGoods(MethodContext &ctx)
//   {
//       Connection c = ctx.account();
//       // the coded right of a table's module and action ("0100903" here):
//       const Operator op = Access::requireTableRight(ctx, c, "aa_goods", RightAction::Add);
//       // or a code by hand:     Access::requireRight(ctx, c, "0101303");
//       // or a module number:    Access::requireRight(ctx, c, Access::code(15, RightAction::Audit));
//       // or administrators:     Access::requireAdministrator(ctx, c);
//       // or any operator:       ctx.requireOperator(c);
//       ...
//   }
//
// Each returns the session's operator as the account set holds him now
// (enabled, administrator flag); an administrator holds every right. A refusal
// is thrown as MethodError with the client's own refusal text ("操作被阻止！
// \r\n原因：您没有此项权限！\r\n建议：..."), so the client shows it as it is.
// A method that only reads calls Access::requireReadable for each table or
// view it names from the body (the password store, the system log).

#include "MethodContext.h"

#include <string>

namespace server {

// The actions of a right code, its last two digits.
enum class RightAction : int {
    Browse = 2,
    Add = 3,
    Modify = 4,
    Delete = 5,
    Audit = 6,
    Unaudit = 7,
    Void = 8,
    Unvoid = 9,
    Export = 10,
    Print = 11,
};

class Access
{
public:
    // Module numbers of the rights catalogue that the server's checks name.
    enum Module : int {
        Dictionaries = 1,
        Departments = 2,
        Staff = 3,
        StaffAttachments = 4,
        CustomerCategories = 5,
        Customers = 6,
        CustomerImport = 7,
        ProductCategories = 8,
        Products = 9,
        ProductAttachments = 10,
        ProductImport = 11,
        ProductPictureImport = 12,
        ReceiptEntry = 13,
        ReceiptImport = 14,
        ReceiptQuery = 15,
        ReceiptDetailStatistics = 16,
        ReceiptTotalStatistics = 17,
        Notebook = 18,
        Announcements = 19,
        PrintTemplates = 20,
        Backup = 21,
        GridLayouts = 22,
        ConfidentialAttachments = 23,
        RightsSetting = 24,
        ProductTemplates = 25,
    };

    // "01" + module (3 digits) + action (2 digits): code(15, RightAction::Audit) is "0101506".
    static std::string code(int module, RightAction action);

    // The module whose rights guard a table's rows; 0 when no coded right
    // does (the settings, logs, layouts, passwords: see their own rules).
    // Attachments (aa_picfile) depend on their owner: attachmentModule.
    static int tableModule(const std::string &table);
    // Attachments of products (referbilltype 0) or staff members (1).
    static int attachmentModule(long long referbilltype);

    static Operator requireRight(MethodContext &ctx, Connection &c, const std::string &rightCode);
    static Operator requireTableRight(MethodContext &ctx, Connection &c, const std::string &table,
                                      RightAction action);
    static Operator requireAdministrator(MethodContext &ctx, Connection &c);
    // Reads of a table or view named by the client, with the read's pieces:
    // the password store never, the system log (xt_log, v_xt_log,
    // xt_loginlog) only for administrators, not even from a sub-query of the
    // pieces. Others read v_xt_log only as the operation log of one receipt
    // or product ("billid=N and logflag=K", all fields), with the browse
    // right of the bill query or of the products.
    static void requireReadable(Connection &c, const Operator &op, const std::string &table,
                                const std::string &fields = "*", const std::string &condition = {},
                                const std::string &sort = {});
    // Keeps the system log out of the fenced reads (the client's pieces) of
    // an operator who is no administrator, for the rest of the request.
    // MethodContext::requireOperator calls it.
    static void fenceReads(Connection &c, const Operator &op);

    // An administrator, or the code granted to the operator.
    static bool hasRight(Connection &c, const Operator &op, const std::string &rightCode);

    // The client's refusal text for a missing right code.
    static std::string refusal(const std::string &rightCode);
    // The refusal of commands reserved to administrators.
    static std::string administratorRefusal();
    // A request the session may not make (another operator's or account set's).
    static std::string sessionRefusal();
    // A request that needs a log-in and came without a valid session.
    static std::string loginRefusal();
};

} // namespace server
