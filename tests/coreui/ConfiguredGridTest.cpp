/*
 * Checks a configurable data grid from its cell texts to its exported files. Most tests fill one
 * table with column settings and another with rows, hand the rows to the grid, build the columns,
 * and then read results back through the model, the footer, the view or a written file. Number
 * formats and colours come from the global session object, so the fixtures and the colour test
 * copy it first and put it back at the end. Painting and mouse tests show the grid and wait for
 * its window before they rely on positions. Export tests write into a temporary folder and read
 * the result back with FreeXL, a zip reader, an XML reader or byte by byte.
 */
#include "TestTables.h"
#include "ZipEntryReader.h"

#include "core/ClientSession.h"
#include "core/MemTable.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/FileDialogs.h"
#include "coreui/GridExport.h"
#include "coreui/GridHelpers.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WindowHelpers.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QtMath>
#include <QTabWidget>
#include <QTest>
#include <QXmlStreamReader>
#include <freexl.h>
#include <gtest/gtest.h>

#include <functional>

using namespace coreui;
using namespace coreuitest;

namespace
{

// Three sample rows under six configured columns. The seventh field, saleid, has no entry in the
// column settings, so tests can tell a field of the table from a column of the grid.
class GridFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The copy has to come before the assignments below; otherwise TearDown would put back the
        // test's own settings and later tests would inherit them.
        m_saved = core::Session();
        auto &s = core::Session();
        // These settings decide how many decimals are shown, not the masks in the column settings:
        // amt has the mask "#.####", yet 1234.5 is shown as "1,234.50", because point_amt is 2 and
        // comma_amt turns grouping on. With comma_qty at 0, a quantity of 2.0 becomes "2.00".
        s.comma_qty = 0;
        s.point_qty = 2;
        s.comma_price = 0;
        s.point_price = 4;
        s.comma_amt = 1;
        s.point_amt = 2;
        // The sixth value of an entry is the read-only flag. A 0, as for qty, makes the column
        // editable; a 1, or no value at all as for billcode, leaves it read-only. Here just qty
        // and amt carry the two values after it, and those are the columns with a sum in the
        // footer.
        FillConfig(m_cfg, {{"billcode", "单据编号", 110},
                           {"billdate", "开单日期", 90, 6, "yyyy-mm-dd"},
                           {"kh_name", "客户名称", 150},
                           {"qty", "数量", 70, 7, "#.##", 0, 1, 5},
                           {"amt", "金额", 90, 4, "#.####", 1, 1, 5},
                           {"remark", "备注", 100}});
        // The rows are shaped for the tests below. SK002 has a zero quantity and amount for the
        // grey colouring, the remarks hold a comma, a line break and quotes for the text export,
        // and SK003 has the earliest date, so that sorting by date really changes the order.
        FillTable(m_data,
                  {Text("billcode"), Date("billdate"), Text("kh_name"), Num("qty"), Num("amt"),
                   Text("remark"), Int("saleid")},
                  {{"SK001", QDate(2024, 3, 1), "王五", 2.0, 1234.5, "a,b", 1},
                   {"SK002", QDate(2024, 3, 2), "张三", 0.0, 0.0, "line1\nline2", 2},
                   {"SK003", QDate(2024, 2, 28), "李四", 10.0, 20.25, "he said \"hi\"", 3}});
        m_grid.resize(800, 400);
        m_grid.setTable(&m_data);
        m_grid.buildColumns(m_cfg);
    }
    // The whole object is assigned back, so session fields that a single test changes, such as
    // QtyColor, are undone as well.
    void TearDown() override { core::Session() = m_saved; }

    core::ClientSession m_saved;
    core::MemTable m_cfg;
    core::MemTable m_data;
    // Declared after the two tables because members are destroyed in reverse order: the grid,
    // which holds the address of m_data, goes before the table does.
    ConfiguredGrid m_grid;
};

} // namespace

TEST_F(GridFixture, ColumnsCaptionsWidthsFormatsAndReadOnly)
{
    auto *model = m_grid.model();
    // The table has seven fields, but saleid has no column entry, which leaves six columns.
    ASSERT_EQ(model->columnCount(), 6);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "单据编号");
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    EXPECT_EQ(m_grid.view()->columnWidth(2), 150);
    EXPECT_EQ(model->index(0, 4).data().toString(), "1,234.50");
    EXPECT_EQ(model->index(0, 3).data().toString(), "2.00");
    EXPECT_EQ(model->index(0, 1).data().toString(), "2024-03-01");
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model->flags(model->index(0, 3)) & Qt::ItemIsEditable);
    // The field passed in comes first and needs no column of its own; the configured fields follow
    // in column order.
    EXPECT_EQ(m_grid.fieldList("saleid"), "saleid,billcode,billdate,kh_name,qty,amt,remark");
    // The indicator column counts from 1.
    EXPECT_EQ(model->headerData(2, Qt::Vertical).toInt(), 3);
    EXPECT_EQ(m_grid.view()->cornerText(), "序号");
}

TEST_F(GridFixture, FooterSummariesAndTheFixedText)
{
    GridFooter *footer = m_grid.footer();
    EXPECT_EQ(footer->text(0), "合计");
    // 2 + 0 + 10 = 12, written with the quantity format. The amounts on the next line add up to
    // 1234.5 + 0 + 20.25 = 1254.75 and take the amount format with its grouping comma.
    EXPECT_EQ(footer->text(3), "12.00");
    EXPECT_EQ(footer->text(4), "1,254.75");
    EXPECT_EQ(footer->text(2), "");
    // Summary kinds over the same column.
    auto *model = m_grid.model();
    // The zero amount of SK002 counts as a row, so the average is 1254.75 / 3 = 418.25 and not the
    // mean of the two amounts that are filled in. For the same reason the minimum below is 0.
    EXPECT_DOUBLE_EQ(model->summaryValue(4, SummaryKind::Average).toDouble(), 1254.75 / 3);
    EXPECT_EQ(model->summaryValue(4, SummaryKind::Count).toInt(), 3);
    EXPECT_DOUBLE_EQ(model->summaryValue(4, SummaryKind::Max).toDouble(), 1234.5);
    EXPECT_DOUBLE_EQ(model->summaryValue(4, SummaryKind::Min).toDouble(), 0.0);
    // No summary gives an invalid QVariant, which a caller can tell apart from a sum that happens
    // to be 0.
    EXPECT_FALSE(model->summaryValue(4, SummaryKind::None).isValid());

    // Edits change the totals.
    ASSERT_TRUE(model->setData(model->index(1, 3), 8.0));
    // The edit raised SK002 from 0 to 8, so the sum is 2 + 8 + 10 = 20. No refresh is called in
    // between: the footer has to follow the model by itself.
    EXPECT_EQ(footer->text(3), "20.00");
}

TEST_F(GridFixture, FooterCellsFollowTheColumns)
{
    m_grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_grid));
    GridFooter *footer = m_grid.footer();
    auto *header = m_grid.view()->horizontalHeader();
    // Gives the left edge of a column in footer coordinates. The header knows the position
    // relative to the view's viewport, so the point is taken to the grid, their common ancestor,
    // and from there down into the footer. This accounts for the row indicator and any frame
    // between them.
    const auto viewX = [&](int col) {
        return footer
            ->mapFrom(&m_grid, m_grid.view()->viewport()->mapTo(
                                   &m_grid, QPoint(header->sectionViewportPosition(col), 0)))
            .x();
    };
    EXPECT_EQ(footer->cellRect(4).x(), viewX(4));
    EXPECT_EQ(footer->cellRect(4).width(), 90);
    // Widening the first column from 110 to 200 pushes every column after it 90 pixels to the
    // right, and the footer cell has to move along.
    m_grid.view()->setColumnWidth(0, 200);
    EXPECT_EQ(footer->cellRect(4).x(), viewX(4));
    // Moving a section changes its visual place but not its logical index. The amount is now drawn
    // first and is still column 4 for the header, the model and the footer, so cellRect must go by
    // logical index.
    header->moveSection(4, 0);
    EXPECT_EQ(footer->cellRect(4).x(), viewX(4));
    m_grid.resize(300, 300);
    // The columns now take 200 + 90 + 150 + 70 + 90 + 100 = 700 pixels in a grid 300 wide. Pending
    // layout events must run first, or the scroll bar's maximum read next would still belong to
    // the old size.
    QCoreApplication::processEvents();
    m_grid.view()->horizontalScrollBar()->setValue(m_grid.view()->horizontalScrollBar()->maximum());
    EXPECT_EQ(footer->cellRect(4).x(), viewX(4));
}

TEST_F(GridFixture, FooterPaintsItsTextsInTheStrip)
{
    m_grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_grid));
    GridFooter *footer = m_grid.footer();
    QImage shot(footer->size(), QImage::Format_ARGB32);
    // A new QImage has undefined contents, so it is filled before rendering; leftover pixels could
    // otherwise pass for ink.
    shot.fill(Qt::white);
    footer->render(&shot);
    // The footer's text colour (red) inside the cells of "合计" and of a sum.
    const QColor ink = footer->palette().color(QPalette::WindowText);
    // Looks for one pixel of exactly the text colour. Smoothed glyph edges are blends and do not
    // count, so a stroke must cover at least one pixel fully. The loops are clipped to the image
    // because a cell may reach past its edge, where pixel() must not be called.
    auto inked = [&](const QRect &cell) {
        for (int y = qMax(0, cell.top()); y <= qMin(shot.height() - 1, cell.bottom()); ++y)
            for (int x = qMax(0, cell.left()); x <= qMin(shot.width() - 1, cell.right()); ++x)
                if (QColor(shot.pixel(x, y)) == ink)
                    return true;
        return false;
    };
    ASSERT_EQ(footer->text(0), "合计");
    EXPECT_TRUE(inked(footer->cellRect(0)));
    // Makes sure there is a text to paint, so that missing ink in the next check points to the
    // painting and not to an empty sum.
    ASSERT_FALSE(footer->text(3).isEmpty());
    EXPECT_TRUE(inked(footer->cellRect(3)));
    EXPECT_FALSE(inked(footer->cellRect(2))); // no summary there
}

TEST_F(GridFixture, SortByTextAndNumberAndBack)
{
    auto *model = m_grid.model();
    // The order is 1234.5, 20.25, 0. Sorting the shown texts instead would put "20.25" before
    // "1,234.50", since '2' is greater than '1', so this order proves a comparison by number.
    model->sort(4, Qt::DescendingOrder);
    EXPECT_EQ(model->index(0, 0).data().toString(), "SK001");
    EXPECT_EQ(model->index(2, 0).data().toString(), "SK002");
    // Names in pinyin order: 李 (li), 王 (wang), 张 (zhang).
    model->sort(2, Qt::AscendingOrder);
    EXPECT_EQ(model->index(0, 2).data().toString(), "李四");
    EXPECT_EQ(model->index(1, 2).data().toString(), "王五");
    EXPECT_EQ(model->index(2, 2).data().toString(), "张三");
    model->sort(1, Qt::AscendingOrder);
    EXPECT_EQ(model->index(0, 0).data().toString(), "SK003");
    // The result 6 equals the number of columns here, and the rows are back in table order,
    // beginning with SK001.
    EXPECT_EQ(ClearGridSort(&m_grid), 6);
    EXPECT_EQ(model->index(0, 0).data().toString(), "SK001");
    // Sorted, an edit still reaches the right row of the table.
    model->sort(2, Qt::AscendingOrder);
    // Sorted by name, the first row shown is 李四, which is row 2 of the table. The new quantity
    // must land there and not in table row 0.
    ASSERT_TRUE(model->setData(model->index(0, 3), 5.0));
    EXPECT_DOUBLE_EQ(m_data.number(2, m_data.fieldIndex(u"qty")), 5.0);
}

TEST_F(GridFixture, AmountCellColours)
{
    auto &s = core::Session();
    // The colour is set after the grid was built and still takes effect, so the model has to ask
    // the session when a cell is read. The lowest byte is red and the third one blue: 0xFF0000 is
    // therefore expected as QColor(0, 0, 255).
    s.QtyColor = 0xFF0000;
    auto *model = m_grid.model();
    EXPECT_EQ(model->index(0, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255));
    EXPECT_TRUE(model->index(0, 3).data(Qt::FontRole).value<QFont>().bold());
    // This quantity is 0, so it is grey whatever QtyColor says, and the model returns no font for
    // it, which leaves the view's regular one in use.
    EXPECT_EQ(model->index(1, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(0x80, 0x80, 0x80));
    EXPECT_FALSE(model->index(1, 3).data(Qt::FontRole).isValid());
    EXPECT_FALSE(model->index(0, 2).data(Qt::ForegroundRole).isValid());
}

TEST(GridColours, EachAmountColumnHasItsOwnColour)
{
    // This test has no fixture to restore the session, so it keeps its own copy and assigns it
    // back in the last statement. The checks in between are EXPECTs, which do not leave the
    // function; an ASSERT that failed would skip the restoring.
    const core::ClientSession saved = core::Session();
    auto &s = core::Session();
    s.QtyColor = 0x0000FF;       // red
    s.PriceColor = 0x00FF00;     // green
    s.CostPriceColor = 0x000000; // black
    s.AmtColor = 0xFF0000;       // blue
    core::MemTable cfg, data;
    FillConfig(cfg, {{"qty", "数量"}, {"price", "单价"}, {"costprice", "成本价"}, {"amt", "金额"},
                     {"costamt", "成本金额"}, {"name", "名称"}});
    FillTable(data, {Num("qty"), Num("price"), Num("costprice"), Num("amt"), Num("costamt"), Text("name")},
              {{2.0, 3.5, 1.25, 7.0, 2.5, "甲"}, {0.0, 0.0, 0.0, 0.0, 0.0, "0"}});
    ConfiguredGrid grid;
    grid.setTable(&data);
    grid.buildColumns(cfg);
    const auto *model = grid.model();
    struct Case {
        int column;
        QColor colour; // of a value other than 0; invalid: the grid's own
    };
    // Column 2 expects black as a colour that is really set. A missing role would convert to an
    // invalid QColor, which does not compare equal to QColor(0, 0, 0). The cost amount and the
    // name have no colour setting and must return nothing.
    const Case cases[] = {{0, QColor(255, 0, 0)}, {1, QColor(0, 255, 0)}, {2, QColor(0, 0, 0)},
                          {3, QColor(0, 0, 255)}, {4, QColor()},          {5, QColor()}};
    const QColor grey(0x80, 0x80, 0x80);
    for (const Case &c : cases) {
        const QModelIndex filled = model->index(0, c.column);
        const QModelIndex zero = model->index(1, c.column);
        if (c.colour.isValid()) {
            EXPECT_EQ(filled.data(Qt::ForegroundRole).value<QColor>(), c.colour) << c.column;
            EXPECT_TRUE(filled.data(Qt::FontRole).value<QFont>().bold()) << c.column;
        } else {
            EXPECT_FALSE(filled.data(Qt::ForegroundRole).isValid()) << c.column;
            EXPECT_FALSE(filled.data(Qt::FontRole).isValid()) << c.column;
        }
        // A zero is grey and regular in the numeric columns; a text "0" stays as it is.
        if (c.column < 5)
            EXPECT_EQ(zero.data(Qt::ForegroundRole).value<QColor>(), grey) << c.column;
        else
            EXPECT_FALSE(zero.data(Qt::ForegroundRole).isValid());
        // Bold belongs to filled amounts with a colour; a zero returns no font in any of the six
        // columns.
        EXPECT_FALSE(zero.data(Qt::FontRole).isValid()) << c.column;
    }
    core::Session() = saved;
}

namespace
{

// Opens the editor of a cell as a double click or F2 would, and gives it back.
template <typename Editor>
Editor *OpenEditor(ConfiguredGrid &grid, int column)
{
    // Works on row 0 only. The cell is made current before its editor is opened, as it would be
    // after a user's click.
    GridView *view = grid.view();
    const QModelIndex index = grid.model()->index(0, column);
    view->setCurrentIndex(index);
    view->edit(index);
    QApplication::processEvents();
    // The lookup goes by type, so the caller names the widget class it expects. The result is null
    // if the cell opened no editor or one of another class. An earlier editor still under the
    // viewport could be found instead, which is why each one is committed before the next is
    // opened.
    return view->viewport()->findChild<Editor *>();
}

// Enter in the editor: the delegate writes its value into the table and closes it.
void CommitEditor(QWidget *editor)
{
    // Qt's item delegates queue the commit so that the editor can handle the key first. Without
    // processing events afterwards, the table would still hold the old value when the caller reads
    // it.
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
}

} // namespace

TEST(GridEditors, EachEditorKindWritesItsValueIntoTheTable)
{
    core::MemTable cfg, data;
    // The fourth value selects the editor, as the checks below show: 6 opens a date edit, 8 a
    // combo box, 4 and 7 a spin box, 2 a check box without an editor, and 3 a combo box of images.
    // The two image columns differ in the read-only flag alone.
    FillConfig(cfg, {{"billdate", "开单日期", 100, 6, "yyyy-mm-dd", 0},
                     {"d_remark", "备注", 100, 8, "", 0},
                     {"price", "单价", 100, 4, "#.##########", 0},
                     {"qty", "数量", 100, 7, "#.##", 0},
                     {"flag", "标记", 60, 2, "", 0},
                     {"state", "状态", 80, 3, "", 0},
                     {"locked", "锁定", 80, 3, "", 1}});
    FillTable(data, {Date("billdate"), Text("d_remark"), Num("price"), Num("qty"), Int("flag"), Int("state"),
                     Int("locked")},
              {{QDate(2024, 3, 1), "普通", 1.0, 1.0, 0, 1, 1}});
    ConfiguredGrid grid;
    grid.resize(900, 300);
    grid.setTable(&data);
    grid.buildColumns(cfg);
    // Plain combo items are registered with the delegate under the field name, whereas image combo
    // items go to the model under the column index, because the model also needs them to turn a
    // stored number into a caption.
    grid.delegate()->setComboItems("d_remark", {"普通", "加急"});
    const QList<ImageComboItem> states = {{1, QIcon(), "待审核"}, {2, QIcon(), "已审核"}};
    grid.model()->setImageComboItems(5, states);
    grid.model()->setImageComboItems(6, states);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));

    auto *date = OpenEditor<QDateEdit>(grid, 0);
    ASSERT_NE(date, nullptr);
    // The editor must open with the value from the table; otherwise pressing Enter without a
    // change would overwrite the cell.
    EXPECT_EQ(date->date(), QDate(2024, 3, 1));
    date->setDate(QDate(2025, 1, 2));
    CommitEditor(date);
    EXPECT_EQ(data.value(0, data.fieldIndex(u"billdate")).toDate(), QDate(2025, 1, 2));

    auto *combo = OpenEditor<QComboBox>(grid, 1);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 2);
    combo->setCurrentText("加急");
    CommitEditor(combo);
    EXPECT_EQ(data.text(0, data.fieldIndex(u"d_remark")), "加急");

    // The currency editor keeps the column's two decimals.
    auto *currency = OpenEditor<QDoubleSpinBox>(grid, 2);
    ASSERT_NE(currency, nullptr);
    EXPECT_EQ(currency->decimals(), 2);
    // The spin box rounds to its decimals as soon as a value is set, so 3.456 becomes 3.46 and
    // that is what reaches the table, although the column's mask has ten places.
    currency->setValue(3.456);
    CommitEditor(currency);
    EXPECT_DOUBLE_EQ(data.number(0, data.fieldIndex(u"price")), 3.46);

    auto *calc = OpenEditor<QDoubleSpinBox>(grid, 3);
    ASSERT_NE(calc, nullptr);
    calc->setValue(12.5);
    CommitEditor(calc);
    EXPECT_DOUBLE_EQ(data.number(0, data.fieldIndex(u"qty")), 12.5);

    // The check box toggles with the space bar, as a click on it does.
    grid.view()->setCurrentIndex(grid.model()->index(0, 4));
    // The key goes to the view and not to an editor, since this column has none. The first press
    // turns 0 into 1, the second turns it back.
    QTest::keyClick(grid.view(), Qt::Key_Space);
    EXPECT_EQ(data.value(0, data.fieldIndex(u"flag")).toInt(), 1);
    QTest::keyClick(grid.view(), Qt::Key_Space);
    EXPECT_EQ(data.value(0, data.fieldIndex(u"flag")).toInt(), 0);

    // An image combo that is not read-only offers its items and stores the value.
    auto *imageCombo = OpenEditor<QComboBox>(grid, 5);
    ASSERT_NE(imageCombo, nullptr);
    EXPECT_FALSE(imageCombo->isEditable());
    ASSERT_EQ(imageCombo->count(), 2);
    EXPECT_EQ(imageCombo->currentText(), "待审核");
    // Item 1 of the list carries the value 2. The table must receive that value and not the
    // position in the list, and the cell then shows the caption that belongs to 2.
    imageCombo->setCurrentIndex(1);
    CommitEditor(imageCombo);
    EXPECT_EQ(data.value(0, data.fieldIndex(u"state")).toInt(), 2);
    EXPECT_EQ(grid.model()->index(0, 5).data().toString(), "已审核");
    // A read-only one is not edited.
    EXPECT_FALSE(grid.model()->flags(grid.model()->index(0, 6)) & Qt::ItemIsEditable);
    EXPECT_TRUE(grid.model()->flags(grid.model()->index(0, 5)) & Qt::ItemIsEditable);
    // Null also shows that the combo boxes opened earlier are gone, because the search would have
    // found one that was still under the viewport.
    EXPECT_EQ(OpenEditor<QComboBox>(grid, 6), nullptr);
}

TEST_F(GridFixture, AnotherTableFindsItsFieldsAndTotalsAndTheSameTableKeepsThem)
{
    // The same fields in another order, other rows: each column finds its field,
    // keeps its width, and the footer sums the new rows.
    core::MemTable other;
    FillTable(other, {Num("amt"), Text("kh_name"), Text("billcode"), Num("qty")},
              {{5.5, "赵六", "SK100", 1.0}, {4.5, "孙七", "SK101", 3.0}});
    // Kept to prove that the total really changed: it was "1,254.75" for the fixture's rows.
    const QString shownBefore = m_grid.footer()->text(4);
    m_grid.setTable(&other);
    auto *model = m_grid.model();
    ASSERT_EQ(model->rowCount(), 2);
    // The document number is field 2 in this table and still belongs in column 0. A grid that kept
    // the old field positions would show the amount here.
    EXPECT_EQ(model->index(1, 0).data().toString(), "SK101");
    EXPECT_EQ(model->index(1, 2).data().toString(), "孙七");
    EXPECT_EQ(m_grid.view()->columnWidth(2), 150);
    // 5.5 + 4.5 = 10 for the amounts, and 1 + 3 = 4 for the quantities on the next line.
    EXPECT_EQ(m_grid.footer()->text(4), "10.00");
    EXPECT_EQ(m_grid.footer()->text(3), "4.00");
    EXPECT_NE(shownBefore, m_grid.footer()->text(4));

    // Setting the table it shows again looks its fields up again.
    FillTable(other, {Text("billcode"), Num("amt")}, {{"SK200", 7.0}});
    // The address is the same as before, but billcode is now field 0 and amt field 1. Returning
    // early on an unchanged pointer would leave the columns on the old positions.
    m_grid.setTable(&other);
    EXPECT_EQ(model->index(0, 0).data().toString(), "SK200");
    EXPECT_EQ(m_grid.footer()->text(4), "7.00");
}

TEST(IndicatorHeaderTest, IsAsWideAsTheLongestRowNumberMeasuredRowByRow)
{
    // The header measures only the last number; a header measuring rows one by
    // one gives the same width.
    for (const int rows : {0, 3, 1000, 123456}) {
        core::MemTable table;
        QList<QList<QVariant>> values;
        for (int r = 0; r < rows; ++r)
            values.append({QString::number(r)});
        FillTable(table, {Text("billcode")}, values);
        ConfiguredGrid grid;
        grid.setTable(&table);
        auto *header = grid.view()->verticalHeader();
        ASSERT_EQ(header->count(), rows);
        // The first call goes through the virtual override; the qualified one runs QHeaderView's
        // own version on the same object. Both must agree, from no rows at all up to six digits.
        EXPECT_EQ(header->sizeHint().width(), header->QHeaderView::sizeHint().width()) << rows << " rows";
    }
}

TEST_F(GridFixture, AppendedRowsAppearAndARowInEditIsKept)
{
    auto *model = m_grid.model();
    // Append opens a new row, the two calls after it fill its fields, and post completes it. The
    // model has to pick the row up from the table's own notifications, as setTable is not called
    // again.
    m_data.append();
    m_data.setFieldValue(u"billcode", "SK004");
    m_data.setFieldValue(u"amt", 1.0);
    m_data.post();
    ASSERT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->index(3, 0).data().toString(), "SK004");
    // The new row adds 1.00 to the former total of 1,254.75.
    EXPECT_EQ(m_grid.footer()->text(4), "1,255.75");
}

TEST_F(GridFixture, NoDataTextAndStyles)
{
    core::MemTable empty;
    FillTable(empty, {Text("billcode")}, {});
    m_grid.setTable(&empty);
    EXPECT_EQ(m_grid.model()->rowCount(), 0);
    EXPECT_EQ(m_grid.view()->noDataText(), "提示：当前没有可显示的数据！");
    EXPECT_EQ(m_grid.view()->palette().color(QPalette::Highlight), QColor(Qt::yellow));
    EXPECT_EQ(m_grid.view()->palette().color(QPalette::HighlightedText), QColor(0x80, 0, 0));
    EXPECT_EQ(m_grid.view()->font().pixelSize(), 15);

    // The text reads whole: on one line in a wide list, wrapped inside a
    // narrow one instead of cut at both ends, and painted where it is said to stand.
    m_grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_grid));
    // Measured with the viewport's font, so that the height of the text can be counted in lines
    // below.
    const int lineHeight = QFontMetrics(m_grid.view()->viewport()->font()).lineSpacing();
    for (const int width : {800, 180}) {
        m_grid.resize(width, 300);
        QCoreApplication::processEvents();
        GridView *view = m_grid.view();
        const QRect text = view->noDataTextRect();
        EXPECT_TRUE(view->viewport()->rect().contains(text)) << width;
        // One comparison covers both widths: the text must be at least two lines high at 180
        // pixels and lower than that at 800.
        EXPECT_EQ(text.height() >= 2 * lineHeight, width == 180) << width << " wide, " << text.height() << " high";
        // Grabs the real painting to compare it with the rectangle the view reports. Every pixel
        // darker than mid grey widens the ink rectangle, so anything dark painted elsewhere in the
        // viewport would fail the check too.
        const QImage painted = view->viewport()->grab().toImage();
        QRect ink;
        for (int y = 0; y < painted.height(); ++y)
            for (int x = 0; x < painted.width(); ++x)
                if (qGray(painted.pixel(x, y)) < 128)
                    ink |= QRect(x, y, 1, 1);
        ASSERT_FALSE(ink.isEmpty()) << width;
        // One pixel of tolerance on each side allows for glyph edges that reach slightly past the
        // measured rectangle.
        EXPECT_TRUE(text.adjusted(-1, -1, 1, 1).contains(ink)) << width;
    }
    m_grid.hide();
    m_grid.resize(800, 400);
    // The grid goes back to the fixture's table before the local empty one is destroyed, so it is
    // not left with the address of a dead object.
    m_grid.setTable(&m_data);
}

// ---- exports

namespace
{

// Reads the first sheet into one string per row, with cells joined by '|'. Numbers get the prefix
// "n:" and dates "d:", while texts stay bare, so a comparison also catches a value stored under
// the wrong cell type. A file that cannot be opened gives a single marker line, which shows up in
// the failed comparison.
QStringList readXls(const QString &path)
{
    QStringList cells;
    const void *handle = nullptr;
    if (freexl_open(QFile::encodeName(path).constData(), &handle) != FREEXL_OK)
        return {"<cannot open>"};
    unsigned int rows = 0;
    unsigned short cols = 0;
    freexl_select_active_worksheet(handle, 0);
    freexl_worksheet_dimensions(handle, &rows, &cols);
    for (unsigned int r = 0; r < rows; ++r) {
        QStringList line;
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            freexl_get_cell_value(handle, r, c, &v);
            switch (v.type) {
            case FREEXL_CELL_INT:
                line.append("n:" + QString::number(v.value.int_value));
                break;
            case FREEXL_CELL_DOUBLE:
                // Fifteen significant digits without trailing zeros: 2.0 becomes "2" and 20.25
                // stays as it is. A whole number therefore reads the same whether the file stores
                // it as an integer or as a double.
                line.append("n:" + QString::number(v.value.double_value, 'g', 15));
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                line.append(QString::fromUtf8(v.value.text_value));
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
                line.append("d:" + QString::fromUtf8(v.value.text_value));
                break;
            default:
                // An empty cell still adds an entry, which keeps the cells after it in their
                // columns: a row with two empty dates reads "SK002||".
                line.append(QString());
            }
        }
        cells.append(line.join('|'));
    }
    // The texts were copied into QStrings above, so the returned list does not depend on the
    // handle.
    freexl_close(handle);
    return cells;
}

} // namespace

TEST_F(GridFixture, ExportXlsReadsBackWithFreeXL)
{
    testsupport::TempDir dir;
    const QString path = dir.filePath("out.xls");
    QString error;
    ASSERT_TRUE(WriteGridExport(&m_grid, path, GridExportFormat::Xls, &error)) << error.toStdString();
    const QStringList rows = readXls(path);
    // One row of captions and three rows of data.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], "单据编号|开单日期|客户名称|数量|金额|备注");
    // Dates are date cells, as in the .xlsx export.
    EXPECT_EQ(rows[1], "SK001|d:2024-03-01|王五|n:2|n:1234.5|a,b");
    // The quantity is the stored number 10 and not the shown text "10.00": a workbook gets values
    // it can calculate with.
    EXPECT_EQ(rows[3], "SK003|d:2024-02-28|李四|n:10|n:20.25|he said \"hi\"");
}

TEST_F(GridFixture, ANameTypedWithoutExtensionTakesTheChosenFormatsExtension)
{
    testsupport::TempDir dir;
    // Message boxes and the save dialog are answered by these objects while they are in scope, so
    // the test does not wait for a user. The message object also records the texts shown.
    ScopedMessageAnswer answers(QMessageBox::Yes);
    ScopedSaveFileAnswer save(dir.filePath("out"), 1); // "Excel2003 文件(*.xls)"
    ExportGrid(nullptr, &m_grid);
    // The message must name the file that was really written, including the extension that was
    // added to the typed name.
    EXPECT_EQ(answers.texts(), QStringList({"导出成功！已保存到本机电脑上：" + dir.filePath("out.xls")}));
    EXPECT_FALSE(QFile::exists(dir.filePath("out.xlsx")));
    EXPECT_FALSE(QFile::exists(dir.filePath("out")));
    // An old-format workbook under its own extension.
    EXPECT_EQ(readXls(dir.filePath("out.xls")).value(0), "单据编号|开单日期|客户名称|数量|金额|备注");
}

TEST(SaveNameWithSuffix, TheChosenFilterGivesTheMissingExtension)
{
    struct Case {
        const char *name, *filter, *defaultSuffix, *expected;
    };
    const Case cases[] = {
        {"/tmp/a/out", "Excel2003 文件(*.xls)", "xlsx", "/tmp/a/out.xls"},
        {"/tmp/a/out", "Excel2007 文件(*.xlsx)", "xlsx", "/tmp/a/out.xlsx"},
        {"/tmp/a/out", "HTML文件(*.html)", "xlsx", "/tmp/a/out.html"},
        {"/tmp/a/out", "PNG (*.png)", "", "/tmp/a/out.png"},
        // A typed extension stays, whatever the filter.
        {"/tmp/a/out.txt", "Excel2003 文件(*.xls)", "xlsx", "/tmp/a/out.txt"},
        // The folder's dot is no extension of the file.
        {"/tmp/v1.2/out", "Excel2003 文件(*.xls)", "xlsx", "/tmp/v1.2/out.xls"},
        // A filter without an extension: the default suffix, or nothing.
        {"/tmp/a/out", "", "fr3", "/tmp/a/out.fr3"},
        {"/tmp/a/out", "", "", "/tmp/a/out"},
        {"", "Excel2003 文件(*.xls)", "xlsx", ""},
    };
    // The last case expects an empty name to stay empty instead of becoming ".xls", so a cancelled
    // dialog can still be recognised afterwards. Name and filter are added to the output because
    // every case runs through this one check.
    for (const Case &c : cases)
        EXPECT_EQ(SaveNameWithSuffix(QString::fromUtf8(c.name), QString::fromUtf8(c.filter),
                                     QString::fromUtf8(c.defaultSuffix)),
                  QString::fromUtf8(c.expected))
            << c.name << " " << c.filter;
}

TEST(GridExportDates, DateAndTimeColumnsAreDateCellsInBothWorkbooks)
{
    core::MemTable cfg, data;
    FillConfig(cfg, {{"billcode", "单据编号"}, {"opdate", "操作时间", 130}, {"billdate", "开单日期"}});
    // Starts from a plain date field and changes just its kind, which is what makes the export
    // keep the time of day: 14:30:05 has to come back behind the date.
    core::FieldDef moment = Date("opdate");
    moment.kind = core::FieldKind::DateTime;
    FillTable(data, {Text("billcode"), moment, Date("billdate")},
              {{"SK001", QDateTime(QDate(2024, 3, 1), QTime(14, 30, 5)), QDate(2024, 3, 2)},
               {"SK002", QVariant(), QVariant()}});
    ConfiguredGrid grid;
    grid.setTable(&data);
    grid.buildColumns(cfg);
    testsupport::TempDir dir;
    ASSERT_TRUE(WriteGridExport(&grid, dir.filePath("d.xls"), GridExportFormat::Xls));
    EXPECT_EQ(readXls(dir.filePath("d.xls")),
              QStringList({"单据编号|操作时间|开单日期", "SK001|d:2024-03-01 14:30:05|d:2024-03-02", "SK002||"}));
}

TEST_F(GridFixture, ExportXlsxKeepsNumbersAsNumbers)
{
    testsupport::TempDir dir;
    const QString path = dir.filePath("out.xlsx");
    ASSERT_TRUE(WriteGridExport(&m_grid, path, GridExportFormat::Xlsx));
    // An .xlsx file is a zip archive. Cell values are in the sheet part, while texts are kept once
    // in a shared list and cells refer to them by index; that is why captions are looked for in
    // the second part.
    const QByteArray sheet = ZipEntry(path, "xl/worksheets/sheet1.xml");
    const QByteArray strings = ZipEntry(path, "xl/sharedStrings.xml");
    ASSERT_FALSE(sheet.isEmpty());
    EXPECT_TRUE(strings.contains("单据编号"));
    EXPECT_TRUE(strings.contains("王五"));
    // E2 holds the amount 1234.5 as a number cell, B2 the date as a date serial.
    QXmlStreamReader xml(sheet);
    QMap<QString, QPair<QString, QString>> cells; // ref -> (type, value)
    QString ref, type;
    // The reader meets a "c" element before the "v" inside it, so reference and type are
    // remembered until the value arrives. A cell without a value never enters the map and would
    // read back as two empty strings.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("c")) {
            ref = xml.attributes().value("r").toString();
            type = xml.attributes().value("t").toString();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("v")) {
            cells[ref] = {type, xml.readElementText()};
        }
    }
    // Without a type attribute a cell is a number by default, so an empty type is what proves that
    // the amount was not written as text.
    EXPECT_EQ(cells["E2"].first, "");
    EXPECT_EQ(cells["E2"].second, "1234.5");
    // Row 1 holds the captions, so D3 is the quantity of SK002. A zero has to be written as 0 and
    // not left blank.
    EXPECT_EQ(cells["D3"].second, "0");
    EXPECT_EQ(cells["B2"].first, "");
    EXPECT_EQ(cells["B2"].second, "45352"); // 2024-03-01
    // Type "s" marks an index into the shared list of texts.
    EXPECT_EQ(cells["A2"].first, "s");
}

TEST_F(GridFixture, ExportTextQuotesSeparatorsAndLineBreaks)
{
    testsupport::TempDir dir;
    const QString path = dir.filePath("out.txt");
    ASSERT_TRUE(WriteGridExport(&m_grid, path, GridExportFormat::Text));
    // Exactly the rows: no byte-order mark, no header line, nothing after the last row.
    const QByteArray bytes = testsupport::TempDir::read(path);
    // This format writes the shown text, so 1234.5 appears as "1,234.50" and needs quotes because
    // of its own grouping comma. Quotes inside a field are doubled. Rows are separated by CR LF,
    // whereas the line break inside a remark stays a single LF within its quotes.
    EXPECT_EQ(bytes, QStringLiteral("SK001,2024-03-01,王五,2.00,\"1,234.50\",\"a,b\"\r\n"
                                    "SK002,2024-03-02,张三,0.00,0.00,\"line1\nline2\"\r\n"
                                    "SK003,2024-02-28,李四,10.00,20.25,\"he said \"\"hi\"\"\"")
                         .toUtf8());
}

TEST_F(GridFixture, ExportHtmlAndXml)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(WriteGridExport(&m_grid, dir.filePath("o.html"), GridExportFormat::Html));
    const QString html = QString::fromUtf8(testsupport::TempDir::read(dir.filePath("o.html")));
    EXPECT_TRUE(html.contains("<th>单据编号</th>"));
    EXPECT_TRUE(html.contains("<td>he said &quot;hi&quot;</td>"));
    EXPECT_TRUE(html.contains("<td>1,234.50</td>"));

    ASSERT_TRUE(WriteGridExport(&m_grid, dir.filePath("o.xml"), GridExportFormat::Xml));
    QXmlStreamReader xml(testsupport::TempDir::read(dir.filePath("o.xml")));
    QStringList remarks;
    int rows = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("row"))
            ++rows;
        if (xml.isStartElement() && xml.name() == QLatin1String("cell") &&
            xml.attributes().value("field") == QLatin1String("remark"))
            remarks.append(xml.readElementText());
    }
    // The loop also ends at a syntax error, because atEnd() is then true as well. This check tells
    // a complete document from one that broke off.
    EXPECT_FALSE(xml.hasError());
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(remarks, QStringList({"a,b", "line1\nline2", "he said \"hi\""}));
}

TEST_F(GridFixture, CheckBoxViewExportsOnlySelectedRows)
{
    m_grid.setRowCheckBoxes(true);
    // A checked row is simply a selected row, so selecting it through the selection model does the
    // same as ticking its box.
    m_grid.view()->selectionModel()->select(m_grid.model()->index(2, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    testsupport::TempDir dir;
    ASSERT_TRUE(WriteGridExport(&m_grid, dir.filePath("o.txt"), GridExportFormat::Text));
    const QString text = QString::fromUtf8(testsupport::TempDir::read(dir.filePath("o.txt")));
    EXPECT_EQ(text, "SK003,2024-02-28,李四,10.00,20.25,\"he said \"\"hi\"\"\"");
}

TEST_F(GridFixture, ExportGridDialogFlow)
{
    testsupport::TempDir dir;
    QWidget window;
    window.setWindowTitle("客户目录");
    QTabWidget tabs(&window);
    QWidget *page = new QWidget;
    tabs.addTab(page, "明细");
    // Placed inside the tab page so that the export can find the window title and the tab's
    // caption for the file name it proposes.
    m_grid.setParent(page);

    ScopedMessageAnswer answers(QMessageBox::No);
    {
        // Empty grid: the message only.
        core::MemTable empty;
        FillTable(empty, {Text("billcode")}, {});
        m_grid.setTable(&empty);
        // Nothing should ask for this answer; the empty list of proposed names below proves that
        // the dialog was not opened.
        ScopedSaveFileAnswer save(dir.filePath("x.txt"), 2);
        ExportGrid(&window, &m_grid);
        EXPECT_EQ(answers.texts(), QStringList({"当前无数据！"}));
        EXPECT_TRUE(save.proposedNames().isEmpty());
        // Must happen inside this block, before the local table the grid points to is destroyed.
        m_grid.setTable(&m_data);
    }
    answers.clear();
    {
        // The blanks around the name have to be trimmed: the message and the file checked below
        // use the path without them. The file written here is also needed by the block that tests
        // overwriting.
        ScopedSaveFileAnswer save(" " + dir.filePath("x.txt") + " ", 2);
        ExportGrid(&window, &m_grid);
        ASSERT_EQ(save.proposedNames().size(), 1);
        // The proposed name joins the window title, the tab's caption and fourteen digits with
        // underscores. The digits change from run to run, so a pattern is matched instead of a
        // fixed name.
        EXPECT_TRUE(QRegularExpression("^客户目录_明细_\\d{14}$").match(save.proposedNames()[0]).hasMatch())
            << save.proposedNames()[0].toStdString();
        EXPECT_EQ(answers.texts(), QStringList({"导出成功！已保存到本机电脑上：" + dir.filePath("x.txt")}));
        EXPECT_TRUE(QFile::exists(dir.filePath("x.txt")));
    }
    answers.clear();
    {
        // An existing file and No: nothing written, nothing more shown.
        QFile::resize(dir.filePath("x.txt"), 1);
        ScopedSaveFileAnswer save(dir.filePath("x.txt"), 2);
        ExportGrid(&window, &m_grid);
        EXPECT_EQ(answers.texts(), QStringList({"文件名已存在，是否覆盖？"}));
        // The file was cut down to one byte before the export. It still has that size, so the
        // answer No left it untouched, whereas a new export would have made it longer.
        EXPECT_EQ(QFileInfo(dir.filePath("x.txt")).size(), 1);
    }
    answers.clear();
    {
        // A folder that is not there: the export fails and says so.
        ScopedSaveFileAnswer save(dir.filePath("no/such/folder/x.xlsx"), 0);
        ExportGrid(&window, &m_grid);
        EXPECT_EQ(answers.texts(), QStringList({"导出失败！"}));
    }
    {
        // An empty name stands for a cancelled dialog. The dialog was still opened, as its
        // proposed name shows, but no message follows. Without a window passed in, title and
        // caption are missing and the name begins with the underscore.
        ScopedSaveFileAnswer cancel(QString(), 0);
        answers.clear();
        ExportGrid(nullptr, &m_grid);
        EXPECT_TRUE(answers.texts().isEmpty());
        EXPECT_TRUE(QRegularExpression("^_\\d{14}$").match(cancel.proposedNames().value(0)).hasMatch());
    }
    {
        // A grid with check boxes and none checked (as after every read):
        // the message before the save dialog, never a file of captions alone.
        m_grid.setRowCheckBoxes(true);
        m_grid.view()->clearSelection();
        ScopedSaveFileAnswer save(dir.filePath("none.txt"), 2);
        answers.clear();
        ExportGrid(&window, &m_grid);
        EXPECT_EQ(answers.texts(), QStringList({"请选勾选！"}));
        EXPECT_TRUE(save.proposedNames().isEmpty());
        EXPECT_FALSE(QFile::exists(dir.filePath("none.txt")));
        m_grid.setRowCheckBoxes(false);
    }
    // The grid is a member of the fixture and not a heap object. It must leave the page before the
    // window is destroyed, because a Qt parent deletes its children.
    m_grid.setParent(nullptr);
}

namespace
{

// A grid with row check boxes over five rows, shown so that the mouse reaches it.
class CheckBoxGridFixture : public GridFixture
{
  protected:
    void SetUp() override
    {
        // Runs first for the session settings and the columns; afterwards the five rows replace
        // the three sample rows under the same columns.
        GridFixture::SetUp();
        FillTable(m_five, {Text("billcode"), Int("saleid")},
                  {{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}, {"E", 5}});
        m_grid.setTable(&m_five);
        m_grid.setRowCheckBoxes(true);
        m_grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_grid));
    }
    GridView *view() { return m_grid.view(); }
    QPoint cellCentre(int row) { return view()->visualRect(m_grid.model()->index(row, 0)).center(); }
    void clickCell(int row, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(view()->viewport(), button, modifiers, cellCentre(row));
    }
    void clickBox(int row)
    {
        // Builds the rectangle of the row's header cell and asks the header where in it the box is
        // drawn, so the click follows the box if its place or size changes.
        QHeaderView *header = view()->verticalHeader();
        const QRect cell(0, header->sectionViewportPosition(row), header->viewport()->width(), header->sectionSize(row));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, IndicatorHeader::checkBoxRect(cell).center());
    }
    void clickNumber(int row)
    {
        QHeaderView *header = view()->verticalHeader();
        // Aims four pixels in from the right and top edges of the row's header cell, to hit the
        // number and not the box.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->viewport()->width() - 4, header->sectionViewportPosition(row) + 4));
    }
    // QTableView offers no access to its corner button, so it is found by its type among the
    // view's children.
    QAbstractButton *corner() { return view()->findChild<QAbstractButton *>(); }
    int current() { return view()->currentIndex().row(); }

    core::MemTable m_five;
};

} // namespace

TEST_F(CheckBoxGridFixture, NothingIsCheckedUntilTheOperatorChecks)
{
    // Focusing the first row after a read makes it current without checking it.
    FocusFirstRow(view());
    EXPECT_EQ(current(), 0);
    EXPECT_TRUE(m_grid.selectedRows().isEmpty());
    EXPECT_EQ(view()->allRowsCheckState(), Qt::Unchecked);
    // A reload drops every check.
    clickCell(2);
    core::MemTable again;
    FillTable(again, {Text("billcode"), Int("saleid")}, {{"A", 1}, {"B", 2}, {"C", 3}});
    // Replaces the contents of the table that the grid already shows. Row 2 was checked and exists
    // in the new rows too, so the empty list proves that checks are not carried over by row
    // number.
    m_five.takeOver(again);
    EXPECT_TRUE(m_grid.selectedRows().isEmpty());
}

TEST_F(CheckBoxGridFixture, APlainClickChecksItsRowAlone)
{
    clickCell(2);
    EXPECT_EQ(m_grid.selectedRows(), QList<int>({2}));
    EXPECT_EQ(current(), 2);
    clickCell(4);
    EXPECT_EQ(m_grid.selectedRows(), QList<int>({4}));
    EXPECT_EQ(current(), 4);
    // A click on the row's number is one on its box.
    clickNumber(1);
    // The click added row 1 and left row 4 checked, unlike a click on a cell, which replaces the
    // checks. The list comes in row order and not in the order of clicking.
    EXPECT_EQ(m_grid.selectedRows(), QList<int>({1, 4}));
}

TEST_F(CheckBoxGridFixture, BoxCtrlClickAndSpaceToggleOneRowShiftClickChecksARange)
{
    clickCell(1);
    clickCell(3, Qt::ControlModifier);
    EXPECT_EQ(m_grid.selectedRows(), QList<int>({1, 3}));
    clickCell(1, Qt::ControlModifier);
    EXPECT_EQ(m_grid.selectedRows(), QList<int>({3}));

    clickBox(0);
    EXPECT_EQ(m_grid.selectedRows(), QList<int>({0, 3}));
    // Clicking a box also moves the current row there, whether the click sets the check or removes
    // it; further down the current row is 3 although its check was just cleared.
    EXPECT_EQ(current(), 0);
    clickBox(3);
    EXPECT_EQ(m_grid.selectedRows(), QList<int>({0}));

    // Space on the current row.
    EXPECT_EQ(current(), 3);
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_Up);
    QTest::keyClick(view(), Qt::Key_Up);
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(m_grid.selectedRows(), QList<int>({0})); // moving checks nothing
    QTest::keyClick(view(), Qt::Key_Space);
    EXPECT_EQ(m_grid.selectedRows(), QList<int>({0, 1}));
    QTest::keyClick(view(), Qt::Key_Space);
    EXPECT_EQ(m_grid.selectedRows(), QList<int>({0}));

    // The plain click drops the earlier checks and becomes the start of the range, so the Shift
    // click on row 3 gives 1 to 3 and row 0 is no longer included.
    clickCell(1);
    clickCell(3, Qt::ShiftModifier);
    EXPECT_EQ(m_grid.selectedRows(), QList<int>({1, 2, 3}));
}

TEST_F(CheckBoxGridFixture, TheCornerBoxChecksAllClearsAllAndShowsAPartialState)
{
    ASSERT_NE(corner(), nullptr);
    EXPECT_EQ(view()->allRowsCheckState(), Qt::Unchecked);
    QTest::mouseClick(corner(), Qt::LeftButton);
    EXPECT_EQ(m_grid.selectedRows(), QList<int>({0, 1, 2, 3, 4}));
    EXPECT_EQ(view()->allRowsCheckState(), Qt::Checked);
    // With every row checked, the same button clears them all.
    QTest::mouseClick(corner(), Qt::LeftButton);
    EXPECT_TRUE(m_grid.selectedRows().isEmpty());

    clickBox(2);
    EXPECT_EQ(view()->allRowsCheckState(), Qt::PartiallyChecked);
    // From a partial state the box checks all.
    QTest::mouseClick(corner(), Qt::LeftButton);
    EXPECT_EQ(m_grid.selectedRows().size(), 5);
}

// A right-click anywhere on a row, its number and its box included, makes it
// current and opens the grid's menu; no check changes, on a checked row or an
// unchecked one, so a command over checked rows takes only what was checked.
TEST_F(CheckBoxGridFixture, ARightClickMovesTheCurrentRowAndKeepsTheChecks)
{
    // With this policy the view emits a signal instead of opening a menu, so the spy can count the
    // requests.
    view()->setContextMenuPolicy(Qt::CustomContextMenu);
    QSignalSpy menus(view(), &QWidget::customContextMenuRequested);
    QHeaderView *header = view()->verticalHeader();
    const auto numberCell = [header](int row) {
        return QRect(0, header->sectionViewportPosition(row), header->viewport()->width(), header->sectionSize(row));
    };
    struct Place {
        const char *name;
        std::function<void(int row)> rightClick;
    };
    const QList<Place> places = {
        {"cell", [&](int row) { clickCell(row, {}, Qt::RightButton); }},
        {"number",
         [&](int row) {
             QTest::mouseClick(header->viewport(), Qt::RightButton, {},
                               QPoint(header->viewport()->width() - 4, header->sectionViewportPosition(row) + 4));
         }},
        {"box",
         [&](int row) {
             QTest::mouseClick(header->viewport(), Qt::RightButton, {},
                               IndicatorHeader::checkBoxRect(numberCell(row)).center());
         }},
    };
    for (const Place &place : places) {
        SCOPED_TRACE(place.name);
        // Each place starts from the same two checked rows, so a failure at one does not carry
        // over into the next.
        view()->clearSelection();
        clickBox(0);
        clickBox(2);
        ASSERT_EQ(m_grid.selectedRows(), QList<int>({0, 2}));
        // Covers unchecked rows (3 and 4) and checked ones (2 and 0). Clicking 0 after 2 also
        // shows that the current row moves between two checked rows without losing either check.
        for (int row : {3, 2, 0, 4}) {
            SCOPED_TRACE(row);
            place.rightClick(row);
            EXPECT_EQ(current(), row);
            EXPECT_EQ(m_grid.selectedRows(), QList<int>({0, 2}));
        }
    }
    // The menu event that follows a right-click on a row number opens the
    // grid's menu, as over a cell, at the place clicked.
    const QPoint onNumber(header->viewport()->width() - 4, header->sectionViewportPosition(1) + 4);
    // QTest's mouse clicks do not produce the context menu event a window system would send, so it
    // is sent by hand. That is why exactly one request is expected after all the right-clicks
    // above.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, onNumber, header->viewport()->mapToGlobal(onNumber));
    QApplication::sendEvent(header->viewport(), &menuEvent);
    ASSERT_EQ(menus.count(), 1);
    // The signal reports the place in the viewport's coordinates, while the click was made in the
    // header. Both are converted to screen coordinates to be compared.
    EXPECT_EQ(view()->viewport()->mapToGlobal(menus.first().first().toPoint()), header->viewport()->mapToGlobal(onNumber));
    // Without check boxes the right-clicked row is also the selected one, as
    // after a right-click on its cells.
    m_grid.setRowCheckBoxes(false);
    view()->setSelectionMode(QAbstractItemView::SingleSelection);
    // Just the cell and the number are tried here, since there is no box to click once the check
    // boxes are off.
    for (const Place &place : places.mid(0, 2)) {
        SCOPED_TRACE(place.name);
        clickCell(1);
        place.rightClick(3);
        EXPECT_EQ(current(), 3);
        EXPECT_EQ(m_grid.selectedRows(), QList<int>({3}));
    }
}

TEST_F(CheckBoxGridFixture, CheckedRowsPaintAsSelectedWithATickedBox)
{
    clickBox(1);
    QImage shot(view()->size(), QImage::Format_ARGB32);
    view()->render(&shot);
    // The row's cells wear the selection colour.
    const QPoint cell = view()->viewport()->mapTo(view(), view()->visualRect(m_grid.model()->index(1, 1)).topLeft()) +
                        QPoint(2, 2);
    // The sampled pixel is two pixels in from the cell's corner, inside the frame that marks the
    // current row; the click on the box made this row current as well as checked.
    EXPECT_EQ(QColor(shot.pixel(cell)), view()->palette().color(QPalette::Highlight));
    const QPoint other = view()->viewport()->mapTo(view(), view()->visualRect(m_grid.model()->index(3, 1)).topLeft()) +
                         QPoint(2, 2);
    EXPECT_NE(QColor(shot.pixel(other)), view()->palette().color(QPalette::Highlight));
}

TEST_F(CheckBoxGridFixture, TheCurrentRowIsMarkedApartFromTheCheckedRows)
{
    clickCell(1);
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_Down);
    QTest::keyClick(view(), Qt::Key_Down);
    // The click checked row 1, and the two Down keys moved the current row to 3 without checking
    // it. The two marks now stand on different rows and can be told apart in the picture.
    ASSERT_EQ(current(), 3);
    ASSERT_EQ(m_grid.selectedRows(), QList<int>({1}));

    const QColor mark = IndicatorHeader::currentMarkColour();
    QImage shot(view()->size(), QImage::Format_ARGB32);
    view()->render(&shot);
    // The arrow in the indicator: on the current row only, not on the checked one.
    QHeaderView *header = view()->verticalHeader();
    // Takes a point just inside the arrow's left edge at half its height and converts it from the
    // header to the view, because the picture was rendered from the view.
    auto arrowPoint = [&](int row) {
        const QRect cell(0, header->sectionViewportPosition(row), header->viewport()->width(), header->sectionSize(row));
        const QRect arrow = IndicatorHeader::currentMarkRect(cell);
        return header->viewport()->mapTo(view(), QPoint(arrow.left() + 1, arrow.center().y()));
    };
    EXPECT_EQ(QColor(shot.pixel(arrowPoint(3))), mark);
    EXPECT_NE(QColor(shot.pixel(arrowPoint(1))), mark);
    EXPECT_NE(QColor(shot.pixel(arrowPoint(0))), mark);
    // The frame round the current row: its top edge over the row's cells.
    auto frameTop = [&](int row) {
        // The point lies on the very top line of the row's cell, where the frame runs, and four
        // pixels in from its left corner.
        return view()->viewport()->mapTo(view(), view()->visualRect(m_grid.model()->index(row, 1)).topLeft()) +
               QPoint(4, 0);
    };
    EXPECT_EQ(QColor(shot.pixel(frameTop(3))), mark);
    EXPECT_NE(QColor(shot.pixel(frameTop(1))), mark);
    // The checked row stays painted as checked.
    EXPECT_EQ(QColor(shot.pixel(frameTop(1) + QPoint(0, 4))), view()->palette().color(QPalette::Highlight));
}

// Columns fit the rows in view and the first page's rows past them, never a
// long list's every row: a text below the hundredth row does not widen them.
TEST(FitColumns, TheRowsInViewAndAPageBeyondThemAreMeasured)
{
    core::MemTable cfg;
    FillConfig(cfg, {{"name", "名称", 60}, {"remark", "备注", 60}});
    core::MemTable data;
    QList<QVariantList> rows;
    const QString wide = QStringLiteral("很长很长很长很长很长很长很长很长很长的文字");
    for (int i = 0; i < 1000; ++i)
        rows.append({i == 80 ? wide : QStringLiteral("短"), i == 500 ? wide : QStringLiteral("短")});
    FillTable(data, {Text("name"), Text("remark")}, rows);
    ConfiguredGrid grid;
    // At 300 pixels high the grid shows far fewer than 80 rows, so the long name in row 80 lies
    // outside the view while the columns are fitted.
    grid.resize(600, 300);
    grid.setTable(&data);
    grid.buildColumns(cfg);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    const int precision = grid.view()->horizontalHeader()->resizeContentsPrecision();
    const int wideWidth = grid.view()->fontMetrics().horizontalAdvance(wide);

    coreui::FitColumnsToContents(&grid);
    EXPECT_GE(grid.view()->columnWidth(0), wideWidth); // row 80: out of view, on the first page
    EXPECT_LT(grid.view()->columnWidth(1), wideWidth); // row 500: past the first page
    // Fitting may change how many rows the header measures, but it has to put the setting back, or
    // later resizing would behave differently.
    EXPECT_EQ(grid.view()->horizontalHeader()->resizeContentsPrecision(), precision);
}

TEST(FitNumberText, AWholeNumberOrItsRightEndBehindAMark)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(15);
    const QFontMetricsF metrics(font);
    const QString whole = QStringLiteral("100,010,682.99");
    const qreal full = metrics.horizontalAdvance(whole);
    EXPECT_EQ(FitNumberText(whole, metrics, qCeil(full)), whole);
    // The widths are one pixel too few, half the room, and barely enough for the mark and one
    // digit, so both ends of the range of cut texts are covered.
    for (const qreal width : {full - 1, full / 2, metrics.horizontalAdvance(QStringLiteral("…9")) + 1}) {
        const QString shown = FitNumberText(whole, metrics, width);
        ASSERT_TRUE(shown.startsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_GT(shown.size(), 1);
        // Without the mark, what remains must be the right end of the number. Cutting on the left
        // behind a mark keeps a shortened amount from being read as a smaller complete one.
        EXPECT_TRUE(whole.endsWith(shown.mid(1))) << shown.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(shown), width);
    }
    // There is no room for a digit, so the mark stands alone instead of an empty text that would
    // look like a missing value.
    EXPECT_EQ(FitNumberText(whole, metrics, 2), QString(QChar(0x2026)));
}

namespace
{

// A narrow amount column whose total is 100,010,682.99.
class LargeTotalFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_saved = core::Session();
        core::Session().comma_amt = 1;
        core::Session().point_amt = 2;
        FillConfig(m_cfg, {{"billcode", "单据编号", 110}, {"amt", "金额", 60, 4, "#.####", 1, 1, 5}});
        // The sum is 100,000,000.00 + 10,682.99 = 100,010,682.99, which is too long for a column
        // 60 pixels wide.
        FillTable(m_data, {Text("billcode"), Num("amt")},
                  {{"SK001", 100000000.0}, {"SK002", 10682.99}});
        m_grid.resize(600, 300);
        m_grid.setTable(&m_data);
        m_grid.buildColumns(m_cfg);
        m_grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_grid));
    }
    void TearDown() override { core::Session() = m_saved; }

    // A cut text keeps the right end of the whole one behind "…"; either way
    // it fits the width, so nothing of it is clipped away.
    static void expectWholeOrMarked(const QString &shown, const QString &whole, const QFont &font, int width)
    {
        EXPECT_LE(QFontMetricsF(font).horizontalAdvance(shown), width) << shown.toStdString();
        if (shown == whole)
            return;
        // A failed ASSERT leaves just this helper and not the test that called it, so the checks
        // after the call still run.
        ASSERT_TRUE(shown.startsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_TRUE(whole.endsWith(shown.mid(1))) << shown.toStdString();
    }

    core::ClientSession m_saved;
    core::MemTable m_cfg;
    core::MemTable m_data;
    ConfiguredGrid m_grid;
};

// The plain delegate's look of a cell, without the fitting of numbers.
class OpenDelegate : public QStyledItemDelegate
{
  public:
    using QStyledItemDelegate::initStyleOption;
};

QImage FooterShot(GridFooter *footer)
{
    QImage shot(footer->size(), QImage::Format_ARGB32);
    // A fixed background under the footer makes two shots comparable pixel by pixel.
    shot.fill(Qt::white);
    footer->render(&shot);
    return shot;
}

} // namespace

TEST_F(LargeTotalFixture, ANarrowFooterShowsTheTotalMarkedAsCutAndWholeOnceFitted)
{
    GridFooter *footer = m_grid.footer();
    const QString whole = QStringLiteral("100,010,682.99");
    // The footer keeps the full text even while the cell is too narrow; what is really painted is
    // asked for separately.
    ASSERT_EQ(footer->text(1), whole);
    const QRect cell = footer->cellRect(1);
    const QString shown = footer->shownText(1);
    EXPECT_NE(shown, whole);
    // The six pixels are the margins of three on each side of the cell, the same as in the
    // rectangle used for drawing below.
    expectWholeOrMarked(shown, whole, footer->font(), cell.width() - 6);

    // The cell paints exactly that text, right-aligned inside it: never the
    // whole one with its left digits clipped off.
    QImage expected = FooterShot(footer);
    {
        QPainter painter(&expected);
        const QRect inner = cell.adjusted(1, 1, -1, -1);
        // The expected picture starts as the real one; the inside of the cell is wiped with the
        // background and the text drawn again. Anything the footer painted there besides this text
        // would show up as a difference.
        painter.fillRect(inner, footer->palette().window());
        painter.setFont(footer->font());
        painter.setPen(footer->palette().color(QPalette::WindowText));
        painter.drawText(cell.adjusted(3, 1, -3, -1), Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, shown);
    }
    const QImage painted = FooterShot(footer);
    // Leaves out the one-pixel border of the cell and cuts the area to the picture, since the cell
    // may reach past the footer's edge.
    const QRect compared = cell.adjusted(1, 1, -1, -1) & painted.rect();
    EXPECT_EQ(painted.copy(compared), expected.copy(compared));

    // Fitting the columns takes the footer into account.
    coreui::FitColumnsToContents(&m_grid);
    EXPECT_EQ(footer->shownText(1), whole);
}

TEST_F(LargeTotalFixture, ANarrowNumberCellIsMarkedAsCutSelectedOrNot)
{
    GridView *view = m_grid.view();
    const QModelIndex index = m_grid.model()->index(0, 1);
    const QString whole = index.data().toString();
    ASSERT_EQ(whole, "100,000,000.00");
    // A selected cell is written in bold, which is wider, so the text has to be fitted for each
    // state separately.
    for (const bool selected : {false, true}) {
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.widget = view;
        option.font = view->font();
        option.fontMetrics = QFontMetrics(option.font);
        option.showDecorationSelected = true;
        option.rect = view->visualRect(index);
        if (selected)
            option.state |= QStyle::State_Selected;
        // The option carries the regular font in both rounds; choosing the bold one for a selected
        // cell before measuring is the delegate's task.
        const QString shown = m_grid.delegate()->shownText(option, index);
        EXPECT_NE(shown, whole) << selected;
        QFont font = view->font();
        font.setBold(selected);
        expectWholeOrMarked(shown, whole, font, option.rect.width() - 2);

        // The cell paints that text where the style puts a text that fits.
        const QRect area(QPoint(0, 0), option.rect.size());
        option.rect = area;
        QImage painted(area.size(), QImage::Format_ARGB32);
        painted.fill(Qt::white);
        {
            QPainter painter(&painted);
            m_grid.delegate()->paint(&painter, option, index);
        }
        QImage expected(area.size(), QImage::Format_ARGB32);
        expected.fill(Qt::white);
        {
            OpenDelegate plain;
            QStyleOptionViewItem cell = option;
            plain.initStyleOption(&cell, index);
            // The plain delegate does not make selected texts bold, so the expected cell is given
            // that font by hand.
            if (selected)
                cell.font.setBold(true);
            cell.text = shown;
            // The text was already shortened by the grid's delegate. Eliding is switched off so
            // that the style does not shorten it a second time in its own way.
            cell.textElideMode = Qt::ElideNone;
            QPainter painter(&expected);
            view->style()->drawControl(QStyle::CE_ItemViewItem, &cell, &painter, view);
        }
        EXPECT_EQ(painted, expected) << selected;
    }
    coreui::FitColumnsToContents(&m_grid);
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.widget = view;
    option.font = view->font();
    option.rect = view->visualRect(index);
    // After fitting, the number must appear whole even when selected, so the column has to be wide
    // enough for the bold text and not just for the regular one.
    option.state |= QStyle::State_Selected;
    EXPECT_EQ(m_grid.delegate()->shownText(option, index), whole);
}
