// The receipt window without lines against the reference server: a new
// receipt from a picked product and a typed total, read back, edited, and an
// audited one that keeps only its save button off.
#ifdef RECEIPT_BILLS_WITH_SERVER

#include "ReceiptServerFixture.h"

#include "bills/EditReceiptDialog.h"
#include "bills/NewReceiptWindow.h"
#include "bills/PriceHistoryWindow.h"
#include "bills/ReceiptTotalFrame.h"
#include "core/AmountRules.h"
#include "coreui/CodeNamePickList.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/ConfiguredGridModel.h"
#include "coreui/MessageBoxes.h"
#include "coreui/PickBox.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace bills;
using namespace billstest;

namespace
{

// Runs the window for receipts without lines from end to end: a fixture supplies the session, the
// reference server and the message answers, the tests work the real widgets, and the stored rows
// are then read back from the server. Product box, total and capitals are three views of one bill
// line, so a test sets them in the frame and compares them with both the master and the detail
// table. The session's bill kind has to be set before the window is built. A save starts the next
// new receipt in the same window, so a test that goes on must first wait for that load.
class ReceiptTotalWindows : public ReceiptServerFixture
{
protected:
    // Looks a widget up by object name and type. findChild gives null for a wrong name or type,
    // and most callers dereference the result at once, so renaming a widget in the frame crashes
    // these tests instead of failing them.
    template <typename T> static T *Child(QWidget *frame, const char *name)
    {
        return frame->findChild<T *>(QString::fromLatin1(name));
    }
    // Picks the first product of the product box's list once it has read it.
    static void PickFirstProduct(QWidget *frame)
    {
        // The popup is opened before the list is looked at, because the wait below is for the rows
        // that opening it brings in.
        Child<coreui::PickBox>(frame, "productBox")->showPopup();
        auto *list = frame->findChild<coreui::CodeNamePickList *>();
        // A failed ASSERT leaves this helper alone and not the test that called it, which is why
        // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(list);
        // Both conditions are needed: no load running is also true of a list that holds no rows,
        // and row 0 has to exist before it is made current.
        ASSERT_TRUE(WaitUntil([&]() { return list->loadsRunning() == 0 && list->rows().rowCount() > 0; }));
        list->list()->view()->setCurrentIndex(list->list()->model()->index(0, 0));
        list->PickCurrentRow();
    }
};

TEST_F(ReceiptTotalWindows, ANewReceiptFromAPickedProductAndATypedTotalIsSavedThenEdited)
{
    // Set before the window is constructed, and showLoaded then asks for the frame without lines.
    // With another kind the ASSERT on the frame is where the test would stop.
    m_session->NewBillKind = BillWithoutLines;
    NewReceiptWindow window;
    auto *frame = showLoaded<ReceiptTotalFrame>(window);
    ASSERT_TRUE(frame);
    EXPECT_EQ(window.windowTitle(), "无明细收据开单");

    auto *product = Child<coreui::PickBox>(frame, "productBox");
    auto *total = Child<QLineEdit>(frame, "totalEdit");
    auto *capitals = Child<QLineEdit>(frame, "capitalsEdit");
    EXPECT_EQ(product->text(), "");
    EXPECT_EQ(total->text(), "0");
    EXPECT_EQ(capitals->text(), "零元整");
    EXPECT_EQ(Child<QLineEdit>(frame, "billCodeEdit")->text(), "系统默认单号");
    EXPECT_TRUE(frame->lines().isOpen());
    // The line table is open but empty. Picking a product is what puts the single line into it.
    EXPECT_EQ(frame->lines().rowCount(), 0);

    // The checks in their order.
    auto *customer = Child<coreui::PickBox>(frame, "customerBox");
    // Save returns the texts of the messages shown. One text here means that the first failing
    // check ended the save: neither the product check nor the audit question was reached.
    EXPECT_EQ(Save(frame), QStringList{"客户名称不能为空，请重新选择！"});
    customer->setTag(1);
    customer->setText(QStringLiteral("北京华远科技有限公司"));
    EXPECT_EQ(Save(frame), QStringList{"产品名称不能为空，请重新选择！"});

    // Two picks from the product list: the second replaces the first.
    auto *list = frame->findChild<coreui::CodeNamePickList *>();
    ASSERT_TRUE(list);
    for (int pick : {0, 1}) {
        product->showPopup();
        // More than one row is required, not just one, because the second pass picks row 1.
        ASSERT_TRUE(WaitUntil([&]() { return list->loadsRunning() == 0 && list->rows().rowCount() > 1; }));
        list->list()->view()->setCurrentIndex(list->list()->model()->index(pick, 0));
        // The view's current index and the row in rows() are separate things, so the row is asked
        // for. Name and price are taken from the list before the pick and serve as the expected
        // values.
        const int row = list->currentListRow();
        const QString name = list->rows().text(row, list->rows().fieldIndex(u"name"));
        const double price = list->rows().number(row, list->rows().fieldIndex(u"price"));
        list->PickCurrentRow();
        EXPECT_EQ(product->text(), name);
        // The text is parsed back to a number, so the comparison does not depend on how the box
        // writes the price.
        EXPECT_DOUBLE_EQ(core::AmountTextValue(total->text()), price);
        // Still 1 after the second pass: a pick overwrites the existing line and does not append
        // another.
        ASSERT_EQ(frame->lines().rowCount(), 1);
        EXPECT_EQ(frame->lines().text(0, frame->lines().fieldIndex(u"name")), name);
    }
    const QString productName = product->text();

    // A total that is not a number shows the capitals of 0; a negative one is refused.
    total->setText(QStringLiteral("abc"));
    EXPECT_EQ(capitals->text(), "零元整");
    total->setText(QStringLiteral("-5"));
    EXPECT_EQ(Save(frame), QStringList{"总金额不能为负数！"});
    total->setText(QStringLiteral("1,234.567"));
    // The grouping comma is accepted: "1,234.567" counts as 1234.567. The third decimal is dropped
    // by rounding, and 1234.57 is what the checks below find stored.
    EXPECT_EQ(capitals->text(), core::AmountToCN(1234.567));
    const QString shownCapitals = capitals->text();
    // The audit question comes after the checks, so seeing it alone shows that all of them passed.
    EXPECT_EQ(Save(frame), QStringList{"是否审核该单？"});
    const int saleId = newestSaleId();
    ASSERT_GT(saleId, 8);

    const core::MemTable master = read(QStringLiteral("v_ss_sale a"), QStringLiteral("saleid=%1").arg(saleId),
                                       QStringLiteral("saleid asc"));
    ASSERT_EQ(master.rowCount(), 1);
    // The bill kind without lines is stored as billtype 1.
    EXPECT_EQ(cell(master, 0, u"billtype"), "1");
    EXPECT_EQ(cell(master, 0, u"kh_name"), "北京华远科技有限公司");
    EXPECT_DOUBLE_EQ(master.number(0, master.fieldIndex(u"totalamt")), 1234.57);
    // The quantity is 1, so price, line amount and bill total are the same number, 1234.57 in each
    // of the three places.
    EXPECT_DOUBLE_EQ(master.number(0, master.fieldIndex(u"totalqty")), 1);
    EXPECT_EQ(cell(master, 0, u"cnamt"), shownCapitals);
    // Not const, since the same variable takes the lines again after the edit.
    core::MemTable saved = read(QStringLiteral("ss_saledetail a"), QStringLiteral("saleid=%1").arg(saleId),
                                QStringLiteral("saledetailid asc"));
    ASSERT_EQ(saved.rowCount(), 1);
    EXPECT_EQ(cell(saved, 0, u"name"), productName);
    EXPECT_EQ(cell(saved, 0, u"qty"), "1");
    EXPECT_EQ(cell(saved, 0, u"price"), "1234.57");
    EXPECT_EQ(cell(saved, 0, u"amt"), "1234.57");

    // The next new receipt started in the same window.
    ASSERT_TRUE(WaitUntil([&]() { return m_loads->lines.count() >= 2; }));
    // The load count includes the one from opening the window, so the second is the fresh receipt
    // after the save. The workers are waited for as well, or the boxes could still show the old
    // bill.
    coreui::WaitForWorkers(30000);
    EXPECT_EQ(product->text(), "");
    EXPECT_EQ(total->text(), "0");

    // Edited: the stored total and capitals shown, the line's price follows the total.
    EditReceiptDialog dialog(saleId, BillWithoutLines);
    auto *editFrame = showLoaded<ReceiptTotalFrame>(dialog);
    ASSERT_TRUE(editFrame);
    EXPECT_EQ(Child<coreui::PickBox>(editFrame, "productBox")->text(), productName);
    EXPECT_EQ(Child<QLineEdit>(editFrame, "totalEdit")->text(), "1234.57");
    EXPECT_EQ(Child<QLineEdit>(editFrame, "capitalsEdit")->text(), shownCapitals);
    // One new total has to reach four stored values: the bill's total and capitals, and the line's
    // price and amount. The row count of 1 further down shows that the line was updated and not
    // added again.
    Child<QLineEdit>(editFrame, "totalEdit")->setText(QStringLiteral("100"));
    EXPECT_EQ(Save(editFrame), QStringList{"是否审核该单？"});
    // The dialog reports 1 once its receipt is saved; it stays 0 when nothing was.
    EXPECT_EQ(dialog.billSaved(), 1);
    const core::MemTable edited = read(QStringLiteral("v_ss_sale a"), QStringLiteral("saleid=%1").arg(saleId),
                                       QStringLiteral("saleid asc"));
    EXPECT_DOUBLE_EQ(edited.number(0, edited.fieldIndex(u"totalamt")), 100);
    EXPECT_EQ(cell(edited, 0, u"cnamt"), "壹佰元整");
    saved = read(QStringLiteral("ss_saledetail a"), QStringLiteral("saleid=%1").arg(saleId),
                 QStringLiteral("saledetailid asc"));
    ASSERT_EQ(saved.rowCount(), 1);
    EXPECT_EQ(cell(saved, 0, u"price"), "100");
    EXPECT_EQ(cell(saved, 0, u"amt"), "100");
}

// One window goes through three settings of the amount decimals, so the setting has to take effect
// on a frame that is already open. Each pass types the same text, leaves the box, saves and
// compares the stored row.
TEST_F(ReceiptTotalWindows, TheCapitalsTheDigitBoxesAndTheTotalAgreeAtEveryAmountDecimals)
{
    // 10.126 rounds to 10, 10.1 and 10.13: the capitals shown and stored are
    // those of the rounded total, never of the typed text, and once the
    // operator leaves the box it shows that total too.
    const struct
    {
        int decimals;
        double stored;
        const char *shown;
        const char *capitals;
        // The digits of the rounded total from its last decimal upwards: 10.13 gives 3,1,0,1,
        // while 10.1 gives 0,1,0,1 because the missing second decimal counts as 0.
        const char *boxes; // f1, j1, y1, s1
    } cases[] = {
        {0, 10, "10", "壹拾元整", "0,0,0,1"},
        {1, 10.1, "10.1", "壹拾元壹角", "0,1,0,1"},
        {2, 10.13, "10.13", "壹拾元壹角叁分", "3,1,0,1"},
    };
    m_session->NewBillKind = BillWithoutLines;
    NewReceiptWindow window;
    auto *frame = showLoaded<ReceiptTotalFrame>(window);
    ASSERT_TRUE(frame);
    auto *customer = Child<coreui::PickBox>(frame, "customerBox");
    auto *total = Child<QLineEdit>(frame, "totalEdit");
    auto *capitals = Child<QLineEdit>(frame, "capitalsEdit");
    // Starts at 1 for the load that opened the window; each save adds one, and that count is what
    // the end of the pass waits for.
    int loads = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.decimals);
        m_session->point_amt = c.decimals;
        // Customer and product are entered anew in each pass, because the previous save left a
        // fresh receipt in the window.
        customer->setTag(1);
        customer->setText(QStringLiteral("北京华远科技有限公司"));
        ASSERT_NO_FATAL_FAILURE(PickFirstProduct(frame));
        // The pick has put the product's price into the box. Without selecting it first, the typed
        // keys would be added to that price.
        total->selectAll();
        QTest::keyClicks(total, QStringLiteral("10.126"));
        EXPECT_EQ(capitals->text(), QString::fromUtf8(c.capitals));
        EXPECT_EQ(total->text(), "10.126"); // typing is never rounded under the cursor
        // The event goes straight to the box, so the step does not depend on the test window
        // really holding the keyboard focus.
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(total, &leave);
        EXPECT_EQ(total->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(capitals->text(), QString::fromUtf8(c.capitals));
        EXPECT_EQ(Save(frame), QStringList{"是否审核该单？"});
        const int saleId = newestSaleId();
        const core::MemTable master = read(QStringLiteral("v_ss_sale a"), QStringLiteral("saleid=%1").arg(saleId),
                                           QStringLiteral("saleid asc"));
        ASSERT_EQ(master.rowCount(), 1);
        EXPECT_DOUBLE_EQ(master.number(0, master.fieldIndex(u"totalamt")), c.stored);
        EXPECT_EQ(cell(master, 0, u"cnamt"), QString::fromUtf8(c.capitals));
        const QStringList boxes = {cell(master, 0, u"f1"), cell(master, 0, u"j1"), cell(master, 0, u"y1"),
                                   cell(master, 0, u"s1")};
        EXPECT_EQ(boxes.join(QLatin1Char(',')), QString::fromLatin1(c.boxes));
        // The next new receipt in the same window.
        ++loads;
        ASSERT_TRUE(m_loads->ended(loads));
    }
}

// Without negative totals, a total of exactly 0 is saved; one cent below 0 is
// refused.
TEST_F(ReceiptTotalWindows, ATotalOfExactlyZeroIsSavedWithoutNegativeTotals)
{
    m_session->NewBillKind = BillWithoutLines;
    NewReceiptWindow window;
    auto *frame = showLoaded<ReceiptTotalFrame>(window);
    ASSERT_TRUE(frame);
    m_session->amtminus = false;
    // This name is used by no other test in the class, so receiptsOf can find the one receipt by
    // it.
    Child<coreui::PickBox>(frame, "customerBox")->setText(QStringLiteral("零元客户"));
    ASSERT_NO_FATAL_FAILURE(PickFirstProduct(frame));
    auto *total = Child<QLineEdit>(frame, "totalEdit");
    total->selectAll();
    QTest::keyClicks(total, QStringLiteral("-0.01"));
    EXPECT_EQ(Save(frame), QStringList{"总金额不能为负数！"});
    // The refused save left the customer and the product in place, so retyping the total is enough
    // for the next attempt.
    total->selectAll();
    QTest::keyClicks(total, QStringLiteral("0"));
    EXPECT_EQ(Save(frame), QStringList{"是否审核该单？"});
    const core::MemTable saved = receiptsOf(QStringLiteral("零元客户"));
    ASSERT_EQ(saved.rowCount(), 1);
    // Both fields are joined into one comparison: the total "0" followed by its capitals.
    EXPECT_EQ(cell(saved, 0, u"totalamt") + cell(saved, 0, u"cnamt"), "0零元整");
}

TEST_F(ReceiptTotalWindows, ACopiedReceiptKeepsOnlyTheFirstLineAndTheCopiedTotal)
{
    // Demo receipt 1 has two lines: a receipt without lines takes the first.
    const core::MemTable source =
        read(QStringLiteral("ss_saledetail a"), QStringLiteral("saleid=1"), QStringLiteral("saledetailid asc"));
    // With a single source line, keeping just the first would prove nothing.
    ASSERT_GE(source.rowCount(), 2);
    const core::MemTable sourceMaster =
        read(QStringLiteral("v_ss_sale a"), QStringLiteral("saleid=1"), QStringLiteral("saleid asc"));
    m_session->NewBillKind = BillWithoutLines;
    // Both ids are handed over through the session before the window opens. Loading uses them and
    // sets them back to 0, so the next new receipt does not become a copy too.
    m_session->CopyMasterId = 1;
    m_session->CopyDetailId = 1;
    NewReceiptWindow window;
    ReceiptTotalFrame *frame = showLoaded<ReceiptTotalFrame>(window);
    ASSERT_TRUE(frame);
    EXPECT_EQ(m_session->CopyMasterId, 0);
    EXPECT_EQ(m_session->CopyDetailId, 0);
    ASSERT_EQ(frame->lines().rowCount(), 1);
    EXPECT_EQ(Child<coreui::PickBox>(frame, "productBox")->text(), cell(source, 0, u"name"));
    // The expected total is that of the whole source bill, not the amount of its first line,
    // although the first line is the one kept.
    EXPECT_DOUBLE_EQ(core::AmountTextValue(Child<QLineEdit>(frame, "totalEdit")->text()),
                     sourceMaster.number(0, sourceMaster.fieldIndex(u"totalamt")));
    EXPECT_EQ(Child<QLineEdit>(frame, "capitalsEdit")->text(), cell(sourceMaster, 0, u"cnamt"));
    EXPECT_EQ(Child<QLineEdit>(frame, "billCodeEdit")->text(), "系统默认单号");
}

TEST_F(ReceiptTotalWindows, ThePriceHistoryIsOfThePickedProductAndNeedsOne)
{
    m_session->NewBillKind = BillWithoutLines;
    NewReceiptWindow window;
    ReceiptTotalFrame *frame = showLoaded<ReceiptTotalFrame>(window);
    ASSERT_TRUE(frame);
    // The frame's menu: the history, a separator, the receipt text.
    QStringList menu;
    // Separators have no text of their own, so they are written as "-" and the comparison covers
    // the grouping as well as the order.
    for (QAction *a : frame->actions())
        menu << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(menu, QStringList({"产品历史价格", "-", "导出收款信息到粘贴板"}));
    auto *history = Child<QAction>(frame, "priceHistoryAction");
    ASSERT_TRUE(history);

    // Shown over the frame while it reads; its condition and rows are taken, then it is closed.
    struct Seen
    {
        bool opened = false;
        QString condition;
        QStringList customers;
        QStringList codes;
    };
    auto showHistory = [&]() {
        // The timer's handler fills this object and the caller gets a copy. Holding it by shared
        // pointer keeps it alive for as long as the handler exists.
        auto seen = std::make_shared<Seen>();
        QTimer poll;
        // The history window is modal, so trigger() does not return while it is open. The timer
        // works inside that time; if no window opens, trigger() returns, the timer goes with the
        // scope and opened stays false.
        QObject::connect(&poll, &QTimer::timeout, [&poll, seen]() {
            auto *shown = qobject_cast<PriceHistoryWindow *>(QApplication::activeModalWidget());
            if (!shown)
                return;
            // Stopped first, because the waits below let events run and a further tick would enter
            // this handler again.
            poll.stop();
            seen->opened = true;
            WaitUntil([&]() { return shown->historyLoaded(); });
            coreui::WaitForWorkers(30000);
            // Condition and rows are copied out before reject() closes the window they belong to.
            seen->condition = shown->condition();
            for (int r = 0; r < shown->rows().rowCount(); ++r) {
                seen->customers << cell(shown->rows(), r, u"companyid");
                seen->codes << cell(shown->rows(), r, u"tablecode");
            }
            shown->reject();
        });
        poll.start(20);
        history->trigger();
        return *seen;
    };
    // No product yet: nothing to show.
    EXPECT_FALSE(showHistory().opened);

    auto *customer = Child<coreui::PickBox>(frame, "customerBox");
    // The tag is the customer's id: the 1 set here is the companyid that the condition below
    // contains.
    customer->setTag(1);
    customer->setText(QStringLiteral("北京华远科技有限公司"));
    auto *product = Child<coreui::PickBox>(frame, "productBox");
    auto *list = frame->findChild<coreui::CodeNamePickList *>();
    ASSERT_TRUE(list);
    product->showPopup();
    ASSERT_TRUE(WaitUntil([&]() { return list->loadsRunning() == 0 && list->rows().rowCount() > 0; }));
    // A product that customer 1's demo receipts carry.
    const QString code = QStringLiteral("CP00001");
    // The product is searched by its code, because its place in the list is not fixed. gridRow
    // turns the table row into the view's row, and -1 remains when the code is missing, which the
    // ASSERT catches.
    int listRow = -1;
    for (int r = 0; r < list->rows().rowCount() && listRow < 0; ++r)
        if (list->rows().text(r, list->rows().fieldIndex(u"tablecode")) == code)
            listRow = list->list()->model()->gridRow(r);
    ASSERT_GE(listRow, 0);
    list->list()->view()->setCurrentIndex(list->list()->model()->index(listRow, 0));
    list->PickCurrentRow();
    ASSERT_EQ(frame->lines().rowCount(), 1);

    const Seen seen = showHistory();
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.condition, QStringLiteral(" 1=1 and b.companyid=1 and a.tablecode='%1'").arg(code));
    // The demo company's receipts for customer 1 carry its lines.
    EXPECT_FALSE(seen.codes.isEmpty());
    for (int r = 0; r < seen.codes.size(); ++r) {
        EXPECT_EQ(seen.customers[r], "1");
        EXPECT_EQ(seen.codes[r], code);
    }
}

TEST_F(ReceiptTotalWindows, AnAuditedReceiptKeepsOnlyItsSaveButtonOff)
{
    // Demo receipt 4 is audited; this frame locks nothing else.
    EditReceiptDialog dialog(4, BillWithoutLines);
    auto *frame = showLoaded<ReceiptTotalFrame>(dialog);
    ASSERT_TRUE(frame);
    EXPECT_FALSE(Child<QPushButton>(frame, "saveButton")->isEnabled());
    // isVisibleTo asks whether the widget would show with its frame, so a hidden row is told apart
    // from a window that is not on screen.
    EXPECT_FALSE(Child<QWidget>(frame, "printRow")->isVisibleTo(frame));
    EXPECT_FALSE(Child<QPushButton>(frame, "newButton")->isVisibleTo(frame));
    // Total and product can still be changed on the audited receipt, unlike in the frame with
    // lines, where adding and editing lines is switched off.
    EXPECT_FALSE(Child<QLineEdit>(frame, "totalEdit")->isReadOnly());
    EXPECT_TRUE(Child<coreui::PickBox>(frame, "productBox")->isEnabled());
}

} // namespace

#endif
