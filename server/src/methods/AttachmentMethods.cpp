// The attachment methods: AA_PostFile (insert, update, delete of one
// attachment with its file), AA_InputFile (a file of the picture import,
// attached to the product its key finds or makes) and AA_GetFile_Thread (the
// length of a file's Base64 text and ranges of it). AA_GetFile serves the
// files themselves.
//
// The value and set lists arrive as SQL text; here they are only read as
// lists of literals and every value is bound, on a fixed list of columns.

#include "Access.h"
#include "AttachmentStore.h"
#include "AuditLog.h"
#include "MasterDataRules.h"
#include "MethodContext.h"
#include "MethodError.h"
#include "MethodRegistry.h"
#include "Numbering.h"
#include "SqlFragment.h"
#include "Statement.h"
#include "TableWrites.h"

#include "core/TextHelpers.h"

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
struct ListedLiteral
{
    bool null = false;
    bool text = false;
    std::string value;
};

std::vector<ListedLiteral> literals(const std::vector<SqlToken> &tokens, size_t &i, size_t count)
{
    std::vector<ListedLiteral> out;
    while (i < tokens.size() && out.size() < count) {
        ListedLiteral l;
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

long long integerOf(const ListedLiteral &l)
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

bool flagOf(const ListedLiteral &l)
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

// The value list of an insert read against its column list, each column one
// of `allowed`.
using ValueRow = std::map<std::string, ListedLiteral>;
ValueRow insertedValues(MethodContext &ctx, const std::vector<std::string> &allowed)
{
    const auto columns = SqlFragment::parseColumnList(ctx.text("fldname"));
    if (!columns || columns->empty())
        throw MethodError("字段列表格式错误！");
    const std::vector<SqlToken> tokens = SqlFragment::tokenize(ctx.text("fldcontent"));
    size_t at = 0;
    const std::vector<ListedLiteral> values = literals(tokens, at, columns->size());
    if (values.size() != columns->size() || at != tokens.size())
        throw MethodError("字段与值的个数不一致！");
    ValueRow row;
    for (size_t i = 0; i < columns->size(); ++i) {
        if (std::find(allowed.begin(), allowed.end(), (*columns)[i]) == allowed.end())
            throw MethodError("不允许的字段：" + (*columns)[i]);
        row[(*columns)[i]] = values[i];
    }
    return row;
}

long long kindOf(ValueRow &row)
{
    return row.count("referbilltype") ? integerOf(row["referbilltype"]) : -1;
}

// The stored name of an upload: of the store's form, the same in the value
// list, and not yet taken.
std::string newStoredName(MethodContext &ctx, Connection &c, ValueRow &row)
{
    const std::string name = ctx.text("filename");
    if (!AttachmentStore::isStoredName(name, false) || !row.count("filename") || row["filename"].value != name)
        throw MethodError("不允许的文件名：" + name);
    Statement s = c.prepare("SELECT 1 FROM aa_picfile WHERE filename = ?");
    s.bind(1, name);
    if (s.step())
        throw MethodError("文件名已存在：" + name);
    return name;
}

// Inserts the attachment row of an owner and stores its file (the upload's
// "filedata"), inside the caller's transaction; returns the row's id.
long long insertAttachmentRow(MethodContext &ctx, Connection &c, const Operator &op, ValueRow &row,
                              const std::string &name, long long kind, long long masterId, long long detailId)
{
    const bool picture = row.count("showflag") && integerOf(row["showflag"]) == 1;
    Statement s = c.prepare(
        "INSERT INTO aa_picfile (opid, opdate, referbilltype, refermasterid, referdetailid, defaultflag, bm, "
        "username, filename, remark, filetype, filesize, filepath, upstatus, showflag) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)");
    const auto text = [&](const char *col) { return row.count(col) && !row[col].null ? row[col].value : std::string(); };
    const auto number = [&](const char *col) { return row.count(col) && !row[col].null ? integerOf(row[col]) : 0LL; };
    s.bind(1, static_cast<long long>(op.id)).bind(3, kind);
    // A row without an upload time has none (an empty text is no time).
    if (const std::string when = text("opdate"); when.empty())
        s.bindNull(2);
    else
        s.bind(2, when);
    s.bind(4, masterId).bind(5, detailId);
    s.bind(6, row.count("defaultflag") && flagOf(row["defaultflag"]) ? 1LL : 0LL);
    s.bind(7, row.count("bm") && flagOf(row["bm"]) ? 1LL : 0LL);
    s.bind(8, text("username")).bind(9, name).bind(10, text("remark")).bind(11, text("filetype"));
    s.bind(12, text("filesize")).bind(13, fileNameOnly(text("filepath"))).bind(14, picture ? 1LL : number("showflag"));
    s.run();
    const long long id = c.lastInsertId();
    // The client's upload time and numbers must fit their columns too.
    TableWrites::requireFittingRow(c, "aa_picfile", id);
    AttachmentStore::store(ctx.db(), name, ctx.upload(), picture);
    return id;
}

Json insertAttachment(MethodContext &ctx, Connection &c, const Operator &op)
{
    static const std::vector<std::string> kColumns = {"opid", "opdate", "referbilltype", "refermasterid",
                                                      "referdetailid", "defaultflag", "bm", "username",
                                                      "filename", "remark", "filetype", "filesize",
                                                      "filepath", "upstatus", "showflag"};
    ValueRow row = insertedValues(ctx, kColumns);
    const long long kind = kindOf(row);
    requireAttachmentRight(ctx, c, kind, Edit::Insert);
    const std::string name = newStoredName(ctx, c, row);
    const auto number = [&](const char *col) { return row.count(col) && !row[col].null ? integerOf(row[col]) : 0LL; };
    Transaction t(c);
    const long long id =
        insertAttachmentRow(ctx, c, op, row, name, kind, number("refermasterid"), number("referdetailid"));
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
    std::vector<ListedLiteral> bound;
    size_t i = 0;
    while (i < tokens.size()) {
        if (i + 2 >= tokens.size() || tokens[i].kind != SqlToken::Identifier || tokens[i + 1].text != "=")
            throw MethodError("赋值列表格式错误！");
        const std::string column = tokens[i].text;
        if (std::find(kEditable.begin(), kEditable.end(), column) == kEditable.end())
            throw MethodError("不允许的字段：" + column);
        i += 2;
        std::vector<ListedLiteral> one = literals(tokens, i, 1);
        if (one.size() != 1)
            throw MethodError("赋值列表格式错误！");
        ListedLiteral value = one.front();
        if (column == "defaultflag" || column == "bm")
            value = {false, false, flagOf(value) ? "1" : "0"};
        set += (set.empty() ? "" : ", ") + column + " = ?";
        bound.push_back(std::move(value));
    }
    if (!set.empty()) {
        Transaction t(c);
        Statement s = c.prepare("UPDATE aa_picfile SET " + set + " WHERE picfileid = ?");
        int n = 1;
        for (const ListedLiteral &l : bound) {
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

// The product a picture import names: "column='key'" on one of the columns a
// product is found by, with the same key as "checkuser". The key is bound,
// never put into the statement.
struct ProductMatch
{
    std::string column;
    std::string key;
};

ProductMatch productMatch(MethodContext &ctx)
{
    static const std::vector<std::string> kColumns = {"tablecode", "name", "goodsmodal", "barcode"};
    const std::vector<SqlToken> tokens = SqlFragment::tokenize(ctx.text("checkcontent"));
    if (tokens.size() != 3 || tokens[0].kind != SqlToken::Identifier || tokens[1].kind != SqlToken::Operator ||
        tokens[1].text != "=" || tokens[2].kind != SqlToken::String)
        throw MethodError("匹配条件格式错误！");
    if (std::find(kColumns.begin(), kColumns.end(), tokens[0].text) == kColumns.end())
        throw MethodError("不允许的匹配字段：" + tokens[0].text);
    ProductMatch match{tokens[0].text, ctx.text("checkuser")};
    if (tokens[2].text != match.key)
        throw MethodError("匹配条件与匹配内容不符！");
    // A key of nothing but spaces would attach the file to any product
    // without that column, or make one without a name.
    if (match.key.find_first_not_of(' ') == std::string::npos)
        throw MethodError("匹配内容不能为空！");
    return match;
}

// The product whose column equals the key (the first by id); none: a new
// product that takes the key as its code (addflag 0) or its name (1), and in
// the matched column as well, so that the next picture of that key finds it.
long long matchedOrNewProduct(Connection &c, const Operator &op, const ProductMatch &match, long long addflag)
{
    {
        Statement s = c.prepare("SELECT goodsid FROM aa_goods WHERE " + match.column + " = ? ORDER BY goodsid LIMIT 1");
        s.bind(1, match.key);
        if (s.step())
            return s.integer(0);
    }
    const std::string code = addflag == 0 ? match.key
                                          : Numbering::next(c, Numbering::Product, "aa_goods", "tablecode",
                                                            SqlFunctions::now());
    {
        Statement s = c.prepare("SELECT 1 FROM aa_goods WHERE tablecode = ?");
        s.bind(1, code);
        if (s.step())
            throw MethodError("产品编号已存在：" + code);
    }
    const std::string name = match.key;
    const bool extra = match.column == "goodsmodal" || match.column == "barcode";
    Statement s = c.prepare("INSERT INTO aa_goods (tablecode, name, namecode, useflag" +
                            (extra ? ", " + match.column : std::string()) + ") VALUES (?, ?, ?, 0" +
                            (extra ? ", ?" : "") + ")");
    s.bind(1, code).bind(2, name).bind(3, core::MakeNameCode(QString::fromStdString(name)).toStdString());
    if (extra)
        s.bind(4, match.key);
    s.run();
    const long long id = c.lastInsertId();
    MasterDataRules::stampInsert(c, "aa_goods", id, op);
    AuditLog::write(c, op.id, AuditLog::Products, id, code, "新增：aa_goods");
    return id;
}

// AA_InputFile: a file of the picture import, attached to the product its
// key names, or to a product made for it.
Json inputFile(MethodContext &ctx)
{
    static const std::vector<std::string> kColumns = {"opid", "opdate", "referbilltype", "defaultflag", "bm",
                                                      "username", "filename", "remark", "filetype", "filesize",
                                                      "filepath", "upstatus", "showflag"};
    Connection c = ctx.account();
    const Operator op = Access::requireRight(ctx, c, Access::code(Access::ProductPictureImport, RightAction::Add));
    ValueRow row = insertedValues(ctx, kColumns);
    if (kindOf(row) != 0)
        throw MethodError("不支持的图文类型！");
    const ProductMatch match = productMatch(ctx);
    const long long addflag = ctx.integer("addflag", -1);
    if (addflag != 0 && addflag != 1)
        throw MethodError("不支持的新增方式！");
    const std::string name = newStoredName(ctx, c, row);
    Transaction t(c);
    const long long product = matchedOrNewProduct(c, op, match, addflag);
    insertAttachmentRow(ctx, c, op, row, name, 0, product, product);
    t.commit();
    return okResult();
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
    registry.add("AA_InputFile", &inputFile);
}

} // namespace server
