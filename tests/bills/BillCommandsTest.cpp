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
#include "shell/LoginDialog.h"
#include "shell/MainWindow.h"
#include "shell/ShellFactoryNames.h"
#include "support/TempDir.h"

#include <QAction>
#include <QComboBox>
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


// Every way out of the program that would drop changed receipt windows asks
// each of them first: answers are taken in order, and every box is recorded
// with the button Enter would give.
class ExitAnswers
{
public:
    explicit ExitAnswers(QList<QMessageBox::StandardButton> answers) : m_answers(std::move(answers))
    {
        coreui::MessageSeam::setHandler([this](const coreui::ShownMessage &shown) {
            m_shown << shown;
            if (m_onQuestion)
                m_onQuestion();
            return m_answers.isEmpty() ? QMessageBox::No : m_answers.takeFirst();
        });
    }
    ~ExitAnswers() { coreui::MessageSeam::clearHandler(); }
    void setAnswers(QList<QMessageBox::StandardButton> answers)
    {
        m_answers = std::move(answers);
        m_shown.clear();
    }
    void onQuestion(std::function<void()> probe) { m_onQuestion = std::move(probe); }
    QStringList texts() const
    {
        QStringList out;
        for (const coreui::ShownMessage &m : m_shown)
            out << m.text;
        return out;
    }
    const QList<coreui::ShownMessage> &shown() const { return m_shown; }

private:
    QList<QMessageBox::StandardButton> m_answers;
    QList<coreui::ShownMessage> m_shown;
    std::function<void()> m_onQuestion;
};

TEST_F(BillCommands, EveryExitAsksEachChangedReceiptAndNoAnywhereKeepsThemAll)
{
    const QString exitQuestion = QStringLiteral("是否确定退出系统？");
    const QString discard = QStringLiteral("当前单据尚未保存，是否确定放弃修改并退出？");
    bills::RegisterBillWindows();
    shell::MainWindow window;
    window.setLogoutNotice([] {});
    bool finished = false;
    window.setFinishExit([&finished] { finished = true; });
    window.show();

    // A receipt with two lines and a batch with a remark typed.
    window.RunCommand(QStringLiteral("B_Y_NewYmx"));
    auto *receipts = window.findChild<bills::NewReceiptWindow *>();
    ASSERT_TRUE(receipts);
    auto *linesFrame = qobject_cast<bills::ReceiptLinesFrame *>(receipts->frame());
    ASSERT_TRUE(linesFrame);
    QSignalSpy linesLoaded(linesFrame, &bills::ReceiptLinesFrame::linesLoaded);
    ASSERT_TRUE(WaitUntil([&]() { return linesLoaded.count() == 1; }));
    window.RunCommand(QStringLiteral("B_Y_NewPl"));
    auto *batch = window.findChild<bills::BatchReceiptWindow *>();
    ASSERT_TRUE(batch);
    QSignalSpy batchLines(batch->frame(), &bills::BatchReceiptFrame::linesLoaded);
    ASSERT_TRUE(WaitUntil([&]() { return batchLines.count() > 0; }));
    ASSERT_TRUE(coreui::WaitForWorkers(30000));
    ASSERT_EQ(window.childWindowCount(), 2);
    core::MemTable &lines = linesFrame->lines();
    for (int goods : {1, 2}) {
        lines.append();
        lines.setFieldValue(u"goodsid", goods);
        lines.setFieldValue(u"qty", 3);
        lines.setFieldValue(u"price", 10);
        ASSERT_TRUE(lines.post());
    }
    batch->frame()->findChild<QComboBox *>(QStringLiteral("remarkBox"))->setCurrentText(QStringLiteral("月底前交清"));
    ASSERT_TRUE(receipts->hasUnsavedWork());
    ASSERT_TRUE(batch->hasUnsavedWork());
    const auto bothKept = [&] {
        EXPECT_EQ(window.childWindowCount(), 2);
        EXPECT_TRUE(receipts->isVisible());
        EXPECT_TRUE(batch->isVisible());
        EXPECT_EQ(lines.rowCount(), 2);
        EXPECT_TRUE(receipts->hasUnsavedWork());
        EXPECT_TRUE(batch->hasUnsavedWork());
        EXPECT_FALSE(window.exiting());
        EXPECT_FALSE(finished);
    };

    // "退出系统": the exit question, then each changed window, each shown while
    // it asks; "否" to the second keeps both windows and the program.
    ExitAnswers answers({QMessageBox::Yes, QMessageBox::Yes, QMessageBox::No});
    QStringList askedWhileShown;
    answers.onQuestion([&] {
        if (QMdiSubWindow *active = window.workArea()->currentSubWindow())
            askedWhileShown << active->widget()->windowTitle();
    });
    window.RunCommand(QStringLiteral("B_S_Close2"));
    EXPECT_EQ(answers.texts(), (QStringList{exitQuestion, discard, discard}));
    EXPECT_EQ(askedWhileShown.mid(1), (QStringList{QStringLiteral("有明细收据开单"), QStringLiteral("批量收据开单")}));
    // Enter answers "否" to the discard question, "是" to the exit question.
    ASSERT_EQ(answers.shown().size(), 3);
    EXPECT_EQ(answers.shown()[1].defaultButton, QMessageBox::No);
    EXPECT_EQ(answers.shown()[2].defaultButton, QMessageBox::No);
    bothKept();
    EXPECT_TRUE(window.timersOn());
    answers.onQuestion({});

    // The main window's close button takes the same way: "否" to the first.
    answers.setAnswers({QMessageBox::Yes, QMessageBox::No});
    window.close();
    EXPECT_EQ(answers.texts(), (QStringList{exitQuestion, discard}));
    bothKept();

    // A downloaded update ends the program without the exit question, but not
    // without the windows' own.
    testsupport::TempDir folder;
    m_session->UpgraderPath = folder.write(QStringLiteral("receipt-update.run"), "#!/bin/sh\n");
    m_session->UpgraderBlocked = false;
    answers.setAnswers({QMessageBox::Yes, QMessageBox::No});
    window.close();
    EXPECT_EQ(answers.texts(), (QStringList{discard, discard}));
    bothKept();
    m_session->UpgraderPath.clear();

    // "退出" in the lock dialog: the windows are asked with the work still
    // hidden, and a "否" brings the lock back instead of ending the program.
    QList<int> lockRuns;
    window.setLoginRunner([&lockRuns](int mode, bool *exitRequested) {
        lockRuns << mode;
        *exitRequested = lockRuns.size() == 1;
        core::Session().LoggedIn = lockRuns.size() > 1;
        return core::Session().LoggedIn;
    });
    bool workShown = true;
    answers.setAnswers({QMessageBox::No});
    answers.onQuestion([&] { workShown = window.centralWidget()->isVisible(); });
    QSignalSpy reloaded(&window, &shell::MainWindow::sessionLoaded);
    window.lockClient();
    EXPECT_EQ(answers.texts(), QStringList{discard});
    EXPECT_FALSE(workShown);
    EXPECT_EQ(lockRuns, (QList<int>{shell::LoginLock, shell::LoginLock}));
    EXPECT_TRUE(window.centralWidget()->isVisible());
    ASSERT_TRUE(reloaded.count() > 0 || reloaded.wait(60000));
    bothKept();
    answers.onQuestion({});

    // "更换账套", "更换操作员" and "修改服务器配置" drop nothing: they are refused
    // while the receipts are open.
    for (const char *command : {"B_S_ChangeAct", "B_S_ChangeOP", "B_S_ConCfg"}) {
        answers.setAnswers({QMessageBox::Yes});
        window.RunCommand(QString::fromLatin1(command));
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("请先关闭除【导航窗口】外的所有子窗口！")}) << command;
        bothKept();
    }

    // "是" to every question ends the program.
    answers.setAnswers({QMessageBox::Yes, QMessageBox::Yes, QMessageBox::Yes});
    QSignalSpy exited(&window, &shell::MainWindow::exitFinished);
    window.RunCommand(QStringLiteral("B_S_Close2"));
    ASSERT_TRUE(exited.wait(60000));
    EXPECT_EQ(answers.texts(), (QStringList{exitQuestion, discard, discard}));
    EXPECT_TRUE(finished);
}

} // namespace

#endif
