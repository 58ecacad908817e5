// AA_GetFile: fileflag 0 a backup, 1 an attachment (or its small picture),
// 2 a print template; only from the server's own file store.

#include "Access.h"
#include "FileStore.h"
#include "MethodContext.h"
#include "MethodError.h"
#include "MethodRegistry.h"

namespace server {

namespace {

// A confidential attachment (and its small pictures "l_" and "s_") only for
// holders of the right to see them, as the lists show it only to them.
void refuseConfidential(Connection &c, const Operator &op, const std::string &uid)
{
    const std::string code = Access::code(Access::ConfidentialAttachments, RightAction::Browse);
    if (Access::hasRight(c, op, code))
        return;
    const bool small = uid.rfind("l_", 0) == 0 || uid.rfind("s_", 0) == 0;
    Statement s = c.prepare("SELECT 1 FROM aa_picfile WHERE ifnull(bm,0) <> 0 AND (filename = ?1 OR filename = ?2)");
    s.bind(1, uid).bind(2, small ? uid.substr(2) : uid);
    if (s.step())
        throw MethodError(Access::refusal(code));
}

Json getFile(MethodContext &ctx)
{
    Connection c = ctx.account();
    const Operator op = ctx.requireOperator(c);
    const long long flag = ctx.integer("fileflag", -1);
    const std::string uid = ctx.text("fileuid");
    std::filesystem::path folder;
    std::string name = uid;
    if (flag == 0) {
        // The backup of XT_BakMyData, named as its reply gave it: a whole
        // database, so for administrators only.
        MethodContext::requireAdmin(op);
        folder = ctx.db().backupFolder();
        const std::filesystem::path given(uid);
        name = given.filename().string();
        if (given.has_parent_path()) {
            std::error_code ec;
            if (std::filesystem::weakly_canonical(given.parent_path(), ec) !=
                std::filesystem::weakly_canonical(folder, ec))
                throw MethodError("不允许的文件路径！");
        }
    } else if (flag == 1) {
        // Only names the store itself gives its attachments.
        if (!FileStore::isAttachmentName(uid))
            throw MethodError("不允许的文件名：" + uid);
        folder = ctx.db().fileStore() / "attach";
        refuseConfidential(c, op, uid);
    } else if (flag == 2) {
        folder = ctx.db().fileStore() / "print";
    } else {
        throw MethodError("不支持的文件类型！");
    }
    const auto file = FileStore::resolve(folder, name);
    if (!file)
        throw MethodError("不允许的文件名：" + uid);
    Json r;
    r["msg"] = "";
    const auto bytes = FileStore::read(*file);
    if (!bytes && flag == 0)
        throw MethodError("文件不存在！");
    r["filecontent"] = bytes ? FileStore::toBase64(*bytes) : std::string();
    return r;
}

} // namespace

RECEIPT_SERVER_METHODS(FileMethods)
{
    registry.add("AA_GetFile", &getFile);
}

} // namespace server
