#pragma once
// A reference server on a copy of the demo company, in-process on a free
// port, and a session logged in to it with a temporary program folder.
#ifdef RECEIPT_BILLS_WITH_SERVER

#include "bills/BatchReceiptFrame.h"
#include "bills/BatchReceiptWindow.h"
#include "bills/GoodsPicker.h"
#include "bills/ReceiptFrameBase.h"
#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/ReceiptLineRule.h"
#include "core/RecordSave.h"
#include "core/ServerRequest.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "support/InProcessServer.h"
#include "support/ScopedSession.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

namespace billstest
{

class ReceiptServerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<testsupport::InProcessServer>();
        ASSERT_TRUE(m_server->started());
        auto &s = *m_session;
        s.point_amt = 2;
        s.amtunit = QStringLiteral("￥");
        s.WorkAreaWidth = 1000;
        s.WorkAreaHeight = 700;
        s.departmentname = QStringLiteral("销售部");
        s.CopyMasterId = 0;
        m_session->CopyDetailId = 0;
    }
    void TearDown() override
    {
        coreui::WaitForWorkers(30000);
        m_server.reset();
    }
    // Rows of a server read, as the client reads them.
    core::MemTable read(const QString &table, const QString &condition, const QString &sort)
    {
        core::MemTable rows;
        core::HttpClient client;
        core::PostGetPackData(rows, client, 0, table, QStringLiteral("*"), sort, 1, condition);
        return rows;
    }
    static QString cell(const core::MemTable &t, int row, QStringView field)
    {
        const int col = t.fieldIndex(field);
        return col < 0 ? QStringLiteral("<missing>") : t.isNull(row, col) ? QString() : t.text(row, col);
    }
    // Waits until the condition holds, taking the hand-offs of the workers meanwhile.
    static bool WaitUntil(const std::function<bool()> &done, int ms = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > ms)
                return false;
            QTest::qWait(10);
        }
        return true;
    }

    // The header and lines loads of a receipt frame; the spies go on counting.
    struct FrameLoads {
        template <class Frame>
        explicit FrameLoads(Frame *frame)
            : header(frame, &bills::ReceiptFrameBase::headerLoaded), lines(frame, &Frame::linesLoaded)
        {
        }
        // Both loaders have ended `times` times, and the workers with them.
        bool ended(int times = 1)
        {
            return WaitUntil([&]() { return header.count() >= times && lines.count() >= times; }) &&
                   coreui::WaitForWorkers(30000);
        }
        QSignalSpy header;
        QSignalSpy lines;
    };
    // Shows a receipt window and waits until its frame, of kind Frame, has
    // ended its loaders: that frame, or null. m_loads counts its loads on.
    template <class Frame, class Window> Frame *showLoaded(Window &window)
    {
        auto *frame = qobject_cast<Frame *>(window.frame());
        if (!frame)
            return nullptr;
        m_loads = std::make_unique<FrameLoads>(frame);
        window.show();
        return m_loads->ended() ? frame : nullptr;
    }
    // Saves with the audit question answered `answer`; returns what was shown.
    static QStringList Save(bills::ReceiptFrameBase *frame, QMessageBox::StandardButton answer = QMessageBox::No)
    {
        coreui::ScopedMessageAnswer answers(answer);
        QSignalSpy finished(frame, &bills::ReceiptFrameBase::saveFinished);
        frame->findChild<QPushButton *>(QStringLiteral("saveButton"))->click();
        // A refused check starts no worker and ends no save.
        if (finished.isEmpty() && coreui::RunningWorkerCount() > 0)
            WaitUntil([&]() { return finished.count() > 0; });
        coreui::WaitForWorkers(30000);
        return answers.texts();
    }
    // Opens the batch window and waits for its loaders (tree, grids, template lines).
    static void openBatchWindow(bills::BatchReceiptWindow &window)
    {
        QSignalSpy tree(&window, &bills::BatchReceiptWindow::categoriesLoaded);
        QSignalSpy customers(&window, &bills::BatchReceiptWindow::customersLoaded);
        QSignalSpy lines(window.frame(), &bills::BatchReceiptFrame::linesLoaded);
        window.show();
        ASSERT_TRUE(WaitUntil([&]() { return tree.count() > 0 && customers.count() > 0 && lines.count() > 0; }));
        ASSERT_TRUE(coreui::WaitForWorkers(30000));
    }
    // A click on a category node of the batch window, as the operator makes
    // it, and the wait for the customers it lists.
    static void clickBatchCategory(bills::BatchReceiptWindow &window, QTreeWidgetItem *item)
    {
        QSignalSpy customers(&window, &bills::BatchReceiptWindow::customersLoaded);
        QTreeWidget *tree = window.categoryTree();
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        ASSERT_TRUE(WaitUntil([&]() { return customers.count() > 0; }));
        ASSERT_TRUE(coreui::WaitForWorkers(30000));
    }
    // Opens the goods picker on an empty receipt line table and waits for its list.
    void openGoodsPicker(bills::GoodsPicker &picker, core::MemTable &lines)
    {
        lines = read(QStringLiteral("ss_saledetail a"), QStringLiteral("saleid=0"), QStringLiteral("saledetailid asc"));
        core::InstallLineAmountRule(lines);
        picker.setCallerLines(&lines);
        QSignalSpy page(&picker, &bills::GoodsPicker::pageLoaded);
        picker.show();
        ASSERT_TRUE(WaitUntil([&]() { return page.count() > 0; }) && coreui::WaitForWorkers(30000));
    }
    // The receipts saved for a customer name, oldest first.
    core::MemTable receiptsOf(const QString &customer)
    {
        return read(QStringLiteral("v_ss_sale a"), QStringLiteral("kh_name=") + core::SqlString(customer),
                    QStringLiteral("saleid asc"));
    }
    int newestSaleId()
    {
        const core::MemTable t = read(QStringLiteral("v_ss_sale a"), QStringLiteral("1=1"), QStringLiteral("saleid desc"));
        return t.rowCount() ? cell(t, 0, u"saleid").toInt() : 0;
    }

    testsupport::ScopedSession m_session;
    std::unique_ptr<testsupport::InProcessServer> m_server;
    std::unique_ptr<FrameLoads> m_loads;
};

} // namespace billstest

#endif
