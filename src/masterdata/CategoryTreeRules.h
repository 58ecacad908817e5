#pragma once

// The requests of the category trees (aa_goodstype, aa_companytype) through
// AA_Tree1, built apart from the windows. The server numbers a node added
// without a code and keeps the level codes; an empty duplicate test
// ("condition", "checkfld") means "no code to test".

#include "core/JsonBody.h"

#include <QString>

namespace core
{
class HttpClient;
}

namespace masterdata
{

// The table of a category tree and what goes with it.
struct CategoryTable {
    QString table;        // "aa_goodstype"
    QString key;          // "goodstypeid"
    QString caption;      // "产品分类"
    QString addRight;     // "0100803"
    QString modifyRight;  // "0100804"
    QString deleteRight;  // "0100805"
};
// The product or the customer categories; nullptr for another table.
const CategoryTable *CategoryTableOf(const QString &table);

// treeflag "0": a new node under parentId (-1: the top level); an empty code
// is numbered by the server.
core::JsonBody TreeInsertBody(const CategoryTable &tree, qint64 parentId, const QString &name, const QString &code);
// treeflag "1": the changed name (with its mnemonic code) and always the code;
// checkfld is the new code when it changed, else empty.
core::JsonBody TreeUpdateBody(const CategoryTable &tree, qint64 nodeId, qint64 parentId, const QString &name,
                              const QString &code, const QString &oldName, const QString &oldCode);
// treeflag "2": every node of the table.
core::JsonBody TreeDeleteAllBody(const CategoryTable &tree);

// Sends one AA_Tree1 body; the reply's message ("" on success), or the
// fallback when no reply could be read.
QString PostTree(core::HttpClient &client, const core::JsonBody &body, const QString &fallback);

} // namespace masterdata
