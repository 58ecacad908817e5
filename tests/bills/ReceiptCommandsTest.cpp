// The receipt window's commands against the reference server: the goods
// picker, the barcode scan, the price history and the line menu.
#ifdef RECEIPT_BILLS_WITH_SERVER

#include "LineTables.h"
#include "ReceiptServerFixture.h"

#include "bills/BarcodeScanDialog.h"
#include "bills/EditReceiptDialog.h"
#include "bills/GoodsLines.h"
#include "bills/GoodsPicker.h"
#include "bills/NewReceiptWindow.h"
#include "bills/PriceHistoryWindow.h"
#include "core/ReceiptLineRule.h"
#include "bills/ReceiptLinesFrame.h"
#include "coreui/CategoryTree.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/MessageBoxes.h"
#include "coreui/PagingBar.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeWidget>

using namespace bills;
using namespace billstest;

namespace
{

// Base of the tests below. The windows write into a line table that the test owns, and the
// expected values are read from the server separately, so a window's own query is never checked
// against itself.
class ReceiptCommands : public ReceiptServerFixture
{
protected:
    // An empty line table with the receipt's columns and line rule.
    core::MemTable emptyLines()
    {
        // The columns come from a real read, so they match what the server sends. The condition
        // saleid=0 is there to select no lines; tests that compare the whole table afterwards
        // depend on it starting empty.
        core::MemTable lines = read(QStringLiteral("ss_saledetail a"), QStringLiteral("saleid=0"),
                                    QStringLiteral("saledetailid asc"));
        // Needed for amt to follow from qty and price; the picker test checks that a handed-over
        // line has its amount.
        core::InstallLineAmountRule(lines);
        return lines;
    }
    // Counts through a query of its own, giving the picker's row count and label something
    // independent to agree with.
    int productsInUse()
    {
        return read(QStringLiteral("v_aa_goodslist a"), QStringLiteral("a.useflag=0"), QStringLiteral("goodsid asc"))
            .rowCount();
    }
    // Flattens each line to code, x and quantity, for example CP00001x2, so one list comparison
    // covers order, products and merged quantities.
    static QStringList Codes(const core::MemTable &t)
    {
        QStringList codes;
        for (int r = 0; r < t.rowCount(); ++r)
            codes << cell(t, r, u"tablecode") + QLatin1Char('x') + cell(t, r, u"qty");
        return codes;
    }
};

// --- Goods picker ---------------------------------------------------------------

TEST_F(ReceiptCommands, ThePickerListsProductsWithThumbnailsAndHandsTheCheckedOnesOver)
{
    // Declared before the picker, which is given its address: locals are destroyed in reverse
    // order, so the table outlives the picker.
    core::MemTable lines = emptyLines();
    GoodsPicker picker;
    picker.setCallerLines(&lines);
    // The spies are attached before show(), because opening the picker starts the loading and an
    // earlier signal would be missed.
    QSignalSpy tree(&picker, &GoodsPicker::treeLoaded);
    QSignalSpy page(&picker, &GoodsPicker::pageLoaded);
    QSignalSpy thumbnails(&picker, &GoodsPicker::thumbnailsLoaded);
    picker.show();
    // Waiting for the thumbnails as well matters for the picture checks further down; the product
    // rows alone would not be enough.
    ASSERT_TRUE(WaitUntil([&]() { return tree.count() > 0 && thumbnails.count() > 0; }));
    ASSERT_TRUE(coreui::WaitForWorkers(30000));

    const int inUse = productsInUse();
    EXPECT_EQ(picker.where(), "1=1 and a.useflag=0");
    // Holds only while all products in use fit on one page, which the page count label confirms.
    EXPECT_EQ(picker.goods().rowCount(), inUse);
    EXPECT_EQ(picker.pagingBar()->rowCountLabel()->text(), QStringLiteral("总记录：%1").arg(inUse));
    EXPECT_EQ(picker.pagingBar()->pageCountLabel()->text(), QStringLiteral("总页数：1"));
    EXPECT_EQ(picker.pagingBar()->currentPageLabel()->text(), QStringLiteral("当前页：1"));
    EXPECT_EQ(picker.categoryTree()->topLevelItem(0)->text(0), QStringLiteral("全部"));

    // The demo products 2 to 4 have pictures; the others show none.
    coreui::ConfiguredGrid *grid = picker.grid();
    const int pictureColumn = grid->model()->columnOfField(QStringLiteral("picfile"));
    ASSERT_GE(pictureColumn, 0);
    for (int row = 0; row < 5; ++row) {
        const QVariant picture = grid->model()->index(row, pictureColumn).data(Qt::DecorationRole);
        // A grid row is not assumed to be the same row in the table; tableRow() translates it
        // before the product id is read.
        const int goodsId = cell(picker.goods(), grid->model()->tableRow(row), u"goodsid").toInt();
        if (goodsId >= 2 && goodsId <= 4)
            EXPECT_FALSE(picture.value<QPixmap>().isNull()) << "row " << row;
        else
            EXPECT_TRUE(picture.isNull()) << "row " << row;
    }

    // A typed quote is doubled; nothing matches it.
    picker.searchBox()->setText(QStringLiteral("x'y"));
    // Drops the signals of the opening load, so that the wait below can only end with the search's
    // own page.
    page.clear();
    picker.search();
    ASSERT_TRUE(WaitUntil([&]() { return page.count() > 0; }) && coreui::WaitForWorkers(30000));
    // The typed x'y is wrapped in % signs and its quote doubled, giving '%x''y%' inside the
    // condition.
    EXPECT_TRUE(picker.where().contains(QStringLiteral("'%x''y%'")));
    EXPECT_EQ(picker.goods().rowCount(), 0);
    EXPECT_EQ(picker.pagingBar()->rowCountLabel()->text(), QStringLiteral("总记录：0"));
    // With no rows there is no page to move to, and even the link for all rows is off.
    for (auto action : {core::PageAction::First, core::PageAction::Prior, core::PageAction::Next,
                        core::PageAction::Last, core::PageAction::All})
        EXPECT_FALSE(picker.pagingBar()->pageButton(action)->isEnabled());

    // A click in the tree drops the search and filters by the category.
    QTreeWidgetItem *service = nullptr;
    // Compares the whole level code, so a deeper node whose code merely begins with 0001 is not
    // taken.
    for (QTreeWidgetItemIterator it(picker.categoryTree()); *it; ++it)
        if (coreui::NodeDataOf(*it).levelcode == QLatin1String("0001"))
            service = *it;
    ASSERT_TRUE(service);
    picker.categoryTree()->setCurrentItem(service);
    page.clear();
    // Making an item current does not emit itemClicked, so the signal is sent by hand to stand for
    // the user's click.
    emit picker.categoryTree()->itemClicked(service, 0);
    ASSERT_TRUE(WaitUntil([&]() { return page.count() > 0; }) && coreui::WaitForWorkers(30000));
    // The trailing % takes in every product whose level code starts with 0001. The search
    // condition is gone although its text still stands in the box.
    EXPECT_EQ(picker.where(), "1=1 and a.levelcode like '0001%' and a.useflag=0");
    EXPECT_EQ(picker.searchBox()->text(), "x'y");
    // At least two rows are needed for the choice below, and fewer than before shows that the
    // category really narrowed the list.
    ASSERT_GT(picker.goods().rowCount(), 1);
    EXPECT_LT(picker.goods().rowCount(), inUse);

    // Two checked products become two lines, in the list's order, and the picker closes.
    QItemSelectionModel *selection = grid->view()->selectionModel();
    // A row still selected from before would be handed over too and spoil the exact comparison of
    // the lines.
    selection->clearSelection();
    for (int row : {0, 1})
        selection->select(grid->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The expected codes are read in grid order, since that is the order in which the lines should
    // arrive.
    const QString first = cell(picker.goods(), grid->model()->tableRow(0), u"tablecode");
    const QString second = cell(picker.goods(), grid->model()->tableRow(1), u"tablecode");
    QSignalSpy chosen(&picker, &GoodsPicker::goodsChosen);
    picker.chooseCheckedGoods();
    ASSERT_TRUE(WaitUntil([&]() { return chosen.count() > 0; }) && coreui::WaitForWorkers(30000));
    EXPECT_EQ(chosen.first().first().toString(), "");
    EXPECT_EQ(Codes(lines), (QStringList{first + "x1", second + "x1"}));
    // The quantity is 1, so the amount must equal the price; an amount left empty would show that
    // the rule had not run.
    EXPECT_EQ(cell(lines, 0, u"amt"), cell(lines, 0, u"price")); // the line rule ran
    EXPECT_TRUE(grid->selectedRows().isEmpty());
    EXPECT_FALSE(picker.isVisible());
}

TEST_F(ReceiptCommands, ThePickerStaysOpenForContinuousChoiceAndAsksForACheck)
{
    core::MemTable lines = emptyLines();
    GoodsPicker picker;
    picker.setCallerLines(&lines);
    QSignalSpy page(&picker, &GoodsPicker::pageLoaded);
    picker.show();
    ASSERT_TRUE(WaitUntil([&]() { return page.count() > 0; }) && coreui::WaitForWorkers(30000));
    {
        // Limited to this block, so the message is recorded here and the handler is gone before
        // the hand-overs begin.
        coreui::ScopedMessageAnswer answers;
        picker.chooseCheckedGoods();
        EXPECT_EQ(answers.texts(), QStringList{"请勾选产品！"});
    }
    picker.continuousBox()->setChecked(true);
    coreui::ConfiguredGrid *grid = picker.grid();
    QSignalSpy chosen(&picker, &GoodsPicker::goodsChosen);
    for (int round = 0; round < 2; ++round) {
        // Checked anew in each round, because a hand-over leaves no row checked, as the test above
        // shows.
        grid->view()->selectionModel()->select(grid->model()->index(0, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        picker.chooseCheckedGoods();
        // The spy is not cleared between rounds: round 0 waits for the first signal, round 1 for
        // the second.
        ASSERT_TRUE(WaitUntil([&]() { return chosen.count() > round; }) && coreui::WaitForWorkers(30000));
    }
    // The second hand-over of the same product adds to its line.
    ASSERT_EQ(lines.rowCount(), 1);
    // Two rounds of one piece each give quantity 2 on a single line, not two lines of 1.
    EXPECT_EQ(cell(lines, 0, u"qty"), "2");
    EXPECT_TRUE(picker.isVisible());

    // "全部" reads every row and switches all five links off.
    page.clear();
    picker.page(core::PageAction::All);
    ASSERT_TRUE(WaitUntil([&]() { return page.count() > 0; }) && coreui::WaitForWorkers(30000));
    EXPECT_EQ(picker.paging().pageFlag(), 0);
    for (auto action : {core::PageAction::First, core::PageAction::Prior, core::PageAction::Next,
                        core::PageAction::Last, core::PageAction::All})
        EXPECT_FALSE(picker.pagingBar()->pageButton(action)->isEnabled());
}

// --- Barcode scan -----------------------------------------------------------------

TEST_F(ReceiptCommands, ScansAddByCodeOrBarcodeMergeAndAppend)
{
    core::MemTable lines = emptyLines();
    // Sorted by goodsid, so row 0 is product 1 and row 1 is product 2; the indexes below rely on
    // it.
    const core::MemTable products =
        read(QStringLiteral("v_aa_goodslist a"), QStringLiteral("a.goodsid in (1,2)"), QStringLiteral("goodsid asc"));
    ASSERT_EQ(products.rowCount(), 2);
    BarcodeScanDialog scan;
    // A dialog of fixed size: no minimise or maximise button in its frame.
    EXPECT_TRUE(scan.windowFlags().testFlag(Qt::CustomizeWindowHint));
    // The mask covers both buttons, so the check fails if either flag is set.
    EXPECT_FALSE(scan.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(scan.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    scan.setCallerLines(&lines);
    scan.show();
    QSignalSpy finished(&scan, &BarcodeScanDialog::scanFinished);
    // Types a text, runs the scan and returns the message carried by its finishing signal, empty
    // when the product was found. The count is taken before scanCode(), so that a signal sent
    // during the call itself also ends the wait.
    auto scanText = [&](const QString &text) {
        scan.codeBox()->setText(text);
        const int before = finished.count();
        scan.scanCode();
        WaitUntil([&]() { return finished.count() > before; });
        coreui::WaitForWorkers(30000);
        return finished.last().first().toString();
    };
    coreui::ScopedMessageAnswer answers;
    const QString code1 = cell(products, 0, u"tablecode"), code2 = cell(products, 1, u"tablecode");
    // By code, whatever its letter case; then by barcode onto the same line.
    EXPECT_EQ(scanText(code1.toLower()), "");
    // A successful scan empties the box for the next code; a failed one, further down, keeps its
    // text.
    EXPECT_EQ(scan.codeBox()->text(), "");
    EXPECT_EQ(scanText(cell(products, 0, u"barcode")), "");
    // Another product goes to the end, even with the first line current.
    lines.setCurrentRow(0);
    EXPECT_EQ(scanText(code2), "");
    EXPECT_EQ(Codes(lines), (QStringList{code1 + "x2", code2 + "x1"}));
    EXPECT_EQ(cell(lines, 1, u"price"), cell(products, 1, u"price"));
    EXPECT_TRUE(answers.texts().isEmpty());

    const QString notFound = QStringLiteral("该编号/条码的产品不存在，请在产品目录增加！");
    EXPECT_EQ(scanText(QStringLiteral("NO'SUCH")), notFound);
    EXPECT_EQ(scan.codeBox()->text(), "NO'SUCH");
    // The text has 7 characters, so position 7 is its end.
    EXPECT_EQ(scan.codeBox()->cursorPosition(), 7);
    EXPECT_EQ(scanText(QString()), QStringLiteral("请扫描或输入编号/条码！"));
    // Just the two failures left a message, in this order; the three successful scans before them
    // added none.
    EXPECT_EQ(answers.texts(), (QStringList{notFound, QStringLiteral("请扫描或输入编号/条码！")}));

    // A failed request reads as not found and leaves the bill alone.
    m_server.reset();
    EXPECT_EQ(scanText(code1), notFound);
    EXPECT_EQ(Codes(lines), (QStringList{code1 + "x2", code2 + "x1"}));
}

TEST_F(ReceiptCommands, AProductOutOfUseIsNotFound)
{
    // Any useflag other than 0 means out of use here, the opposite of the picker's condition. The
    // assertion below makes sure the demo data has such a product, otherwise the lookup would be
    // tried with no code.
    const core::MemTable stopped =
        read(QStringLiteral("v_aa_goodslist a"), QStringLiteral("a.useflag<>0"), QStringLiteral("goodsid asc"));
    ASSERT_GT(stopped.rowCount(), 0);
    core::MemTable found;
    core::HttpClient client;
    // Calls the lookup directly, without the dialog: the return value is the message, and the row
    // found comes back through the last argument.
    EXPECT_EQ(FindGoodsByCode(client, cell(stopped, 0, u"tablecode"), found),
              QStringLiteral("该编号/条码的产品不存在，请在产品目录增加！"));
    // "top 1": one row only, the first in goodsid order.
    EXPECT_EQ(FindGoodsByCode(client, QStringLiteral("cp00002"), found), "");
    ASSERT_EQ(found.rowCount(), 1);
    EXPECT_EQ(cell(found, 0, u"goodsid"), "2");
}

// --- Price history ------------------------------------------------------------------

TEST_F(ReceiptCommands, ThePriceHistoryShowsTheCustomersLinesOrAllCustomers)
{
    // The window takes the product's name and model from this table, so the line is posted before
    // the window opens.
    core::MemTable lines = emptyLines();
    lines.append();
    lines.setFieldValue(u"tablecode", QStringLiteral("CP00001"));
    lines.setFieldValue(u"name", QStringLiteral("物业管理费"));
    lines.setFieldValue(u"goodsmodal", QStringLiteral("M1"));
    lines.post();

    PriceHistoryWindow window;
    // Customer, lines and product code are set before show(), which starts the first load with
    // them.
    window.setCustomerId(1);
    window.setCallerLines(&lines);
    window.setProductCode(QStringLiteral("CP00001"));
    QSignalSpy loaded(&window, &PriceHistoryWindow::historyReloaded);
    window.show();
    ASSERT_TRUE(WaitUntil([&]() { return loaded.count() > 0; }) && coreui::WaitForWorkers(30000));
    EXPECT_FALSE(window.allCustomersBox()->isChecked());
    // The heading joins code, name and goodsmodal of the caller's line with spaces.
    EXPECT_EQ(window.headingLabel()->text(), QStringLiteral("CP00001 物业管理费 M1"));
    EXPECT_EQ(window.condition(), " 1=1 and b.companyid=1 and a.tablecode='CP00001'");
    ASSERT_GE(window.rows().rowCount(), 1);
    for (int r = 0; r < window.rows().rowCount(); ++r) {
        EXPECT_EQ(cell(window.rows(), r, u"companyid"), "1");
        EXPECT_EQ(cell(window.rows(), r, u"tablecode"), "CP00001");
    }
    // Kept for the comparison with the list of all customers, which must be strictly longer.
    const int own = window.rows().rowCount();
    EXPECT_EQ(loaded.count(), 1); // the opening's own change of the box loads nothing more

    // Changing the box reloads by itself, so the wait is for a second signal on the same spy.
    window.allCustomersBox()->setChecked(true);
    ASSERT_TRUE(WaitUntil([&]() { return loaded.count() > 1; }) && coreui::WaitForWorkers(30000));
    EXPECT_EQ(window.condition(), " 1=1 and a.tablecode='CP00001'");
    EXPECT_GT(window.rows().rowCount(), own);
    // Newest bill first.
    for (int r = 1; r < window.rows().rowCount(); ++r)
        EXPECT_GE(cell(window.rows(), r - 1, u"billdate"), cell(window.rows(), r, u"billdate"));
}

TEST_F(ReceiptCommands, WithoutACustomerThePriceHistoryStartsWithAllCustomers)
{
    core::MemTable lines = emptyLines();
    lines.append();
    // A code with a quote shows that it is doubled in the condition; the empty result below is
    // expected, as the query still has to run.
    lines.setFieldValue(u"tablecode", QStringLiteral("O'X"));
    lines.post();
    PriceHistoryWindow window;
    // No customer is set on this window, which is what makes it start with the box checked.
    window.setCallerLines(&lines);
    window.setProductCode(QStringLiteral("O'X"));
    QSignalSpy loaded(&window, &PriceHistoryWindow::historyReloaded);
    window.show();
    ASSERT_TRUE(WaitUntil([&]() { return loaded.count() > 0; }) && coreui::WaitForWorkers(30000));
    EXPECT_TRUE(window.allCustomersBox()->isChecked());
    EXPECT_EQ(window.condition(), " 1=1 and a.tablecode='O''X'");
    EXPECT_EQ(window.rows().rowCount(), 0);
    window.allCustomersBox()->setChecked(false);
    ASSERT_TRUE(WaitUntil([&]() { return loaded.count() > 1; }) && coreui::WaitForWorkers(30000));
    // Unchecking the box without a customer does not drop the customer condition; it filters by id
    // 0.
    EXPECT_EQ(window.condition(), " 1=1 and b.companyid=0 and a.tablecode='O''X'");
}

// --- The line menu ------------------------------------------------------------------

class ReceiptLineMenu : public ReceiptCommands
{
};

TEST_F(ReceiptLineMenu, ShortcutsTemplatesAndDeletion)
{
    m_session->NewBillKind = 0;
    NewReceiptWindow window;
    auto *frame = showLoaded<ReceiptLinesFrame>(window);
    ASSERT_TRUE(frame);
    // Key presses and focus need a window that is really on screen, so the shortcuts are not tried
    // before this.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Ctrl+A in the grid adds a line (and opens its editor); in a header box it selects the text.
    coreui::GridView *view = frame->grid()->view();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(frame->lines().rowCount(), 1);
    // A line added by the shortcut starts with goodsid 0 and quantity 1, whereas an inserted one
    // has an empty goodsid. The checks after the insertion use this difference to tell the two
    // lines apart.
    EXPECT_EQ(cell(frame->lines(), 0, u"goodsid"), "0");
    EXPECT_EQ(cell(frame->lines(), 0, u"qty"), "1");
    auto *remark = frame->findChild<QComboBox *>(QStringLiteral("remarkBox"));
    remark->setCurrentText(QStringLiteral("备注"));
    remark->setFocus();
    // The same keys with the focus in a text box must reach the box, so the line count stays at 1.
    QTest::keyClick(remark, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(frame->lines().rowCount(), 1);

    // "插入一行" goes before the current line and picks no product.
    frame->lines().setCurrentRow(0);
    view->setCurrentIndex(frame->grid()->model()->index(0, 0));
    frame->findChild<QAction *>(QStringLiteral("insertLineAction"))->trigger();
    ASSERT_EQ(frame->lines().rowCount(), 2);
    // The new line has taken row 0 and the earlier one, with its goodsid 0, has moved to row 1.
    EXPECT_EQ(cell(frame->lines(), 0, u"goodsid"), "");
    EXPECT_EQ(cell(frame->lines(), 1, u"goodsid"), "0");

    // Template 1 replaces the lines without a question; the empty entry clears them.
    auto *templates = frame->findChild<QComboBox *>(QStringLiteral("templateBox"));
    QSignalSpy templateLines(frame, &ReceiptLinesFrame::templateLinesLoaded);
    {
        coreui::ScopedMessageAnswer answers;
        // Looks the entry up by template id, not by its position in the list.
        templates->setCurrentIndex(templates->findData(1));
        ASSERT_TRUE(WaitUntil([&]() { return templateLines.count() > 0; }) && coreui::WaitForWorkers(30000));
        // Two lines were present when the template was chosen, so the silence here is not due to
        // an empty table.
        EXPECT_TRUE(answers.texts().isEmpty());
    }
    EXPECT_EQ(frame->currentTemplateId(), 1);
    // Sorted by tablecode, the order expected in the frame, so the lines can be compared row by
    // row.
    const core::MemTable expected = read(QStringLiteral("aa_chargemodaldetail a"), QStringLiteral("chargemodalid=1"),
                                         QStringLiteral("tablecode asc"));
    ASSERT_EQ(frame->lines().rowCount(), expected.rowCount());
    for (int r = 0; r < expected.rowCount(); ++r) {
        EXPECT_EQ(cell(frame->lines(), r, u"tablecode"), cell(expected, r, u"tablecode"));
        EXPECT_EQ(cell(frame->lines(), r, u"amt"), cell(expected, r, u"amt"));
        // Lines taken from a template belong to no receipt yet, so their saleid is empty.
        EXPECT_EQ(cell(frame->lines(), r, u"saleid"), "");
    }

    // "删除全部行" asks; No keeps the lines, Yes removes them all; an empty table asks nothing.
    QAction *deleteAll = frame->findChild<QAction *>(QStringLiteral("deleteAllLinesAction"));
    {
        coreui::ScopedMessageAnswer answers(QMessageBox::No);
        deleteAll->trigger();
        EXPECT_EQ(answers.texts(), QStringList{"是否确定删除数据？"});
        EXPECT_EQ(frame->lines().rowCount(), expected.rowCount());
        // The same object now answers Yes, so the second run of the command goes through with the
        // deletion.
        answers.setAnswer(QMessageBox::Yes);
        deleteAll->trigger();
        EXPECT_EQ(frame->lines().rowCount(), 0);
        // Forgets the earlier questions; otherwise the check for silence on an empty table would
        // find them.
        answers.clear();
        deleteAll->trigger();
        EXPECT_TRUE(answers.texts().isEmpty());
    }

    // The empty entry: an empty line table, open for typing.
    frame->addLine();
    templateLines.clear();
    templates->setCurrentIndex(0);
    ASSERT_TRUE(WaitUntil([&]() { return templateLines.count() > 0; }) && coreui::WaitForWorkers(30000));
    EXPECT_EQ(frame->lines().rowCount(), 0);
    // A row count of 0 does not show that the table can take new lines, so its open state is
    // checked separately.
    EXPECT_TRUE(frame->lines().isOpen());
}

TEST_F(ReceiptLineMenu, ALockedReceiptBlocksTheLineShortcuts)
{
    EditReceiptDialog dialog(4, 0); // demo receipt 4 is audited
    auto *frame = showLoaded<ReceiptLinesFrame>(dialog);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const int before = frame->lines().rowCount();
    // Without lines the delete shortcuts would have nothing to remove and the test would prove
    // nothing.
    ASSERT_GT(before, 0);
    frame->grid()->view()->setFocus();
    // Answers Yes on purpose: if a delete shortcut got as far as its question, it would be
    // confirmed and the line count would drop.
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    QTest::keyClick(frame->grid()->view(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(frame->grid()->view(), Qt::Key_D, Qt::ControlModifier);
    QTest::keyClick(frame->grid()->view(), Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(frame->lines().rowCount(), before);
    EXPECT_TRUE(answers.texts().isEmpty());
    // Besides the commands that change the lines, the column settings are off as well.
    for (const char *name : {"addLineAction", "insertLineAction", "deleteLineAction", "deleteAllLinesAction",
                             "pickGoodsAction", "scanCodesAction", "columnSettingsAction"})
        EXPECT_FALSE(frame->findChild<QAction *>(QString::fromLatin1(name))->isEnabled()) << name;
    // Price history, export and copying as text stay available on a locked receipt.
    for (const char *name : {"priceHistoryAction", "exportLinesAction", "copyReceiptTextAction"})
        EXPECT_TRUE(frame->findChild<QAction *>(QString::fromLatin1(name))->isEnabled()) << name;
}

} // namespace

#endif
