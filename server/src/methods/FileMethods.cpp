// AA_GetFile: fileflag 0 a backup, 1 an attachment (or its small picture),
// 2 a print template; only from the server's own file store.

#include "Access.h"
#include "AttachmentStore.h"
#include "FileStore.h"
#include "MethodContext.h"
#include "MethodError.h"
#include "MethodRegistry.h"

namespace server {

namespace {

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
        // Attachments only under their stored names, confidential ones by right.
        const auto file = AttachmentStore::requireReadable(ctx, c, op, uid);
        Json r = okResult();
        const auto bytes = FileStore::read(file);
        r["filecontent"] = bytes ? FileStore::toBase64(*bytes) : std::string();
        return r;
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
