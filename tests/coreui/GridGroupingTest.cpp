/*
 * Drives a ConfiguredGrid over a small sales table and checks how its model puts group heads,
 * table rows and group feet into one list of grid rows. The fixture connects the table, and each
 * test then sets the columns and the grouping. After that it collapses, sorts, edits or exports,
 * and compares the outcome. In most tests describe() turns the model into short strings, so a
 * whole layout can be checked at once. The export tests write to a temporary folder and read the
 * result back.
 */
#include "TestTables.h"
#include "ZipEntryReader.h"

#include "core/MemTable.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/GridExport.h"
#include "coreui/GridHelpers.h"
#include "support/TempDir.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace coreui;
using namespace coreuitest;

namespace
{

// Columns: customer, product, quantity, amount.
GridColumn column(const QString &field, const QString &caption)
{
    GridColumn c;
    c.field = field;
    c.caption = caption;
    return c;
}

// The defaults give a quantity sum in the group's foot and no amount total, which is what
// columnsWith({}) uses.
struct Totals {
    SummaryKind qtyKind = SummaryKind::Sum;
    SummaryPosition qtyPosition = SummaryPosition::GroupFooter;
    SummaryKind amtKind = SummaryKind::None;
    SummaryPosition amtPosition = SummaryPosition::GroupFooter;
};

// The columns have fixed places that the tests use as numbers: 0 customer, 1 product, 2 quantity,
// 3 amount.
QList<GridColumn> columnsWith(const Totals &totals)
{
    QList<GridColumn> cols = {column("cust", "客户"), column("prod", "产品"), column("qty", "数量"),
                              column("amt", "金额")};
    cols[0].footerText = QStringLiteral("合计");
    cols[0].groupFooterText = QStringLiteral("小计");
    cols[2].kind = int(EditorKind::Calc);
    cols[3].kind = int(EditorKind::Currency);
    cols[2].displayFormat = QStringLiteral("0.0");
    cols[3].displayFormat = QStringLiteral("0.00");
    // The grand total of the quantity is always on, whatever the group totals are, so each
    // grouping can be checked against the same 15.0.
    cols[2].footer = true;
    cols[2].footerKind = SummaryKind::Sum;
    // Kind None switches the group total off through this flag as well, so the flag and the kind
    // never disagree.
    cols[2].groupFooter = totals.qtyKind != SummaryKind::None;
    cols[2].groupFooterKind = totals.qtyKind;
    cols[2].groupFooterPosition = totals.qtyPosition;
    cols[3].groupFooter = totals.amtKind != SummaryKind::None;
    cols[3].groupFooterKind = totals.amtKind;
    cols[3].groupFooterPosition = totals.amtPosition;
    return cols;
}

// The gaps are there on purpose: the fourth row has no customer and forms a group of its own, and
// the fifth has no amount, so a count or minimum has a missing value to deal with. The quantities
// 1 to 5 make it easy to see which rows went into a sum.
void fillSales(core::MemTable &t)
{
    FillTable(t, {Text("cust"), Text("prod"), Num("qty"), Num("amt")},
              {{"张三", "A", 1.0, 10.0},
               {"李四", "B", 2.0, 20.0},
               {"张三", "B", 3.0, 30.0},
               {QVariant(), "A", 4.0, 40.0},
               {"李四", "A", 5.0, QVariant()}});
}

// The shown rows in a short form: "H<level> <head text>[ | totals]" for a
// group's head, "D<n>" for table row n (from 1), "F<level> <cells>" for a
// group's foot with its non-empty cells joined by "|".
QStringList describe(const ConfiguredGridModel &model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) {
        const GridRowRef ref = model.rowRef(r);
        QStringList cells;
        for (int c = 0; c < model.columnCount(); ++c) {
            const QString t = model.data(model.index(r, c)).toString();
            // Cells of data rows are left out because the row number identifies them. What remains
            // on a head or foot row is its totals and its label.
            if (!t.isEmpty() && ref.kind != GridRowKind::Data)
                cells << t;
        }
        switch (ref.kind) {
        case GridRowKind::Data:
            // The reference of a data row is its table row counted from 0, so "D4" is table row 3.
            out << QStringLiteral("D%1").arg(ref.ref + 1);
            break;
        case GridRowKind::GroupHeader:
            // The head text comes from groupHeaderText, not from a cell. Cells with text on a head
            // row are therefore totals that were placed there.
            out << (QStringLiteral("H%1 ").arg(ref.level) + model.groupHeaderText(r) +
                    (cells.isEmpty() ? QString() : QStringLiteral(" | ") + cells.join('|')));
            break;
        case GridRowKind::GroupFooter:
            out << QStringLiteral("F%1 ").arg(ref.level) + cells.join('|');
            break;
        }
    }
    return out;
}

class GroupedGrid : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        fillSales(m_data);
        m_grid.resize(700, 400);
        m_grid.setTable(&m_data);
    }

    // Declared before the grid so that it is destroyed after it. The grid is connected to this
    // table for its whole life.
    core::MemTable m_data;
    ConfiguredGrid m_grid;
};

struct GroupCase {
    const char *name;
    QList<int> groupColumns;
    Totals totals;
    QStringList expected;
};

} // namespace

TEST_F(GroupedGrid, GroupsSubtotalsAndOrderByCase)
{
    // In the first case 李四 has rows 2 and 5, so the quantities give 2 + 5 = 7.0, but the amount
    // count is 1 because row 5 has none. In the third, product A averages (1 + 4 + 5) / 3, shown
    // as 3.3, and its highest amount is 40.00. That one appears in the head, since the Footer
    // position of a group total means the head row.
    const QList<GroupCase> cases = {
        {"one level: null first, then pinyin order (li before zhang), rows keep their order",
         {0},
         {SummaryKind::Sum, SummaryPosition::GroupFooter, SummaryKind::Count, SummaryPosition::GroupFooter},
         {"H0 客户 : ", "D4", "F1 小计|4.0|1", "H0 客户 : 李四", "D2", "D5", "F1 小计|7.0|1",
          "H0 客户 : 张三", "D1", "D3", "F1 小计|4.0|2"}},
        {"two levels, the inner totals per product within each customer",
         {0, 1},
         {SummaryKind::Sum, SummaryPosition::GroupFooter, SummaryKind::None, SummaryPosition::GroupFooter},
         {"H0 客户 : ",  "H1 产品 : A",    "D4",          "F2 小计|4.0",
          "F1 小计|4.0", "H0 客户 : 李四", "H1 产品 : A", "D5",
          "F2 小计|5.0", "H1 产品 : B",    "D2",          "F2 小计|2.0",
          "F1 小计|7.0", "H0 客户 : 张三", "H1 产品 : A", "D1",
          "F2 小计|1.0", "H1 产品 : B",    "D3",          "F2 小计|3.0",
          "F1 小计|4.0"}},
        {"a total placed in the head shows there, maximum and average kinds",
         {1},
         {SummaryKind::Average, SummaryPosition::GroupFooter, SummaryKind::Max, SummaryPosition::Footer},
         {"H0 产品 : A | 40.00", "D1", "D4", "D5", "F1 小计|3.3", "H0 产品 : B | 30.00", "D2", "D3",
          "F1 小计|2.5"}},
        {"numbers group by value, in numeric order; minimum of an empty group shows nothing",
         {2},
         {SummaryKind::None, SummaryPosition::GroupFooter, SummaryKind::Min, SummaryPosition::GroupFooter},
         {"H0 数量 : 1.0", "D1", "F1 小计|10.00", "H0 数量 : 2.0", "D2", "F1 小计|20.00", "H0 数量 : 3.0",
          "D3", "F1 小计|30.00", "H0 数量 : 4.0", "D4", "F1 小计|40.00", "H0 数量 : 5.0", "D5", "F1 小计"}},
    };
    for (const GroupCase &c : cases) {
        SCOPED_TRACE(c.name);
        QList<GridColumn> cols = columnsWith(c.totals);
        // The place in the list is the nesting level, so {0, 1} groups by customer first and by
        // product inside each customer.
        for (int level = 0; level < c.groupColumns.size(); ++level)
            cols[c.groupColumns[level]].groupIndex = level;
        // The same grid serves all cases. Setting new columns has to replace the grouping of the
        // case before.
        m_grid.setColumns(cols);
        EXPECT_EQ(describe(*m_grid.model()), c.expected);
        // The grid footer keeps the grand total over every row and its label.
        EXPECT_EQ(m_grid.footer()->text(0), "合计");
        EXPECT_EQ(m_grid.footer()->text(2), "15.0");
    }
}

TEST_F(GroupedGrid, WithoutGroupColumnsTheGridStaysFlat)
{
    m_grid.setColumns(columnsWith({}));
    EXPECT_FALSE(m_grid.model()->isGrouped());
    EXPECT_EQ(describe(*m_grid.model()), QStringList({"D1", "D2", "D3", "D4", "D5"}));
    m_grid.setGroupColumns({0});
    // Three customers give 3 heads and 3 feet around the 5 table rows, which makes 11.
    EXPECT_EQ(m_grid.model()->rowCount(), 11);
    m_grid.setGroupColumns({});
    EXPECT_EQ(m_grid.model()->rowCount(), 5);
    // In a flat grid the grid row and the table row are the same number.
    EXPECT_EQ(m_grid.model()->tableRow(4), 4);
}

TEST_F(GroupedGrid, CollapseAndExpandAllAndOneGroup)
{
    m_grid.setColumns(columnsWith({}));
    m_grid.setGroupColumns({0, 1});
    ConfiguredGridModel &model = *m_grid.model();
    m_grid.collapseAllGroups();
    // A collapsed group shows its head only. Its foot disappears together with its rows.
    EXPECT_EQ(describe(model), QStringList({"H0 客户 : ", "H0 客户 : 李四", "H0 客户 : 张三"}));

    // Expanding 李四 shows its product heads, still collapsed.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // Row 1 is the head of 李四. The change must arrive as a single insert of rows 2 to 4, which are
    // the two product heads and the customer's foot, and not as a reset of the model.
    model.setGroupExpanded(1, true);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 2);
    EXPECT_EQ(inserted[0][2].toInt(), 4);
    EXPECT_EQ(describe(model), QStringList({"H0 客户 : ", "H0 客户 : 李四", "H1 产品 : A", "H1 产品 : B",
                                            "F1 小计|7.0", "H0 客户 : 张三"}));

    // A table row inside a collapsed group has no grid row.
    EXPECT_EQ(model.gridRow(0), -1);
    m_grid.expandAllGroups();
    // The 3 customers and the 5 customer and product pairs make 8 groups with a head and a foot
    // each, which is 16, plus 5 table rows.
    EXPECT_EQ(model.rowCount(), 21);
    EXPECT_EQ(model.tableRow(model.gridRow(0)), 0);

    // Collapsing from the foot row closes the same group, its head stays.
    const int foot = 3; // the foot of the null customer's product A
    ASSERT_EQ(model.rowKind(foot), GridRowKind::GroupFooter);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.setGroupExpanded(foot, false);
    ASSERT_EQ(removed.count(), 1);
    // The product head at row 1 stays, and rows 2 and 3, its one table row and the foot itself, go
    // in one removal. The foot row the call was made from no longer exists afterwards.
    EXPECT_EQ(removed[0][1].toInt(), 2);
    EXPECT_EQ(removed[0][2].toInt(), 3);
    EXPECT_EQ(describe(model).mid(0, 3), QStringList({"H0 客户 : ", "H1 产品 : A", "F1 小计|4.0"}));
}

TEST_F(GroupedGrid, HeadSignAndKeysToggleAGroup)
{
    m_grid.setColumns(columnsWith({}));
    m_grid.setGroupColumns({0});
    m_grid.show();
    // The sign's rectangle comes from the view's layout, so the window has to be on screen before
    // a click can be aimed at it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_grid));
    GridView *view = m_grid.view();
    // Row 3 is the head of 李四: the group without a customer takes rows 0 to 2 with its head, one
    // table row and its foot. Collapsing it hides two table rows and a foot, so 11 rows become 8.
    const QRect sign = view->groupSignRect(3);
    ASSERT_TRUE(sign.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, sign.center());
    EXPECT_FALSE(m_grid.model()->isGroupExpanded(3));
    EXPECT_EQ(m_grid.model()->rowCount(), 8);
    view->setCurrentIndex(m_grid.model()->index(3, 1));
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_TRUE(m_grid.model()->isGroupExpanded(3));
    EXPECT_EQ(m_grid.model()->rowCount(), 11);
    // Data rows are numbered among themselves; group rows carry no number.
    EXPECT_EQ(m_grid.model()->headerData(0, Qt::Vertical).toString(), "");
    // The numbers follow the order on screen, not the table. Grid row 1 shows table row 4 but
    // carries number 1, and row 4 carries 2 because the foot and head in between are skipped.
    EXPECT_EQ(m_grid.model()->headerData(1, Qt::Vertical).toInt(), 1);
    EXPECT_EQ(m_grid.model()->headerData(4, Qt::Vertical).toInt(), 2);
    // Group rows take no editing.
    EXPECT_FALSE(m_grid.model()->flags(m_grid.model()->index(2, 2)) & Qt::ItemIsEditable);
}

TEST_F(GroupedGrid, SortKeepsGroupsAndOrdersWithinThem)
{
    m_grid.setColumns(columnsWith({}));
    m_grid.setGroupColumns({0});
    ConfiguredGridModel &model = *m_grid.model();
    model.setGroupExpanded(0, false); // the null customer's group stays collapsed
    // Sorting by a column that is not grouped leaves the groups where they are and reorders the
    // rows inside them: quantities 5 and 2 for 李四, 3 and 1 for 张三.
    model.sort(2, Qt::DescendingOrder);
    EXPECT_EQ(describe(model), QStringList({"H0 客户 : ", "H0 客户 : 李四", "D5", "D2", "F1 小计|7.0",
                                            "H0 客户 : 张三", "D3", "D1", "F1 小计|4.0"}));
    // Sorting by the grouped column itself turns the groups around.
    model.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(model.groupHeaderText(0), "客户 : 张三");
    ClearGridSort(&m_grid);
    EXPECT_EQ(model.groupHeaderText(0), "客户 : ");
    // The collapsed state belongs to the group and not to a row position. It survives two sorts
    // that move the group and the return to the original order.
    EXPECT_FALSE(model.isGroupExpanded(0));
}

TEST_F(GroupedGrid, ChangedTableRegroups)
{
    m_grid.setColumns(columnsWith({}));
    m_grid.setGroupColumns({0});
    m_data.setCurrentRow(0);
    m_data.edit();
    m_data.setValue(0, QStringLiteral("李四"));
    m_data.post();
    // Nothing is called on the grid here: it follows the table's change by itself. Table row 1
    // moved to 李四, so the sums become 1 + 2 + 5 = 8.0 and 3.0.
    EXPECT_EQ(describe(*m_grid.model()),
              QStringList({"H0 客户 : ", "D4", "F1 小计|4.0", "H0 客户 : 李四", "D1", "D2", "D5",
                           "F1 小计|8.0", "H0 客户 : 张三", "D3", "F1 小计|3.0"}));
    m_data.last();
    m_data.remove();
    // Only one row goes, because 李四 still has two others and so keeps its head and foot.
    EXPECT_EQ(m_grid.model()->rowCount(), 10);
}

TEST_F(GroupedGrid, XlsxExportKeepsGroupsAsOutlineLevels)
{
    m_grid.setColumns(columnsWith(
        {SummaryKind::Sum, SummaryPosition::GroupFooter, SummaryKind::Sum, SummaryPosition::GroupFooter}));
    m_grid.setGroupColumns({0});
    m_grid.model()->setGroupExpanded(3, false); // 李四
    testsupport::TempDir dir;
    const QString path = dir.filePath("grouped.xlsx");
    QString error;
    ASSERT_TRUE(WriteGridExport(&m_grid, path, GridExportFormat::Xlsx, &error)) << error.toStdString();
    const QByteArray sheet = ZipEntry(path, "xl/worksheets/sheet1.xml");
    const QByteArray strings = ZipEntry(path, "xl/sharedStrings.xml");
    ASSERT_FALSE(sheet.isEmpty());

    // Text cells in a worksheet hold an index into this list, so it is collected first and in file
    // order. The lookup relies on each entry having a single text element.
    QStringList shared;
    {
        QXmlStreamReader xml(strings);
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("t"))
                shared << xml.readElementText();
    }
    struct Row {
        int level = 0;
        bool hidden = false;
        bool collapsed = false;
        QStringList cells;
    };
    // Keyed by the sheet's own row number, which starts at 1 with the header line. Grid row n is
    // therefore sheet row n + 2.
    QMap<int, Row> rows;
    QXmlStreamReader xml(sheet);
    // True is what the file format assumes when the setting is absent, so the check below passes
    // only if the export wrote it.
    bool summaryBelow = true;
    int current = 0;
    QString type;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("outlinePr")) {
            summaryBelow = a.value("summaryBelow") != QLatin1String("0");
        } else if (xml.name() == QLatin1String("row")) {
            // The row number, and below it the cell type, are kept between loop turns because a
            // value element names neither its row nor its type.
            current = a.value("r").toInt();
            rows[current].level = a.value("outlineLevel").toInt();
            rows[current].hidden = a.value("hidden") == QLatin1String("1");
            rows[current].collapsed = a.value("collapsed") == QLatin1String("1");
        } else if (xml.name() == QLatin1String("c")) {
            type = a.value("t").toString();
        } else if (xml.name() == QLatin1String("v")) {
            const QString v = xml.readElementText();
            rows[current].cells << (type == QLatin1String("s") ? shared.value(v.toInt()) : v);
        }
    }
    // The head carries the outline button, above its rows.
    EXPECT_FALSE(summaryBelow);
    // Every row of the grouped list: the collapsed group's rows are written hidden.
    ASSERT_EQ(rows.size(), 12);
    EXPECT_EQ(rows[1].cells, QStringList({"客户", "产品", "数量", "金额"}));
    EXPECT_EQ(rows[2].level, 0);
    EXPECT_EQ(rows[2].cells, QStringList({"客户 : "}));
    EXPECT_EQ(rows[3].level, 1);
    // Numbers are stored as plain values, so 4 appears here and not the 4.0 of the grid. The
    // missing customer adds no value, which leaves three entries.
    EXPECT_EQ(rows[3].cells, QStringList({"A", "4", "40"}));
    EXPECT_EQ(rows[4].cells, QStringList({"小计", "4", "40"}));
    EXPECT_EQ(rows[5].cells, QStringList({"客户 : 李四"}));
    EXPECT_TRUE(rows[5].collapsed);
    EXPECT_FALSE(rows[5].hidden);
    for (int r : {6, 7, 8}) {
        EXPECT_TRUE(rows[r].hidden) << r;
        EXPECT_EQ(rows[r].level, 1) << r;
    }
    // The amounts of 李四 are 20 and a missing one, so the sum is 20. Totals of a collapsed group
    // are still written.
    EXPECT_EQ(rows[8].cells, QStringList({"小计", "7", "20"}));
    EXPECT_FALSE(rows[10].hidden);
    EXPECT_EQ(rows[12].cells, QStringList({"小计", "4", "40"}));
}

TEST_F(GroupedGrid, TextExportWritesGroupRowsInOrder)
{
    m_grid.setColumns(columnsWith({}));
    m_grid.setGroupColumns({1});
    testsupport::TempDir dir;
    const QString path = dir.filePath("grouped.txt");
    ASSERT_TRUE(WriteGridExport(&m_grid, path, GridExportFormat::Text));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Lines end in CR LF. Skipping empty parts drops the piece after the last line end, so the
    // size counts real lines only.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 9); // the rows alone, without a header line
    // A head row fills the first cell, and the commas keep the other three places, so each line
    // has the same number of cells.
    EXPECT_EQ(lines[0], "产品 : A,,,");
    EXPECT_EQ(lines[1], "张三,A,1.0,10.00");
    EXPECT_EQ(lines[4], "小计,,10.0,");
}
