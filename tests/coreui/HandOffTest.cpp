/*
 * Checks how worker threads hand steps to the UI thread, how the wait window covers a busy window,
 * and how failed records are listed afterwards. The test bodies run on the UI thread, so a
 * worker's step gets its turn while the test takes events in waitUntil or WaitForWorkers.
 * Semaphores hold a worker at a chosen point, which lets a test look at the window, or delete it,
 * while the work is still open. Worker bodies capture the test's locals by reference, so the tests
 * that start workers wait for them before those locals go out of scope.
 */
#include "coreui/HandOff.h"
#include "coreui/ActivityIndicator.h"
#include "coreui/FailedRecordsDialog.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WaitPopup.h"
#include "coreui/WorkerShape.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace coreui;

namespace
{

// Waits, while the UI thread takes hand-offs, until the condition holds.
template <typename Pred> bool waitUntil(Pred pred, int timeoutMs = 20000)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // taking any event.
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        // Without this call a step queued for this thread would stay queued, and a condition that
        // depends on it could not come true. The 5 ms limit brings the loop back to the condition
        // soon.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

TEST(HandOff, SyncProcOnUiThreadRunsDirectlyWithBoundArguments)
{
    QObject owner;
    QString seen;
    int number = 0;
    SyncRef ref;
    // The owner comes back to the step as its first argument, and the bound values follow in the
    // order given here.
    MakeUiStep(
        ref,
        [&](QObject *o, QString text, int n) {
            EXPECT_EQ(o, &owner);
            seen = text;
            number = n;
        },
        &owner, QString("abc"), 42);
    // On the UI thread the step has run by the time this returns, so the locals can be checked
    // with no event loop.
    Synchronize(ref);
    EXPECT_EQ(seen, "abc");
    EXPECT_EQ(number, 42);
}

TEST(HandOff, TextIsCopiedWhenTheProcIsMade)
{
    QObject owner;
    QString text = "before";
    QString seen;
    SyncRef ref;
    MakeUiStep(
        ref, [&](QObject *, QString t) { seen = t; }, &owner, text);
    // The step holds its own copy of the text, so this change must not reach it. A worker may
    // therefore reuse its variables once the step is made.
    text = "after";
    Synchronize(ref);
    EXPECT_EQ(seen, "before");
}

TEST(HandOff, MakeSyncProcReleasesThePreviousObject)
{
    QObject owner;
    SyncRef ref;
    MakeUiStep(
        ref, [](QObject *, int) {}, &owner, 1);
    // A weak pointer watches the first step without keeping it alive. It expires as soon as ref,
    // the sole owner, takes the second step.
    std::weak_ptr<UiStepBase> first = ref;
    MakeUiStep(
        ref, [](QObject *, int) {}, &owner, 2);
    EXPECT_TRUE(first.expired());
    // The static cast is unchecked, so the template argument has to match the single int bound
    // above.
    EXPECT_EQ(std::get<0>(std::static_pointer_cast<UiStep1<int>>(ref)->arguments()), 2);
}

TEST(HandOff, WorkerHandsStepsToTheUiThreadAndWaits)
{
    QObject owner;
    std::atomic<bool> done{false};
    QThread *uiThread = QThread::currentThread();
    QThread *stepThread = nullptr;
    // A plain int is enough: the worker is blocked in Synchronize while the step counts, so the
    // two increments cannot overlap. The step takes 0 and the worker's next line takes 1.
    int order = 0;
    int stepOrder = -1, afterOrder = -1;
    StartWorker(&owner, [&](const OwnerRef &o) {
        SyncRef ref;
        MakeUiStep(
            ref,
            [&](QObject *, qint64 a, qint64 b) {
                stepThread = QThread::currentThread();
                stepOrder = order++;
                EXPECT_EQ(a + b, 30);
            },
            o, qint64(10), qint64(20));
        Synchronize(ref);
        ref.reset();
        afterOrder = order++;
        done = true;
    });
    // The wait also takes the hand-offs. The worker stays blocked in Synchronize until this thread
    // has run its step.
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_TRUE(done);
    EXPECT_EQ(stepThread, uiThread);
    EXPECT_EQ(stepOrder, 0);
    EXPECT_EQ(afterOrder, 1);
}

TEST(HandOff, FailureInAStepReachesTheWorker)
{
    QObject owner;
    bool caught = false;
    StartWorker(&owner, [&](const OwnerRef &o) {
        try {
            // The exception is thrown on the UI thread and rethrown on the worker, where the catch
            // below sees it with its type and text kept.
            RunOnUiThread(o, []() { throw std::runtime_error("missing column"); });
        } catch (const std::runtime_error &e) {
            caught = QString(e.what()) == "missing column";
        }
    });
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_TRUE(caught);
}

TEST(HandOff, StepsForAClosedWindowAreDropped)
{
    auto *window = new QWidget;
    QSemaphore closed;
    // laterRan starts as true, so the false expected at the end can come only from the second
    // hand-off's return value.
    bool firstRan = false, laterRan = true;
    StartWorker(window, [&](const OwnerRef &o) {
        firstRan = RunOnUiThread(o, []() {});
        // Holds the worker until the window is gone, so the second hand-off is sure to meet a
        // destroyed owner.
        closed.acquire();
        laterRan = RunOnUiThread(o, []() { ADD_FAILURE() << "ran for a destroyed owner"; });
    });
    ASSERT_TRUE(waitUntil([&]() { return firstRan; }));
    // The delete must come before the release. In the other order the second step could still find
    // its owner alive and run.
    delete window;
    closed.release();
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_TRUE(firstRan);
    EXPECT_FALSE(laterRan);
}

// ---- wait window

class WaitWindowTest : public ::testing::Test
{
  protected:
    // The shared window exists only for the length of one test, so a plain TEST such as the
    // private-window one below can count on finding none.
    void SetUp() override { CreateSharedWaitWindow(); }
    void TearDown() override { DestroySharedWaitWindow(); }
};

TEST_F(WaitWindowTest, LayoutAndColours)
{
    WaitPopup *w = SharedWaitPopup();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->size(), QSize(450, 180));
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    // 234 / 255 is about 0.918. The tolerance leaves room for rounding in the stored opacity.
    EXPECT_NEAR(w->windowOpacity(), 234.0 / 255.0, 0.01);
    EXPECT_EQ(w->palette().color(QPalette::Window), QColor(78, 124, 181));
    EXPECT_TRUE(w->textLabel()->wordWrap());
    EXPECT_TRUE(w->textLabel()->font().bold());
    EXPECT_EQ(w->textLabel()->font().pixelSize(), 16);
    // Between uses: hidden, no text, still.
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->textLabel()->text().isEmpty());
    EXPECT_FALSE(w->indicator()->isAnimating());
}

TEST_F(WaitWindowTest, OnShowsTextAndDisablesOwnerOffRestores)
{
    QWidget window;
    window.show();
    // One call shows the popup with the text, starts the indicator and disables the owner. The
    // matching off() undoes all of it.
    WaitWindow::on(&window, "正在加载数据，请稍候......");
    WaitPopup *w = SharedWaitPopup();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->indicator()->isAnimating());
    EXPECT_EQ(w->textLabel()->text(), "正在加载数据，请稍候......");
    EXPECT_FALSE(window.isEnabled());
    WaitWindow::off(&window);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->textLabel()->text().isEmpty());
    EXPECT_FALSE(w->indicator()->isAnimating());
    EXPECT_TRUE(window.isEnabled());
}

TEST_F(WaitWindowTest, TwoWorkersOfOneWindowKeepItDisabledUntilTheLastEnds)
{
    QWidget window;
    window.show();
    QSemaphore firstMayEnd, secondMayEnd;
    std::atomic<int> phase{0};
    // Builds a worker body that reports its start in phase and then waits at its own gate, so the
    // test decides which worker ends first.
    auto body = [&](QSemaphore &gate) {
        return [&](WorkerContext &) {
            ++phase;
            gate.acquire();
        };
    };
    RunWindowWorker(&window, {QStringLiteral("正在加载数据，请稍候......")}, body(firstMayEnd));
    RunWindowWorker(&window, {QStringLiteral("正在保存数据，请稍候......")}, body(secondMayEnd));
    ASSERT_TRUE(waitUntil([&]() { return phase == 2; }));
    // phase shows that both bodies run, and count shows that both waits are entered for the
    // window. The checks below need both.
    ASSERT_TRUE(waitUntil([&]() { return WaitWindow::count(&window) == 2; }));
    EXPECT_FALSE(window.isEnabled());
    EXPECT_TRUE(SharedWaitPopup()->isVisible());

    firstMayEnd.release();
    // The count falls from 2 to 1 here. The window is enabled again at 0, not at the first
    // worker's end.
    ASSERT_TRUE(waitUntil([&]() { return WaitWindow::count(&window) == 1; }));
    // The second worker still fills the window.
    EXPECT_FALSE(window.isEnabled());
    EXPECT_TRUE(SharedWaitPopup()->isVisible());

    secondMayEnd.release();
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(WaitWindow::count(&window), 0);
    EXPECT_TRUE(window.isEnabled());
    EXPECT_FALSE(SharedWaitPopup()->isVisible());
}

TEST_F(WaitWindowTest, FailingRequestStillEndsWithWindowEnabled)
{
    QWidget window;
    window.show();
    bool afterOff = false;
    WorkerOptions options{QStringLiteral("正在加载数据，请稍候......")};
    // Called with the window when the wait is over. This test shows that a failed body does not
    // skip it.
    options.afterOff = [&](QWidget *) { afterOff = true; };
    RunWindowWorker(&window, options, [](WorkerContext &c) {
        // Nothing in the body catches this, so the exception leaves the body at this line and the
        // runner has to end the wait.
        c.ui([]() { throw std::runtime_error("grid fill met a missing column"); });
        ADD_FAILURE() << "the body goes on after a failed hand-off";
    });
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_TRUE(window.isEnabled());
    EXPECT_FALSE(SharedWaitPopup()->isVisible());
    EXPECT_TRUE(afterOff);
}

TEST_F(WaitWindowTest, WindowClosedWhileItsWorkerRuns)
{
    auto *window = new QWidget;
    window->show();
    QSemaphore gate;
    std::atomic<bool> started{false};
    bool laterStepRan = false;
    bool sawGone = false;
    RunWindowWorker(window, {QStringLiteral("正在加载数据，请稍候......")}, [&](WorkerContext &c) {
        started = true;
        gate.acquire();
        laterStepRan = c.ui([]() {});
        sawGone = c.ownerGone();
        c.addFailure("序号1：删除失败！\r\n");
    });
    ASSERT_TRUE(waitUntil([&]() { return started && WaitWindow::count(window) == 1; }));
    EXPECT_TRUE(SharedWaitPopup()->isVisible());
    // The worker is still held at its gate, so the window dies with a wait open. That wait must be
    // dropped here, or the popup would stay up with no owner left to close it.
    delete window;
    // The wait window goes with the last waiting owner.
    EXPECT_FALSE(SharedWaitPopup()->isVisible());
    // Set before the worker goes on, so that a message box raised at its end is answered by the
    // seam and cannot block the test.
    ScopedMessageAnswer answers;
    gate.release();
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_FALSE(laterStepRan);
    EXPECT_TRUE(sawGone);
}

TEST(WaitWindowPrivate, BeforeLogInEachDialogGetsItsOwnInstance)
{
    // A private instance is made only where no shared window exists, so this is a precondition of
    // the test.
    ASSERT_EQ(SharedWaitPopup(), nullptr);
    QWidget dialog;
    dialog.show();
    WaitWindow::on(&dialog, "正在连接服务器，请稍候......");
    // QPointer turns null when its object is destroyed, so the check after off() proves that the
    // instance is deleted and not merely hidden.
    QPointer<WaitPopup> w = WaitWindow::windowFor(&dialog);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->parentWidget(), &dialog);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->textLabel()->text(), "正在连接服务器，请稍候......");
    EXPECT_FALSE(dialog.isEnabled());
    WaitWindow::off(&dialog);
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(dialog.isEnabled());
}

// ---- failed-records notice

TEST(FailedRecords, NoticeShowsTheListReadOnlyAndEscCloses)
{
    QWidget owner;
    bool checked = false;
    // ShowFailedRecords blocks in a modal loop. The timer is queued beforehand and fires inside
    // that loop, where the notice is the active modal widget.
    QTimer::singleShot(0, [&]() {
        auto *notice = qobject_cast<FailedRecordsDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->windowTitle(), "提示");
        EXPECT_EQ(notice->size(), QSize(444, 288));
        EXPECT_TRUE(notice->failureText()->isReadOnly());
        // The text edit gives line ends back as a single \n, so the \r\n passed in does not appear
        // here.
        EXPECT_EQ(notice->failureText()->toPlainText(), "序号1：单据已审核\n序号3：单据已作废\n");
        EXPECT_EQ(notice->closeButton()->text(), "退出(&C)");
        EXPECT_EQ(notice->focusWidget(), notice->closeButton());
        checked = true;
        // Ends the modal loop. Without it the call below would not return.
        QTest::keyClick(notice, Qt::Key_Escape);
    });
    ShowFailedRecords(&owner, "序号1：单据已审核\r\n序号3：单据已作废\r\n");
    // A failed ASSERT leaves only the lambda, so this flag shows that the checks in it ran to the
    // end.
    EXPECT_TRUE(checked);
}

TEST(FailedRecords, EmptyListShowsNothing)
{
    QWidget owner;
    ShowFailedRecords(&owner, QString());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(FailedRecords, BatchWorkerShowsItsListAfterTheWaitWindow)
{
    QWidget window;
    window.show();
    QString shownText;
    bool enabledWhenShown = false;
    QTimer *poll = new QTimer(&window);
    // The moment at which the notice opens is not known, so the timer looks for it every 5 ms and
    // closes it. An open notice would keep WaitForWorkers from finishing.
    QObject::connect(poll, &QTimer::timeout, [&]() {
        if (auto *notice = qobject_cast<FailedRecordsDialog *>(QApplication::activeModalWidget())) {
            shownText = notice->failureText()->toPlainText();
            enabledWhenShown = window.isEnabled();
            notice->reject();
        }
    });
    poll->start(5);
    RunWindowWorker(&window, {QStringLiteral("正在删除数据，请稍候......")},
                    [](WorkerContext &c) { c.addFailure("序号2：删除失败！\r\n"); });
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(shownText, "序号2：删除失败！\n");
    // An enabled window at that moment means that the wait had ended before the notice opened.
    EXPECT_TRUE(enabledWhenShown);
}

TEST_F(WaitWindowTest, GridFlagZeroFocusesTheFirstRowOfAListThatHasRows)
{
    struct Case {
        int gridFlag;
        int rows;
        bool firstRowFocused;
    };
    // With flag 0 and three rows the first row is selected and the view gets the focus. Flag 1
    // leaves the view alone, and an empty list has no row to select.
    const Case cases[] = {{0, 3, true}, {1, 3, false}, {0, 0, false}};
    for (const Case &c : cases) {
        QWidget window;
        auto *view = new QTableView(&window);
        auto *other = new QLineEdit(&window);
        QStandardItemModel model(0, 2);
        view->setModel(&model);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        window.show();
        // Keyboard focus needs an active window, so hasFocus() below would be unreliable without
        // this wait and the activation.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        // The focus starts elsewhere, so finding it in the view later is the work of the worker's
        // ending.
        other->setFocus();
        WorkerOptions options{QStringLiteral("正在加载数据，请稍候......")};
        options.grid = view;
        options.gridFlag = c.gridFlag;
        RunWindowWorker(&window, options, [&](WorkerContext &context) {
            // The model belongs to the UI thread, so the worker fills it through a hand-off.
            context.ui([&]() {
                for (int r = 0; r < c.rows; ++r)
                    model.appendRow({new QStandardItem(QString::number(r)), new QStandardItem("x")});
            });
        });
        ASSERT_TRUE(WaitForWorkers());
        const QModelIndex current = view->currentIndex();
        if (c.firstRowFocused) {
            EXPECT_EQ(current.row(), 0);
            EXPECT_TRUE(view->selectionModel()->isRowSelected(0, {}));
            EXPECT_TRUE(view->hasFocus());
        } else {
            EXPECT_FALSE(current.isValid()) << c.gridFlag << " " << c.rows;
            EXPECT_FALSE(view->selectionModel()->hasSelection());
        }
    }
}
