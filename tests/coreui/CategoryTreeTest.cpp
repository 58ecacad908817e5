/*
 * Checks how flat category rows become a nested tree widget, and how those rows are fetched from
 * the server. FillCategoryTree gets small in-memory tables, and shape() turns the resulting tree
 * into one line of text to compare, while NodeDataOf gives the record kept on a node. The last
 * test runs LoadCategoryRows against a local HTTP server and changes the global session for that,
 * putting the saved copy back at its end.
 */
#include "TestTables.h"

#include "core/ClientSession.h"
#include "core/DataSetPayload.h"
#include "core/HttpClient.h"
#include "coreui/CategoryTree.h"
#include "support/RecordingHttpServer.h"

#include <QTreeWidget>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace coreui;
using namespace coreuitest;

namespace
{

// The tree as text: "name(child,child)" for each top node, joined by " ".
QString shape(const QTreeWidgetItem *item)
{
    // Goes down depth first, so A with a child A1 gives "A(A1)". It ends only because the tree has
    // no loops.
    QString s = item->text(0);
    if (item->childCount() > 0) {
        QStringList kids;
        for (int i = 0; i < item->childCount(); ++i)
            kids.append(shape(item->child(i)));
        s += "(" + kids.join(',') + ")";
    }
    return s;
}

// Several top nodes are joined by a space, and a tree without nodes gives an empty text.
QString shape(const QTreeWidget &tree)
{
    QStringList tops;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        tops.append(shape(tree.topLevelItem(i)));
    return tops.join(' ');
}

// The values of a row follow this column order: id, parent id, name, level code, table code.
void categories(core::MemTable &t, const QList<QVariantList> &rows)
{
    FillTable(t, {Int("goodstypeid"), Int("parentid"), Text("name"), Text("levelcode"), Text("tablecode")},
              rows);
}

} // namespace

// A row goes under the node whose id is its parentid; the root, when asked for, has id -1. A
// parent that no row has, such as 99, leaves the node at the top.
TEST(CategoryTree, NestingTable)
{
    // The cycles show the rule for loops, taken in row order. With A under 2 and B under 1, A
    // moves below B; moving B below A would then close a loop, so B stays on top: "B(A)". With
    // three, A goes below C and B below A, and C stays.
    struct Case {
        const char *title;
        QList<QVariantList> rows;
        // Whether the fill adds the "全部" node above the categories.
        bool root;
        const char *expected;
    } cases[] = {
        {"top categories under the root, an orphan beside it",
         {{1, -1, "A", "1", "01"},
          {2, 1, "A1", "2", "0101"},
          {3, 99, "Orphan", "1", "02"},
          {4, -1, "B", "1", "03"}},
         true,
         "全部(A(A1),B) Orphan"},
        {"without a root the orphans are the top nodes",
         {{1, 0, "A", "1", "01"}, {2, 1, "A1", "2", "0101"}, {3, 0, "B", "1", "02"}},
         false,
         "A(A1) B"},
        {"a child before its parent",
         {{2, 1, "Child", "2", "0101"}, {1, -1, "Parent", "1", "01"}, {3, 2, "Grandchild", "3", "010101"}},
         true,
         "全部(Parent(Child(Grandchild)))"},
        {"children keep the order of their rows",
         {{1, -1, "P", "1", "01"}, {3, 1, "x", "2", "0102"}, {2, 1, "y", "2", "0101"}},
         false,
         "P(x,y)"},
        {"a cycle of two stops instead of looping",
         {{1, 2, "A", "1", "01"}, {2, 1, "B", "1", "02"}},
         false,
         "B(A)"},
        {"a cycle of three",
         {{1, 3, "A", "1", "01"}, {2, 1, "B", "1", "02"}, {3, 2, "C", "1", "03"}},
         true,
         "全部 C(A(B))"},
        {"a node naming itself", {{5, 5, "Self", "1", "01"}}, true, "全部 Self"},
        {"a repeated id keeps the first node",
         {{1, -1, "First", "1", "01"}, {1, -1, "Second", "1", "02"}, {2, 1, "Kid", "2", "0101"}},
         true,
         "全部(First(Kid),Second)"},
        {"an empty table with a root", {}, true, "全部"},
        {"an empty table without a root", {}, false, ""},
    };
    for (const Case &c : cases) {
        core::MemTable rows;
        categories(rows, c.rows);
        QTreeWidget tree;
        FillCategoryTree(rows, c.root, &tree, "goodstypeid");
        EXPECT_EQ(shape(tree), QString::fromUtf8(c.expected)) << c.title;
    }
}

TEST(CategoryTree, RecordsExpansionAndRefill)
{
    core::MemTable rows;
    categories(rows, {{1, -1, "A", "1", "01"}, {2, 1, "A1", "2", "0101"}});
    QTreeWidget tree;
    FillCategoryTree(rows, true, &tree, "goodstypeid");
    QTreeWidgetItem *root = tree.topLevelItem(0);
    const NODEDATA r = NodeDataOf(root);
    // The root's record carries -1 throughout, which is why rows with parentid -1 land under it.
    EXPECT_EQ(r.id, -1);
    EXPECT_EQ(r.parentid, -1);
    EXPECT_EQ(r.levelcode, "-1");
    EXPECT_EQ(r.tablecode, "-1");
    EXPECT_TRUE(root->isExpanded());
    QTreeWidgetItem *a = root->child(0);
    // Only the root starts expanded; the categories below it start closed.
    EXPECT_FALSE(a->isExpanded());
    const NODEDATA d = NodeDataOf(a->child(0));
    EXPECT_EQ(d.id, 2);
    EXPECT_EQ(d.parentid, 1);
    EXPECT_EQ(d.name, "A1");
    EXPECT_EQ(d.levelcode, "2");
    EXPECT_EQ(d.tablecode, "0101");

    core::MemTable other;
    categories(other, {{7, -1, "Z", "1", "09"}});
    // A refill replaces the old nodes, so root and a from the first fill must not be used from
    // here on.
    FillCategoryTree(other, false, &tree, "goodstypeid");
    EXPECT_EQ(shape(tree), "Z");
}

TEST(CategoryTree, BadRowEndsTheFillKeepingTheNodesMade)
{
    core::MemTable rows;
    // parentid is a text column here so that it can hold "x", which is no number. The two rows
    // before it convert normally.
    FillTable(rows,
              {Int("goodstypeid"), Text("parentid"), Text("name"), Text("levelcode"), Text("tablecode")},
              {{1, "-1", "A", "1", "01"}, {2, "1", "A1", "2", "0101"}, {3, "x", "Bad", "1", "02"}});
    QTreeWidget tree;
    FillCategoryTree(rows, true, &tree, "goodstypeid");
    // Unnested: the fill stopped before the moves.
    EXPECT_EQ(shape(tree), "全部 A A1");

    core::MemTable noId;
    categories(noId, {{1, -1, "A", "1", "01"}});
    // The table has no companytypeid column, so the first row already fails and just the root
    // remains. The nodes of the fill before are gone as well.
    FillCategoryTree(noId, true, &tree, "companytypeid");
    EXPECT_EQ(shape(tree), "全部");
}

TEST(CategoryTree, CategoryRowsAreReadWholeInCodeOrder)
{
    // The session is global, so a copy is kept for the other tests and put back in the last line.
    const core::ClientSession saved = core::Session();
    testsupport::RecordingHttpServer server;
    core::Session().BaseUrl = server.baseUrl();
    core::Session().accountid = 2;
    core::Session().opid = 9;
    for (const char *table : {"aa_goodstype", "aa_companytype"}) {
        core::MemTable served;
        FillTable(served, {Int("typeid"), Int("parentid"), Text("name"), Text("levelcode"), Text("tablecode")},
                  {{1, -1, "办公", "1", "01"}, {2, 1, "文具", "1.2", "0101"}});
        // Queued before the call, because the load blocks until it is answered. The reply says
        // page 1 with 2 rows in all, so one request is enough.
        server.enqueue(testsupport::ScriptedReply::Envelope(
            {{"datacontent", core::DataSetPayloadWriter::WritePayload(served).toStdString()},
             {"datapage", "1"},
             {"datacount", "2"}}));
        core::MemTable rows;
        core::HttpClient client;
        ASSERT_TRUE(LoadCategoryRows(rows, client, QString::fromLatin1(table)));
        EXPECT_EQ(rows.rowCount(), 2);
        const auto request = server.lastRequest();
        EXPECT_NE(request.Path.find("/AA_GetPackData/"), std::string::npos);
        const auto body = nlohmann::ordered_json::parse(request.Body);
        // ordered_json compares objects with the order of their keys, so this fixes the order of
        // the fields as well as their values. The sort by tablecode is what brings the rows in
        // code order.
        const nlohmann::ordered_json expected = {{"loginflag", "0"}, {"accountid", 2},     {"opid", 9},
                                                 {"flag", 0},        {"tablename", table}, {"fldname", "*"},
                                                 {"sort", "tablecode asc"}, {"curpage", 1}, {"condition", ""}};
        EXPECT_EQ(body, expected) << body.dump();
    }
    // A read that fails says so and leaves no rows.
    core::Session().BaseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(testsupport::DeadPort());
    core::MemTable rows;
    core::HttpClient client;
    EXPECT_FALSE(LoadCategoryRows(rows, client, QStringLiteral("aa_goodstype")));
    // A closed table tells a failed read from a category table that is merely empty.
    EXPECT_FALSE(rows.isOpen());
    core::Session() = saved;
}
