// The search where-builder, the paging state machine and the record-save
// rules that the editors and directories share.
#include "core/MemTable.h"
#include "core/PagingState.h"
#include "core/RecordSave.h"
#include "core/SearchWhere.h"

#include <gtest/gtest.h>

using namespace core;

TEST(SearchWhere, CustomerModesAsTable)
{
    struct Case {
        int mode;
        const char *text;
        const char *where; // nullptr: nothing is read
    };
    const Case cases[] = {
        {0, "张", " ((a.name like '%张%' or a.namecode like '%张%') or a.tablecode like '%张%' or a.linkman like '%张%' or"
                  " a.phone like '%张%' or a.adr like '%张%')"},
        {0, "O'K", " ((a.name like '%O''K%' or a.namecode like '%O''K%') or a.tablecode like '%O''K%' or"
                   " a.linkman like '%O''K%' or a.phone like '%O''K%' or a.adr like '%O''K%')"},
        {1, "KH01", " a.tablecode like '%KH01%'"},
        {2, "abc", " (a.name like '%abc%' or a.namecode like '%abc%')"},
        {3, "李", " (a.linkman like '%李%')"},
        {4, "138", " (a.phone like '%138%')"},
        {5, "路", " a.adr like '%路%'"},
        {6, "vip", " a.remark like '%vip%'"},
        {7, "x", nullptr},
        {7, "", " 1=1"},
        {3, "", " 1=1"},
        {99, "x", nullptr},
        // A typed "{T}" stays text: the placeholder is replaced once.
        {1, "{T}", " a.tablecode like '%{T}%'"},
    };
    for (const Case &c : cases) {
        const auto where = BuildSearchWhere(CustomerSearchModes(), c.mode, QString::fromUtf8(c.text));
        if (!c.where) {
            EXPECT_FALSE(where.has_value()) << c.mode << " " << c.text;
            continue;
        }
        ASSERT_TRUE(where.has_value()) << c.mode << " " << c.text;
        EXPECT_EQ(where->toStdString(), c.where) << c.mode;
    }
    ASSERT_EQ(CustomerSearchModes().size(), 8);
    EXPECT_EQ(CustomerSearchModes().at(7).caption, QStringLiteral("显示全部"));
}

TEST(SearchWhere, DirectoryFilters)
{
    struct Case {
        StatusFilter status;
        const char *level;
        const char *where;
    };
    const Case cases[] = {
        {StatusFilter::InUse, "", "1=1 and a.useflag=0"},
        {StatusFilter::Stopped, "", "1=1 and a.useflag=1"},
        {StatusFilter::All, "", "1=1"},
        {StatusFilter::All, "0001", "1=1 and a.levelcode like '0001%'"},
        {StatusFilter::InUse, "00'2", "1=1 and a.useflag=0 and a.levelcode like '00''2%'"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DirectoryWhere(QStringLiteral("1=1"), c.status, QStringLiteral("a.useflag"),
                                 QString::fromUtf8(c.level), QStringLiteral("a.levelcode"))
                      .toStdString(),
                  c.where);
}

TEST(PagingState, ButtonsAndPagesThroughAReadSequence)
{
    // (button pressed, page count the read reports) -> flag and page read,
    // buttons after: first prior next last all.
    struct Step {
        PageAction action;
        int pagesReported;
        int flag, page;
        PageButtons after;
    };
    const Step steps[] = {
        {PageAction::First, 3, 1, 1, {false, false, true, true, true}},
        {PageAction::Next, 3, 1, 2, {true, true, true, true, true}},
        {PageAction::Next, 3, 1, 3, {true, true, false, false, true}},
        {PageAction::Prior, 3, 1, 2, {true, true, true, true, true}},
        {PageAction::Last, 3, 1, 3, {true, true, false, false, true}},
        {PageAction::All, 1, 0, 1, {false, false, false, false, false}},
        // After "全部" the first paged read on page 1 with more pages turns them on again.
        {PageAction::First, 3, 1, 1, {false, false, true, true, true}},
        // Rows deleted elsewhere: page 2 is read, the read finds one page, the
        // page comes back to it; "全部" keeps its state.
        {PageAction::Next, 1, 1, 2, {false, false, false, false, true}},
    };
    PagingState paging;
    int i = 0;
    for (const Step &s : steps) {
        paging.press(s.action);
        EXPECT_EQ(paging.pageFlag(), s.flag) << "step " << i;
        EXPECT_EQ(paging.currentPage(), s.page) << "step " << i;
        paging.readDone(s.pagesReported, s.pagesReported * 100);
        EXPECT_EQ(paging.buttons(), s.after) << "step " << i;
        ++i;
    }
    EXPECT_EQ(paging.rowCountText(), QStringLiteral("总记录：100"));
    EXPECT_EQ(paging.pageCountText(), QStringLiteral("总页数：1"));
    EXPECT_EQ(paging.currentPageText(), QStringLiteral("当前页：1"));
}

TEST(PagingState, NextBeyondTheLastPageComesBack)
{
    PagingState paging;
    paging.press(PageAction::First);
    paging.readDone(2, 150);
    paging.press(PageAction::Next);
    paging.readDone(2, 150);
    paging.press(PageAction::Next); // page 3 of 2: the read may answer empty
    paging.readDone(2, 150);
    EXPECT_EQ(paging.currentPage(), 2);
    // A failed read reports nothing: every button but the remembered ones off.
    paging.restart();
    paging.readDone(0, 0);
    EXPECT_EQ(paging.buttons(), (PageButtons{false, false, false, false, false}));
}

TEST(PagingState, AddsAndDeletesCountInTheRecordsAndPages)
{
    PagingState paging;
    // A full first page of 20 of 41 rows: three pages of 20.
    paging.restart();
    paging.readDone(3, 41, 20);
    paging.rowsChanged(-1);
    EXPECT_EQ(paging.rowCountText(), QStringLiteral("总记录：40"));
    EXPECT_EQ(paging.pageCountText(), QStringLiteral("总页数：2"));
    paging.rowsChanged(+1);
    EXPECT_EQ(paging.rowCount(), 41);
    EXPECT_EQ(paging.pageCount(), 3);
    // The last page tells no page size: the one learned stays.
    paging.press(PageAction::Last);
    paging.readDone(3, 41, 1);
    paging.rowsChanged(-2);
    EXPECT_EQ(paging.pageCount(), 2);

    // One page whose size is unknown: the count of pages stays 1 until the
    // list empties, and a first row brings it back.
    PagingState single;
    single.restart();
    single.readDone(1, 3, 3);
    single.rowsChanged(-2);
    EXPECT_EQ(single.pageCount(), 1);
    single.rowsChanged(-1);
    EXPECT_EQ(single.rowCountText(), QStringLiteral("总记录：0"));
    EXPECT_EQ(single.pageCountText(), QStringLiteral("总页数：0"));
    single.rowsChanged(+1);
    EXPECT_EQ(single.pageCount(), 1);

    // All rows: one page while any row is left.
    PagingState all;
    all.press(PageAction::All);
    all.readDone(1, 2, 2);
    all.rowsChanged(+5);
    EXPECT_EQ(all.rowCount(), 7);
    EXPECT_EQ(all.pageCount(), 1);
}

TEST(RecordSave, EditorStateAfterEachSave)
{
    // (opened on an existing record?, button, result, read back?) ->
    // list effect, closes, starts new, existing afterwards.
    struct Case {
        bool existing;
        SaveButton button;
        SaveResult::Kind result;
        bool readBack;
        SaveMode mode;
        ListEffect list;
        bool close, startNew, existingAfter;
    };
    using B = SaveButton;
    using K = SaveResult::Kind;
    const Case cases[] = {
        {false, B::SaveAndNew, K::Saved, true, SaveMode::SaveAndNew, ListEffect::AppendRow, false, true, false},
        {false, B::SaveAndClose, K::Saved, true, SaveMode::InsertAndClose, ListEffect::AppendRow, true, false, false},
        {true, B::SaveAndClose, K::Saved, true, SaveMode::UpdateAndClose, ListEffect::ChangeCurrentRow, true, false, true},
        {true, B::SaveAndClose, K::NothingChanged, true, SaveMode::UpdateAndClose, ListEffect::ChangeCurrentRow, true,
         false, true},
        // Save-and-new on an existing record inserts and leaves the editor on a new record.
        {true, B::SaveAndNew, K::Saved, true, SaveMode::SaveAndNew, ListEffect::AppendRow, false, true, false},
        // No row read back: the opener's list is read again, never a blank row.
        {false, B::SaveAndClose, K::Saved, false, SaveMode::InsertAndClose, ListEffect::Reload, true, false, false},
        {true, B::SaveAndClose, K::Saved, false, SaveMode::UpdateAndClose, ListEffect::Reload, true, false, true},
        // A refusal changes nothing.
        {true, B::SaveAndNew, K::Failed, true, SaveMode::SaveAndNew, ListEffect::None, false, false, true},
        {false, B::SaveAndClose, K::Failed, true, SaveMode::InsertAndClose, ListEffect::None, false, false, false},
    };
    for (const Case &c : cases) {
        EditorState state(c.existing, c.existing ? 42 : 0);
        const SaveMode mode = state.modeFor(c.button);
        EXPECT_EQ(mode, c.mode);
        const SaveResult result{c.result, c.result == K::Failed ? QStringLiteral("refused") : QString()};
        const EditorState::After after = state.afterSave(mode, result, c.readBack);
        EXPECT_EQ(after.list, c.list) << int(c.result) << c.existing;
        EXPECT_EQ(after.close, c.close);
        EXPECT_EQ(after.startNew, c.startNew);
        EXPECT_EQ(state.existing(), c.existingAfter);
        EXPECT_EQ(state.recordId(), c.existingAfter ? 42 : 0);
        // The next "保存退出" never updates the record the editor left.
        if (after.startNew) {
            EXPECT_EQ(state.modeFor(B::SaveAndClose), SaveMode::InsertAndClose);
        }
    }
}

TEST(RecordSave, ServerTextIsNeverASentinel)
{
    EXPECT_EQ(WriteResult(QString()).kind, SaveResult::Saved);
    // "no" from a server is a refusal like any other text.
    EXPECT_EQ(WriteResult(QStringLiteral("no")).kind, SaveResult::Failed);
    EXPECT_EQ(WriteResult(QStringLiteral("no")).message, QStringLiteral("no"));
}

TEST(RecordSave, InsertAndSetLists)
{
    InsertLists insert;
    insert.addText(QStringLiteral("name"), QStringLiteral("O'Brien"))
        .addTextIfAny(QStringLiteral("phone"), QString())
        .add(QStringLiteral("useflag"), QStringLiteral("0"))
        .addServerFilled(QStringLiteral("tablecode"));
    EXPECT_EQ(insert.columns(), QStringLiteral("name,useflag,tablecode"));
    EXPECT_EQ(insert.values(), QStringLiteral("'O''Brien',0"));

    SetList set;
    set.text(QStringLiteral("name"), QStringLiteral("A'"), QStringLiteral("A"))
        .text(QStringLiteral("phone"), QStringLiteral("1"), QStringLiteral("1"))
        .id(QStringLiteral("companytypeid"), 0, 5)
        .id(QStringLiteral("x"), 3, 0)
        .flag(QStringLiteral("useflag"), true, false)
        .flag(QStringLiteral("defaultflag"), false, false);
    EXPECT_EQ(set.text(), QStringLiteral("name='A''',companytypeid=NULL,x=3,useflag=1"));
    EXPECT_TRUE(set.changed(QStringLiteral("name")));
    EXPECT_FALSE(set.changed(QStringLiteral("phone")));
    EXPECT_TRUE(SetList().always(QStringLiteral("a=1")).text() == QStringLiteral("a=1"));
}

namespace
{
FieldDef field(const char *name, FieldKind kind)
{
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.kind = kind;
    return f;
}
} // namespace

TEST(RecordSave, TableTargetCopiesByNameAndStopsAtAMissingColumn)
{
    MemTable saved;
    saved.create({field("id", FieldKind::Int32), field("name", FieldKind::WideText), field("flag", FieldKind::Boolean)});
    saved.append();
    saved.setFieldValue(u"id", 9);
    saved.setFieldValue(u"name", QStringLiteral("新"));
    saved.setFieldValue(u"flag", true);
    ASSERT_TRUE(saved.post());

    MemTable list;
    list.create({field("id", FieldKind::Int32), field("name", FieldKind::WideText), field("extra", FieldKind::WideText),
                 field("flag", FieldKind::Boolean)});
    int reloads = 0;
    TableTarget target(&list, [&] { ++reloads; });
    target.appendRow(saved);
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.integer(0, 0), 9);
    EXPECT_EQ(list.text(0, 1), QStringLiteral("新"));
    // "extra" is missing in the saved row: the copy stopped there.
    EXPECT_TRUE(list.isNull(0, 3));
    EXPECT_EQ(target.currentValue(QStringLiteral("id")).toInt(), 9);

    saved.edit();
    saved.setFieldValue(u"name", QStringLiteral("改"));
    saved.post();
    target.changeCurrentRow(saved);
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.text(0, 1), QStringLiteral("改"));
    target.reload();
    EXPECT_EQ(reloads, 1);

    CollectedRecords collected;
    collected.appendRow(saved);
    ASSERT_EQ(collected.records().size(), 1);
    EXPECT_EQ(collected.records().first().toMap().value(QStringLiteral("name")).toString(), QStringLiteral("改"));
}

// A list read in an order takes a new row where that order puts it; a list
// without one takes it at the end.
TEST(RecordSave, TableTargetPlacesANewRowInTheListsOrder)
{
    struct Case {
        const char *sort;
        QVariant newKey;
        QList<int> expected;
    };
    const Case cases[] = {
        {"id desc", 9, {9, 7, 5, 3}},
        {"id desc", 4, {7, 5, 4, 3}},
        {"id desc", 1, {7, 5, 3, 1}},
        {"id asc, name desc", 6, {6, 7, 5, 3}}, // only the first key counts: before the first larger id
        {"", 9, {7, 5, 3, 9}},
    };
    for (const Case &c : cases) {
        MemTable saved;
        saved.create({field("id", FieldKind::Int32), field("name", FieldKind::WideText)});
        saved.append();
        saved.setFieldValue(u"id", c.newKey);
        ASSERT_TRUE(saved.post());
        MemTable list;
        list.create({field("id", FieldKind::Int32), field("name", FieldKind::WideText)});
        for (int id : {7, 5, 3}) {
            list.append();
            list.setFieldValue(u"id", id);
            ASSERT_TRUE(list.post());
        }
        TableTarget target(&list, {}, RowOrderOf(QString::fromLatin1(c.sort)));
        target.appendRow(saved);
        QList<int> ids;
        for (int r = 0; r < list.rowCount(); ++r)
            ids << int(list.integer(r, 0));
        EXPECT_EQ(ids, c.expected) << c.sort << ' ' << c.newKey.toInt();
        EXPECT_EQ(target.currentValue(QStringLiteral("id")), c.newKey) << c.sort;
    }
    EXPECT_EQ(RowOrderOf(QStringLiteral("name ASC")).column, QStringLiteral("name"));
    EXPECT_FALSE(RowOrderOf(QStringLiteral("name ASC")).descending);
    EXPECT_TRUE(RowOrderOf(QStringLiteral("callboardid desc")).descending);
}

// The update line shows the time in the session's form, whether the server
// sent a date-time or its ISO text.
TEST(RecordSave, UpdateLogTextShowsTheSessionsDateAndTimeForm)
{
    for (const FieldKind kind : {FieldKind::DateTime, FieldKind::WideText}) {
        MemTable row;
        row.create({field("updateop", FieldKind::WideText), field("updatetime", kind)});
        row.append();
        row.setFieldValue(u"updateop", QStringLiteral("管理员"));
        if (kind == FieldKind::DateTime)
            row.setFieldValue(u"updatetime", QDateTime(QDate(2026, 12, 17), QTime(8, 0)));
        else
            row.setFieldValue(u"updatetime", QStringLiteral("2026-12-17T08:00:00.000"));
        ASSERT_TRUE(row.post());
        EXPECT_EQ(UpdateLogText(row, QStringLiteral("updateop")), QStringLiteral("管理员最后更新于2026-12-17 08:00:00"));
    }
}

// A row never updated has no update line at all; one with only a time still
// shows when.
TEST(RecordSave, UpdateLogTextIsEmptyForARowNeverUpdated)
{
    MemTable row;
    row.create({field("updateop", FieldKind::WideText), field("updatetime", FieldKind::DateTime)});
    row.append();
    ASSERT_TRUE(row.post());
    EXPECT_EQ(UpdateLogText(row, QStringLiteral("updateop")), QString());
    row.edit();
    row.setFieldValue(u"updatetime", QDateTime(QDate(2026, 12, 17), QTime(8, 0)));
    ASSERT_TRUE(row.post());
    EXPECT_EQ(UpdateLogText(row, QStringLiteral("updateop")), QStringLiteral("最后更新于2026-12-17 08:00:00"));
}
