// The receipt windows against the reference server: issue, save, read back,
// edit, lock, copy, and a failed save retried.
#ifdef RECEIPT_BILLS_WITH_SERVER

#include "LineTables.h"
#include "ReceiptServerFixture.h"

#include "bills/EditReceiptDialog.h"
#include "bills/NewReceiptWindow.h"
#include "bills/ReceiptLinesFrame.h"
#include "bills/ReceiptSave.h"
#include "bills/ReceiptTotalFrame.h"
#include "core/AmountRules.h"
#include "coreui/ClientEvents.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/ConfiguredGridModel.h"
#include "coreui/GridHelpers.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/LocalDatabase.h"
#include "coreui/MessageBoxes.h"
#include "coreui/PickBox.h"
#include "support/RecordingHttpServer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QAbstractSpinBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <sqlite3.h>

using namespace bills;
using namespace billstest;

namespace
{

// Takes the receipt windows through their whole life against the reference server: lines go into
// the frame's table, the frame checks and sends them, and the tests read the stored master and
// detail rows back. Most tests share one path, which is to set the session, build the window, wait
// for showLoaded, fill the customer box and the lines, and call Save, whose result is the list of
// messages shown. A save from a new receipt window starts another load there, so tests wait for it
// before they type again. Other tests cover locking, copying, printing and the question asked on
// closing unsaved work.
class ReceiptWindows : public ReceiptServerFixture
{
protected:
    // A new receipt window with product lines, owned by the test (not freed on close).
    std::unique_ptr<NewReceiptWindow> NewLinesReceipt()
    {
        // Bill kind 0 is the one with product lines; the tests that use it load a
        // ReceiptLinesFrame.
        m_session->NewBillKind = 0;
        auto window = std::make_unique<NewReceiptWindow>();
        // The unique_ptr deletes the window. If closing deleted it too, it would be freed twice,
        // and the tests could not ask isVisible() after a close.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        return window;
    }
    // Leaves the amount out on purpose: the table works it out from quantity and price, so 2 ×
    // 2.675 becomes 5.35 without being set here.
    static void AddLine(core::MemTable &lines, int goodsid, const QString &code, const QString &name, double qty,
                        double price)
    {
        // append() makes the new row current, and the field values go to that row until post()
        // completes it. A row that was not posted would still be in the middle of its edit when
        // the save runs.
        lines.append();
        lines.setFieldValue(u"goodsid", goodsid);
        lines.setFieldValue(u"tablecode", code);
        lines.setFieldValue(u"name", name);
        lines.setFieldValue(u"qty", qty);
        lines.setFieldValue(u"price", price);
        ASSERT_TRUE(lines.post());
    }
};

// Follows one receipt from the empty window to the stored rows and on to the next empty receipt.
// The three lines are chosen so that rounding shows in the total.
TEST_F(ReceiptWindows, ANewReceiptWithThreeLinesIsSavedAndTheNextOneStarts)
{
    m_session->NewBillKind = 0;
    NewReceiptWindow window;
    auto *frame = showLoaded<ReceiptLinesFrame>(window);
    ASSERT_TRUE(frame);
    EXPECT_EQ(window.windowTitle(), "有明细收据开单");

    // Ready for typing: the grid configured, the lists read, the defaults set.
    EXPECT_TRUE(frame->gridReady());
    EXPECT_EQ(frame->grid()->columns().size(), 14);
    EXPECT_EQ(frame->grid()->columns().first().field, "tablecode");
    EXPECT_TRUE(frame->lines().isOpen());
    EXPECT_EQ(frame->lines().rowCount(), 0);
    auto *templates = frame->findChild<QComboBox *>(QStringLiteral("templateBox"));
    ASSERT_GE(templates->count(), 2);
    // The first entry is blank, so no template is chosen at the start; at least one real one has
    // to follow it.
    EXPECT_EQ(templates->itemText(0), "");
    EXPECT_EQ(frame->findChild<QLineEdit *>(QStringLiteral("billCodeEdit"))->text(), "系统默认单号");
    EXPECT_EQ(frame->findChild<QLineEdit *>(QStringLiteral("operatorEdit"))->text(), "管理员");
    EXPECT_EQ(frame->findChild<QDateEdit *>(QStringLiteral("billDateEdit"))->date(), QDate::currentDate());
    auto *customer = frame->findChild<coreui::PickBox *>(QStringLiteral("customerBox"));
    // Where the test window is not active, Qt reports no focus widget at all. That case is
    // accepted; focus on some other widget is not.
    EXPECT_TRUE(customer->hasFocus() || !QApplication::focusWidget());
    EXPECT_EQ(frame->grid()->footer()->text(0), "合计");

    // Text and tag go together: the text is stored as the customer's name, the tag as companyid. A
    // name without a tag is stored with an empty companyid, as the retry test shows.
    customer->setTag(1);
    customer->setText(QStringLiteral("北京华远科技有限公司"));
    // The apostrophes would end a quoted SQL text if they were passed on as they are. The remark
    // has to come back unchanged.
    frame->findChild<QComboBox *>(QStringLiteral("remarkBox"))->setCurrentText(QStringLiteral("O'Brien 的 '订单'"));
    AddLine(frame->lines(), 1, "CP00001", "物业管理费", 2, 2.675);
    AddLine(frame->lines(), 2, "CP00002", "停车管理费", 3, 0.335);
    AddLine(frame->lines(), 3, "CP00003", "水费", 1, 1234.5);
    // Each line is rounded before the sum: 5.35 + 1.01 + 1234.5 = 1240.86. Footer, stored total
    // and capitals must all agree on this value.
    EXPECT_EQ(frame->grid()->footer()->text(frame->grid()->model()->columnOfField("amt")), "1240.86");

    const QStringList shown = Save(frame);
    EXPECT_EQ(shown, QStringList{"是否审核该单？"});
    const int saleId = newestSaleId();
    ASSERT_GT(saleId, 8);

    const core::MemTable master = read(QStringLiteral("v_ss_sale a"), QStringLiteral("saleid=%1").arg(saleId),
                                       QStringLiteral("saleid asc"));
    ASSERT_EQ(master.rowCount(), 1);
    // The placeholder shown in the number box is not what gets stored: the saved number has a
    // prefix and today's date.
    EXPECT_TRUE(cell(master, 0, u"billcode").startsWith("SK-" + QDate::currentDate().toString("yyyyMMdd") + "-"));
    EXPECT_EQ(cell(master, 0, u"billstate"), "0");
    EXPECT_EQ(cell(master, 0, u"kh_name"), "北京华远科技有限公司");
    EXPECT_EQ(cell(master, 0, u"companyid"), "1");
    EXPECT_EQ(cell(master, 0, u"m_remark"), "O'Brien 的 '订单'");
    EXPECT_EQ(cell(master, 0, u"op_name"), "管理员");
    // The quantities 2 + 3 + 1.
    EXPECT_DOUBLE_EQ(master.number(0, master.fieldIndex(u"totalqty")), 6);
    EXPECT_DOUBLE_EQ(master.number(0, master.fieldIndex(u"totalamt")), 1240.86);
    EXPECT_EQ(cell(master, 0, u"cnamt"), core::AmountToCN(1240.86));
    QStringList boxes;
    for (const char *box : core::kAmountBoxColumns)
        boxes << cell(master, 0, QString::fromLatin1(box));
    // 1240.86 is laid out from its last digit up: 6, 8, 0, 4, 2, 1. The currency sign takes the
    // next box above the highest digit and the remaining seven stay empty.
    EXPECT_EQ(boxes, (QStringList{"6", "8", "0", "4", "2", "1", "￥", "", "", "", "", "", "", ""}));

    const core::MemTable saved = read(QStringLiteral("ss_saledetail a"), QStringLiteral("saleid=%1").arg(saleId),
                                      QStringLiteral("saledetailid asc"));
    ASSERT_EQ(saved.rowCount(), 3);
    EXPECT_EQ(cell(saved, 0, u"amt"), "5.35");
    // 3 × 0.335 is 1.005, and the half is rounded up to 1.01.
    EXPECT_EQ(cell(saved, 1, u"amt"), "1.01");
    EXPECT_EQ(cell(saved, 2, u"amt"), "1234.5");
    // The lines have digit boxes of their own. 1234.5 fills six, counting the 0 in the second
    // decimal, so the sign lands in the seventh, the same place as in the bill's total.
    EXPECT_EQ(cell(saved, 2, u"w1"), "￥");
    EXPECT_EQ(cell(saved, 1, u"y1"), "1");

    // The next new receipt started in the same window.
    ASSERT_TRUE(WaitUntil([&]() { return m_loads->lines.count() >= 2; }));
    // The load that follows the save is the second one, after that of the opening. Its workers
    // must be finished before the fields are compared with an empty receipt.
    coreui::WaitForWorkers(30000);
    // Sale id 0 stands for a receipt that is not stored yet, so the next save issues a new one and
    // does not change the last.
    EXPECT_EQ(frame->currentSaleId(), 0);
    EXPECT_EQ(frame->lines().rowCount(), 0);
    EXPECT_EQ(customer->text(), "");
}

// Enter in the line grid moves on through the row and on to the next row, as
// Tab does; from an open editor it keeps the value and goes on typing in the
// next cell. The current cell carries a frame of its own.
TEST_F(ReceiptWindows, EnterMovesThroughTheLineGridAndTheCurrentCellIsFramed)
{
    m_session->NewBillKind = 0;
    NewReceiptWindow window;
    auto *frame = showLoaded<ReceiptLinesFrame>(window);
    ASSERT_TRUE(frame);
    AddLine(frame->lines(), 1, "CP00001", "物业管理费", 2, 2.5);
    AddLine(frame->lines(), 2, "CP00002", "停车管理费", 3, 1.5);
    QTableView *view = frame->grid()->view();
    const coreui::ConfiguredGridModel *model = frame->grid()->model();
    // The editor is found below through QApplication::focusWidget(), which is null while the
    // application has no active window. Hence the activation and the wait for it.
    window.activateWindow();
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QHeaderView *header = view->horizontalHeader();
    QList<int> shown; // the shown columns, left to right
    // Goes by visual position and skips hidden sections, because Enter follows what the operator
    // sees, and columns can be moved or hidden apart from their logical order.
    for (int visual = 0; visual < header->count(); ++visual)
        if (!header->isSectionHidden(header->logicalIndex(visual)))
            shown << header->logicalIndex(visual);
    ASSERT_GT(shown.size(), 8);

    // From the first cell, one Enter per column: every cell of the row once, then the next row.
    view->setCurrentIndex(model->index(0, shown.first()));
    QList<int> visited;
    for (int i = 0; i < shown.size(); ++i) {
        QTest::keyClick(view, Qt::Key_Return);
        // Records -1 once the cell has left row 0. The last Enter does that, so the last entry is
        // left out of the comparison below and the new position is checked separately.
        visited << (view->currentIndex().row() == 0 ? view->currentIndex().column() : -1);
    }
    // Starting in the first column, n - 1 steps must visit the second to the last shown column in
    // order. A column skipped or visited twice breaks the equality.
    EXPECT_EQ(visited.mid(0, shown.size() - 1), shown.mid(1));
    EXPECT_EQ(view->currentIndex(), model->index(1, shown.first()));
    // After the last cell of the last row Enter stays there.
    view->setCurrentIndex(model->index(1, shown.last()));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(view->currentIndex(), model->index(1, shown.last()));

    // Typing a quantity and Enter: the quantity is kept, the product name
    // stays, and the next cell is the one typed into next.
    const int qty = model->columnOfField(QStringLiteral("qty"));
    const QModelIndex qtyCell = model->index(0, qty);
    view->setCurrentIndex(qtyCell);
    view->edit(qtyCell);
    // An opened editor takes the focus. If the focus is still on the view, the cell did not go
    // into editing.
    QWidget *editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && editor != view);
    // Selects the old quantity, so that 5 replaces the 2 and does not end up beside it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "5");
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor's value may reach the table after the key event has returned, so the table is
    // waited for.
    ASSERT_TRUE(WaitUntil([&] { return frame->lines().number(0, frame->lines().fieldIndex(u"qty")) == 5; }));
    EXPECT_EQ(frame->lines().text(0, frame->lines().fieldIndex(u"name")), QStringLiteral("物业管理费"));
    // Lets the move to the next cell and the opening of its editor finish before either is
    // checked.
    QApplication::processEvents();
    const QModelIndex next = coreui::NextGridCell(view, qtyCell);
    EXPECT_EQ(view->currentIndex(), next);
    // True when the focus is on a widget inside the view but not on the view itself, which is the
    // case for a cell editor.
    auto editorOpen = [view] {
        QWidget *focus = QApplication::focusWidget();
        return focus && focus != view && view->isAncestorOf(focus);
    };
    // Which cell comes next depends on the configured columns. An editor can be expected just when
    // that cell is editable.
    if (next.flags() & Qt::ItemIsEditable) {
        EXPECT_TRUE(editorOpen());
    }
    // Esc drops that editor and stays.
    if (editorOpen())
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(view->currentIndex(), next);

    // The frame: the current cell's border is drawn in the frame's colour.
    view->setFocus();
    const QModelIndex nameCell = model->index(0, model->columnOfField(QStringLiteral("name")));
    view->setCurrentIndex(nameCell);
    QApplication::processEvents();
    // The viewport is grabbed, not the whole view, because visualRect gives its rectangles in
    // viewport coordinates. Headers in the picture would shift every pixel.
    const QImage shot = view->viewport()->grab().toImage();
    const QRect cell = view->visualRect(nameCell);
    // Looks along the top edge for strongly blue pixels with little red, leaving out three at each
    // end. More than half the width must match, so a few stray pixels do not count as a frame.
    auto framed = [&](const QRect &r) {
        int hits = 0;
        for (int x = r.left() + 3; x < r.right() - 3; ++x)
            if (QColor(shot.pixel(x, r.top())).blue() > 150 && QColor(shot.pixel(x, r.top())).red() < 80)
                ++hits;
        return hits > r.width() / 2;
    };
    EXPECT_TRUE(framed(cell));
    // Its neighbour in the same (selected) row has no frame.
    EXPECT_FALSE(framed(view->visualRect(coreui::NextGridCell(view, nameCell))));
}

// Covers a save with the printing available and one without it. In both the receipt is stored
// first, so a printing that fails costs the operator a message but not the bill.
TEST_F(ReceiptWindows, ASavedReceiptIsPrintedWithTheChosenStyleOrTheOperatorIsTold)
{
    // Inserted before the window is built, so that its style box finds them. The row with flag2 =
    // 1 is for receipts without lines and must not appear here, which leaves two of the three.
    ASSERT_TRUE(coreui::ExecLocalStatement(
        coreui::LocalDb::PrintCfg,
        QStringLiteral("insert into printcfg (stylename, PrintFile, flag1, flag2, defaultstyle, curno) values "
                       "('有明细收据', 'a.fr3', 0, 0, -1, 1), ('无明细收据', 'b.fr3', 0, 1, -1, 2), "
                       "('备用', 'c.fr3', 0, 0, 0, 3)"),
        {}));
    // Makes the print check box start ticked.
    m_session->defaultprint = true;
    m_session->NewBillKind = 0;
    NewReceiptWindow window;
    auto *frame = showLoaded<ReceiptLinesFrame>(window);
    ASSERT_TRUE(frame);
    auto *styles = frame->findChild<QComboBox *>(QStringLiteral("printStyleBox"));
    ASSERT_EQ(styles->count(), 2); // the templates of receipts with lines, the default first
    EXPECT_EQ(styles->itemText(0), "有明细收据");
    EXPECT_TRUE(frame->findChild<QCheckBox *>(QStringLiteral("printCheck"))->isChecked());
    // The second style is chosen because the first is the default: printing with the default would
    // otherwise look like printing with the choice.
    styles->setCurrentIndex(1);

    QVariantMap printed;
    // Takes the place of the bill printing and keeps the arguments. The handler refers to a local
    // variable, so it has to be removed from the registry before this test ends.
    coreui::FactoryRegistry::add(QString::fromLatin1(coreui::factory::BillPrint),
                                 [&printed](const QVariantMap &args, QWidget *) {
                                     printed = args;
                                     return QVariant(true);
                                 });
    auto *customer = frame->findChild<coreui::PickBox *>(QStringLiteral("customerBox"));
    customer->setText(QStringLiteral("散客甲"));
    AddLine(frame->lines(), 1, "CP00001", "物业管理费", 1, 10);
    EXPECT_EQ(Save(frame), QStringList{"是否审核该单？"});
    const int saleId = newestSaleId();
    EXPECT_EQ(printed.value("action"), "print");
    EXPECT_EQ(printed.value("billId").toInt(), saleId);
    // The style travels as the record id stored with the box's entry, not as its text or position.
    EXPECT_EQ(printed.value("styleRecId").toInt(), styles->itemData(1).toInt());
    EXPECT_EQ(printed.value("countFlag").toInt(), 0);
    ASSERT_TRUE(WaitUntil([&]() { return m_loads->lines.count() >= 2; }));
    // The next receipt must have finished loading before the customer is typed, or the load could
    // clear what was entered.
    coreui::WaitForWorkers(30000);

    // Without the bill printing the operator learns that nothing was printed.
    coreui::FactoryRegistry::remove(QString::fromLatin1(coreui::factory::BillPrint));
    // Another customer name, so the read at the end counts this second receipt alone.
    customer->setText(QStringLiteral("散客乙"));
    AddLine(frame->lines(), 1, "CP00001", "物业管理费", 1, 10);
    // The audit question comes before the save, the notice about printing after it.
    EXPECT_EQ(Save(frame), (QStringList{"是否审核该单？", "单据已保存，但打印功能不可用，未能打印！"}));
    EXPECT_EQ(read(QStringLiteral("v_ss_sale a"), QStringLiteral("kh_name='散客乙'"), QStringLiteral("saleid asc")).rowCount(), 1);
}

// A missing style is a different case from a missing print module: here the module is registered,
// and the save has to stop short of calling it.
TEST_F(ReceiptWindows, AFirstReceiptWithoutLocalPrintStylesSaysWhyNothingWasPrinted)
{
    // A fresh install: the local print-style list is empty.
    ASSERT_TRUE(coreui::ExecLocalStatement(coreui::LocalDb::PrintCfg, QStringLiteral("delete from printcfg"), {}));
    m_session->defaultprint = true;
    m_session->NewBillKind = 0;
    NewReceiptWindow window;
    auto *frame = showLoaded<ReceiptLinesFrame>(window);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->findChild<QComboBox *>(QStringLiteral("printStyleBox"))->count(), 0);
    EXPECT_TRUE(frame->findChild<QCheckBox *>(QStringLiteral("printCheck"))->isChecked());
    // The counter must stay 0. It shows that printing was not attempted, which the message by
    // itself would not.
    int prints = 0;
    coreui::FactoryRegistry::add(QString::fromLatin1(coreui::factory::BillPrint), [&prints](const QVariantMap &, QWidget *) {
        ++prints;
        return QVariant(true);
    });
    // Watches from before the save. One save must give one signal, and the count is checked before
    // the second receipt is saved.
    QSignalSpy receiptsChanged(&coreui::ClientEvents::instance(), &coreui::ClientEvents::receiptsChanged);
    frame->findChild<coreui::PickBox *>(QStringLiteral("customerBox"))->setText(QStringLiteral("散客丙"));
    AddLine(frame->lines(), 1, "CP00001", "物业管理费", 1, 10);
    EXPECT_EQ(Save(frame), (QStringList{"是否审核该单？", "单据已保存，但本机没有打印样式，未能打印！\r\n"
                                                          "请先在导航窗口点击“需更新打印样式”同步打印样式。"}));
    coreui::FactoryRegistry::remove(QString::fromLatin1(coreui::factory::BillPrint));
    EXPECT_EQ(prints, 0);
    EXPECT_EQ(read(QStringLiteral("v_ss_sale a"), QStringLiteral("kh_name='散客丙'"), QStringLiteral("saleid asc")).rowCount(), 1);
    // The start page hears of the saved receipt.
    EXPECT_EQ(receiptsChanged.count(), 1);
    // Waits for the fresh receipt before the print box and the customer are changed for the second
    // save.
    ASSERT_TRUE(WaitUntil([&]() { return m_loads->lines.count() >= 2; }));
    coreui::WaitForWorkers(30000);

    // Printing not asked for: nothing said.
    frame->findChild<QCheckBox *>(QStringLiteral("printCheck"))->setChecked(false);
    frame->findChild<coreui::PickBox *>(QStringLiteral("customerBox"))->setText(QStringLiteral("散客丁"));
    AddLine(frame->lines(), 1, "CP00001", "物业管理费", 1, 10);
    EXPECT_EQ(Save(frame), QStringList{"是否审核该单？"});
}

// The style list can change while a receipt window is open. The window has to refill its box on
// the signal, without being reopened.
TEST_F(ReceiptWindows, AWindowOpenedBeforeTheStylesWereSynchronisedTakesThemAndPrints)
{
    ASSERT_TRUE(coreui::ExecLocalStatement(coreui::LocalDb::PrintCfg, QStringLiteral("delete from printcfg"), {}));
    m_session->defaultprint = true;
    m_session->NewBillKind = 0;
    NewReceiptWindow window;
    auto *frame = showLoaded<ReceiptLinesFrame>(window);
    ASSERT_TRUE(frame);
    auto *styles = frame->findChild<QComboBox *>(QStringLiteral("printStyleBox"));
    // The empty box is asserted first, since otherwise the two entries found later might have been
    // there from the start.
    ASSERT_EQ(styles->count(), 0);

    // The synchronisation writes the local rows and says so.
    ASSERT_TRUE(coreui::ExecLocalStatement(
        coreui::LocalDb::PrintCfg,
        QStringLiteral("insert into printcfg (stylename, PrintFile, flag1, flag2, defaultstyle, curno) values "
                       "('有明细收据', 'a.fr3', 0, 0, -1, 1), ('无明细收据', 'b.fr3', 0, 1, -1, 2), "
                       "('备用', 'c.fr3', 0, 0, 0, 3)"),
        {}));
    Q_EMIT coreui::ClientEvents::instance().printTemplatesChanged();
    // Checked right after the signal without a wait, so the window must refill the box while the
    // signal is being delivered. The style for receipts without lines is left out again.
    ASSERT_EQ(styles->count(), 2);
    EXPECT_EQ(styles->itemText(0), "有明细收据");
    styles->setCurrentIndex(1);
    // A later synchronisation keeps the operator's choice.
    Q_EMIT coreui::ClientEvents::instance().printTemplatesChanged();
    // The refill goes through the list a second time, and the choice has to survive that. Falling
    // back to the default would show the other style here.
    EXPECT_EQ(styles->currentText(), "备用");

    QVariantMap printed;
    coreui::FactoryRegistry::add(QString::fromLatin1(coreui::factory::BillPrint),
                                 [&printed](const QVariantMap &args, QWidget *) {
                                     printed = args;
                                     return QVariant(true);
                                 });
    frame->findChild<coreui::PickBox *>(QStringLiteral("customerBox"))->setText(QStringLiteral("散客戊"));
    AddLine(frame->lines(), 1, "CP00001", "物业管理费", 1, 10);
    EXPECT_EQ(Save(frame), QStringList{"是否审核该单？"});
    coreui::FactoryRegistry::remove(QString::fromLatin1(coreui::factory::BillPrint));
    // Proves that an entry added by the refill carries its record id as well as its text.
    EXPECT_EQ(printed.value("styleRecId").toInt(), styles->itemData(1).toInt());
    ASSERT_TRUE(WaitUntil([&]() { return m_loads->lines.count() >= 2; }));
    coreui::WaitForWorkers(30000);
}

// Mixes the three kinds of change in one save, so that an update, a deletion and an insertion have
// to reach the server together and leave the right totals.
TEST_F(ReceiptWindows, AStoredReceiptIsEditedLineByLine)
{
    // Demo receipt 1 (waiting) has two lines.
    EditReceiptDialog dialog(1, 0);
    auto *frame = showLoaded<ReceiptLinesFrame>(dialog);
    ASSERT_TRUE(frame);
    EXPECT_EQ(dialog.windowTitle(), "修改单据");
    // A reference to the frame's own table: changes made through it are the ones the save sends.
    core::MemTable &l = frame->lines();
    ASSERT_EQ(l.rowCount(), 2);
    EXPECT_FALSE(frame->findChild<QWidget *>(QStringLiteral("printRow"))->isVisibleTo(frame));
    EXPECT_FALSE(frame->findChild<QComboBox *>(QStringLiteral("templateBox"))->isVisibleTo(frame));
    EXPECT_TRUE(frame->findChild<QPushButton *>(QStringLiteral("saveButton"))->isEnabled());
    const QString customer = frame->findChild<coreui::PickBox *>(QStringLiteral("customerBox"))->text();
    EXPECT_FALSE(customer.isEmpty());

    // One line changed, one deleted, one added.
    l.setCurrentRow(1);
    // An existing row has to be put into editing before its fields are set, and posted afterwards;
    // the amount then follows the new quantity.
    l.edit();
    l.setFieldValue(u"qty", 4);
    ASSERT_TRUE(l.post());
    // Row 1 was changed before row 0 is removed, because removing the first row moves the second
    // up to index 0.
    l.setCurrentRow(0);
    l.remove();
    AddLine(l, 5, "CP00005", "电费", 10, 0.55);
    const QStringList shown = Save(frame);
    EXPECT_EQ(shown, QStringList{"是否审核该单？"});
    // A stored receipt ends with its save: the dialog reports it and closes, where a new receipt
    // window would go on to the next bill.
    EXPECT_EQ(dialog.billSaved(), 1);
    EXPECT_FALSE(dialog.isVisible());

    const core::MemTable saved =
        read(QStringLiteral("ss_saledetail a"), QStringLiteral("saleid=1"), QStringLiteral("saledetailid asc"));
    ASSERT_EQ(saved.rowCount(), 2);
    // Sorted by detail id, the line that was kept comes first and the added one after it. Goods id
    // 2 shows that the right line was deleted.
    EXPECT_EQ(cell(saved, 0, u"goodsid"), "2");
    EXPECT_EQ(cell(saved, 0, u"qty"), "4");
    EXPECT_EQ(cell(saved, 1, u"name"), "电费");
    EXPECT_EQ(cell(saved, 1, u"amt"), "5.5");
    // The price of the kept line comes from the demo data, so its stored amount is read. The added
    // line gives 10 × 0.55 = 5.5.
    const double expected = saved.number(0, saved.fieldIndex(u"amt")) + 5.5;
    const core::MemTable master = read(QStringLiteral("v_ss_sale a"), QStringLiteral("saleid=1"), QStringLiteral("saleid asc"));
    EXPECT_DOUBLE_EQ(master.number(0, master.fieldIndex(u"totalamt")), expected);
    // 4 from the changed line and 10 from the added one; the deleted line no longer counts.
    EXPECT_DOUBLE_EQ(master.number(0, master.fieldIndex(u"totalqty")), 14);
    EXPECT_EQ(cell(master, 0, u"kh_name"), customer);
}

// A save with nothing changed still asks the audit question and still counts as saved for the
// dialog, but state and total must be the same before and after.
TEST_F(ReceiptWindows, AnUnchangedReceiptClosesWithoutARequest)
{
    EditReceiptDialog dialog(2, 0);
    auto *frame = showLoaded<ReceiptLinesFrame>(dialog);
    ASSERT_TRUE(frame);
    const core::MemTable before = read(QStringLiteral("v_ss_sale a"), QStringLiteral("saleid=2"), QStringLiteral("saleid asc"));
    EXPECT_EQ(Save(frame), QStringList{"是否审核该单？"});
    EXPECT_EQ(dialog.billSaved(), 1);
    const core::MemTable after = read(QStringLiteral("v_ss_sale a"), QStringLiteral("saleid=2"), QStringLiteral("saleid asc"));
    EXPECT_EQ(cell(after, 0, u"billstate"), "0");
    EXPECT_EQ(cell(after, 0, u"totalamt"), cell(before, 0, u"totalamt"));
}

// The lock is checked at three levels: the widgets are off, the frame's own method refuses, and
// the server turns down a change that is sent without the window.
TEST_F(ReceiptWindows, AnAuditedReceiptIsLockedAndTheServerRefusesAForgedChange)
{
    EditReceiptDialog dialog(4, 0); // demo receipt 4 is audited
    auto *frame = showLoaded<ReceiptLinesFrame>(dialog);
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->findChild<QPushButton *>(QStringLiteral("saveButton"))->isEnabled());
    EXPECT_FALSE(frame->findChild<QToolButton *>(QStringLiteral("addLineButton"))->isEnabled());
    EXPECT_FALSE(frame->findChild<QToolButton *>(QStringLiteral("deleteLineButton"))->isEnabled());
    // With no edit triggers, neither typing nor a double click opens a cell.
    EXPECT_EQ(frame->grid()->view()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(frame->linesLocked());
    EXPECT_FALSE(frame->findChild<QPushButton *>(QStringLiteral("newButton"))->isVisibleTo(frame));
    EXPECT_FALSE(frame->findChild<QWidget *>(QStringLiteral("printRow"))->isVisibleTo(frame));
    EXPECT_FALSE(frame->findChild<QComboBox *>(QStringLiteral("templateBox"))->isVisibleTo(frame));
    EXPECT_TRUE(frame->findChild<QPushButton *>(QStringLiteral("exitButton"))->isEnabled());
    // addLine() is called directly, past the disabled button. The unchanged count shows that the
    // method itself respects the lock.
    const int linesBefore = frame->lines().rowCount();
    frame->addLine();
    EXPECT_EQ(frame->lines().rowCount(), linesBefore);

    // A request written without the window is refused as well.
    ReceiptSaveInput input;
    // Built from what the frame has loaded, so that the request is a proper one for receipt 4 in
    // all but the receipt's state. The changed remark gives it something to send.
    input.existing = true;
    input.saleId = 4;
    input.loaded = RecordFromMaster(frame->masterTable());
    input.header = frame->currentHeader();
    input.header.remark = QStringLiteral("改了");
    const PreparedReceiptSave save = PrepareReceiptSave(input, frame->lines());
    core::HttpClient client;
    // The refusal comes back as the result text of the reply, and the read below confirms that the
    // remark was not written.
    EXPECT_EQ(SendReceiptSave(client, save).result, "该单据已审核或已作废，不能修改！");
    const core::MemTable after = read(QStringLiteral("v_ss_sale a"), QStringLiteral("saleid=4"), QStringLiteral("saleid asc"));
    EXPECT_NE(cell(after, 0, u"m_remark"), "改了");
}

// An audited receipt, a voided one and one whose header could not be read
// are not saved, by either frame: the save button is off, and a save asked
// for anyway (the Enter chain, the shortcut) shows and sends nothing.
TEST_F(ReceiptWindows, ALockedOrUnreadReceiptIsNotSaved)
{
    {
        // Receipt 3 is voided directly in the server's database. The handle is closed before rc is
        // asserted, because a failing ASSERT returns at once and would leave it open.
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(m_server->accountDatabase().c_str(), &db), SQLITE_OK);
        const int rc = sqlite3_exec(db, "UPDATE ss_sale SET billstate=2 WHERE saleid=3", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK);
    }
    // Kept because the third case points the session at a dead port and has to undo that.
    const QString reachable = m_session->BaseUrl;
    const struct {
        const char *what;
        int saleId;
        bool unreachable; // the header read fails
    } cases[] = {{"audited", 4, false}, {"voided", 3, false}, {"header not read", 2, true}};
    for (const auto &c : cases) {
        // Each receipt is opened in both frames, so the lock is shown to hold in either and not
        // just in the one with lines.
        for (int kind : {int(BillWithLines), int(BillWithoutLines)}) {
            SCOPED_TRACE(std::string(c.what) + (kind == BillWithLines ? " with lines" : " without lines"));
            // Read while the address is still good; afterwards the stored remark must equal this.
            const QString remarkBefore =
                cell(read(QStringLiteral("v_ss_sale a"), QStringLiteral("saleid=%1").arg(c.saleId), QStringLiteral("saleid asc")), 0,
                     u"m_remark");
            // What the window shows from its opening on is answered and kept.
            coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
            // Changed after the remark has been read and before the dialog is built, so that the
            // dialog's own reading of the header is what fails.
            if (c.unreachable)
                m_session->BaseUrl =
                    core::MakeBaseUrl(QStringLiteral("127.0.0.1"), QString::number(testsupport::DeadPort()),
                                      QStringLiteral("8.2"));
            EditReceiptDialog dialog(c.saleId, kind);
            // The dialog lives on the stack, so it must not delete itself when it closes.
            dialog.setAttribute(Qt::WA_DeleteOnClose, false);
            // The two frame types are unrelated pointers to the compiler, so one side is cast to
            // the common base to give the conditional a single type.
            ReceiptFrameBase *frame = kind == BillWithLines ? static_cast<ReceiptFrameBase *>(showLoaded<ReceiptLinesFrame>(dialog))
                                                            : showLoaded<ReceiptTotalFrame>(dialog);
            ASSERT_TRUE(frame);
            // The server can be reached again before the save is tried. If nothing is sent now,
            // the reason is the frame's refusal and not the dead port.
            m_session->BaseUrl = reachable;
            EXPECT_FALSE(frame->findChild<QPushButton *>(QStringLiteral("saveButton"))->isEnabled());
            // A real change, because saving an unchanged receipt would leave the remark as it was
            // in any case.
            frame->findChild<QComboBox *>(QStringLiteral("remarkBox"))->setCurrentText(QStringLiteral("改了"));
            // Drops the messages from the opening, such as one about a failed read, so that the
            // check below sees those of the save.
            answers.clear();
            QSignalSpy finished(frame, &ReceiptFrameBase::saveFinished);
            frame->saveReceipt();
            coreui::WaitForWorkers(30000);
            EXPECT_EQ(answers.texts(), QStringList{});
            // No finished signal either: the save ends before it starts, and nothing waiting for
            // its result is told of one.
            EXPECT_EQ(finished.count(), 0);
            EXPECT_EQ(dialog.billSaved(), 0);
            EXPECT_EQ(cell(read(QStringLiteral("v_ss_sale a"), QStringLiteral("saleid=%1").arg(c.saleId),
                                QStringLiteral("saleid asc")),
                           0, u"m_remark"),
                      remarkBefore);
        }
    }
}

// A refused save must leave the bill as typed, with its lines still marked as changes. Otherwise
// the retry would send too few lines, or the same ones twice.
TEST_F(ReceiptWindows, AFailedSaveKeepsTheBillAndTheRetrySendsTheLinesOnce)
{
    m_session->NewBillKind = 0;
    // Lets the operator type the bill number, which this test needs in order to choose one that is
    // taken.
    m_session->editbillcode = true;
    NewReceiptWindow window;
    auto *frame = showLoaded<ReceiptLinesFrame>(window);
    ASSERT_TRUE(frame);
    const core::MemTable first = read(QStringLiteral("v_ss_sale a"), QStringLiteral("saleid=1"), QStringLiteral("saleid asc"));
    // The number of demo receipt 1, so the server is certain to refuse it as a duplicate.
    const QString takenCode = cell(first, 0, u"billcode");
    auto *code = frame->findChild<QLineEdit *>(QStringLiteral("billCodeEdit"));
    code->setText(takenCode);
    auto *customer = frame->findChild<coreui::PickBox *>(QStringLiteral("customerBox"));
    customer->setText(QStringLiteral("散客丁"));
    AddLine(frame->lines(), 1, "CP00001", "物业管理费", 1, 10);
    AddLine(frame->lines(), 2, "CP00002", "停车管理费", 2, 20);
    AddLine(frame->lines(), 3, "CP00003", "水费", 3, 30);

    EXPECT_EQ(Save(frame), (QStringList{"是否审核该单？", "单据编号" + takenCode + "已存在，请重新输入！"}));
    EXPECT_EQ(frame->lines().rowCount(), 3);
    // The three lines still count as unsent. Had the failed attempt marked them as saved, the
    // retry would store a bill without lines.
    EXPECT_EQ(frame->lines().changeCount(), 3);
    EXPECT_EQ(customer->text(), "散客丁");

    code->setText(QStringLiteral("SD-0001"));
    EXPECT_EQ(Save(frame), QStringList{"是否审核该单？"});
    const core::MemTable saved = read(QStringLiteral("v_ss_sale a"), QStringLiteral("kh_name='散客丁'"), QStringLiteral("saleid asc"));
    // One receipt for this customer: the first attempt left no half-saved bill behind.
    ASSERT_EQ(saved.rowCount(), 1);
    EXPECT_EQ(cell(saved, 0, u"billcode"), "SD-0001");
    // The customer was typed and not picked, so there is a name but no id.
    EXPECT_EQ(cell(saved, 0, u"companyid"), "");
    // Three lines and not six, so the first attempt stored none.
    EXPECT_EQ(read(QStringLiteral("ss_saledetail a"), "saleid=" + cell(saved, 0, u"saleid"), QStringLiteral("saledetailid asc"))
                  .rowCount(),
              3);
}

// Each step mends what the last refusal named and expects the next one, in the order customer,
// empty list, empty line, negative total. The order matters, because the operator sees one message
// at a time.
TEST_F(ReceiptWindows, TheChecksRefuseInTheirOrder)
{
    m_session->NewBillKind = 0;
    NewReceiptWindow window;
    auto *frame = showLoaded<ReceiptLinesFrame>(window);
    ASSERT_TRUE(frame);
    auto *customer = frame->findChild<coreui::PickBox *>(QStringLiteral("customerBox"));
    EXPECT_EQ(Save(frame), QStringList{"客户名称不能为空，请重新选择！"});
    customer->setText(QStringLiteral("散客"));
    EXPECT_EQ(Save(frame), QStringList{"产品明细不能为空，请添加！"});
    frame->addLine(); // a line left without a product
    // The row in the message is counted from 1, so the table's row 0 is reported as (1).
    EXPECT_EQ(Save(frame), QStringList{"产品明细：第(1)行为空，请删除！"});
    frame->lines().setCurrentRow(0);
    frame->lines().edit();
    frame->lines().setFieldValue(u"name", QStringLiteral("自填项目"));
    frame->lines().setFieldValue(u"price", -5);
    // The line now has a name, which gets it past the empty-line check, and its negative price
    // brings up the total.
    frame->lines().post();
    EXPECT_EQ(Save(frame), QStringList{"总金额不能为负数！"});
    // Without the right to issue receipts nothing is checked or sent.
    m_server->loginAs(2, QStringLiteral("张三"), QStringLiteral("业务员"), QStringLiteral("0101302"));
    // The bill still has its negative total, yet the message is about the right. The right is
    // therefore checked before the contents.
    EXPECT_EQ(Save(frame), QStringList{"操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->收据开单中添加【新增】权限！"});
    // 张三 cannot audit: no question, a plain save.
    m_server->loginAs(2, QStringLiteral("张三"), QStringLiteral("业务员"), QStringLiteral("0101302,0101303"));
    // Allows negative totals, so the same line that was refused above now goes through unchanged.
    m_session->amtminus = true;
    EXPECT_EQ(Save(frame), QStringList{});
    // Exactly one row for this customer: none of the refused attempts stored anything.
    EXPECT_EQ(read(QStringLiteral("v_ss_sale a"), QStringLiteral("kh_name='散客'"), QStringLiteral("saleid asc")).rowCount(), 1);
}

// Without negative totals, lines that come to exactly 0 are saved; a total one
// cent below 0 is refused.
TEST_F(ReceiptWindows, LinesThatComeToExactlyZeroAreSavedWithoutNegativeTotals)
{
    m_session->NewBillKind = 0;
    NewReceiptWindow window;
    auto *frame = showLoaded<ReceiptLinesFrame>(window);
    ASSERT_TRUE(frame);
    m_session->amtminus = false;
    frame->findChild<coreui::PickBox *>(QStringLiteral("customerBox"))->setText(QStringLiteral("零元客户"));
    AddLine(frame->lines(), 1, "CP00001", "物业管理费", 2, 2.5);
    AddLine(frame->lines(), 2, "CP00002", "停车管理费", 1, -5.01);
    // 2 × 2.5 - 5.01 = -0.01, the smallest amount below 0 at two decimals.
    EXPECT_EQ(Save(frame), QStringList{"总金额不能为负数！"});
    frame->lines().setCurrentRow(1);
    frame->lines().edit();
    // -5 brings the sum to exactly 0, which must pass. A check for "not above 0" would refuse it
    // here.
    frame->lines().setFieldValue(u"price", -5);
    ASSERT_TRUE(frame->lines().post());
    EXPECT_EQ(Save(frame), QStringList{"是否审核该单？"});
    const core::MemTable saved = receiptsOf(QStringLiteral("零元客户"));
    ASSERT_EQ(saved.rowCount(), 1);
    EXPECT_EQ(cell(saved, 0, u"totalamt") + cell(saved, 0, u"cnamt"), "0零元整");
    // Both lines are stored even though they cancel each other out in the total.
    EXPECT_EQ(read(QStringLiteral("ss_saledetail a"), "saleid=" + cell(saved, 0, u"saleid"),
                   QStringLiteral("saledetailid asc"))
                  .rowCount(),
              2);
}

// Copying into an open window replaces what is there. It takes the customer, contact, salesman and
// lines of the source, while number, date and operator are those of a new receipt.
TEST_F(ReceiptWindows, ACopiedBillFillsTheNewReceipt)
{
    m_session->NewBillKind = 0;
    NewReceiptWindow window;
    auto *frame = showLoaded<ReceiptLinesFrame>(window);
    ASSERT_TRUE(frame);
    // Something typed is dropped by the copy.
    AddLine(frame->lines(), 9, "X", "半途", 1, 1);

    const core::MemTable source = read(QStringLiteral("v_ss_sale a"), QStringLiteral("saleid=1"), QStringLiteral("saleid asc"));
    // The copy takes its source from the session, not from an argument, so both ids have to be set
    // before copyBill() is called.
    m_session->CopyMasterId = 1;
    m_session->CopyDetailId = 1;
    window.copyBill();
    // The second load, after that of the opening. The fields are filled once it has ended.
    ASSERT_TRUE(m_loads->ended(2));
    EXPECT_EQ(m_session->CopyMasterId, 0);
    EXPECT_EQ(m_session->CopyDetailId, 0);
    EXPECT_EQ(frame->findChild<coreui::PickBox *>(QStringLiteral("customerBox"))->text(), cell(source, 0, u"by_companyname"));
    // The customer's id is copied along with the name; with the text alone the new receipt would
    // be stored without a companyid.
    EXPECT_EQ(frame->findChild<coreui::PickBox *>(QStringLiteral("customerBox"))->tag(), 1);
    EXPECT_EQ(frame->findChild<QLineEdit *>(QStringLiteral("linkmanEdit"))->text(), cell(source, 0, u"linkman"));
    EXPECT_EQ(frame->findChild<coreui::PickBox *>(QStringLiteral("salesmanBox"))->text(), cell(source, 0, u"ywy_name"));
    EXPECT_EQ(frame->findChild<QLineEdit *>(QStringLiteral("billCodeEdit"))->text(), "系统默认单号");
    EXPECT_EQ(frame->findChild<QDateEdit *>(QStringLiteral("billDateEdit"))->date(), QDate::currentDate());
    EXPECT_EQ(frame->findChild<QLineEdit *>(QStringLiteral("operatorEdit"))->text(), "管理员");
    core::MemTable &l = frame->lines();
    ASSERT_EQ(l.rowCount(), 2);
    // The copied lines count as new and have neither bill id nor line id. With the source's ids
    // kept, a save could reach the rows of the bill they came from.
    EXPECT_EQ(l.rowState(0), core::MemTable::RowState::Inserted);
    EXPECT_TRUE(l.isNull(0, l.fieldIndex(u"saleid")));
    EXPECT_TRUE(l.isNull(0, l.fieldIndex(u"saledetailid")));
    EXPECT_DOUBLE_EQ(l.number(0, l.fieldIndex(u"qty")), 120);
    // The amount must agree with quantity and price at two decimals.
    EXPECT_DOUBLE_EQ(l.number(0, l.fieldIndex(u"amt")),
                     core::RoundAmount(2, 120 * l.number(0, l.fieldIndex(u"price"))));

    // A bill that no longer exists: nothing copied, and both ids are used up.
    m_session->CopyMasterId = 999;
    m_session->CopyDetailId = 999;
    window.copyBill();
    ASSERT_TRUE(m_loads->ended(3));
    EXPECT_EQ(m_session->CopyMasterId, 0);
    EXPECT_EQ(m_session->CopyDetailId, 0);
    // The lines of the earlier copy are gone as well: a copy that finds nothing leaves an empty
    // receipt, not the previous one.
    EXPECT_EQ(frame->lines().rowCount(), 0);
    EXPECT_EQ(frame->findChild<coreui::PickBox *>(QStringLiteral("customerBox"))->text(), "");
}

// Esc has two meanings in this window: it closes an open editor or list, and otherwise the
// receipt. The inner one has to use the key up, or the operator would lose the bill by leaving a
// cell.
TEST_F(ReceiptWindows, EscInACellEditorOrAPickListClosesOnlyThat)
{
    const auto window = NewLinesReceipt();
    auto *frame = showLoaded<ReceiptLinesFrame>(*window);
    ASSERT_TRUE(frame);
    AddLine(frame->lines(), 1, "CP00001", "物业管理费", 2, 2.675);
    // Records any question. With an unsaved line, an Esc that got through to the window would ask
    // one, and the check at the end expects none.
    coreui::ScopedMessageAnswer answers(QMessageBox::No);
    auto *view = frame->grid()->view();
    auto *model = frame->grid()->model();

    // A number cell's editor, then the product code's pick list.
    view->setFocus();
    view->setCurrentIndex(model->index(0, model->columnOfField("qty")));
    view->edit(view->currentIndex());
    QWidget *editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && view->isAncestorOf(editor));
    // Closing may delete the editor. QPointer turns null in that case, so the check below does not
    // touch freed memory.
    QPointer<QWidget> openEditor(editor);
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(!openEditor || !openEditor->isVisible()); // the editor closed

    view->setCurrentIndex(model->index(0, model->columnOfField("tablecode")));
    view->edit(view->currentIndex());
    coreui::PopupPanel *panel = nullptr;
    // The product code's editor brings up a panel. There can be several in the frame, so the
    // visible one is searched for until it shows.
    ASSERT_TRUE(WaitUntil([&] {
        for (coreui::PopupPanel *p : frame->findChildren<coreui::PopupPanel *>())
            if (p->isVisible())
                panel = p;
        return panel != nullptr;
    }));
    // While a pick list is open its keys go to it, as Qt sends them to the open popup.
    auto popupKeys = [] {
        // Prefers the widget with the focus inside the popup and falls back on the popup itself.
        // The result is null when no popup is open, which the callers assert against before
        // sending the key.
        QWidget *popup = QApplication::activePopupWidget();
        return popup && popup->focusWidget() ? popup->focusWidget() : popup;
    };
    ASSERT_TRUE(popupKeys());
    QTest::keyClick(popupKeys(), Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(window->isVisible());

    // A header box's drop-down.
    auto *payee = frame->findChild<coreui::PickBox *>(QStringLiteral("payeeBox"));
    ASSERT_TRUE(payee);
    payee->setFocus();
    payee->showPopup();
    ASSERT_TRUE(WaitUntil([&] { return payee->isPopupVisible(); }));
    ASSERT_TRUE(popupKeys());
    QTest::keyClick(popupKeys(), Qt::Key_Escape);
    // The same rule for a box in the header, whose list is opened from outside the grid.
    EXPECT_FALSE(payee->isPopupVisible());
    EXPECT_TRUE(window->isVisible());

    EXPECT_TRUE(answers.texts().isEmpty());
    // The line is still there with its name, so leaving the code's pick list did not clear the
    // product.
    EXPECT_EQ(frame->lines().rowCount(), 1);
    EXPECT_EQ(frame->lines().text(0, frame->lines().fieldIndex(u"name")), "物业管理费");
}

// Tries the three ways out of a changed receipt with "No" and then one with "Yes".
TEST_F(ReceiptWindows, ClosingAChangedReceiptAsksAndNoKeepsEverything)
{
    const auto window = NewLinesReceipt();
    auto *frame = showLoaded<ReceiptLinesFrame>(*window);
    ASSERT_TRUE(frame);
    {
        // Unchanged: Esc closes without a question, as before.
        coreui::ScopedMessageAnswer answers(QMessageBox::No);
        EXPECT_FALSE(frame->hasUnsavedChanges());
    }
    const QString question = QStringLiteral("当前单据尚未保存，是否确定放弃修改并退出？");
    // A header field typed.
    frame->findChild<QLineEdit *>(QStringLiteral("linkmanEdit"))->setText(QStringLiteral("赵六"));
    // A second change besides the header field, so that clearing the header later leaves the line
    // as the one remaining reason to ask.
    AddLine(frame->lines(), 2, "CP00002", "停车管理费", 3, 0.335);
    EXPECT_TRUE(frame->hasUnsavedChanges());
    {
        coreui::ScopedMessageAnswer answers(QMessageBox::No);
        // Esc, the exit button and close() each have to ask, giving the question three times in
        // the list below. One way that skipped it would show as a shorter list.
        QTest::keyClick(window.get(), Qt::Key_Escape);
        frame->findChild<QPushButton *>(QStringLiteral("exitButton"))->click();
        EXPECT_FALSE(window->close()); // the tab's close button closes the window this way
        EXPECT_EQ(answers.texts(), (QStringList{question, question, question}));
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(frame->findChild<QLineEdit *>(QStringLiteral("linkmanEdit"))->text(), QStringLiteral("赵六"));
        EXPECT_EQ(frame->lines().rowCount(), 1);
    }
    {
        // Only a line changed counts as well; "是" drops the receipt.
        frame->findChild<QLineEdit *>(QStringLiteral("linkmanEdit"))->clear();
        // The contact is empty again as at the start, so the added line alone must keep the
        // receipt changed.
        EXPECT_TRUE(frame->hasUnsavedChanges());
        coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
        QTest::keyClick(window.get(), Qt::Key_Escape);
        EXPECT_EQ(answers.texts(), (QStringList{question}));
        EXPECT_FALSE(window->isVisible());
    }
}

// Every header field and every line column the operator can change counts as
// a change: one at a time, each makes the close ask. The fields are found in
// the frame as it is shown, so a field added later is in the table too.
TEST_F(ReceiptWindows, EveryHeaderFieldAndLineColumnMakesTheCloseAsk)
{
    const QString question = QStringLiteral("当前单据尚未保存，是否确定放弃修改并退出？");
    // Changes the box as typing or picking would; false for a box that is no field.
    const auto changeBox = [](QWidget *box) {
        // These boxes are not part of what a change is measured by: some show derived or fixed
        // text, others choose a print style or a template.
        static const QStringList notFields{QStringLiteral("operatorEdit"), QStringLiteral("capitalsEdit"),
                                           QStringLiteral("printStyleBox"), QStringLiteral("templateBox")};
        if (notFields.contains(box->objectName()))
            return false;
        // The specific types come first and the plain line edit last, since date boxes and
        // editable lists contain a line edit that must not be changed on its own.
        if (auto *date = qobject_cast<QDateEdit *>(box)) {
            date->setDate(date->date().addDays(-1));
            return true;
        }
        if (auto *list = qobject_cast<QComboBox *>(box)) {
            if (!list->isEditable())
                return false;
            // Adds to the present text, so the value differs from the old one whatever it was.
            list->setCurrentText(list->currentText() + QStringLiteral("改"));
            return true;
        }
        if (auto *pick = qobject_cast<coreui::PickBox *>(box)) {
            pick->setText(pick->text() + QStringLiteral("改"));
            return true;
        }
        auto *edit = qobject_cast<QLineEdit *>(box);
        // A list's or a date box's own line is that box.
        if (!edit || edit->isReadOnly() || qobject_cast<QComboBox *>(edit->parentWidget()) ||
            qobject_cast<QAbstractSpinBox *>(edit->parentWidget()))
            return false;
        edit->setText(edit->text() + QStringLiteral("1"));
        return true;
    };
    // The close asks, and "否" keeps the window; what it shows now is the new start.
    const auto expectTheCloseAsks = [&](QWidget &window, ReceiptFrameBase *frame, const QString &what) {
        SCOPED_TRACE(what.toStdString());
        EXPECT_TRUE(frame->hasUnsavedChanges());
        coreui::ScopedMessageAnswer answers(QMessageBox::No);
        EXPECT_FALSE(window.close());
        EXPECT_EQ(answers.texts(), QStringList{question});
        EXPECT_TRUE(window.isVisible());
        // Takes the present contents as the new starting point. Without this the first change
        // would make every later close ask, and a field that is not watched would go unnoticed.
        frame->markUnchanged();
    };
    const auto changeEveryField = [&](QWidget &window, ReceiptFrameBase *frame, coreui::ConfiguredGrid *grid,
                                      const QStringList &expectedBoxes) {
        QStringList changed;
        for (QWidget *box : frame->findChildren<QWidget *>()) {
            // changeBox stands last because it alters the widget: boxes that are hidden or belong
            // to the grid are ruled out before it runs.
            if (!box->isVisibleTo(frame) || (grid && grid->isAncestorOf(box)) || !changeBox(box))
                continue;
            changed << box->objectName();
            expectTheCloseAsks(window, frame, box->objectName());
        }
        // findChildren returns the boxes in the order of the widget tree, so both lists are
        // sorted. A box added to the frame but not to the expected names then fails the
        // comparison.
        changed.sort();
        EXPECT_EQ(changed.join(u' ').toStdString(), expectedBoxes.join(u' ').toStdString());
        // The frame without lines passes no grid, and its check ends with the header.
        if (!grid)
            return;
        core::MemTable &lines = *grid->table();
        ASSERT_GT(lines.rowCount(), 0);
        int columns = 0;
        for (const coreui::GridColumn &column : grid->columns()) {
            // A configured column without a field in the table gives -1. It is skipped together
            // with the read-only ones, which the operator cannot type into.
            const int field = lines.fieldIndex(column.field);
            if (column.readOnly || field < 0)
                continue;
            ++columns;
            lines.setCurrentRow(0);
            ASSERT_TRUE(lines.edit());
            // The new value has to suit the field: numbers go up by one, dates get a fixed day,
            // and text gets one more character.
            const core::FieldKind kind = lines.field(field).kind;
            if (core::IsIntegerKind(kind) || core::IsFloatKind(kind))
                lines.setValue(field, lines.number(0, field) + 1);
            else if (kind == core::FieldKind::Date || kind == core::FieldKind::DateTime)
                lines.setValue(field, QDate(2024, 3, 5));
            else
                lines.setValue(field, QString(lines.text(0, field) + QStringLiteral("改")));
            ASSERT_TRUE(lines.post());
            expectTheCloseAsks(window, frame, column.field);
        }
        // Makes sure that the loop did some work. If the columns were all skipped, there would be
        // no failure above to show it.
        EXPECT_GT(columns, 3);
    };
    const QStringList header{QStringLiteral("accountantBox"), QStringLiteral("billDateEdit"),
                             QStringLiteral("departmentBox"), QStringLiteral("payeeBox"),
                             QStringLiteral("paymentBox"),    QStringLiteral("remarkBox"),
                             QStringLiteral("salesmanBox"),   QStringLiteral("supervisorBox")};
    // A new receipt's number is the server's (read-only); the user-defined
    // boxes are shown.
    m_session->showmuserdef = true;
    // Kept apart from the common header names because the batch window is expected to show none of
    // these four.
    const QStringList perBill{QStringLiteral("addressEdit"), QStringLiteral("customerBox"),
                              QStringLiteral("linkmanEdit"), QStringLiteral("phoneEdit")};
    const QStringList userDefined{QStringLiteral("userDefBox1"), QStringLiteral("userDefBox2"),
                                  QStringLiteral("userDefBox3"), QStringLiteral("userDefNoEdit")};
    // Takes the list by value, so the shared name lists stay as they are and can be combined again
    // for the next window.
    const auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    {
        SCOPED_TRACE("有明细收据开单");
        const auto window = NewLinesReceipt();
        auto *frame = showLoaded<ReceiptLinesFrame>(*window);
        ASSERT_TRUE(frame);
        AddLine(frame->lines(), 1, "CP00001", "物业管理费", 2, 2.675);
        // The added line is a change in itself. It is made the starting point, so that each
        // question further down comes from the field just altered.
        frame->markUnchanged();
        changeEveryField(*window, frame, frame->grid(), sorted(header + userDefined + perBill));
    }
    {
        SCOPED_TRACE("无明细收据开单");
        m_session->NewBillKind = BillWithoutLines;
        NewReceiptWindow window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        auto *frame = showLoaded<ReceiptTotalFrame>(window);
        ASSERT_TRUE(frame);
        // No grid here: the product and the total are header boxes in this frame and join the
        // expected names in place of line columns.
        changeEveryField(window, frame, nullptr,
                         sorted(header + userDefined + perBill +
                                QStringList{QStringLiteral("productBox"), QStringLiteral("totalEdit")}));
    }
    {
        SCOPED_TRACE("批量收据开单");
        BatchReceiptWindow window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        openBatchWindow(window);
        // The batch window is checked with its grid but without the four fields of a single bill.
        changeEveryField(window, window.frame(), window.frame()->grid(), sorted(header + userDefined));
    }
}

TEST_F(ReceiptWindows, AnUnchangedOrSavedReceiptClosesWithoutAQuestion)
{
    {
        const auto window = NewLinesReceipt();
        auto *frame = showLoaded<ReceiptLinesFrame>(*window);
        ASSERT_TRUE(frame);
        // Answers "No", so a question that should not appear would keep the window open and fail
        // both checks below.
        coreui::ScopedMessageAnswer answers(QMessageBox::No);
        frame->findChild<QPushButton *>(QStringLiteral("exitButton"))->click();
        EXPECT_TRUE(answers.texts().isEmpty());
        EXPECT_FALSE(window->isVisible());
    }
    // A stored receipt saved from the edit dialog closes it at once.
    EditReceiptDialog dialog(1, 0);
    auto *frame = showLoaded<ReceiptLinesFrame>(dialog);
    ASSERT_TRUE(frame);
    frame->findChild<QLineEdit *>(QStringLiteral("linkmanEdit"))->setText(QStringLiteral("赵六"));
    {
        coreui::ScopedMessageAnswer answers(QMessageBox::No);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        // The edit dialog asks like the new receipt window, and the change is then saved from the
        // same dialog.
        EXPECT_EQ(answers.texts().size(), 1);
        EXPECT_TRUE(dialog.isVisible());
    }
    Save(frame);
    // After the save nothing is left to lose, so the dialog closes with its result at 1.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.billSaved(), 1);
}

// Saving column settings reloads the lines, so the question has to come before the settings open.
// Answering "No" must leave the unsaved line in the table.
TEST_F(ReceiptWindows, ColumnSettingsAskFirstWhenLinesAreUnsaved)
{
    const auto window = NewLinesReceipt();
    auto *frame = showLoaded<ReceiptLinesFrame>(*window);
    ASSERT_TRUE(frame);
    AddLine(frame->lines(), 1, "CP00001", "物业管理费", 2, 2.675);
    coreui::ScopedMessageAnswer answers(QMessageBox::No);
    frame->findChild<QAction *>(QStringLiteral("columnSettingsAction"))->trigger();
    // One question and nothing else: with "No" the action ends there.
    EXPECT_EQ(answers.texts(),
              (QStringList{QStringLiteral("表格列配置保存后将重新加载明细，未保存的明细将丢失，是否继续？")}));
    EXPECT_EQ(frame->lines().rowCount(), 1);
}

// Checks the footer as it is laid out on screen, not just its texts: it must be visible, have some
// height and place its first cell where it can be seen.
TEST_F(ReceiptWindows, TheLinesFooterShowsTheFixedTextAndTheSums)
{
    const auto window = NewLinesReceipt();
    auto *frame = showLoaded<ReceiptLinesFrame>(*window);
    ASSERT_TRUE(frame);
    AddLine(frame->lines(), 1, "CP00001", "物业管理费", 2, 2.5);
    coreui::GridFooter *footer = frame->grid()->footer();
    ASSERT_TRUE(footer->isVisible());
    EXPECT_GT(footer->height(), 10);
    EXPECT_EQ(footer->text(0), "合计");
    // The first column's cell lies under the first column, inside the strip.
    const QRect first = footer->cellRect(0);
    // A cell placed outside the strip would still return its text, so the text check above cannot
    // notice it. The rectangle has to overlap the footer and have a width.
    EXPECT_TRUE(footer->rect().intersects(first));
    EXPECT_GT(first.width(), 0);
}

} // namespace

#endif
