// The shell's settings and log windows against the reference server, started
// in-process on a copy of the demo company.
#ifdef RECEIPT_SHELL_WITH_SERVER

#include "Shell2TestEnv.h"
#include "support/InProcessServer.h"
#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "shell/MySettingsDialog.h"
#include "shell/SystemSettingsDialog.h"
#include "shell/SystemLogWindow.h"
#include "shell/ChangePasswordDialog.h"
#include "shell/ServerMaintenance.h"

#include "core/MemTable.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/MessageBoxes.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>

using namespace shell;
using namespace shell2test;

namespace {

// Fixture that gives each test its own in-process server, because GoogleTest builds a new fixture
// object for every TEST_F. The windows and requests under test work through the session that this
// server owns.
class ReferenceServerTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no window is opened against a
    // server that did not start.
    void SetUp() override { ASSERT_TRUE(m_server.started()); }
    // Finds a row by its content, so the tests need not know the order in which the server returns
    // rows. The first match wins; without a match the result is -1.
    static int RowOf(core::MemTable &table, const char16_t *field, const QString &value)
    {
        const int col = table.fieldIndex(QStringView(field));
        for (int row = 0; row < table.rowCount(); ++row)
            if (table.text(row, col) == value)
                return row;
        return -1;
    }
    // Changes one field through the full cycle of moving to the row, edit, set and post, so the
    // reactions of the table to an edit run too. The ASSERT macros leave only this helper: after a
    // failure the calling test is marked as failed but runs on.
    static void SetField(core::MemTable &table, int row, const char16_t *field, const QVariant &value)
    {
        ASSERT_TRUE(table.setCurrentRow(row));
        ASSERT_TRUE(table.edit());
        ASSERT_TRUE(table.setFieldValue(QStringView(field), value));
        ASSERT_TRUE(table.post());
    }

    testsupport::InProcessServer m_server;
    // Must stay declared after m_server: members are initialised in declaration order, and this
    // reference is taken from the server object.
    testsupport::ScopedSession &m_session = m_server.session();
};

} // namespace

// Edits both tables of one window, saves them with one click, then loads a second window to see
// what the server stored.
TEST_F(ReferenceServerTest, SystemSettingsSaveBothPagesInOneRequest)
{
    {
        SystemSettingsDialog window;
        // Both spies exist before show(), so a load signal cannot be emitted before anyone counts
        // it.
        QSignalSpy switches(&window, &SystemSettingsDialog::switchesLoaded);
        QSignalSpy rules(&window, &SystemSettingsDialog::rulesLoaded);
        window.show();
        ASSERT_TRUE(WaitFor(switches));
        ASSERT_TRUE(WaitFor(rules));
        core::MemTable &s = *window.switches();
        core::MemTable &r = *window.rules();
        ASSERT_GT(s.rowCount(), 20);
        ASSERT_EQ(r.rowCount(), 4);

        // A switch typed as "yes" posts "1"; decimals outside 0..6 are refused in the window.
        SetField(s, RowOf(s, u"cfgkey", QStringLiteral("amtminus")), u"cfgvalues", QStringLiteral("yes"));
        // The value is read back from the table before any save, so the change from "yes" to "1"
        // happens on the client while the field is set or posted.
        EXPECT_EQ(s.text(RowOf(s, u"cfgkey", QStringLiteral("amtminus")), s.fieldIndex(u"cfgvalues")),
                  QStringLiteral("1"));
        // The row number is reused further down to correct the value, which relies on the rows
        // keeping their order in between.
        const int point = RowOf(s, u"cfgkey", QStringLiteral("point_amt"));
        SetField(s, point, u"cfgvalues", QStringLiteral("7"));
        {
            // The inner scope ends this message recorder before the one for the real save is made,
            // so the refusal text does not count there.
            coreui::ScopedMessageAnswer answers;
            // The check runs inside click(), so its message can be tested at once, without waiting
            // for a signal.
            window.saveButton()->click();
            ASSERT_EQ(answers.texts().size(), 1);
            EXPECT_TRUE(answers.texts().first().contains(QStringLiteral("小数位数只能是 0 到 6")));
            EXPECT_TRUE(window.isVisible());
        }
        // Back inside 0..6; with 7 still in the table the save below would be refused again.
        SetField(s, point, u"cfgvalues", QStringLiteral("3"));
        // A rule: its example follows its fields.
        SetField(r, 0, u"dateseparator", true);
        // With the date separator on, the example for 1 September 2023 would read
        // SK-2023-09-01-0001.
        EXPECT_EQ(r.text(0, r.fieldIndex(u"example")),
                  QStringLiteral("SK-") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                      QStringLiteral("-0001"));
        SetField(r, 1, u"codetype", QStringLiteral("按天"));
        // The field does not keep the 按天 just set but reads 自定义, and the reloaded window must show
        // the same text.
        EXPECT_EQ(r.text(1, r.fieldIndex(u"codetype")), QStringLiteral("自定义"));

        coreui::ScopedMessageAnswer answers;
        QSignalSpy saved(&window, &SystemSettingsDialog::saveFinished);
        window.saveButton()->click();
        ASSERT_TRUE(WaitFor(saved));
        // The first argument of saveFinished is the error text; empty means the save succeeded.
        EXPECT_EQ(saved.first().first().toString(), QString());
        EXPECT_EQ(window.SavedFlag, 1);
        EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
    }
    // Read again: the server kept both pages.
    SystemSettingsDialog again;
    // This window fills its own tables from the server, so the values checked below cannot be
    // leftovers of the first window's edits.
    QSignalSpy switches(&again, &SystemSettingsDialog::switchesLoaded);
    QSignalSpy rules(&again, &SystemSettingsDialog::rulesLoaded);
    again.show();
    ASSERT_TRUE(WaitFor(switches));
    ASSERT_TRUE(WaitFor(rules));
    core::MemTable &s = *again.switches();
    core::MemTable &r = *again.rules();
    EXPECT_EQ(s.text(RowOf(s, u"cfgkey", QStringLiteral("point_amt")), s.fieldIndex(u"cfgvalues")), QStringLiteral("3"));
    EXPECT_EQ(s.text(RowOf(s, u"cfgkey", QStringLiteral("amtminus")), s.fieldIndex(u"cfgvalues")), QStringLiteral("1"));
    EXPECT_TRUE(r.value(0, r.fieldIndex(u"dateseparator")).toBool());
    EXPECT_EQ(r.text(1, r.fieldIndex(u"codetype")), QStringLiteral("自定义"));
}

TEST_F(ReferenceServerTest, MySettingsAreSavedAndTakenOverBySession)
{
    // The session values are set before the dialog is built, because the dialog starts from them:
    // 30 minutes and channel 1 are expected in its fields.
    m_server.loginAs(2, QStringLiteral("张三"), QStringLiteral("普通员工"));
    m_session->leavemin = 30;
    m_session->printwayid = 1;
    MySettingsDialog dialog;
    QSignalSpy loaded(&dialog, &MySettingsDialog::loadFinished);
    dialog.show();
    ASSERT_TRUE(WaitFor(loaded));
    // One blank entry comes first, followed by two channels. Each channel's id is kept as item
    // data, which is why the current choice is compared by id and not by position.
    ASSERT_EQ(dialog.printChannelBox()->count(), 3);
    EXPECT_EQ(dialog.printChannelBox()->itemText(0), QString());
    EXPECT_EQ(dialog.printChannelBox()->currentData().toLongLong(), 1);
    EXPECT_EQ(dialog.idleMinutesEdit()->text(), QStringLiteral("30"));

    dialog.idleMinutesEdit()->setText(QStringLiteral("-5"));
    // setText() does not emit editingFinished, so the signal is sent by hand to run the correction
    // that turns -5 into 0.
    Q_EMIT dialog.idleMinutesEdit()->editingFinished();
    EXPECT_EQ(dialog.idleMinutesEdit()->text(), QStringLiteral("0"));
    dialog.idleMinutesEdit()->setText(QStringLiteral("10"));
    // findText() gives -1 for an unknown name, which would clear the choice; the check for channel
    // 2 after the save would then fail.
    dialog.printChannelBox()->setCurrentIndex(
        dialog.printChannelBox()->findText(QStringLiteral("财务打印机")));
    QSignalSpy saved(&dialog, &MySettingsDialog::saveFinished);
    coreui::ScopedMessageAnswer answers;
    dialog.saveButton()->click();
    ASSERT_TRUE(WaitFor(saved));
    EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
    // The save must also update the running session, with id and name of the channel together, so
    // that the new values hold without another log-in.
    EXPECT_EQ(m_session->leavemin, 10);
    EXPECT_EQ(m_session->printwayid, 2);
    EXPECT_EQ(m_session->printwayname, QStringLiteral("财务打印机"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(ReferenceServerTest, PasswordChangeAndTheAdministratorsReset)
{
    m_server.loginAs(2, QStringLiteral("张三"), QStringLiteral("普通员工"));
    {
        // One dialog goes through four attempts in turn: a refused reset, a mismatch, a wrong old
        // password and a good change. The fields keep their text between attempts, so each step
        // sets only what differs.
        ChangePasswordDialog dialog;
        dialog.show();
        coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
        // Not an administrator: the reset is refused before anything is sent.
        dialog.resetButton()->click();
        ASSERT_EQ(answers.texts().size(), 1);
        // Any question would be answered with Yes, so the single message must be a refusal and not
        // the reset question.
        EXPECT_FALSE(answers.texts().first().contains(QStringLiteral("是否确定重置登陆密码为空")));
        answers.clear();
        // The two texts differ only in case, so the comparison must be case-sensitive. The old
        // password is still blank here, yet the mismatch is what gets reported.
        dialog.newPasswordEdit()->setText(QStringLiteral("Abc"));
        dialog.repeatPasswordEdit()->setText(QStringLiteral("abc"));
        dialog.saveButton()->click();
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("两次新密码不一致，请重新输入！")});
        answers.clear();
        dialog.oldPasswordEdit()->setText(QStringLiteral("wrong"));
        dialog.repeatPasswordEdit()->setText(QStringLiteral("Abc"));
        // Made only now, since the mismatch above is reported without waiting for this signal.
        // From here on the server's verdict arrives through it.
        QSignalSpy saved(&dialog, &ChangePasswordDialog::saveFinished);
        dialog.saveButton()->click();
        ASSERT_TRUE(WaitFor(saved));
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("原密码错误，请重新输入！")});
        EXPECT_TRUE(dialog.isVisible());
        answers.clear();
        dialog.oldPasswordEdit()->setText(QStringLiteral("123456"));
        dialog.saveButton()->click();
        // The spy is not cleared after the wrong password, so this waits for the second signal in
        // total.
        ASSERT_TRUE(WaitFor(saved, 2));
        EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // The server itself refuses a reset sent from an operator's own session,
    // whatever the client checked: 张三's password stays "Abc".
    {
        core::HttpClient client;
        EXPECT_FALSE(core::PostLoginPwd(client, 0, QString(), QString(), 2).isEmpty());
        // Changing "Abc" to "Abc" alters nothing, but it succeeds only if the old password
        // matches, which proves that the refused reset left it alone. An empty return text means
        // success.
        EXPECT_EQ(core::PostLoginPwd(client, 2, QStringLiteral("Abc"), QStringLiteral("Abc"), 2), QString());
    }
    // The same button is now pressed in an administrator's session, where the question appears, is
    // answered with Yes and the reset goes out.
    m_server.loginAs(1, QStringLiteral("管理员"), QStringLiteral("管理员权限"));
    ChangePasswordDialog dialog;
    dialog.show();
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    QSignalSpy saved(&dialog, &ChangePasswordDialog::saveFinished);
    dialog.resetButton()->click();
    ASSERT_TRUE(WaitFor(saved));
    EXPECT_EQ(dialog.PwdEditFlag(), 0);
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("是否确定重置登陆密码为空？")});
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The administrator's reset did empty the password.
    core::HttpClient client;
    EXPECT_EQ(core::PostLoginPwd(client, 2, QString(), QStringLiteral("new"), 1), QString());
}

TEST_F(ReferenceServerTest, SystemLogPagesSearchesAndDeletes)
{
    // Three changes of today for the log.
    for (int minutes : {5, 6, 7}) {
        // Each round saves a different number of minutes, so every save is a real change for the
        // log.
        m_server.loginAs(2, QStringLiteral("张三"), QStringLiteral("普通员工"));
        MySettingsDialog dialog;
        QSignalSpy loaded(&dialog, &MySettingsDialog::loadFinished);
        dialog.show();
        ASSERT_TRUE(WaitFor(loaded));
        dialog.idleMinutesEdit()->setText(QString::number(minutes));
        QSignalSpy saved(&dialog, &MySettingsDialog::saveFinished);
        dialog.saveButton()->click();
        ASSERT_TRUE(WaitFor(saved));
    }
    m_server.loginAs(1, QStringLiteral("管理员"), QStringLiteral("管理员权限"));
    SystemLogWindow window;
    QSignalSpy loaded(&window, &SystemLogWindow::pageLoaded);
    window.show();
    ASSERT_TRUE(WaitFor(loaded));
    EXPECT_EQ(window.dateTree()->currentItem()->text(0), QStringLiteral("今日"));
    const int today = window.rows()->rowCount();
    // A lower bound, because the log may hold other entries of today besides the three saves.
    EXPECT_GE(today, 3);
    EXPECT_EQ(window.PageCount, 1);
    // One page: every paging button off.
    for (QPushButton *b : {window.firstPageButton(), window.priorPageButton(), window.nextPageButton(),
                           window.lastPageButton(), window.allRowsButton()})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_EQ(window.statusPanel(0)->text(), QStringLiteral("总记录：") + QString::number(today));

    // A keyword with a quote is sent doubled and finds nothing.
    window.keywordEdit()->setText(QStringLiteral("no'such"));
    window.searchButton()->click();
    // The counts passed to WaitFor add up over the whole test: load 1 came from opening the
    // window, 2 from this search and 3 from the search with the keyword removed.
    ASSERT_TRUE(WaitFor(loaded, 2));
    EXPECT_EQ(window.rows()->rowCount(), 0);

    window.keywordEdit()->setText(QString());
    window.searchButton()->click();
    ASSERT_TRUE(WaitFor(loaded, 3));
    const int all = window.rows()->rowCount();
    ASSERT_GE(all, 3);

    // Delete the first two rows shown.
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    // selectRow() replaces the selection, while the following select() adds row 1 to it without
    // clearing. The question must therefore speak of 2 records.
    window.grid()->view()->selectRow(0);
    window.grid()->view()->selectionModel()->select(window.grid()->model()->index(1, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QSignalSpy deleted(&window, &SystemLogWindow::deleteFinished);
    window.deleteButton()->click();
    ASSERT_TRUE(WaitFor(deleted));
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("是否确定删除勾选的2条记录？")});
    // By the time deleteFinished arrives the window already shows the reduced list, so no further
    // load is awaited.
    EXPECT_EQ(window.rows()->rowCount(), all - 2);
}

TEST_F(ReferenceServerTest, RefreshAndBackupWithItsDownload)
{
    QWidget mainWindow;
    mainWindow.show();
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    ServerMaintenance::StartServerRefresh(0, &mainWindow);
    // The refresh ends after the call has returned; qWaitFor keeps the event loop running until
    // its message turns up or 20 seconds pass.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !answers.texts().isEmpty(); }, 20000));
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("刷新成功！")});
    answers.clear();

    const QString local = QDir(m_session->AppDir).filePath(QStringLiteral("backup-copy.db"));
    QStringList proposed;
    // Stands in for the save dialog: it records the proposed name and returns a fixed path in the
    // session's AppDir.
    ServerMaintenance::setSaveFileChooser([&](QWidget *, const QString &name) {
        proposed << name;
        return local;
    });
    ServerMaintenance::StartBackup(&mainWindow);
    // Two messages are due: the question after the backup, answered with Yes, and the report once
    // the download is done.
    EXPECT_TRUE(QTest::qWaitFor([&] { return answers.texts().size() >= 2; }, 30000));
    // The chooser holds references to local variables of this test, so it has to be removed before
    // they go out of scope.
    ServerMaintenance::setSaveFileChooser({});
    ASSERT_EQ(answers.texts().size(), 2);
    EXPECT_TRUE(answers.texts().at(0).startsWith(QStringLiteral("备份成功！已备份到服务器电脑上：")));
    EXPECT_TRUE(answers.texts().at(0).endsWith(QStringLiteral("是否将该备份文件下载到本机电脑上？")));
    EXPECT_EQ(answers.texts().at(1), QStringLiteral("下载成功！已下载到本机电脑上：") + local);
    ASSERT_EQ(proposed.size(), 1);
    // The proposal must be a bare file name, without any folder from the server's path.
    EXPECT_FALSE(proposed.first().contains(QLatin1Char('/')));
    EXPECT_GT(QFileInfo(local).size(), 0);
}

#endif
