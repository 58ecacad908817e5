/*
 * Builds the request bodies that add, change or clear category nodes, and posts them. Each builder
 * starts from core::RequestHead and sets treeflag, which tells the operations apart. The bodies
 * are complete before PostTree runs, so callers can build them from widget texts on the UI thread
 * and post them in a worker.
 */
#include "masterdata/CategoryTreeRules.h"

#include "core/RecordSave.h"
#include "core/SqlText.h"
#include "core/ServerRequest.h"
#include "core/TextHelpers.h"
#include "core/TransText.h"

namespace masterdata
{

// The entries are static, so the returned pointer stays valid and is not to be freed. The table
// name has to match exactly, including case.
const CategoryTable *CategoryTableOf(const QString &table)
{
    static const CategoryTable goods{QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"),
                                     QStringLiteral("产品分类"),     QStringLiteral("0100803"),
                                     QStringLiteral("0100804"),      QStringLiteral("0100805")};
    static const CategoryTable customers{QStringLiteral("aa_companytype"), QStringLiteral("companytypeid"),
                                         QStringLiteral("客户分类"),       QStringLiteral("0100503"),
                                         QStringLiteral("0100504"),        QStringLiteral("0100505")};
    if (table == goods.table)
        return &goods;
    if (table == customers.table)
        return &customers;
    return nullptr;
}

// fldcontent carries bare values without column names, so their order matters: name, mnemonic
// code, parent id. The parent id is an unquoted number, -1 for the top level.
core::JsonBody TreeInsertBody(const CategoryTable &tree, qint64 parentId, const QString &name, const QString &code)
{
    core::JsonBody body = core::RequestHead();
    body.addString(QStringLiteral("treeflag"), QStringLiteral("0"))
        .addString(QStringLiteral("tbname"), tree.table)
        .addString(QStringLiteral("fldcontent"), core::SqlString(name) + QLatin1Char(',') +
                                                     core::SqlString(core::MakeNameCode(name)) + QLatin1Char(',') +
                                                     QString::number(parentId))
        .addString(QStringLiteral("condition"),
                   code.isEmpty() ? QString() : QStringLiteral("tablecode=") + core::SqlString(code))
        .addString(QStringLiteral("keyid"), tree.key)
        .addNumber(QStringLiteral("parentid"), parentId)
        .addString(QStringLiteral("tbcode"), core::EscapeSqlText(code));
    return body;
}

// With the name changed from "A" to "B" and the code still "01", the set text covers name,
// namecode and tablecode, and checkfld is empty. With only the code changed to "02", it holds
// tablecode alone and checkfld carries the quoted "02".
core::JsonBody TreeUpdateBody(const CategoryTable &tree, qint64 nodeId, qint64 parentId, const QString &name,
                              const QString &code, const QString &oldName, const QString &oldCode)
{
    QString set;
    // The name part may end in a comma because tablecode is appended in every case.
    if (name != oldName)
        set = QStringLiteral("name=") + core::SqlString(name) + QStringLiteral(",namecode=") +
              core::SqlString(core::MakeNameCode(name)) + QLatin1Char(',');
    set += QStringLiteral("tablecode=") + core::SqlString(code);
    core::JsonBody body = core::RequestHead();
    body.addString(QStringLiteral("treeflag"), QStringLiteral("1"))
        .addString(QStringLiteral("updateflag"), QStringLiteral("0"))
        .addString(QStringLiteral("tbname"), tree.table)
        .addString(QStringLiteral("fldcontent"), set)
        .addString(QStringLiteral("checkfld"), code != oldCode ? core::SqlString(code) : QString())
        .addString(QStringLiteral("keyid"), tree.key)
        .addNumber(QStringLiteral("tbid"), nodeId)
        .addNumber(QStringLiteral("parentid"), parentId);
    return body;
}

// No key or condition goes along; the table name alone decides what is cleared.
core::JsonBody TreeDeleteAllBody(const CategoryTable &tree)
{
    core::JsonBody body = core::RequestHead();
    body.addString(QStringLiteral("treeflag"), QStringLiteral("2")).addString(QStringLiteral("tbname"), tree.table);
    return body;
}

// A reply without a "msg" field also yields the fallback. With a non-empty fallback, a missing
// message therefore reads as a failure and is not confused with the empty text of a success.
QString PostTree(core::HttpClient &client, const core::JsonBody &body, const QString &fallback)
{
    const core::ServerReply reply = core::PostServerRequest(client, QStringLiteral("AA_Tree1"), body);
    if (!reply.Ok)
        return fallback;
    return core::TransText(reply.Result.text("msg").value_or(fallback));
}

} // namespace masterdata
