/*
 * Pins down how a MemTable moves its cursor, edits and posts rows, logs changes against a
 * baseline, converts values, notifies listeners and totals columns. Most tests start from Load(),
 * which posts three rows, accepts them as the baseline and puts the cursor on the first. An edit
 * goes from append(), insert() or edit() through setValue() to post() or cancel(), and changes()
 * then tells what differs from the baseline. Log() and Change reduce that log to comparable
 * records, while Recorder turns listener calls into text so that their order can be checked.
 */
#include "core/MemTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using core::FieldDef;
using core::FieldKind;
using core::MemTable;
using RowState = core::MemTable::RowState;

namespace
{

// The order of the columns matters: SetRow(), Log() and the tests address id, name and quantity as
// 0, 1 and 2.
QList<FieldDef> DetailFields()
{
    return {FieldDef{QStringLiteral("saledetailid"), FieldKind::Int32},
            FieldDef{QStringLiteral("goodsname"), FieldKind::WideText, 50},
            FieldDef{QStringLiteral("qty"), FieldKind::LongDecimal, 0, 18, 4}};
}

// Rows 1 "a" 1, 2 "b" 2, 3 "c" 3 as loaded from the server: unchanged.
void Load(MemTable &t)
{
    t.create(DetailFields());
    for (int i = 1; i <= 3; ++i) {
        t.append();
        t.setValue(0, i);
        // Gives "a" for i = 1 up to "c" for i = 3.
        t.setValue(1, QString(QChar(u'a' + i - 1)));
        t.setValue(2, double(i));
        t.post();
    }
    // Posted rows count as inserted, so without this step each expected log would also hold the
    // three loaded rows.
    t.acceptChanges();
    // Several cases call edit() or remove() without moving first and rely on the cursor being on
    // row 0, id 1.
    t.first();
}

// Fills only the id and the name of the row in edit and leaves posting to the caller. The quantity
// stays as it was, which is null in a new row.
void SetRow(MemTable &t, int id, const QString &name)
{
    t.setValue(0, id);
    t.setValue(1, name);
}

// A flat copy of a logged change that can be compared and printed. The row is its present index in
// the table, or -1 for a deleted row, which no longer has one.
struct Change {
    RowState state;
    int row;
    int id;           // current id
    QString name;     // current name
    QString original; // original name; empty for an inserted row
};

// Keeps the order of changes(), so comparing two logs also checks their order. The quantity is
// left out: a wrong value there would not show in the comparison.
std::vector<Change> Log(const MemTable &t)
{
    std::vector<Change> out;
    for (const MemTable::ChangedRow &c : t.changes())
        out.push_back({c.state, c.row, c.values.value(0).toInt(), c.values.value(1).toString(),
                       c.original.value(1).toString()});
    return out;
}

// Stands in the same namespace as Change so that the comparison of two std::vector<Change> finds
// it by argument-dependent lookup.
bool operator==(const Change &a, const Change &b)
{
    return a.state == b.state && a.row == b.row && a.id == b.id && a.name == b.name &&
           a.original == b.original;
}

// GoogleTest looks this name up when an expectation fails and prints the fields instead of raw
// bytes.
void PrintTo(const Change &c, std::ostream *os)
{
    *os << "{state " << int(c.state) << ", row " << c.row << ", id " << c.id << ", " << c.name.toStdString()
        << ", was " << c.original.toStdString() << "}";
}

} // namespace

TEST(MemTable, ClosedIsNotOpenAndEmpty)
{
    MemTable t;
    EXPECT_FALSE(t.isOpen());
    EXPECT_EQ(t.state(), MemTable::EditState::Inactive);
    t.append(); // nothing happens on a closed table
    EXPECT_EQ(t.rowCount(), 0);

    // An open table without rows is a state of its own: it has fields, but the cursor is -1, eof()
    // holds at once and edit() has no row to work on.
    t.create(DetailFields());
    EXPECT_TRUE(t.isOpen());
    EXPECT_TRUE(t.isEmpty());
    EXPECT_EQ(t.fieldCount(), 3);
    EXPECT_EQ(t.currentRow(), -1);
    EXPECT_TRUE(t.eof());
    EXPECT_FALSE(t.edit());

    Load(t);
    t.close();
    EXPECT_FALSE(t.isOpen());
    EXPECT_EQ(t.fieldCount(), 0);
    EXPECT_EQ(t.rowCount(), 0);
    EXPECT_FALSE(t.hasChanges());
}

TEST(MemTable, FieldsByNameWithoutRegardToCase)
{
    MemTable t;
    t.create(DetailFields());
    EXPECT_EQ(t.fieldIndex(u"GoodsName"), 1);
    EXPECT_EQ(t.fieldIndex(u"QTY"), 2);
    EXPECT_EQ(t.fieldIndex(u"price"), -1);
    EXPECT_TRUE(t.hasField(u"SALEDETAILID"));
    // Opens a new row for setFieldValue() to write to. The value is read back before any post, so
    // fieldValue() sees the pending row.
    t.append();
    EXPECT_TRUE(t.setFieldValue(u"GOODSNAME", QStringLiteral("钢笔")));
    EXPECT_FALSE(t.setFieldValue(u"price", 1));
    EXPECT_EQ(t.fieldValue(u"goodsname").toString(), QStringLiteral("钢笔"));
}

TEST(MemTable, CursorWalk)
{
    MemTable t;
    Load(t);
    std::vector<int> ids;
    for (t.first(); !t.eof(); t.next())
        ids.push_back(t.value(0).toInt());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(t.last());
    EXPECT_EQ(t.currentRow(), 2);
    EXPECT_TRUE(t.prior());
    EXPECT_EQ(t.currentRow(), 1);
    // Three rows end at index 2, so 3 is refused and the cursor stays where prior() left it.
    EXPECT_FALSE(t.setCurrentRow(3));
    EXPECT_EQ(t.currentRow(), 1);

    // Navigation posts the row in edit.
    t.first();
    t.edit();
    t.setValue(1, QStringLiteral("A"));
    // The cursor is already on row 0, yet the call still posts the edit; staying on the same row
    // makes no exception.
    EXPECT_TRUE(t.first());
    EXPECT_EQ(t.state(), MemTable::EditState::Browse);
    EXPECT_EQ(t.rowState(0), RowState::Modified);
}

// Each case runs its steps on a freshly loaded table, and the resulting log must match in state,
// place, values and order. Steps may leave a row in edit, as the pending new row does.
TEST(MemTable, ChangeLogRules)
{
    struct Case {
        const char *what;
        std::function<void(MemTable &)> ops;
        std::vector<Change> expected;
    };
    const Case cases[] = {
        {"nothing done", [](MemTable &) {}, {}},
        {"edited row",
         [](MemTable &t) {
             t.setCurrentRow(1);
             t.edit();
             t.setValue(1, QStringLiteral("B"));
             t.post();
         },
         {{RowState::Modified, 1, 2, "B", "b"}}},
        {"edited twice: once, latest values, first original",
         [](MemTable &t) {
             t.setCurrentRow(1);
             t.edit();
             t.setValue(1, QStringLiteral("B"));
             t.post();
             // This edit starts from "B", but the log must still give "b" as the original, since
             // posting does not move the baseline.
             t.edit();
             t.setValue(1, QStringLiteral("BB"));
             t.post();
         },
         {{RowState::Modified, 1, 2, "BB", "b"}}},
        {"edit that changes nothing",
         [](MemTable &t) {
             t.edit();
             // Row 0 already holds "a", so the post finds no difference from the baseline and the
             // row stays unchanged.
             t.setValue(1, QStringLiteral("a"));
             t.post();
         },
         {}},
        {"cancelled edit",
         [](MemTable &t) {
             t.edit();
             t.setValue(1, QStringLiteral("x"));
             t.cancel();
         },
         {}},
        {"appended row",
         [](MemTable &t) {
             t.append();
             SetRow(t, 0, QStringLiteral("new"));
             t.post();
         },
         {{RowState::Inserted, 3, 0, "new", ""}}},
        {"inserted before the cursor",
         [](MemTable &t) {
             t.setCurrentRow(1);
             // The new row takes index 1 and pushes id 2 down to index 2.
             t.insert();
             SetRow(t, 0, QStringLiteral("new"));
             t.post();
         },
         {{RowState::Inserted, 1, 0, "new", ""}}},
        {"new row still being edited is no change",
         [](MemTable &t) {
             t.append();
             SetRow(t, 0, QStringLiteral("new"));
         },
         {}},
        {"inserted row edited again stays inserted",
         [](MemTable &t) {
             t.append();
             SetRow(t, 0, QStringLiteral("new"));
             t.post();
             t.edit();
             t.setValue(1, QStringLiteral("newer"));
             t.post();
         },
         {{RowState::Inserted, 3, 0, "newer", ""}}},
        {"inserted row that is deleted leaves the log",
         [](MemTable &t) {
             t.append();
             SetRow(t, 0, QStringLiteral("new"));
             t.post();
             // After the post the cursor is still on the new row, so that is the one removed. It
             // was never part of the baseline, so there is no deletion to report.
             t.remove();
         },
         {}},
        {"deleted row",
         [](MemTable &t) {
             t.setCurrentRow(2);
             t.remove();
         },
         {{RowState::Deleted, -1, 3, "c", "c"}}},
        {"edited row that is deleted is a deletion with its original values",
         [](MemTable &t) {
             t.edit();
             // The id changes as well, to show that a deletion reports id 1 as loaded and not the
             // later 10.
             SetRow(t, 10, QStringLiteral("A"));
             t.post();
             t.remove();
         },
         {{RowState::Deleted, -1, 1, "a", "a"}}},
        {"row deleted while in edit",
         [](MemTable &t) {
             t.edit();
             t.setValue(1, QStringLiteral("A"));
             t.remove();
         },
         {{RowState::Deleted, -1, 1, "a", "a"}}},
        {"deletions in table order",
         [](MemTable &t) {
             // Id 3 goes first and id 1 second, yet the log lists 1 before 3: the order follows
             // the place in the table, not the time of deletion.
             t.setCurrentRow(2);
             t.remove();
             t.first();
             t.remove();
         },
         {{RowState::Deleted, -1, 1, "a", "a"}, {RowState::Deleted, -1, 3, "c", "c"}}},
        {"mixed, in table order",
         [](MemTable &t) {
             t.first();
             t.remove(); // 1 goes
             t.first();  // now 2
             t.edit();
             t.setValue(1, QStringLiteral("B"));
             t.post();
             // Id 2 moved up to row 0 when id 1 went, so the new row takes index 0 and id 2 ends
             // at index 1. The deletion comes first because id 1 stood before both.
             t.insert(); // before 2
             SetRow(t, 0, QStringLiteral("n"));
             t.post();
         },
         {{RowState::Deleted, -1, 1, "a", "a"},
          {RowState::Inserted, 0, 0, "n", ""},
          {RowState::Modified, 1, 2, "B", "b"}}},
    };
    for (const Case &c : cases) {
        MemTable t;
        Load(t);
        c.ops(t);
        EXPECT_EQ(Log(t), c.expected) << c.what;
        // hasChanges() and changeCount() must agree with the list that changes() builds, also when
        // it is empty.
        EXPECT_EQ(t.hasChanges(), !c.expected.empty()) << c.what;
        EXPECT_EQ(t.changeCount(), int(c.expected.size())) << c.what;
    }
}

TEST(MemTable, AcceptChangesMakesANewBaseline)
{
    MemTable t;
    Load(t);
    t.setCurrentRow(1);
    t.remove();
    t.first();
    t.edit();
    t.setValue(1, QStringLiteral("A"));
    t.post();
    t.append();
    SetRow(t, 4, QStringLiteral("d"));
    t.post();
    ASSERT_EQ(t.changeCount(), 3);
    // One deletion, one edit and one new row are folded into the baseline: "b" is gone for good
    // and "A", "c" and "d" count as unchanged.
    t.acceptChanges();
    EXPECT_FALSE(t.hasChanges());
    ASSERT_EQ(t.rowCount(), 3);
    EXPECT_EQ(t.value(0, 1).toString(), QStringLiteral("A"));
    EXPECT_EQ(t.value(1, 1).toString(), QStringLiteral("c"));
    EXPECT_EQ(t.value(2, 1).toString(), QStringLiteral("d"));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(t.rowState(row), RowState::Unchanged);
    // A later edit compares with the accepted values.
    t.first();
    t.edit();
    t.setValue(1, QStringLiteral("AA"));
    t.post();
    ASSERT_EQ(t.changes().size(), 1);
    EXPECT_EQ(t.changes()[0].original.value(1).toString(), QStringLiteral("A"));
}

TEST(MemTable, PendingNewRowShowsAndCancelRemovesIt)
{
    MemTable t;
    Load(t);
    t.setCurrentRow(1);
    // Inserting before row 1 makes four rows, with nulls in the new one. Reads of row 1 come from
    // the pending row until cancel() drops it and "b" is back at that index.
    t.insert();
    EXPECT_EQ(t.state(), MemTable::EditState::Insert);
    EXPECT_EQ(t.rowCount(), 4);
    EXPECT_EQ(t.currentRow(), 1);
    EXPECT_TRUE(t.isNull(1, 0));
    t.setValue(1, QStringLiteral("typed"));
    EXPECT_EQ(t.value(1, 1).toString(), QStringLiteral("typed"));
    t.cancel();
    EXPECT_EQ(t.rowCount(), 3);
    EXPECT_EQ(t.value(1, 1).toString(), QStringLiteral("b"));
    EXPECT_EQ(t.state(), MemTable::EditState::Browse);
}

TEST(MemTable, BeforePostHookComputesAndRefuses)
{
    MemTable t;
    t.create({FieldDef{QStringLiteral("qty"), FieldKind::Double},
              FieldDef{QStringLiteral("price"), FieldKind::Double},
              FieldDef{QStringLiteral("amt"), FieldKind::Double}});
    int calls = 0;
    // The hook runs inside post() while the row is still in edit, so what it writes to amt becomes
    // part of the posted row. Returning false stops the post.
    t.setBeforePost([&](MemTable &table) {
        ++calls;
        if (table.fieldValue(u"qty").isNull())
            return false; // refuse: the line needs a quantity
        table.setFieldValue(u"amt",
                            table.fieldValue(u"qty").toDouble() * table.fieldValue(u"price").toDouble());
        return true;
    });
    t.append();
    t.setValue(1, 2.5);
    // The quantity is still null, so the hook refuses. The row stays in Insert with its price
    // kept, and setting only the quantity to 4 is enough for the next post: 4 * 2.5 = 10.
    EXPECT_FALSE(t.post());
    EXPECT_EQ(t.state(), MemTable::EditState::Insert);
    EXPECT_FALSE(t.hasChanges());
    t.setValue(0, 4);
    EXPECT_TRUE(t.post());
    EXPECT_DOUBLE_EQ(t.value(0, 2).toDouble(), 10.0);
    EXPECT_EQ(calls, 2);

    // Moving away posts the row in edit; a refused post keeps the cursor.
    t.append();
    EXPECT_FALSE(t.setCurrentRow(0));
    EXPECT_EQ(t.currentRow(), 1);
    // The price stays null and reads as 0, so amt becomes 0; the hook asks only for a quantity,
    // and the move now goes through.
    t.setValue(0, 1);
    EXPECT_TRUE(t.setCurrentRow(0));
    EXPECT_EQ(t.changeCount(), 2);
}

TEST(MemTable, ValuesByKind)
{
    MemTable t;
    t.create({FieldDef{QStringLiteral("b"), FieldKind::Boolean},
              FieldDef{QStringLiteral("i"), FieldKind::Int64}, FieldDef{QStringLiteral("d"), FieldKind::Date},
              FieldDef{QStringLiteral("dt"), FieldKind::DateTime},
              FieldDef{QStringLiteral("t"), FieldKind::Time}, FieldDef{QStringLiteral("x"), FieldKind::Blob},
              FieldDef{QStringLiteral("s"), FieldKind::Single}});
    t.append();
    EXPECT_TRUE(t.setValue(0, true));
    EXPECT_TRUE(t.setValue(1, QStringLiteral("12345678901234")));
    // A refused value must leave the earlier one in place, as the check for 12345678901234 after
    // the post shows. That number also needs more than 32 bits.
    EXPECT_FALSE(t.setValue(1, QStringLiteral("twelve")));
    EXPECT_TRUE(t.setValue(2, QStringLiteral("2023-09-01")));
    EXPECT_TRUE(t.setValue(3, QStringLiteral("2023-09-01 14:30:00")));
    EXPECT_FALSE(t.setValue(3, QStringLiteral("yesterday")));
    EXPECT_TRUE(t.setValue(4, QTime(23, 59, 58, 7)));
    // The length is given because the first byte is zero, and a QByteArray made from the bare
    // literal would end there and be empty.
    EXPECT_TRUE(t.setValue(5, QByteArray("\0\1", 2)));
    EXPECT_TRUE(t.setValue(6, 0.1));
    ASSERT_TRUE(t.post());
    EXPECT_EQ(t.value(0, 0), QVariant(true));
    EXPECT_EQ(t.integer(0, 1), 12345678901234LL);
    EXPECT_EQ(t.value(0, 2).toDate(), QDate(2023, 9, 1));
    EXPECT_EQ(t.value(0, 3).toDateTime(), QDateTime(QDate(2023, 9, 1), QTime(14, 30)));
    EXPECT_EQ(t.value(0, 4).toTime(), QTime(23, 59, 58, 7));
    EXPECT_EQ(t.bytes(0, 5), QByteArray("\0\1", 2));
    // The field holds a 32-bit float, so reading it as a double gives the nearest float to 0.1 and
    // not 0.1 itself.
    EXPECT_DOUBLE_EQ(t.number(0, 6), double(0.1f));
    EXPECT_EQ(t.text(0, 1), QStringLiteral("12345678901234"));

    t.edit();
    // An invalid QVariant sets the field to null, and value() gives an invalid one back instead of
    // 0.
    EXPECT_TRUE(t.setValue(1, QVariant()));
    t.post();
    EXPECT_TRUE(t.isNull(0, 1));
    EXPECT_EQ(t.value(0, 1), QVariant());
}

namespace
{

// Keeps the callbacks in call order, with the first row only. A table calls its listeners from its
// destructor, so a Recorder that dies before the table must be removed from it first.
struct Recorder : core::MemTableListener {
    std::vector<QString> events;
    void tableAboutToBeReset() override { events.push_back(QStringLiteral("aboutToReset")); }
    void tableReset() override { events.push_back(QStringLiteral("reset")); }
    void rowsInserted(int first, int) override { events.push_back(QStringLiteral("inserted %1").arg(first)); }
    void rowsRemoved(int first, int) override { events.push_back(QStringLiteral("removed %1").arg(first)); }
    void rowChanged(int row) override { events.push_back(QStringLiteral("changed %1").arg(row)); }
    void tableDestroyed() override { events.push_back(QStringLiteral("destroyed")); }
};

} // namespace

TEST(MemTable, TakeOverIsOneResetAndKeepsListenersAndHook)
{
    MemTable shown(QStringLiteral("aa_goods"));
    Recorder rec;
    shown.addListener(&rec);
    bool hookRan = false;
    // Assigns and returns true in one expression, so the hook notes that it ran and lets the post
    // go on.
    shown.setBeforePost([&](MemTable &) { return hookRan = true; });

    MemTable filled; // a worker's table
    Load(filled);
    // Moves off the first row so that the check on shown can tell a cursor taken over from one
    // that was reset.
    filled.setCurrentRow(2);
    shown.takeOver(filled);
    EXPECT_EQ(rec.events, (std::vector<QString>{QStringLiteral("aboutToReset"), QStringLiteral("reset")}));
    EXPECT_FALSE(filled.isOpen());
    EXPECT_EQ(filled.rowCount(), 0);
    EXPECT_EQ(shown.rowCount(), 3);
    EXPECT_EQ(shown.currentRow(), 2);
    // The contents come from the other table, but the name remains that of the receiving one, like
    // its listeners and its hook.
    EXPECT_EQ(shown.tableName(), QStringLiteral("aa_goods"));

    shown.edit();
    shown.setValue(1, QStringLiteral("z"));
    shown.post();
    EXPECT_TRUE(hookRan);

    // Move assignment does the same.
    rec.events.clear();
    MemTable other;
    Load(other);
    shown = std::move(other);
    EXPECT_EQ(rec.events.size(), 2u);
    EXPECT_FALSE(shown.hasChanges());

    rec.events.clear();
    {
        // The recorder is on two tables here, but only this one is destroyed at the end of the
        // block, hence the single event.
        MemTable temporary;
        temporary.addListener(&rec);
    }
    EXPECT_EQ(rec.events, (std::vector<QString>{QStringLiteral("destroyed")}));
    // rec is declared after shown and so is destroyed before it; left registered, it would be
    // called by the destructor of shown when already gone.
    shown.removeListener(&rec);
}

TEST(MemTable, ListenersFollowEdits)
{
    MemTable t;
    Load(t);
    Recorder rec;
    // Added after Load(), so the events of filling the table are not recorded. Moving the cursor
    // leaves no event either.
    t.addListener(&rec);
    t.setCurrentRow(1);
    t.insert();
    t.setValue(0, 9);
    t.post();
    // Takes the row just posted, which puts id 2 back at row 1; the edit and cancel that follow
    // add one more change there.
    t.remove();
    t.edit();
    t.cancel();
    EXPECT_EQ(rec.events, (std::vector<QString>{QStringLiteral("inserted 1"), QStringLiteral("changed 1"),
                                                QStringLiteral("changed 1"), QStringLiteral("removed 1"),
                                                QStringLiteral("changed 1")}));
    t.removeListener(&rec);
}

TEST(MemTable, BytesUsedGrowsWithRows)
{
    MemTable t;
    t.create(DetailFields());
    const qint64 empty = t.bytesUsed();
    for (int i = 0; i < 1000; ++i) {
        t.append();
        SetRow(t, i, QStringLiteral("商品名称"));
        t.post();
    }
    t.squeeze();
    // The bounds are wide on purpose of layout: between 24,000 and 200,000 bytes above the empty
    // table for 1000 rows.
    EXPECT_GT(t.bytesUsed(), empty + 1000 * (8 + 8 + 8));
    EXPECT_LT(t.bytesUsed(), empty + 1000 * 200);
}

namespace
{

// The column totals the one-pass reader gives must be those of the per-cell accessors.
MemTable::ColumnNumbers TotalsByCell(const MemTable &t, int col, const std::vector<int> &rows)
{
    MemTable::ColumnNumbers n;
    for (int r : rows) {
        if (t.isNull(r, col))
            continue;
        const double v = t.number(r, col);
        // The first value that is not null sets both ends; starting from 0 would give a wrong
        // minimum for a column of positive numbers only.
        n.min = n.count ? std::min(n.min, v) : v;
        n.max = n.count ? std::max(n.max, v) : v;
        n.sum += v;
        ++n.count;
    }
    return n;
}

} // namespace

TEST(MemTable, ColumnTotalsInOnePassMatchTheCells)
{
    MemTable t;
    t.create({FieldDef{QStringLiteral("amount"), FieldKind::Currency},
              FieldDef{QStringLiteral("qty"), FieldKind::Int32}, FieldDef{QStringLiteral("big"), FieldKind::Int64},
              FieldDef{QStringLiteral("flag"), FieldKind::Boolean},
              FieldDef{QStringLiteral("name"), FieldKind::WideText, 20},
              FieldDef{QStringLiteral("price"), FieldKind::LongDecimal, 0, 18, 4}});
    // 150 rows (more than two words of null bits), every seventh value null,
    // negative numbers among them.
    for (int r = 0; r < 150; ++r) {
        t.append();
        for (int c = 0; c < t.fieldCount(); ++c) {
            // Shifts the nulls from column to column: rows 0, 7, 14 in column 0, but 6, 13, 20 in
            // column 1.
            if ((r + c) % 7 == 0)
                continue;
            switch (c) {
            case 0: t.setValue(c, (r - 60) * 1.25); break;
            case 1: t.setValue(c, r * 3 - 100); break;
            // Goes beyond 32 bits from row 1 on, where the value is 8589934592.
            case 2: t.setValue(c, qint64(r) << 33); break;
            case 3: t.setValue(c, r % 3 == 0); break;
            case 4: t.setValue(c, QString::number(r)); break;
            default: t.setValue(c, QStringLiteral("%1.5").arg(r)); break;
            }
        }
        ASSERT_TRUE(t.post());
    }
    t.acceptChanges();
    // A deleted row drops out; the row in edit counts with its edit buffer.
    ASSERT_TRUE(t.setCurrentRow(10));
    ASSERT_TRUE(t.remove());
    ASSERT_TRUE(t.setCurrentRow(20));
    // With row 10 gone, index 20 holds the row made with r = 21. Its column 0 was null and now
    // gets a value, while columns 1 and 4 had values and become null, so the edit buffer changes
    // the counts both ways.
    ASSERT_TRUE(t.edit());
    t.setValue(0, 1e6);
    t.setValue(1, QVariant());
    t.setValue(4, QVariant());
    ASSERT_EQ(t.rowCount(), 149);

    std::vector<int> all(t.rowCount());
    for (int r = 0; r < t.rowCount(); ++r)
        all[r] = r;
    // Out of order, with the last row and the row in edit; row 20 is listed twice and must count
    // twice.
    const std::vector<int> some = {148, 0, 20, 20, 77, 63};
    for (int col = 0; col < t.fieldCount(); ++col) {
        // The cast gives both pointers one type, which the braced list needs, since all is not
        // const and some is.
        for (const std::vector<int> *rows : {static_cast<const std::vector<int> *>(&all), &some}) {
            SCOPED_TRACE(testing::Message() << "column " << col << ", rows " << rows->size());
            const MemTable::ColumnNumbers want = TotalsByCell(t, col, *rows);
            // The address tells which list is in use: the full one goes through the overload
            // without rows, the other passes its indexes.
            const MemTable::ColumnNumbers got = rows == &all ? t.columnNumbers(col)
                                                             : t.columnNumbers(col, rows->data(), rows->size());
            EXPECT_EQ(got.count, want.count);
            EXPECT_DOUBLE_EQ(got.sum, want.sum);
            EXPECT_DOUBLE_EQ(got.min, want.min);
            EXPECT_DOUBLE_EQ(got.max, want.max);
            const int counted = rows == &all ? t.countValues(col) : t.countValues(col, rows->data(), rows->size());
            EXPECT_EQ(counted, want.count);
        }
    }
    // The largest posted amount is (149 - 60) * 1.25 = 111.25, so this maximum can only come from
    // the edit buffer.
    EXPECT_DOUBLE_EQ(t.columnNumbers(0).max, 1e6);
    // Columns outside the six, above or below, give a count of 0.
    EXPECT_EQ(t.countValues(7), 0);
    EXPECT_EQ(t.columnNumbers(-1).count, 0);
}
