/*
 * Checks that a MemTableModel shows its MemTable to Qt views as it stands, through edits, a
 * takeover of new contents, closing and destruction. Fields() gives the columns and AddRow() posts
 * rows into a table made from them; the tests then change one side and read the other. Where a
 * model is built, a QAbstractItemModelTester in Fatal mode listens too, so a row or reset signal
 * that disagrees with the model ends the run even where no expectation looks.
 */
#include "core/MemTableModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using core::FieldDef;
using core::FieldKind;
using core::MemTable;
using core::MemTableModel;

namespace
{

QList<FieldDef> Fields()
{
    FieldDef id{QStringLiteral("goodsid"), FieldKind::Int32};
    id.attributes = core::FieldAttr::ReadOnly;
    FieldDef name{QStringLiteral("name"), FieldKind::WideText, 50};
    name.caption = QStringLiteral("商品名称");
    return {id, name, FieldDef{QStringLiteral("billdate"), FieldKind::DateTime},
            FieldDef{QStringLiteral("price"), FieldKind::Double}};
}

// Writes by column index, so the table must have been created from Fields(). The posted row counts
// as inserted until acceptChanges().
void AddRow(MemTable &t, int id, const QString &name)
{
    t.append();
    t.setValue(0, id);
    t.setValue(1, name);
    t.setValue(2, QDateTime(QDate(2023, 9, 1), QTime(8, 5, 3)));
    t.setValue(3, 2.5);
    t.post();
}

} // namespace

TEST(MemTableModel, FollowsTheTableUnderTheModelTester)
{
    MemTable table;
    MemTableModel model(&table);
    // Attached before create(), so the step from no columns to four runs under the tester as well.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    table.create(Fields());
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.rowCount(), 0);
    AddRow(table, 1, QStringLiteral("钢笔"));
    AddRow(table, 2, QStringLiteral("铅笔"));
    EXPECT_EQ(model.rowCount(), 2);

    // The spy starts after the rows are in, so it counts signals of the edit alone. The check asks
    // for one or more, leaving open how many edit(), setValue() and post() send.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    table.first();
    table.edit();
    table.setValue(1, QStringLiteral("毛笔"));
    table.post();
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("毛笔"));

    // The cursor is on row 0, so the pending row makes three and cancel() goes back to two.
    // remove() then takes the edited first row, which leaves the second one at index 0.
    table.insert();
    EXPECT_EQ(model.rowCount(), 3);
    table.cancel();
    EXPECT_EQ(model.rowCount(), 2);
    table.remove();
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("铅笔"));

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    MemTable worker;
    worker.create(Fields());
    for (int i = 0; i < 5; ++i)
        AddRow(worker, i, QStringLiteral("行%1").arg(i));
    table.takeOver(worker);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 5);

    table.close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
}

TEST(MemTableModel, CaptionsRolesAndEdits)
{
    MemTable table;
    table.create(Fields());
    AddRow(table, 7, QStringLiteral("钢笔"));
    // Without this the row would still be logged as inserted, and the later edit through the model
    // could not show up as the single Modified change.
    table.acceptChanges();
    MemTableModel model(&table);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("goodsid"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("商品名称"));
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QStringLiteral("2023-09-01 08:05:03"));
    EXPECT_EQ(model.data(model.index(0, 2), Qt::EditRole).toDateTime(),
              QDateTime(QDate(2023, 9, 1), QTime(8, 5, 3)));
    EXPECT_DOUBLE_EQ(model.data(model.index(0, 3)).toDouble(), 2.5);

    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable); // read-only field
    EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.setData(model.index(0, 0), 9));

    // An edit of a row at rest is posted at once and logged.
    EXPECT_TRUE(model.setData(model.index(0, 3), 3.75));
    EXPECT_EQ(table.state(), MemTable::EditState::Browse);
    EXPECT_DOUBLE_EQ(table.number(0, 3), 3.75);
    ASSERT_EQ(table.changes().size(), 1);
    EXPECT_EQ(table.changes()[0].state, MemTable::RowState::Modified);

    // A new row in edit takes cell edits into its buffer until it is posted.
    table.append();
    // The pending row follows row 0, so the model already reaches it at row 1 before it is posted.
    EXPECT_TRUE(model.setData(model.index(1, 1), QStringLiteral("新行")));
    EXPECT_EQ(table.state(), MemTable::EditState::Insert);
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("新行"));
    EXPECT_TRUE(table.post());
    // The price edit of row 0 and the new row make two.
    EXPECT_EQ(table.changeCount(), 2);

    model.setEditable(false);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
}

TEST(MemTableModel, ForgetsADestroyedTable)
{
    auto table = std::make_unique<MemTable>();
    table->create(Fields());
    AddRow(*table, 1, QStringLiteral("x"));
    MemTableModel model(table.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 1);
    // The table goes before the model and the tester, so the model must drop its pointer here or
    // rowCount() would read freed memory.
    table.reset();
    EXPECT_EQ(model.table(), nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(MemTableModel, DisplayTexts)
{
    EXPECT_EQ(MemTableModel::DisplayText(QDate(2023, 1, 2), FieldKind::Date), QStringLiteral("2023-01-02"));
    EXPECT_EQ(MemTableModel::DisplayText(QTime(9, 8, 7), FieldKind::Time), QStringLiteral("09:08:07"));
    EXPECT_EQ(MemTableModel::DisplayText(QByteArray("\x0A\xFF"), FieldKind::Blob), QStringLiteral("0AFF"));
    EXPECT_EQ(MemTableModel::DisplayText(QVariant(), FieldKind::WideText), QString());
    // The sum is 0.30000000000000004 as a double, so the text must be rounded below full
    // precision.
    EXPECT_EQ(MemTableModel::DisplayText(0.1 + 0.2, FieldKind::Double), QStringLiteral("0.3"));
}
