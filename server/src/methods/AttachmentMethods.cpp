// The attachment methods: AA_PostFile (insert, update, delete of one
// attachment with its file) and AA_GetFile_Thread (the length of a file's
// Base64 text and ranges of it). AA_GetFile serves the files themselves.
//
// The value and set lists arrive as SQL text; here they are only read as
// lists of literals and every value is bound, on a fixed list of columns.

#include "Access.h"
#include "AttachmentStore.h"
#include "MethodContext.h"
#include "MethodError.h"
#include "MethodRegistry.h"
#include "SqlFragment.h"
#include "Statement.h"

#include <QByteArray>

#include <map>

namespace server {

namespace {

enum class Edit { Insert = 0, Update = 1, Delete = 2 };

// The rights of each command by owner kind (0 product, 1 staff member); any
// other kind is refused, never let past the rights.
void requireAttachmentRight(MethodContext &ctx, Connection &c, long long kind, Edit edit)
{
    static const RightAction kActions[] = {RightAction::Add, RightAction::Modify, RightAction::Delete};
    if (kind != 0 && kind != 1)
        throw MethodError("不支持的图文类型！");
    Access::requireRight(ctx, c, Access::code(Access::attachmentModule(kind), kActions[static_cast<int>(edit)]));
}

void requireConfidentialRight(MethodContext &ctx, Connection &c)
{
    Access::requireRight(ctx, c, Access::code(Access::ConfidentialAttachments, RightAction::Browse));
}

// A literal of a value list: a quoted text, a number (with its sign) or null.
struct Literal
{
    bool null = false;
    bool text = false;
    std::string value;
};

std::vector<Literal> literals(const std::vector<SqlToken> &tokens, size_t &i, size_t count)
{
    std::vector<Literal> out;
    while (i < tokens.size() && out.size() < count) {
        Literal l;
        std::string sign;
        if (tokens[i].kind == SqlToken::Operator && (tokens[i].text == "-" || tokens[i].text == "+")) {
            sign = tokens[i].text == "-" ? "-" : "";
            ++i;
        }
        if (i >= tokens.size())
            throw MethodError("值列表格式错误！");
        const SqlToken &t = tokens[i++];
        if (t.kind == SqlToken::String && sign.empty()) {
            l.text = true;
            l.value = t.text;
        } else if (t.kind == SqlToken::Number) {
            l.value = sign + t.text;
        } else if (t.kind == SqlToken::Identifier && t.text == "null" && sign.empty()) {
            l.null = true;
        } else {
            throw MethodError("值列表格式错误！");
        }
        out.push_back(std::move(l));
        if (i < tokens.size()) {
            if (tokens[i].kind != SqlToken::Operator || tokens[i].text != ",")
                break;
            ++i;
        }
    }
    return out;
}

long long integerOf(const Literal &l)
{
    try {
        size_t used = 0;
        const long long v = std::stoll(l.value, &used);
        if (used != l.value.size())
            throw MethodError("数值格式错误：" + l.value);
        return v;
    } catch (const std::logic_error &) {
        throw MethodError("数值格式错误：" + l.value);
    }
}

bool flagOf(const Literal &l)
{
    return !l.null && l.value != "0" && !l.value.empty() && l.value != "false";
}

// Only the name of a file, whatever path the client sent with it.
std::string fileNameOnly(const std::string &path)
{
    const size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

struct StoredRow
{
    long long id = 0;
    long long kind = -1;
    bool bm = false;
    std::string filename;
};

// The row a change names, once the operator may make that change to it: the
// right of its owner kind, and for a confidential row the right to see it.
StoredRow changeableRow(MethodContext &ctx, Connection &c, long long id, Edit edit)
{
    Statement s = c.prepare("SELECT picfileid, referbilltype, bm, filename FROM aa_picfile WHERE picfileid = ?");
    s.bind(1, id);
    if (!s.step())
        throw MethodError("图文不存在或已被删除！");
    const StoredRow row{s.integer(0), s.isNull(1) ? -1 : s.integer(1), s.integer(2) != 0, s.text(3)};
    requireAttachmentRight(ctx, c, row.kind, edit);
    if (row.bm)
        requireConfidentialRight(ctx, c);
    return row;
}

Json insertAttachment(MethodContext &ctx, Connection &c, const Operator &op)
{
    static const std::vector<std::string> kColumns = {"opid", "opdate", "referbilltype", "refermasterid",
                                                      "referdetailid", "defaultflag", "bm", "username",
                                                      "filename", "remark", "filetype", "filesize",
                                                      "filepath", "upstatus", "showflag"};
    const auto columns = SqlFragment::parseColumnList(ctx.text("fldname"));
    if (!columns || columns->empty())
        throw MethodError("字段列表格式错误！");
    const std::vector<SqlToken> tokens = SqlFragment::tokenize(ctx.text("fldcontent"));
    size_t at = 0;
    const std::vector<Literal> values = literals(tokens, at, columns->size());
    if (values.size() != columns->size() || at != tokens.size())
        throw MethodError("字段与值的个数不一致！");
    std::map<std::string, Literal> row;
    for (size_t i = 0; i < columns->size(); ++i) {
        if (std::find(kColumns.begin(), kColumns.end(), (*columns)[i]) == kColumns.end())
            throw MethodError("不允许的字段：" + (*columns)[i]);
        row[(*columns)[i]] = values[i];
    }
    const long long kind = row.count("referbilltype") ? integerOf(row["referbilltype"]) : -1;
    requireAttachmentRight(ctx, c, kind, Edit::Insert);
    const std::string name = ctx.text("filename");
    if (!AttachmentStore::isStoredName(name, false) || !row.count("filename") || row["filename"].value != name)
        throw MethodError("不允许的文件名：" + name);
    {
        Statement s = c.prepare("SELECT 1 FROM aa_picfile WHERE filename = ?");
        s.bind(1, name);
        if (s.step())
            throw MethodError("文件名已存在：" + name);
    }
    const bool picture = row.count("showflag") && integerOf(row["showflag"]) == 1;
    const std::string data = ctx.text("filedata");
    const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size())));

    Transaction t(c);
    Statement s = c.prepare(
        "INSERT INTO aa_picfile (opid, opdate, referbilltype, refermasterid, referdetailid, defaultflag, bm, "
        "username, filename, remark, filetype, filesize, filepath, upstatus, showflag) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)");
    const auto text = [&](const char *col) { return row.count(col) && !row[col].null ? row[col].value : std::string(); };
    const auto number = [&](const char *col) { return row.count(col) && !row[col].null ? integerOf(row[col]) : 0LL; };
    s.bind(1, static_cast<long long>(op.id)).bind(2, text("opdate")).bind(3, kind);
    s.bind(4, number("refermasterid")).bind(5, number("referdetailid"));
    s.bind(6, row.count("defaultflag") && flagOf(row["defaultflag"]) ? 1LL : 0LL);
    s.bind(7, row.count("bm") && flagOf(row["bm"]) ? 1LL : 0LL);
    s.bind(8, text("username")).bind(9, name).bind(10, text("remark")).bind(11, text("filetype"));
    s.bind(12, text("filesize")).bind(13, fileNameOnly(text("filepath"))).bind(14, picture ? 1LL : number("showflag"));
    s.run();
    const long long id = c.lastInsertId();
    AttachmentStore::store(ctx.db(), name, bytes.toStdString(), picture);
    t.commit();
    Json r = okResult();
    r["tbid"] = id;
    return r;
}

Json updateAttachment(MethodContext &ctx, Connection &c)
{
    const StoredRow stored = changeableRow(ctx, c, ctx.integer("tbid"), Edit::Update);
    const std::vector<SqlToken> tokens = SqlFragment::tokenize(ctx.text("fldcontent"));
    static const std::vector<std::string> kEditable = {"defaultflag", "bm", "username", "remark"};
    std::string set;
    std::vector<Literal> bound;
    size_t i = 0;
    while (i < tokens.size()) {
        if (i + 2 >= tokens.size() || tokens[i].kind != SqlToken::Identifier || tokens[i + 1].text != "=")
            throw MethodError("赋值列表格式错误！");
        const std::string column = tokens[i].text;
        if (std::find(kEditable.begin(), kEditable.end(), column) == kEditable.end())
            throw MethodError("不允许的字段：" + column);
        i += 2;
        std::vector<Literal> one = literals(tokens, i, 1);
        if (one.size() != 1)
            throw MethodError("赋值列表格式错误！");
        Literal value = one.front();
        if (column == "defaultflag" || column == "bm")
            value = {false, false, flagOf(value) ? "1" : "0"};
        set += (set.empty() ? "" : ", ") + column + " = ?";
        bound.push_back(std::move(value));
    }
    if (!set.empty()) {
        Transaction t(c);
        Statement s = c.prepare("UPDATE aa_picfile SET " + set + " WHERE picfileid = ?");
        int n = 1;
        for (const Literal &l : bound) {
            if (l.null)
                s.bindNull(n++);
            else if (l.text)
                s.bind(n++, l.value);
            else
                s.bind(n++, integerOf(l));
        }
        s.bind(n, stored.id);
        s.run();
        t.commit();
    }
    Json r = okResult();
    r["tbid"] = stored.id;
    return r;
}

Json deleteAttachment(MethodContext &ctx, Connection &c)
{
    const StoredRow stored = changeableRow(ctx, c, ctx.integer("tbid"), Edit::Delete);
    if (ctx.text("filename") != stored.filename)
        throw MethodError("文件名与图文不符！");
    Transaction t(c);
    Statement s = c.prepare("DELETE FROM aa_picfile WHERE picfileid = ?");
    s.bind(1, stored.id);
    s.run();
    // Rows stored before every copy got its own file may share one: the file
    // goes with the last row that names it.
    Statement other = c.prepare("SELECT 1 FROM aa_picfile WHERE filename = ?");
    other.bind(1, stored.filename);
    const bool shared = other.step();
    t.commit();
    if (!shared && AttachmentStore::isStoredName(stored.filename, false))
        AttachmentStore::remove(ctx.db(), stored.filename);
    return okResult();
}

Json postFile(MethodContext &ctx)
{
    Connection c = ctx.account();
    const Operator op = ctx.requireOperator(c);
    switch (ctx.integer("editflag", -1)) {
    case 0: return insertAttachment(ctx, c, op);
    case 1: return updateAttachment(ctx, c);
    case 2: return deleteAttachment(ctx, c);
    default: throw MethodError("不支持的操作类型！");
    }
}

Json getFileThread(MethodContext &ctx)
{
    Connection c = ctx.account();
    const Operator op = ctx.requireOperator(c);
    if (ctx.integer("fileflag", -1) != 1)
        throw MethodError("不支持的文件类型！");
    const auto file = AttachmentStore::requireReadable(ctx, c, op, ctx.text("fileuid"));
    std::error_code ec;
    const bool exists = std::filesystem::is_regular_file(file, ec);
    Json r = okResult();
    if (ctx.integer("getflag") == 0) {
        r["filesize"] = exists ? AttachmentStore::base64Length(static_cast<long long>(std::filesystem::file_size(file, ec))) : 0;
    } else {
        r["filecontent"] = exists ? AttachmentStore::base64Range(file, ctx.integer("startpos"), ctx.integer("endpos"))
                                  : std::string();
    }
    return r;
}

} // namespace

RECEIPT_SERVER_METHODS(AttachmentMethods)
{
    registry.add("AA_PostFile", &postFile);
    registry.add("AA_GetFile_Thread", &getFileThread);
}

} // namespace server
