// The system dictionary against the reference server on the demo company.
#ifdef RECEIPT_MASTERDATA_WITH_SERVER

#include "support/NoticeCatcher.h"
#include "shell/Shell2TestEnv.h"
#include "support/InProcessServer.h"

#include "core/MemTable.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/FailedRecordsDialog.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "masterdata/BatchValuePicker.h"
#include "masterdata/CategoryTreeRules.h"
#include "masterdata/CategoryTreeWindow.h"
#include "masterdata/SystemDictionaryWindow.h"
#include "support/RecordingHttpServer.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using masterdata::SystemDictionaryWindow;

using shell2test::WaitFor;

namespace
{

// Drives the system dictionary window, and two other small list windows, against an in-process
// server and checks what they show after each asynchronous read. Choose picks a category by
// caption and waits for its entries, and Names then takes the names out of the window's own table.
// Both need the read started by show() to have finished. Each spy is created before the action it
// watches, because a QSignalSpy records only signals emitted during its lifetime. Windows are
// declared after the server, so they are destroyed before it.
void Choose(SystemDictionaryWindow &window, const QString &caption)
{
    // findItems returns an empty list when no caption matches exactly; value(0) then yields null
    // and the next assertion stops the helper before the pointer is used.
    QTreeWidgetItem *item = window.categoryTree()->findItems(caption, Qt::MatchExactly).value(0);
    ASSERT_NE(item, nullptr);
    window.categoryTree()->setCurrentItem(item);
    // Created after the current item changes, so a signal emitted during that change is not taken
    // for the read that selectCategory starts.
    QSignalSpy loaded(&window, &SystemDictionaryWindow::entriesLoaded);
    window.selectCategory();
    ASSERT_TRUE(WaitFor(loaded));
}

// Lists the names in table row order, so callers can test sorting as well as content. The result
// is a copy and stays as it was when the window reads another category.
QStringList Names(SystemDictionaryWindow &window)
{
    QStringList names;
    core::MemTable &t = window.entries();
    for (int r = 0; r < t.rowCount(); ++r)
        names << t.text(r, t.fieldIndex(u"name"));
    return names;
}

} // namespace

TEST(SystemDictionary, CategoriesReadTheirOwnRows)
{
    testsupport::InProcessServer server;
    SystemDictionaryWindow window;
    QSignalSpy loaded(&window, &SystemDictionaryWindow::entriesLoaded);
    window.show();
    ASSERT_TRUE(WaitFor(loaded));
    EXPECT_EQ(window.categoryTree()->topLevelItemCount(), 13);
    // Nothing has been chosen yet, so this is the category the window opens with, and the names
    // below belong to it.
    EXPECT_EQ(window.category().caption, QStringLiteral("材质列表"));
    EXPECT_EQ(Names(window), (QStringList{QStringLiteral("不锈钢"), QStringLiteral("塑料"), QStringLiteral("实木")}));
    // Default entries first, then by name; the units' default is "个".
    Choose(window, QStringLiteral("计量单位"));
    // value(0) gives an empty string for an empty list, so a failed read shows up as a mismatch
    // here.
    EXPECT_EQ(Names(window).value(0), QStringLiteral("个"));
    EXPECT_EQ(Names(window).size(), 6);
    // Bill remarks and bill notes are different rows of one table.
    Choose(window, QStringLiteral("单据备注"));
    // Kept before the next Choose, which replaces the rows that Names reads.
    const QStringList remarks = Names(window);
    Choose(window, QStringLiteral("单据说明"));
    for (const QString &note : Names(window))
        EXPECT_FALSE(remarks.contains(note)) << note.toStdString();
    // Background work has to end while the window and the server still exist; both are destroyed
    // when the test returns.
    EXPECT_TRUE(coreui::WaitForWorkers());
}

TEST(SystemDictionary, F5InTheGridReadsTheEntriesAgain)
{
    testsupport::InProcessServer server;
    SystemDictionaryWindow window;
    QSignalSpy loaded(&window, &SystemDictionaryWindow::entriesLoaded);
    window.show();
    ASSERT_TRUE(WaitFor(loaded));
    // Keyboard focus takes effect only in an active window, so activation is awaited before the
    // grid's view is given the focus.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.grid()->view()->setFocus();
    // A second spy, because the first already holds the signal of the read that show() started.
    QSignalSpy again(&window, &SystemDictionaryWindow::entriesLoaded);
    QTest::keyClick(window.grid()->view(), Qt::Key_F5);
    ASSERT_TRUE(WaitFor(again));
    EXPECT_TRUE(coreui::WaitForWorkers());
}

TEST(SystemDictionary, DeletingTickedRowsKeepsTheOneInUse)
{
    testsupport::InProcessServer server;
    SystemDictionaryWindow window;
    QSignalSpy first(&window, &SystemDictionaryWindow::entriesLoaded);
    window.show();
    ASSERT_TRUE(WaitFor(first));
    Choose(window, QStringLiteral("计量单位"));
    // Rows 1..3 of the grid; which of them receipts use decides.
    const QStringList names = Names(window);
    // `names` was copied before the deletion and is compared with the window's table afterwards;
    // row 0, the default unit, is left unticked.
    auto *view = window.grid()->view();
    // The read selected its first row; only the ticked rows count.
    view->clearSelection();
    // Select adds to the selection without dropping earlier rows, and Rows widens one cell to its
    // whole row. The loop therefore ends with three ticked rows, the 3 in the confirmation text.
    for (int r : {1, 2, 3})
        view->selectionModel()->select(window.grid()->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The catcher and the prepared Yes must exist before the click, as the question and the notice
    // appear in the course of the deletion.
    NoticeCatcher notice;
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    QSignalSpy done(&window, &SystemDictionaryWindow::deleteFinished);
    window.deleteButton()->click();
    ASSERT_TRUE(WaitFor(done));
    ASSERT_TRUE(coreui::WaitForWorkers());
    EXPECT_EQ(answers.texts().value(0), QStringLiteral("是否确定删除勾选的3条记录？"));
    // Each refused row is named by its grid number and the server's reason.
    QStringList expected;
    QStringList kept;
    // Counts down because the notice names the refused rows from the bottom up: if rows 3 and 1
    // are refused, 序号4 comes before 序号2.
    for (int r : {3, 2, 1}) {
        // A name no longer in the table was deleted and has no line in the notice.
        if (!Names(window).contains(names.at(r)))
            continue;
        kept << names.at(r);
        // Grid numbers start at 1, so row index 3 is shown as 序号4.
        expected << QStringLiteral("序号%1：【%2】已被收据使用，不能删除！").arg(r + 1).arg(names.at(r));
    }
    EXPECT_FALSE(kept.isEmpty()); // the demo receipts use some of these units
    EXPECT_LT(kept.size(), 3);    // and not all of them
    // Every line ends with a newline, the last one too, hence the extra one after the join.
    EXPECT_EQ(notice.text(), expected.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    // Of three ticked rows, those not kept are gone: with one kept, two were deleted and 6 - 2 = 4
    // remain.
    EXPECT_EQ(Names(window).size(), 6 - (3 - kept.size()));
}

TEST(SmallLists, AFailedReadShowsLoadFailedAndTheNextReadTakesItAway)
{
    testsupport::InProcessServer server;
    // Kept so that the working address can be put back after each failed read.
    const QString url = server.session()->BaseUrl;
    const QString dead = QStringLiteral("http://127.0.0.1:%1/").arg(testsupport::DeadPort());
    // Each list: opens it (its first read), reads it again, and finds its mark.
    struct Case {
        const char *name;
        std::function<std::unique_ptr<QWidget>()> open;
        // May be empty, for a list that reads only when it opens; the loop tests for that before
        // calling it.
        std::function<void(QWidget *)> reread;
        std::function<QLabel *(QWidget *)> mark;
    };
    // Creates the spy first and runs the action second, so a signal emitted during the action
    // itself is caught too. Sender and signal are generic because the three windows announce their
    // reads with different signals.
    auto waitFor = [](auto *sender, auto signal, const std::function<void()> &action) {
        QSignalSpy spy(sender, signal);
        action();
        return WaitFor(spy);
    };
    const Case cases[] = {
        {"system dictionary",
         [&] {
             auto w = std::make_unique<SystemDictionaryWindow>();
             // Expects the signal even when the server cannot be reached: a failed read has to
             // report its end as well. A fatal assertion is not possible here, since the lambda
             // returns a value.
             EXPECT_TRUE(waitFor(w.get(), &SystemDictionaryWindow::entriesLoaded, [&] { w->show(); }));
             return std::unique_ptr<QWidget>(std::move(w));
         },
         [&](QWidget *w) {
             auto *d = static_cast<SystemDictionaryWindow *>(w);
             EXPECT_TRUE(waitFor(d, &SystemDictionaryWindow::entriesLoaded, [&] { d->selectCategory(); }));
         },
         [](QWidget *w) { return static_cast<SystemDictionaryWindow *>(w)->grid()->loadFailedLabel(); }},
        {"category tree",
         [&] {
             auto w = std::make_unique<masterdata::CategoryTreeWindow>(
                 *masterdata::CategoryTableOf(QStringLiteral("aa_goodstype")), masterdata::CategoryTreeWindow::Mode::Maintain);
             EXPECT_TRUE(waitFor(w.get(), &masterdata::CategoryTreeWindow::treeLoaded, [&] { w->show(); }));
             return std::unique_ptr<QWidget>(std::move(w));
         },
         [&](QWidget *w) {
             auto *t = static_cast<masterdata::CategoryTreeWindow *>(w);
             EXPECT_TRUE(waitFor(t, &masterdata::CategoryTreeWindow::treeLoaded, [&] { t->reload(); }));
         },
         [](QWidget *w) { return w->findChild<QLabel *>(QStringLiteral("loadFailedLabel")); }},
        {"batch value picker",
         [&] {
             auto w = std::make_unique<masterdata::BatchValuePicker>(2);
             EXPECT_TRUE(waitFor(w.get(), &masterdata::BatchValuePicker::choicesLoaded, [&] { w->show(); }));
             return std::unique_ptr<QWidget>(std::move(w));
         },
         {}, // read once, when it opens
         [](QWidget *w) { return w->findChild<QLabel *>(QStringLiteral("loadFailedLabel")); }},
    };
    for (const Case &c : cases) {
        // The dead address has to be set before the window opens, because opening starts the first
        // read.
        server.session()->BaseUrl = dead;
        std::unique_ptr<QWidget> window = c.open();
        QLabel *mark = c.mark(window.get());
        ASSERT_NE(mark, nullptr) << c.name;
        EXPECT_TRUE(mark->isVisibleTo(window.get())) << c.name;
        EXPECT_EQ(mark->text(), QStringLiteral("加载失败")) << c.name;
        // Restored before the second read, which must succeed for the mark to go away.
        server.session()->BaseUrl = url;
        if (c.reread) {
            c.reread(window.get());
            EXPECT_FALSE(mark->isVisibleTo(window.get())) << c.name;
        } else {
            // Without a reread, a second window opened on the working address shows that the mark
            // is absent after a good read.
            std::unique_ptr<QWidget> again = c.open();
            EXPECT_FALSE(c.mark(again.get())->isVisibleTo(again.get())) << c.name;
        }
        // Lets background work end before `window` is destroyed and the next case changes the
        // address again.
        coreui::WaitForWorkers();
    }
}

#endif
