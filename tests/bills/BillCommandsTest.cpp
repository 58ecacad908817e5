// The main window's receipt commands once the receipt windows are registered.
#if defined(RECEIPT_BILLS_WITH_SERVER) && defined(RECEIPT_BILLS_WITH_SHELL)

#include "ReceiptServerFixture.h"

#include "bills/BatchReceiptWindow.h"
#include "bills/BillWindowFactories.h"
#include "bills/NewReceiptWindow.h"
#include "bills/ReceiptLinesFrame.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/MessageBoxes.h"
#include "coreui/PickBox.h"
#include "shell/MainWindow.h"
#include "shell/ShellFactoryNames.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>

using namespace billstest;

namespace
{

class BillCommands : public ReceiptServerFixture
{
protected:
    void TearDown() override
    {
        for (const char *name : {shell::factory::NewBill, shell::factory::NewBillCopy, coreui::factory::EditBill,
                                 shell::factory::BatchBill})
            coreui::FactoryRegistry::remove(QString::fromLatin1(name));
        ReceiptServerFixture::TearDown();
    }
};

TEST_F(BillCommands, TheRibbonOpensOneNewReceiptWindowAndCopiesIntoIt)
{
    {
        shell::MainWindow before;
        EXPECT_FALSE(before.commandAction(QStringLiteral("B_Y_NewYmx"))->isEnabled());
    }
    bills::RegisterBillWindows();
    shell::MainWindow window;
    window.show();
    EXPECT_TRUE(window.commandAction(QStringLiteral("B_Y_NewYmx"))->isEnabled());
    window.RunCommand(QStringLiteral("B_Y_NewYmx"));
    ASSERT_EQ(window.childWindowCount(), 1);
    auto *receipts = qobject_cast<bills::NewReceiptWindow *>(window.workArea()->activeSubWindow()->widget());
    ASSERT_TRUE(receipts);
    EXPECT_EQ(receipts->windowTitle(), "有明细收据开单");
    auto *frame = qobject_cast<bills::ReceiptLinesFrame *>(receipts->frame());
    ASSERT_TRUE(frame);
    QSignalSpy lines(frame, &bills::ReceiptLinesFrame::linesLoaded);
    ASSERT_TRUE(WaitUntil([&]() { return lines.count() == 1; }));
    coreui::WaitForWorkers(30000);
    // A second command only brings it to the front.
    window.RunCommand(QStringLiteral("B_Y_NewYmx"));
    EXPECT_EQ(window.childWindowCount(), 1);

    // The bill query's copy: the open window starts a new bill from bill 2.
    m_session->CopyMasterId = 2;
    m_session->CopyDetailId = 2;
    window.OpenNewBillAndCopy(0);
    ASSERT_TRUE(WaitUntil([&]() { return lines.count() == 2; }));
    coreui::WaitForWorkers(30000);
    EXPECT_EQ(window.childWindowCount(), 1);
    EXPECT_EQ(frame->lines().rowCount(), 2);
    EXPECT_EQ(frame->findChild<coreui::PickBox *>(QStringLiteral("customerBox"))->tag(), 2);
    EXPECT_EQ(m_session->CopyMasterId, 0);

    // Closing the window takes its tab with it.
    window.workArea()->activeSubWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.childWindowCount(), 0);

    // The edit window, as the bill query opens it, answers whether it saved.
    QTimer::singleShot(0, [&]() {
        auto *dialog = QApplication::activeModalWidget();
        ASSERT_TRUE(dialog);
        auto *edit = dialog->findChild<bills::ReceiptLinesFrame *>();
        QSignalSpy loaded(edit, &bills::ReceiptLinesFrame::linesLoaded);
        WaitUntil([&]() { return loaded.count() == 1; });
        coreui::WaitForWorkers(30000);
        edit->closeHost();
    });
    const QVariant saved = coreui::FactoryRegistry::invoke(QString::fromLatin1(coreui::factory::EditBill),
                                                           {{"saleId", 1}, {"billType", 0}}, &window);
    EXPECT_EQ(saved, QVariant(0));
}

TEST_F(BillCommands, TheRibbonOpensTheBatchWindow)
{
    {
        shell::MainWindow before;
        EXPECT_FALSE(before.commandAction(QStringLiteral("B_Y_NewPl"))->isEnabled());
    }
    bills::RegisterBillWindows();
    shell::MainWindow window;
    window.show();
    ASSERT_TRUE(window.commandAction(QStringLiteral("B_Y_NewPl"))->isEnabled());
    window.RunCommand(QStringLiteral("B_Y_NewPl"));
    ASSERT_EQ(window.childWindowCount(), 1);
    auto *batch = qobject_cast<bills::BatchReceiptWindow *>(window.workArea()->activeSubWindow()->widget());
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->windowTitle(), "批量收据开单");
    QSignalSpy customers(batch, &bills::BatchReceiptWindow::customersLoaded);
    ASSERT_TRUE(WaitUntil([&]() { return customers.count() > 0; }));
    coreui::WaitForWorkers(30000);
    window.workArea()->activeSubWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.childWindowCount(), 0);
}

} // namespace

#endif
