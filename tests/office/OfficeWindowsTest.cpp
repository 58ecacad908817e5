// The office windows against the reference server on the demo company
// (announcements 1 and 2 by the administrator; note 1 shared by the
// administrator, note 2 private to 张三).
#ifdef RECEIPT_OFFICE_WITH_SERVER

#include "shell/Shell2TestEnv.h"
#include "support/InProcessServer.h"
#include "support/NoticeCatcher.h"
#include "support/RecordingHttpServer.h"

#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "office/AnnouncementEditor.h"
#include "office/NoteEditor.h"
#include "office/OfficeWindows.h"
#include "shell/StartPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>

using shell2test::WaitFor;

namespace
{

// Runs the office lists, the announcement reader and the editors as a user would and checks both
// the screen and the server's records. GoogleTest builds a new fixture for each test, so each
// starts with its own server object. A dialog holds up the call that opens it, so the work inside
// it is arranged beforehand, through a timer or the editorOpening signal. AddThroughEditor does
// this for new records, and ReadCount asks the server past the windows.
class OfficeWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // server.
        ASSERT_TRUE(m_server.started());
        office::RegisterOfficeWindows();
    }
    // Runs before the fixture's members are destroyed, so background work can still reach the
    // server while it ends.
    void TearDown() override { coreui::WaitForWorkers(); }

    // Fetches the announcement with a client of its own, so the result shows what the server has
    // stored and not what a window holds. The count comes back as text, for example "0".
    QString ReadCount(qint64 id)
    {
        core::HttpClient client;
        core::MemTable row;
        core::PostGetPackData(row, client, 0, QStringLiteral("oa_callboard"), QStringLiteral("*"),
                              QStringLiteral("callboardid asc"), 1, QStringLiteral("callboardid=") + QString::number(id));
        return core::CurrentText(row, QStringLiteral("viewcnt"));
    }

    // "新增" on the list: the editor, once loaded, is filled by `fill` and
    // saved with "保存退出"; the messages shown meanwhile are returned.
    template <typename Editor>
    QStringList AddThroughEditor(office::OfficeListDialog &list, const std::function<void(Editor *)> &fill)
    {
        // Connected before the click, because the list emits the signal while it is handling that
        // click.
        const QMetaObject::Connection opening =
            QObject::connect(&list, &office::OfficeListDialog::editorOpening, &list, [&](QDialog *dialog) {
                // The cast is unchecked, so Editor must be the type this list really opens.
                auto *editor = static_cast<Editor *>(dialog);
                // The zero timer puts the work off until an event loop runs, after this slot has
                // returned. With the editor as context, the call is dropped if the editor is
                // destroyed first.
                QTimer::singleShot(0, editor, [editor, &fill] {
                    // The editor loads its data asynchronously, and filling it earlier could be
                    // overwritten; the wait lasts 20 seconds at most.
                    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->isReady(); }, 20000));
                    fill(editor);
                    QSignalSpy saved(editor, &coreui::RecordEditor::saveFinished);
                    editor->saveCloseButton()->click();
                    WaitFor(saved);
                    // A refused save leaves the editor open. Closing it here lets the click below
                    // return, and the caller learns the reason from the returned messages.
                    if (editor->isVisible())
                        editor->reject();
                });
            });
        // Set up before the click, so that messages are answered and collected and do not wait for
        // a user.
        coreui::ScopedMessageAnswer answers;
        list.addButton()->click();
        // Without this a later "新增" on the same list would run the old handler, whose reference to
        // `fill` is no longer valid.
        QObject::disconnect(opening);
        return answers.texts();
    }

    testsupport::InProcessServer m_server;
};

} // namespace

TEST_F(OfficeWindowsTest, StartPageLinkOpensTheReaderAndCountsTheReading)
{
    // The starting value matters: the later "1" proves one counted reading only if the count
    // begins at 0.
    ASSERT_EQ(ReadCount(1), QStringLiteral("0"));
    QString title, statistics;
    int opened = 0;
    // dispatchLink does not return while the reader is open, so this timer works from within the
    // reader's event loop.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Gives null both when no dialog is open and when it is of another type; the handler then
        // waits for the next tick.
        auto *reader = qobject_cast<office::AnnouncementReader *>(QApplication::activeModalWidget());
        if (!reader)
            return;
        // Stopped first, because the waits below run the event loop and another tick would enter
        // this handler again.
        poll.stop();
        ++opened;
        // Created before the wait for the title, since the count may be reported during that wait.
        QSignalSpy counted(reader, &office::AnnouncementReader::counted);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !reader->titleLabel()->text().isEmpty(); }, 20000));
        WaitFor(counted);
        // The texts are copied out before reject(), as the labels belong to the reader.
        title = reader->titleLabel()->text();
        statistics = reader->statisticsLabel()->text();
        reader->reject();
    });
    poll.start(5);
    shell::StartPage page;
    page.dispatchLink(QStringLiteral("ShowForm_NBGG1"));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(title, QStringLiteral("关于调整收款时间的通知"));
    EXPECT_TRUE(statistics.startsWith(QStringLiteral("发布人：管理员      发布时间："))) << statistics.toStdString();
    EXPECT_TRUE(statistics.endsWith(QStringLiteral("字符数：27"))) << statistics.toStdString();
    EXPECT_EQ(ReadCount(1), QStringLiteral("1"));
    // A link without a number opens nothing and counts nothing.
    poll.start(5);
    page.dispatchLink(QStringLiteral("ShowForm_NBGGx1"));
    page.dispatchLink(QStringLiteral("ShowForm_NBGG"));
    // The timer ticks every 5 ms, so 50 ms leave it several chances to notice a reader that opens
    // late.
    QTest::qWait(50);
    poll.stop();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(ReadCount(1), QStringLiteral("1"));
}

// The list is read newest first; a new announcement is placed at the top, where
// a fresh read would put it, not at the bottom.
TEST_F(OfficeWindowsTest, ANewAnnouncementTakesItsPlaceInTheListsOrder)
{
    office::AnnouncementList list;
    QSignalSpy loaded(&list, &office::OfficeListDialog::loaded);
    list.show();
    ASSERT_TRUE(WaitFor(loaded));
    ASSERT_EQ(list.table().rowCount(), 2);
    // Each column is wide enough for its caption and its rows (the times whole).
    const QTableView *table = list.grid()->view();
    for (int c = 0; c < list.grid()->model()->columnCount(); ++c) {
        if (!table->isColumnHidden(c)) {
            // Called through the base class because QTableView makes sizeHintForColumn protected,
            // while QAbstractItemView has it public.
            EXPECT_GE(table->columnWidth(c), static_cast<const QAbstractItemView *>(table)->sizeHintForColumn(c)) << c;
        }
    }
    const QStringList messages = AddThroughEditor<office::AnnouncementEditor>(list, [](office::AnnouncementEditor *editor) {
        editor->titleBox()->setText(QStringLiteral("年终盘点安排"));
        editor->startBox()->setValue(QDateTime(QDate(2026, 12, 1), QTime(8, 0)));
        // The end lies after the start, as the editor's check demands; otherwise a message would
        // appear and nothing would be saved.
        editor->endBox()->setValue(QDateTime(QDate(2027, 1, 31), QTime(18, 0)));
        editor->contentBox()->setPlainText(QStringLiteral("各部门按时盘点。"));
    });
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    // Reads the first column through the grid's model, so the order compared is the one on screen.
    const auto titles = [&list] {
        QStringList out;
        for (int r = 0; r < list.grid()->model()->rowCount(); ++r)
            out << list.grid()->model()->index(r, 0).data().toString();
        return out;
    };
    const QStringList shown = titles();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.front(), QStringLiteral("年终盘点安排"));
    // A new read gives the same order.
    QSignalSpy again(&list, &office::OfficeListDialog::loaded);
    list.reload();
    ASSERT_TRUE(WaitFor(again));
    // Compares the row placed by the save with the order the server itself returns, so that the
    // two cannot drift apart.
    EXPECT_EQ(titles(), shown);
}

TEST_F(OfficeWindowsTest, NotebookListsOwnAndSharedNotesAndSavesThePrivateFlag)
{
    office::Notebook book;
    QSignalSpy loaded(&book, &office::OfficeListDialog::loaded);
    book.show();
    ASSERT_TRUE(WaitFor(loaded));
    // The administrator sees his shared note, not 张三's private one.
    ASSERT_EQ(book.table().rowCount(), 1);
    EXPECT_EQ(core::CurrentText(book.table(), QStringLiteral("title")), QStringLiteral("月底对账"));

    const QStringList messages = AddThroughEditor<office::NoteEditor>(book, [](office::NoteEditor *editor) {
        EXPECT_EQ(editor->windowTitle(), QStringLiteral("记事本资料"));
        // A new note starts out private; the flag expected after the save relies on this, as the
        // box is not touched.
        EXPECT_TRUE(editor->privateBox()->isChecked());
        editor->titleBox()->setText(QStringLiteral("私人'记事"));
        editor->contentBox()->setPlainText(QStringLiteral("只有我能看"));
        // Counts the content alone: 只有我能看 has five characters, and the title is not included.
        EXPECT_EQ(editor->charCountLabel()->text(), QStringLiteral("字符数：5"));
    });
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(book.table().rowCount(), 2);
    // The newest note heads the list, as a fresh read would show it.
    book.table().first();
    EXPECT_EQ(core::CurrentText(book.table(), QStringLiteral("title")), QStringLiteral("私人'记事"));
    EXPECT_EQ(core::CurrentText(book.table(), QStringLiteral("flag")), QStringLiteral("true"));

    // 张三 sees his own and the shared note, not the administrator's private one.
    m_server.loginAs(2, QStringLiteral("张三"), QString(), QStringLiteral("0101802,0101804,0101805"));
    // The open window is read again under the new login. That login holds 0101804, the right to
    // modify, so the refusal below comes from the author rule and not from a missing right.
    QSignalSpy again(&book, &office::OfficeListDialog::loaded);
    book.reload();
    ASSERT_TRUE(WaitFor(again));
    QStringList titles;
    for (int r = 0; r < book.table().rowCount(); ++r)
        titles << book.table().text(r, book.table().fieldIndex(u"title"));
    EXPECT_EQ(titles, (QStringList{QStringLiteral("个人备忘"), QStringLiteral("月底对账")}));
    // Another author's note is neither changed nor deleted.
    const int shared = titles.indexOf(QStringLiteral("月底对账"));
    // `shared` is a row of the table; gridRow turns it into the row of the grid, which need not be
    // the same.
    book.grid()->view()->setCurrentIndex(book.grid()->model()->index(book.grid()->model()->gridRow(shared), 1));
    coreui::ScopedMessageAnswer answers;
    book.modifyButton()->click();
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("该记事信息不是由您所新增，不能修改！")});
}

TEST_F(OfficeWindowsTest, NotebookDeletesOnlyTheOperatorsOwnTickedNotes)
{
    // 张三's note 2 shared, so that the administrator lists it beside his own note 1.
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(m_server.accountDatabase().c_str(), &db), SQLITE_OK);
        // The running server may hold a lock on the database; the statement then waits up to five
        // seconds before it fails as busy.
        sqlite3_busy_timeout(db, 5000);
        EXPECT_EQ(sqlite3_exec(db, "UPDATE oa_note SET flag=0 WHERE noteid=2", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    office::Notebook book;
    QSignalSpy loaded(&book, &office::OfficeListDialog::loaded);
    book.show();
    ASSERT_TRUE(WaitFor(loaded));
    // Newest first: 张三's note 2, then the administrator's note 1; both ticked.
    ASSERT_EQ(book.table().rowCount(), 2);
    auto *view = book.grid()->view();
    // Clears what the read selected, so that exactly the two rows chosen below are ticked.
    view->clearSelection();
    for (int r = 0; r < 2; ++r)
        view->selectionModel()->select(book.grid()->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    NoticeCatcher notice;
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    QSignalSpy done(&book, &office::OfficeListDialog::batchFinished);
    book.deleteButton()->click();
    ASSERT_TRUE(WaitFor(done));
    // The deletion's background work must be over before the table and the server are compared.
    EXPECT_TRUE(coreui::WaitForWorkers());
    EXPECT_EQ(answers.texts().value(0), QStringLiteral("是否确定删除勾选的2条记录？"));
    // Only the refused row has a line: note 2 is at row 0 and so has grid number 1. The deleted
    // note leaves no text.
    EXPECT_EQ(done.at(0).at(0).toString(), QStringLiteral("序号1：该记事信息不是由您所新增，不能删除！\r\n"));
    // The own note left the list, its selection and the server; the other stayed.
    ASSERT_EQ(book.table().rowCount(), 1);
    EXPECT_EQ(book.table().text(0, book.table().fieldIndex(u"noteid")), QStringLiteral("2"));
    // The refused row stays ticked and the deleted one takes its tick with it, which leaves one of
    // two.
    EXPECT_EQ(view->selectionModel()->selectedRows().size(), 1);
    // Asks the server directly, because a row missing from the list alone would not prove that the
    // note was deleted.
    auto exists = [](qint64 id) {
        core::HttpClient client;
        core::MemTable row;
        core::PostGetPackData(row, client, 0, QStringLiteral("oa_note"), QStringLiteral("*"),
                              QStringLiteral("noteid asc"), 1, QStringLiteral("noteid=") + QString::number(id));
        return row.rowCount() == 1;
    };
    EXPECT_FALSE(exists(1));
    EXPECT_TRUE(exists(2));
}

TEST_F(OfficeWindowsTest, AFailedReadInEachListShowsLoadFailed)
{
    const QString url = core::Session().BaseUrl;
    // Set before the lists are shown, since showing a list starts its first read.
    core::Session().BaseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(testsupport::DeadPort());
    office::DepartmentDirectory departments;
    office::AnnouncementList announcements;
    office::Notebook notebook;
    // The element type is spelled out because the three pointers have different types and the list
    // could not be deduced from them.
    for (office::OfficeListDialog *list : std::initializer_list<office::OfficeListDialog *>{&departments, &announcements, &notebook}) {
        QSignalSpy loaded(list, &office::OfficeListDialog::loaded);
        list->show();
        // The signal is also expected after a failed read; without it the test could not tell when
        // to look at the mark.
        ASSERT_TRUE(WaitFor(loaded)) << list->objectName().toStdString();
        QLabel *mark = list->grid()->loadFailedLabel();
        ASSERT_NE(mark, nullptr) << list->objectName().toStdString();
        EXPECT_TRUE(mark->isVisibleTo(list));
        EXPECT_EQ(mark->text(), QStringLiteral("加载失败"));
        EXPECT_FALSE(mark->toolTip().isEmpty());
        // The next read that works takes it away.
        core::Session().BaseUrl = url;
        QSignalSpy again(list, &office::OfficeListDialog::loaded);
        list->reload();
        ASSERT_TRUE(WaitFor(again));
        EXPECT_FALSE(mark->isVisibleTo(list));
        // The next list in the loop has to fail on its first read too.
        core::Session().BaseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(testsupport::DeadPort());
    }
    // The address belongs to the session that core::Session() shares, so the working one is put
    // back at the end.
    core::Session().BaseUrl = url;
}

#endif
