// The rights catalogue and the grid's marks: loaded codes, toggles and batch
// commands, and the exact detail change set a staff save sends for them.
#include "core/DetailChangeSet.h"
#include "core/JsonBody.h"
#include "core/MemTable.h"
#include "core/RightsCatalogue.h"
#include "staff/RightsStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

using json = nlohmann::ordered_json;
using staff::RightsStore;

namespace
{

// The size is passed only for the text column in LoadRights; the Int32 columns keep 0.
core::FieldDef Field(const char *name, core::FieldKind kind, int size = 0)
{
    core::FieldDef f;
    f.name = QString::fromLatin1(name);
    f.kind = kind;
    f.size = size;
    return f;
}

// The rights rows of staff member 9 as read: ids from 100 up, in order.
void LoadRights(core::MemTable &table, const QStringList &codes)
{
    // The code column is seven characters wide, the length of a right code. The odd value qvxsoft,
    // used below as a code that is no code, has seven characters too and so fits.
    table.create({Field("authoritydetailid", core::FieldKind::Int32), Field("staffid", core::FieldKind::Int32),
                  Field("tablecode", core::FieldKind::WideText, 7)});
    // A code's id follows from its place in the list: the first gets 100, the second 101. The
    // delete conditions expected below, such as authoritydetailid=101, rest on this.
    int id = 100;
    for (const QString &code : codes) {
        table.append();
        table.setFieldValue(u"authoritydetailid", id++);
        table.setFieldValue(u"staffid", 9);
        table.setFieldValue(u"tablecode", code);
        table.post();
    }
    // Makes the loaded rows the unchanged starting point. Without it they would still count as
    // appended rows and turn up as inserts in each change set.
    table.acceptChanges();
}

// Writes the table's pending changes as detail 0, which is why the counts read later are named
// insertcnt0 and delcnt0. The check is an EXPECT because a gtest ASSERT cannot be used in a
// function that returns a value.
json DetailOf(core::MemTable &table)
{
    core::JsonBody body;
    core::DetailChangeSet changes;
    EXPECT_TRUE(changes.AddDeltaToJson(table, body, 0, QStringLiteral("xt_authoritydetail"),
                                       QStringLiteral("authoritydetailid")));
    return json::parse(body.toBytes().toStdString());
}

// The inserted codes and deleted key conditions of a detail change set.
struct Sent {
    std::vector<std::string> inserted; // the value piece of each insertdata
    std::vector<std::string> deleted;  // the condition of each deldata
};
// A missing count reads as 0, so a detail without inserts or deletes gives empty lists. The
// entries are read with at(), which throws when fewer are present than the count announces, so a
// wrong count fails the test instead of passing unnoticed.
Sent SentOf(const json &detail)
{
    Sent s;
    for (int i = 0; i < detail.value("insertcnt0", 0); ++i)
        s.inserted.push_back(detail.at("insertdata" + std::to_string(i)).at(1).get<std::string>());
    for (int i = 0; i < detail.value("delcnt0", 0); ++i)
        s.deleted.push_back(detail.at("deldata" + std::to_string(i)).at(0).get<std::string>());
    return s;
}

// 25 modules times the 10 actions numbered 2 to 11 give 250 codes. Action 1 is left out because
// the catalogue does not hold it.
std::vector<std::string> AllCatalogueCodes()
{
    std::vector<std::string> codes;
    for (int m = 1; m <= 25; ++m)
        for (int a = 2; a <= 11; ++a)
            codes.push_back(core::RightCode(m, a).toStdString());
    return codes;
}

} // namespace

TEST(RightsCatalogue, CodesCaptionsAndRefusalPaths)
{
    EXPECT_EQ(core::RightActions().size(), 10);
    EXPECT_EQ(core::RightModules().size(), 25);
    // A code is the group 01, the module in three digits and the action in two: module 24 and
    // action 3 give 01, 024, 03.
    EXPECT_EQ(core::RightCode(24, 3), QStringLiteral("0102403"));
    EXPECT_EQ(core::RightModuleCaption(24), QStringLiteral("权限设置"));
    EXPECT_EQ(core::RightModuleCaption(7), QStringLiteral("导入客户资料"));
    EXPECT_EQ(core::RightActionCaption(11), QStringLiteral("打印"));
    EXPECT_EQ(core::RightModuleCaption(26), QString());

    struct Case {
        const char *code;
        const char16_t *path; // nullptr: none
    };
    // The path depends on module and action together. Module 3 has one path for action 2, another
    // for actions 3 and 10, and none for action 6; module 15 leads to three different windows for
    // actions 2, 10 and 11.
    const Case cases[] = {
        {"0100302", u"员工目录->员工资料->员工目录"},   {"0100303", u"基础数据->员工资料->员工目录"},
        {"0100310", u"基础数据->员工资料->员工目录"},   {"0100306", nullptr},
        {"0101502", u"员工目录->员工资料->收款查询"},   {"0101511", u"员工目录->员工资料->收据查询"},
        {"0101510", u"员工目录->员工资料->收据查询统计"}, {"0100703", u"员工目录->员工资料->导入客户"},
        {"0102302", nullptr},                          {"0102403", u"员工目录->员工资料->权限设置"},
        {"0102503", u"基础数据->员工资料->产品模板"},   {"0102504", nullptr},
    };
    for (const Case &c : cases) {
        // The parse must succeed before the parts are read, since reading an empty optional is
        // undefined. A case without a path expects an empty string.
        const auto parts = core::ParseRightCode(QString::fromLatin1(c.code));
        ASSERT_TRUE(parts) << c.code;
        const QString expected = c.path ? QString::fromUtf16(c.path) : QString();
        EXPECT_EQ(core::RightRefusalPath(parts->module, parts->action), expected) << c.code;
    }
    // The message joins the path of module 24, action 3 from the table above with the caption of
    // that action.
    EXPECT_EQ(core::RightRefusalMessage(QStringLiteral("0102403")),
              QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->"
                             "权限设置中添加【新增】权限！"));

    // Codes are seven digits; anything else is no code, and only group 01 cells are in the catalogue.
    for (const char *bad : {"010240", "01024031", "01A2403", "", "qvxsoft"})
        EXPECT_FALSE(core::ParseRightCode(QString::fromLatin1(bad))) << bad;
    // These four parse, as each has seven digits, but each has one part out of range: group 02,
    // module 26, action 12 and action 1.
    EXPECT_FALSE(core::ParseRightCode(QStringLiteral("0202403"))->inCatalogue());
    EXPECT_FALSE(core::ParseRightCode(QStringLiteral("0102603"))->inCatalogue());
    EXPECT_FALSE(core::ParseRightCode(QStringLiteral("0102412"))->inCatalogue());
    EXPECT_FALSE(core::ParseRightCode(QStringLiteral("0102401"))->inCatalogue());
}

// Each case goes the way of a save: codes are loaded into a table, the store reads them, the
// commands change its marks, and apply writes the difference back as appended and deleted rows.
// The expected lists are what those rows become in the detail.
TEST(RightsStore, LoadedCodesTogglesAndBatchCommandsGiveTheExactChangeSet)
{
    struct Case {
        const char *name;
        QStringList loaded;
        std::function<void(RightsStore &)> commands;
        std::vector<std::string> inserted;
        std::vector<std::string> deleted;
    };
    const Case cases[] = {
        {"no change sends nothing", {QStringLiteral("0100103")}, [](RightsStore &) {}, {}, {}},
        {"withdraw one of two",
         {QStringLiteral("0100103"), QStringLiteral("0102502")},
         [](RightsStore &s) { s.toggle(25, 2); },
         {},
         {"authoritydetailid=101"}},
        {"grant one on a new member", {}, [](RightsStore &s) { s.toggle(24, 3); }, {"'0102403'"}, {}},
        {"toggled twice is unchanged",
         {QStringLiteral("0100103")},
         [](RightsStore &s) {
             // The pair on 2,5 starts from a code that is not held, the pair on 1,3 from one that
             // is, so both directions must cancel out.
             s.toggle(2, 5);
             s.toggle(2, 5);
             s.toggle(1, 3);
             s.toggle(1, 3);
         },
         {},
         {}},
        {"withdrawn then granted again is unchanged",
         {QStringLiteral("0100103")},
         [](RightsStore &s) {
             // Clearing row 1 withdraws its only held code, 0100103, and the toggle grants it
             // again. The stored row must survive, with neither a delete nor a fresh insert.
             s.setRow(1, false);
             s.toggle(1, 3);
         },
         {},
         {}},
        {"grant a row keeps the held code",
         {QStringLiteral("0100303")},
         [](RightsStore &s) { s.setRow(3, true); },
         {"'0100302'", "'0100304'", "'0100305'", "'0100306'", "'0100307'", "'0100308'", "'0100309'", "'0100310'",
          "'0100311'"},
         {}},
        {"clear a column",
         {QStringLiteral("0100110"), QStringLiteral("0100210"), QStringLiteral("0100211")},
         [](RightsStore &s) { s.setColumn(10, false); },
         {},
         {"authoritydetailid=100", "authoritydetailid=101"}},
        {"outside the grid nothing happens",
         {QStringLiteral("0100103")},
         [](RightsStore &s) {
             // Modules run from 1 to 25 and actions from 2 to 11, so each of these calls lies just
             // outside the grid and must be ignored, leaving the held 0100103 alone.
             s.setRow(0, true);
             s.setColumn(0, true);
             s.setColumn(1, true);
             s.toggle(26, 3);
             s.toggle(3, 12);
         },
         {},
         {}},
        {"codes outside the catalogue stay",
         {QStringLiteral("0102603"), QStringLiteral("0200103"), QStringLiteral("0100103"), QStringLiteral("qvxsoft")},
         [](RightsStore &s) { s.setAll(false); },
         {},
         {"authoritydetailid=102"}},
        {"a code granted again is not appended twice",
         {QStringLiteral("0100103")},
         [](RightsStore &s) {
             s.toggle(1, 3); // withdraw
             s.toggle(1, 3); // grant again
             // Only this code is new compared with the loaded rows, so it is the one insert
             // expected; 0100103 still has its row.
             s.toggle(1, 4);
         },
         {"'0100104'"},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        core::MemTable rights;
        LoadRights(rights, c.loaded);
        RightsStore store;
        // The store has to read the table before the commands run, as its changes are counted
        // against what it loaded.
        store.load(rights);
        c.commands(store);
        ASSERT_TRUE(store.apply(rights));
        const Sent sent = SentOf(DetailOf(rights));
        // The lists are compared in order, so granting a row must append its codes by rising
        // action, and clearing a column must delete in the order of the ids.
        EXPECT_EQ(sent.inserted, c.inserted);
        EXPECT_EQ(sent.deleted, c.deleted);
        // A successful apply makes the current marks the new starting point, so nothing counts as
        // changed any more.
        EXPECT_FALSE(store.countChanged().any());
    }
}

TEST(RightsStore, MarksCountsAndTheWholeGrid)
{
    core::MemTable rights;
    LoadRights(rights, {QStringLiteral("0100103"), QStringLiteral("0102502"), QStringLiteral("0102603")});
    RightsStore store;
    store.load(rights);
    int marks = 0;
    for (int m = 1; m <= 25; ++m)
        for (int a = 2; a <= 11; ++a)
            marks += store.marked(m, a) ? 1 : 0;
    // Three codes are loaded but only two are marked: 0102603 belongs to module 26, which has no
    // cell in the grid.
    EXPECT_EQ(marks, 2);
    EXPECT_TRUE(store.marked(1, 3));
    EXPECT_TRUE(store.marked(25, 2));

    // 25,2 is held and gets withdrawn, while the two cells of module 4 are new: two granted and
    // one withdrawn.
    store.toggle(25, 2);
    store.toggle(4, 4);
    store.toggle(4, 5);
    EXPECT_EQ(store.countChanged().granted, 2);
    EXPECT_EQ(store.countChanged().withdrawn, 1);

    // Grant everything, then clear everything: exactly the 250 codes go and come.
    store.setAll(true);
    ASSERT_TRUE(store.apply(rights));
    // Stands for a finished save. Without it the appended rows would still be unsaved, and
    // deleting them below would leave nothing to send instead of 250 deletes.
    rights.acceptChanges();
    const int tablecode = rights.fieldIndex(u"tablecode");
    std::vector<std::string> held;
    for (int r = 0; r < rights.rowCount(); ++r)
        held.push_back(rights.text(r, tablecode).toStdString());
    // Rows stand in the order they were loaded or appended, so both lists are sorted before they
    // are compared. The expected one has 251 codes, the 250 of the catalogue and the untouched
    // 0102603.
    std::sort(held.begin(), held.end());
    std::vector<std::string> expected = AllCatalogueCodes();
    expected.push_back("0102603");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(held, expected);

    store.setAll(false);
    // All 250 count as withdrawn because the apply above made the full grid the starting point.
    EXPECT_EQ(store.countChanged().withdrawn, 250);
    ASSERT_TRUE(store.apply(rights));
    EXPECT_EQ(SentOf(DetailOf(rights)).deleted.size(), 250u);
    // The row count is asserted before row 0 is read. The row left is the one code the grid cannot
    // show, so clearing everything must not remove it.
    ASSERT_EQ(rights.rowCount(), 1);
    EXPECT_EQ(rights.text(0, tablecode), QStringLiteral("0102603"));
}

// The first apply appends a row that is never accepted, so it is still a pending insert when the
// second apply takes it out again. A row that was never sent needs no delete, and the detail stays
// empty.
TEST(RightsStore, GrantingThenWithdrawingAnUnsavedRowLeavesNoTrace)
{
    core::MemTable rights;
    LoadRights(rights, {});
    RightsStore store;
    store.load(rights);
    store.toggle(5, 2);
    ASSERT_TRUE(store.apply(rights));
    store.toggle(5, 2);
    ASSERT_TRUE(store.apply(rights));
    const Sent sent = SentOf(DetailOf(rights));
    EXPECT_TRUE(sent.inserted.empty());
    EXPECT_TRUE(sent.deleted.empty());
}

TEST(RightsStore, ApplyFailsOnATableWithoutTheCodeColumn)
{
    // This table is never created and so has no fields at all.
    core::MemTable closed;
    RightsStore store;
    store.toggle(1, 2);
    EXPECT_FALSE(store.apply(closed));
    // A failed apply must keep the granted mark pending, or the change would be lost without
    // having been written.
    EXPECT_TRUE(store.countChanged().any());
}
