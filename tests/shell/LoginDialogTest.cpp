/*
 * Drives the log-in dialog against a running reference server and reads the outcome from the
 * recorded message boxes, the process-wide session and the configuration file. A log-in goes
 * through the dialog's own controls: account set list, operator list, password, button, then a
 * wait for the finished signal. Since the session is global, it outlives the dialog that filled
 * it, and later dialogs in a test start from what earlier ones left. Modal dialogs block their
 * caller, so tests of them act from timers that fire inside the nested event loop.
 */
#include "ReferenceServer.h"

#include "shell/ChangePasswordDialog.h"
#include "shell/ConnectionDialog.h"
#include "shell/LoginDialog.h"
#include "shell/LoginPickBox.h"
#include "shell/LoginPopupPanel.h"
#include "shell/RememberedLogin.h"
#include "shell/SecretStore.h"
#include "shell/ServerHandshake.h"
#include "shell/ShellFactoryNames.h"

#include "core/ClientSession.h"
#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWindow>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>

using shell::LoginDialog;

namespace {

class LoginDialogTest : public shelltest::ReferenceServerSuite
{
protected:
    // Leaves a session that is connected but not logged in. The two client fields are set after
    // ConnectSession, so nothing it stores can replace them.
    void SetUp() override
    {
        ReferenceServerSuite::SetUp();
        ConnectSession();
        core::Session().loginclt = QStringLiteral("127.0.0.1:6082");
        core::Session().loginmachine = QStringLiteral("PC@test@");
    }

    // Opens a list and waits for its rows.
    static QString OpenList(LoginDialog &dialog, bool operators)
    {
        // The spy has to exist before the list opens, or an early signal would be lost. Its wait
        // counts just the signals that arrive after it starts, so the rows must come in
        // asynchronously.
        QSignalSpy loaded(&dialog, &LoginDialog::popupLoaded);
        if (operators)
            dialog.dropDownOperators();
        else
            dialog.dropDownAccountSets();
        EXPECT_TRUE(loaded.wait(60000));
        // After a timeout this is an empty string, which differs from the "ok" the callers compare
        // with, so they fail as well.
        return loaded.isEmpty() ? QString() : loaded.first().first().toString();
    }

    static bool PickByName(LoginDialog &dialog, const QString &column, const QString &name)
    {
        // The row number found in the table is used directly to select in the view, so both must
        // keep the same order. Names are compared exactly, and with duplicates the first row wins.
        const core::MemTable &table = dialog.popupTable();
        const int col = table.fieldIndex(column);
        for (int row = 0; row < table.rowCount(); ++row) {
            if (table.text(row, col) == name) {
                dialog.pickPanel()->list()->selectRow(row);
                dialog.pickCurrentRow();
                return true;
            }
        }
        return false;
    }

    // Chooses account set and operator through the lists and logs in.
    static bool LogIn(LoginDialog &dialog, const QString &account, const QString &op, const QString &password,
                      bool remember)
    {
        // The account set comes first because the operator list refuses to open without one. In
        // lock mode both boxes are disabled; then `account` and `op` are ignored and the dialog
        // logs in with what it already shows.
        if (dialog.accountSetBox()->isEnabled()) {
            EXPECT_EQ(OpenList(dialog, false), QStringLiteral("ok"));
            EXPECT_TRUE(PickByName(dialog, QStringLiteral("accountname"), account));
        }
        if (dialog.operatorBox()->isEnabled()) {
            EXPECT_EQ(OpenList(dialog, true), QStringLiteral("ok"));
            EXPECT_TRUE(PickByName(dialog, QStringLiteral("name"), op));
        }
        dialog.passwordEdit()->setText(password);
        // A disabled box keeps its state, so `remember` has no effect in lock mode.
        if (dialog.rememberPasswordBox()->isEnabled())
            dialog.rememberPasswordBox()->setChecked(remember);
        // The signal's first argument tells success from refusal. A refused log-in has to emit it
        // too, otherwise the wait below would run its full 60 seconds and fail. A password dialog
        // opened by the log-in also runs inside this wait.
        QSignalSpy finished(&dialog, &LoginDialog::loginFinished);
        QTest::mouseClick(dialog.loginButton(), Qt::LeftButton);
        EXPECT_TRUE(finished.wait(60000));
        return !finished.isEmpty() && finished.first().first().toBool();
    }

    // Logs in through a start-up dialog of its own, closed again afterwards.
    static bool LogInAtStartUp(const QString &account, const QString &op, const QString &password, bool remember)
    {
        // The dialog is destroyed on return, but the log-in stays in the global session, where the
        // next dialog of the test finds it.
        LoginDialog first;
        first.setLoginMode(shell::LoginStartup);
        first.show();
        return LogIn(first, account, op, password, remember);
    }

    // Built anew for each call, so it should be called after the log-in whose stored values are to
    // be checked.
    QSettings Ini() { return {shell::ConfigIniPath(m_folder.path()), QSettings::IniFormat}; }

    // Whether the session reads a table.
    static bool ReadsUnits()
    {
        // Used as a probe: the rows don't matter, just whether the server answers a read under the
        // session's current token.
        core::HttpClient client;
        core::MemTable units(QStringLiteral("T"));
        return core::PostGetPackData(units, client, 0, QStringLiteral("aa_unit a"), QStringLiteral("*"), QString(), 1,
                                     QString())
            .Loaded;
    }
};

// These must match the reference server's demo data. kClerkId has to be the operator id of kClerk,
// because some requests name the clerk by id while the dialog picks by name.
const QString kAccount = QStringLiteral("演示账套");
const QString kAdmin = QStringLiteral("管理员");
const QString kClerk = QStringLiteral("张三");
constexpr int kClerkId = 2;

TEST_F(LoginDialogTest, StartUpLogInWithRememberSealsThePassword)
{
    // Records the texts of the message boxes while it is in scope. The empty list after the log-in
    // shows that none appeared.
    coreui::ScopedMessageAnswer answers;
    LoginDialog dialog;
    dialog.setLoginMode(shell::LoginStartup);
    dialog.show();
    EXPECT_TRUE(dialog.serverSettingsButton()->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.accountSetBox()->text(), QString()); // nothing remembered yet
    ASSERT_TRUE(LogIn(dialog, kAccount, kAdmin, QStringLiteral("admin123"), true));
    EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();

    // A reference to the live global session, not a snapshot, so the comparisons with the file
    // below use the ids the server has just given.
    const core::ClientSession &session = core::Session();
    EXPECT_TRUE(session.LoggedIn);
    EXPECT_EQ(session.AccountSetName, kAccount);
    EXPECT_GT(session.accountid, 0);
    EXPECT_EQ(session.OperatorName, kAdmin);
    EXPECT_GT(session.opid, 0);
    EXPECT_EQ(session.rightname, QStringLiteral("管理员权限"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    QSettings ini = Ini();
    EXPECT_EQ(ini.value(QStringLiteral("Other/dbid")).toInt(), session.accountid);
    EXPECT_EQ(ini.value(QStringLiteral("Other/dbname")).toString(), kAccount);
    EXPECT_EQ(ini.value(QStringLiteral("Other/myid")).toInt(), session.opid);
    EXPECT_EQ(ini.value(QStringLiteral("Other/myname")).toString(), kAdmin);
    const QString sealed = ini.value(QStringLiteral("Other/mypwd")).toString();
    EXPECT_TRUE(sealed.startsWith(QStringLiteral("v1:")));
    EXPECT_EQ(shell::SecretStore::Unprotect(sealed), QStringLiteral("admin123"));
    // The raw bytes are searched as well, so a plain password would be found under whatever key it
    // was written, not just under mypwd.
    QFile file(shell::ConfigIniPath(m_folder.path()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("admin123"));

    // The next start shows the remembered log-in.
    LoginDialog next;
    next.setLoginMode(shell::LoginStartup);
    next.show();
    EXPECT_EQ(next.accountSetBox()->text(), kAccount);
    // The tag carries the id behind the displayed name. It has to come back too, since the name
    // alone would not show which account set is chosen.
    EXPECT_EQ(next.accountSetBox()->tag(), session.accountid);
    EXPECT_EQ(next.operatorBox()->text(), kAdmin);
    EXPECT_EQ(next.passwordEdit()->text(), QStringLiteral("admin123"));
    EXPECT_TRUE(next.rememberPasswordBox()->isChecked());
}

TEST_F(LoginDialogTest, RememberOffClearsTheRememberedLogIn)
{
    // The old values are all non-zero or non-empty, so the zeros and empty strings found at the
    // end can come just from this log-in.
    shell::RememberedLogin old{5, QStringLiteral("旧账套"), 9, QStringLiteral("旧人"), QStringLiteral("oldpw")};
    ASSERT_TRUE(old.write(m_folder.path()));
    coreui::ScopedMessageAnswer answers;
    LoginDialog dialog;
    dialog.setLoginMode(shell::LoginStartup);
    dialog.show();
    ASSERT_TRUE(LogIn(dialog, kAccount, kAdmin, QStringLiteral("admin123"), false));
    QSettings ini = Ini();
    // A missing key also reads as 0 or as an empty string, so the test accepts both ways of
    // clearing: removing the keys or writing empty values.
    EXPECT_EQ(ini.value(QStringLiteral("Other/dbid")).toInt(), 0);
    EXPECT_EQ(ini.value(QStringLiteral("Other/dbname")).toString(), QString());
    EXPECT_EQ(ini.value(QStringLiteral("Other/myid")).toInt(), 0);
    EXPECT_EQ(ini.value(QStringLiteral("Other/myname")).toString(), QString());
    EXPECT_EQ(ini.value(QStringLiteral("Other/mypwd")).toString(), QString());
}

TEST_F(LoginDialogTest, WrongPasswordIsRefusedAndChangesNothing)
{
    coreui::ScopedMessageAnswer answers;
    LoginDialog dialog;
    dialog.setLoginMode(shell::LoginStartup);
    dialog.show();
    // Remember is switched on here on purpose: that no file exists afterwards shows that the
    // configuration is written after a successful log-in, not when the button is pressed.
    EXPECT_FALSE(LogIn(dialog, kAccount, kAdmin, QStringLiteral("nope"), true));
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("操作员或密码错误，请重新输入！")});
    EXPECT_FALSE(core::Session().LoggedIn);
    EXPECT_EQ(core::Session().opid, 0);
    EXPECT_FALSE(QFile::exists(shell::ConfigIniPath(m_folder.path())));
    // The dialog stays open so that the operator can try again.
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(LoginDialogTest, LockModeLogsTheSameOperatorInAndNeverWritesConfig)
{
    coreui::ScopedMessageAnswer answers;
    ASSERT_TRUE(LogInAtStartUp(kAccount, kAdmin, QStringLiteral("admin123"), true));
    // The start-up log-in has just written this file. With it removed, its presence at the end
    // would mean that the lock wrote it, although remember is passed as true again.
    QFile::remove(shell::ConfigIniPath(m_folder.path()));
    LoginDialog lock;
    lock.setLoginMode(shell::LoginLock);
    lock.show();
    // Just the logged-in state is dropped. The account set and operator stay in the session, which
    // is how the disabled boxes can still show whom the lock belongs to.
    EXPECT_FALSE(core::Session().LoggedIn); // cleared while the dialog runs
    EXPECT_EQ(lock.windowTitle(), QStringLiteral("离开锁定"));
    auto *heading = lock.findChild<QLabel *>(QStringLiteral("dialogHeading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("离开锁定"));
    EXPECT_FALSE(lock.accountSetBox()->isEnabled());
    EXPECT_FALSE(lock.operatorBox()->isEnabled());
    EXPECT_FALSE(lock.rememberPasswordBox()->isEnabled());
    EXPECT_EQ(lock.operatorBox()->text(), kAdmin);
    ASSERT_TRUE(LogIn(lock, kAccount, kAdmin, QStringLiteral("admin123"), true));
    EXPECT_TRUE(core::Session().LoggedIn);
    EXPECT_FALSE(QFile::exists(shell::ConfigIniPath(m_folder.path())));
}

TEST_F(LoginDialogTest, ChangeOfOperatorTakesTheNewOperatorsRights)
{
    coreui::ScopedMessageAnswer answers;
    ASSERT_TRUE(LogInAtStartUp(kAccount, kAdmin, QStringLiteral("admin123"), false));
    // Copied now, because the second log-in overwrites the id in the session.
    const int adminId = core::Session().opid;
    LoginDialog change;
    change.setLoginMode(shell::LoginChangeOperator);
    change.show();
    EXPECT_EQ(change.accountSetBox()->text(), kAccount); // the current account set
    // The operator starts empty, so the new one has to be chosen, while the account set is carried
    // over from the running session.
    EXPECT_EQ(change.operatorBox()->text(), QString());
    ASSERT_TRUE(LogIn(change, kAccount, QStringLiteral("张三"), QStringLiteral("123456"), false));
    EXPECT_NE(core::Session().opid, adminId);
    EXPECT_EQ(core::Session().OperatorName, QStringLiteral("张三"));
    // The rights name must be replaced along with the operator; a leftover from the administrator
    // would give the clerk the wrong rights.
    EXPECT_NE(core::Session().rightname, QStringLiteral("管理员权限"));
}

TEST_F(LoginDialogTest, ModeFourAndCancelQuestions)
{
    coreui::ScopedMessageAnswer answers(QMessageBox::No);
    LoginDialog dialog;
    dialog.setLoginMode(shell::LoginChangeAccountSet);
    dialog.show();
    EXPECT_EQ(dialog.accountSetBox()->text(), QString());
    EXPECT_FALSE(dialog.serverSettingsButton()->isVisibleTo(&dialog));
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible()); // No keeps the dialog
    // The same recorder goes on with a new answer and is not cleared, so the check below finds the
    // question twice: once for the No and once for the Yes.
    answers.setAnswer(QMessageBox::Yes);
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.exitRequested());
    EXPECT_EQ(answers.texts(), (QStringList{QStringLiteral("是否确定退出系统？"), QStringLiteral("是否确定退出系统？")}));

    LoginDialog change;
    change.setLoginMode(shell::LoginChangeOperator);
    change.show();
    answers.clear();
    // The answer is still Yes. Giving up a change of operator has its own question and requests no
    // exit, because the previous log-in is still there to return to.
    QTest::mouseClick(change.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("是否确定取消更换操作员？")});
    EXPECT_FALSE(change.exitRequested());
}

TEST_F(LoginDialogTest, ListsNeedAnAccountSetAndSearchSafely)
{
    coreui::ScopedMessageAnswer answers;
    LoginDialog dialog;
    dialog.setLoginMode(shell::LoginChangeAccountSet);
    dialog.show();
    // With no account set chosen there is nothing to list operators for, so the refusal comes as a
    // message and the panel stays closed.
    dialog.dropDownOperators();
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("请先选择账套！")});
    EXPECT_FALSE(dialog.pickPanel()->isVisible());
    EXPECT_TRUE(dialog.loginButton()->isEnabled());
    answers.clear();
    dialog.logIn();
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("账套不能为空，请重新选择！")});

    EXPECT_EQ(OpenList(dialog, false), QStringLiteral("ok"));
    EXPECT_GE(dialog.popupTable().rowCount(), 1);
    // A quote in the search is sent doubled and finds nothing.
    QSignalSpy loaded(&dialog, &LoginDialog::popupLoaded);
    // Changing the text starts a new load, which the fresh spy catches. Doubling the quote keeps
    // it inside the SQL string literal: 演示' becomes '%演示''%', where a single quote would end the
    // literal early.
    dialog.pickPanel()->searchEdit()->setText(QStringLiteral("演示'"));
    ASSERT_TRUE(loaded.wait(60000));
    EXPECT_EQ(dialog.pickFilter(), QStringLiteral(" a.accountname like '%演示''%'"));
    EXPECT_EQ(dialog.popupTable().rowCount(), 0);
    // Picking from an empty list empties both boxes.
    dialog.accountSetBox()->setPick(1, QStringLiteral("x"));
    dialog.operatorBox()->setPick(2, QStringLiteral("y"));
    // Both boxes were filled by hand just before, so the clearing can be seen. The operator goes
    // too, although the panel lists account sets, because an operator belongs to the account set
    // it was chosen from.
    dialog.pickCurrentRow();
    EXPECT_EQ(dialog.accountSetBox()->tag(), 0);
    EXPECT_EQ(dialog.operatorBox()->text(), QString());
}

TEST_F(LoginDialogTest, OperatorListShowsTheAdministratorFlagAsACheckBox)
{
    LoginDialog dialog;
    dialog.show();
    ASSERT_EQ(OpenList(dialog, false), QStringLiteral("ok"));
    // The pointer is kept across the second list, so the panel has to refill this same model: it
    // shows one column for account sets and later five for operators.
    const QAbstractItemModel *model = dialog.pickPanel()->list()->model();
    ASSERT_EQ(model->columnCount(), 1);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("账套名称"));
    ASSERT_TRUE(PickByName(dialog, QStringLiteral("accountname"), kAccount));

    ASSERT_EQ(OpenList(dialog, true), QStringLiteral("ok"));
    QStringList captions;
    for (int c = 0; c < model->columnCount(); ++c)
        captions.append(model->headerData(c, Qt::Horizontal).toString());
    EXPECT_EQ(captions, QStringList({QStringLiteral("员工编号"), QStringLiteral("员工姓名"), QStringLiteral("助记码"),
                                     QStringLiteral("业务部门"), QStringLiteral("管理员")}));
    // Every code and name reads whole, and the panel is wide enough for the
    // five columns side by side.
    QTableView *list = dialog.pickPanel()->list();
    // Lets pending layout and resize events run first, as widths measured before them would not be
    // final.
    QCoreApplication::processEvents();
    const core::MemTable &rows = dialog.popupTable();
    // The sum of the five widths must fit the viewport, so no horizontal scrolling is needed. The
    // loop after it wants the first two columns strictly wider than their texts, which leaves some
    // room at the cell edges.
    int total = 0;
    for (int c = 0; c < 5; ++c)
        total += list->horizontalHeader()->sectionSize(c);
    EXPECT_LE(total, list->viewport()->width());
    for (int row = 0; row < rows.rowCount(); ++row)
        for (const int c : {0, 1})
            EXPECT_GT(list->horizontalHeader()->sectionSize(c),
                      list->fontMetrics().horizontalAdvance(model->index(row, c).data().toString()))
                << row << " " << c;
    // Position of the field in the loaded table. It need not equal the view's column, which is 4
    // for this flag, so the table is read with `flag` and the model with 4.
    const int flag = rows.fieldIndex(u"gly_flag");
    ASSERT_GE(flag, 0);
    // Equal row counts are needed before one row number may index both the table and the model.
    ASSERT_EQ(model->rowCount(), rows.rowCount());
    // Both kinds are counted because the loop alone would also pass if all rows were of one kind,
    // and then either the checked or the unchecked state would go untested.
    int administrators = 0, others = 0;
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QModelIndex cell = model->index(row, 4);
        const bool admin = rows.value(row, flag).toBool();
        (admin ? administrators : others) += 1;
        // A check box, never the words "true" or "false".
        EXPECT_EQ(cell.data(Qt::DisplayRole).toString(), QString()) << row;
        EXPECT_EQ(cell.data(Qt::CheckStateRole).toInt(), admin ? Qt::Checked : Qt::Unchecked) << row;
        // The box only displays the flag; a click in the list picks a row and must not change an
        // operator's rights.
        EXPECT_FALSE(cell.flags() & (Qt::ItemIsUserCheckable | Qt::ItemIsEditable)) << row;
        EXPECT_EQ(model->index(row, 1).data().toString(), rows.text(row, rows.fieldIndex(u"name")));
    }
    EXPECT_GE(administrators, 1);
    EXPECT_GE(others, 1);
    // Picking still takes the row under the cursor.
    ASSERT_TRUE(PickByName(dialog, QStringLiteral("name"), kAdmin));
    EXPECT_EQ(dialog.operatorBox()->text(), kAdmin);
}

// Every way out of the lock and of the change of account set other than a
// log-in asks before the program ends: the desktop's close box (a close event
// through the window system), Alt+F4 (a close of the widget) and "取消(&C)".
struct LeaveCase
{
    // Becomes the test's name, so it must be unique and made of letters and digits.
    const char *name;
    int mode;
    // Called twice on the same dialog, first with No and then with Yes as the answer.
    void (*leave)(LoginDialog &);
};

void CloseThroughTheWindowSystem(LoginDialog &dialog)
{
    // A widget has no window handle until its native window exists, so the dialog must have been
    // shown before this is called.
    dialog.windowHandle()->close();
}
void CloseTheWidget(LoginDialog &dialog)
{
    dialog.close();
}
void ClickCancel(LoginDialog &dialog)
{
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
}
void PressEscape(LoginDialog &dialog)
{
    // The key goes to the password box, from where an unhandled key press travels up to the
    // dialog, as it does for a user typing there.
    QTest::keyClick(dialog.passwordEdit(), Qt::Key_Escape);
}

void PrintTo(const LeaveCase &c, std::ostream *out)
{
    *out << c.name;
}

// LoginDialogTest already derives from the test base class, so the parameter comes in through the
// interface class; a second test base would make the fixture ambiguous.
class LeaveLockTest : public LoginDialogTest, public ::testing::WithParamInterface<LeaveCase>
{
};

TEST_P(LeaveLockTest, AsksBeforeLeavingAndNoKeepsTheDialog)
{
    // The session is filled by hand instead of by a log-in. The lock needs an operator to show,
    // and leaving it sends no password.
    core::Session().accountid = 1;
    core::Session().AccountSetName = kAccount;
    core::Session().opid = 1;
    core::Session().OperatorName = kAdmin;
    coreui::ScopedMessageAnswer answers(QMessageBox::No);
    LoginDialog dialog;
    dialog.setLoginMode(GetParam().mode);
    dialog.show();
    // A close through the window system needs a window that is really on screen, so the test stops
    // here if it never gets exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    GetParam().leave(dialog);
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("是否确定退出系统？")});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.exitRequested());
    EXPECT_FALSE(core::Session().LoggedIn);

    // Cleared so that the second attempt is checked alone: it must ask exactly once more. The
    // first refusal must leave the dialog able to ask again.
    answers.clear();
    answers.setAnswer(QMessageBox::Yes);
    GetParam().leave(dialog);
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("是否确定退出系统？")});
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // The result alone says just that no log-in took place. This flag is what tells the caller to
    // end the program.
    EXPECT_TRUE(dialog.exitRequested());
    EXPECT_FALSE(core::Session().LoggedIn);
}

// Three ways out for each of two modes give six cases. Escape is not among them because it doesn't
// leave the lock; the next test covers it.
INSTANTIATE_TEST_SUITE_P(
    Ways, LeaveLockTest,
    ::testing::Values(LeaveCase{"LockCloseBox", shell::LoginLock, CloseThroughTheWindowSystem},
                      LeaveCase{"LockAltF4", shell::LoginLock, CloseTheWidget},
                      LeaveCase{"LockCancel", shell::LoginLock, ClickCancel},
                      LeaveCase{"AccountSetCloseBox", shell::LoginChangeAccountSet, CloseThroughTheWindowSystem},
                      LeaveCase{"AccountSetAltF4", shell::LoginChangeAccountSet, CloseTheWidget},
                      LeaveCase{"AccountSetCancel", shell::LoginChangeAccountSet, ClickCancel}),
    [](const ::testing::TestParamInfo<LeaveCase> &info) { return std::string(info.param.name); });

TEST_F(LoginDialogTest, EscapeDoesNotLeaveTheLock)
{
    // QDialog normally turns Escape into a reject. With Yes prepared, even a question asked on the
    // way would let the dialog close, so its staying visible shows that Escape was stopped.
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    LoginDialog dialog;
    dialog.setLoginMode(shell::LoginLock);
    dialog.show();
    PressEscape(dialog);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.exitRequested());
}

TEST_F(LoginDialogTest, EnterLogsInFromThePasswordBoxAndFromTheDialog)
{
    coreui::ScopedMessageAnswer answers;
    LoginDialog dialog;
    dialog.setLoginMode(shell::LoginChangeAccountSet);
    dialog.show();
    EXPECT_TRUE(dialog.loginButton()->isDefault());
    // Enter in the password box tries the log-in once.
    QTest::keyClick(dialog.passwordEdit(), Qt::Key_Return);
    // One text means one attempt. The password box and the default button could both react to the
    // same Return, and then the message would be listed twice.
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("账套不能为空，请重新选择！")});
    // Enter on another control of the dialog does too.
    answers.clear();
    // Key_Enter is the keypad key and Key_Return the main one; both must work. The check box does
    // not use the key itself, so it reaches the dialog and its default button.
    QTest::keyClick(dialog.rememberPasswordBox(), Qt::Key_Enter);
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("账套不能为空，请重新选择！")});

    EXPECT_EQ(OpenList(dialog, false), QStringLiteral("ok"));
    ASSERT_TRUE(PickByName(dialog, QStringLiteral("accountname"), kAccount));
    EXPECT_EQ(OpenList(dialog, true), QStringLiteral("ok"));
    ASSERT_TRUE(PickByName(dialog, QStringLiteral("name"), kAdmin));
    dialog.passwordEdit()->setText(QStringLiteral("admin123"));
    answers.clear();
    // Counts the completed log-ins. The final size of 1 rules out that a single Return sent two
    // requests.
    QSignalSpy finished(&dialog, &LoginDialog::loginFinished);
    QTest::keyClick(dialog.passwordEdit(), Qt::Key_Return);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// "修改服务器配置" hides the log-in dialog while the connection dialog runs;
// the connection dialog closing must not end the program, and the log-in
// dialog comes back.
TEST_F(LoginDialogTest, ChangeOfServerFromTheLogInKeepsTheProgramRunning)
{
    coreui::ScopedMessageAnswer answers;
    // A precondition: if the application did not quit on the last closed window, the test could
    // not notice the error it looks for.
    ASSERT_TRUE(QGuiApplication::quitOnLastWindowClosed());
    LoginDialog dialog;
    dialog.setLoginMode(shell::LoginStartup);
    bool visibleAfter = false;
    bool closedByTest = false;
    // Cancels the connection dialog as soon as it runs.
    QTimer closer;
    // Polls because the connection dialog blocks its caller while it runs. The timer is stopped
    // before the click, so the button is pressed once.
    QObject::connect(&closer, &QTimer::timeout, [&closer] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            if (modal->objectName() == QStringLiteral("connectionDialog")) {
                closer.stop();
                QTest::mouseClick(modal->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
            }
        }
    });
    // Queued now and run when exec() below has started its event loop. The click on the server
    // button returns after the connection dialog has closed, so visibleAfter is read at the moment
    // the log-in dialog should be back.
    QTimer::singleShot(0, &dialog, [&] {
        closer.start(10);
        QTest::mouseClick(dialog.serverSettingsButton(), Qt::LeftButton);
        visibleAfter = dialog.isVisible();
        // A quit caused by the closing connection dialog would end this
        // dialog's run before the test does.
        QTimer::singleShot(200, &dialog, [&] {
            closedByTest = true;
            dialog.done(QDialog::Accepted);
        });
    });
    // Run as the start-up runs it: modal, before the program's event loop.
    dialog.exec();
    // False if exec() returned before the 200 ms timer fired, which is what a quit caused by the
    // hidden log-in dialog would do.
    EXPECT_TRUE(closedByTest);
    EXPECT_TRUE(visibleAfter);
    EXPECT_EQ(dialog.loginMode(), shell::LoginStartup);
    EXPECT_TRUE(core::Session().ServerConnected);
    // Whatever the change of server does to this setting meanwhile, it must be on again, or the
    // program would go on running after its last window closes.
    EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed());
}

// The whole life of a session through the client's own code: the log-in
// dialog's lists before a log-in, work, a change of operator, a lock, the
// log-out; each log-in replaces the token, an ended token opens nothing, and
// no token is ever written to the program folder (configuration, remembered
// log-in, logs).
TEST_F(LoginDialogTest, EachLogInGetsItsOwnTokenAndNoneIsWrittenAnywhere)
{
    coreui::ScopedMessageAnswer answers;
    auto works = [] {
        core::HttpClient client;
        core::MemTable units(QStringLiteral("T"));
        return core::PostGetPackData(units, client, 0, QStringLiteral("aa_unit a"), QStringLiteral("*"), QString(), 1,
                                     QString())
            .Loaded;
    };
    // Probes with another token and puts the current one back before returning, so the checks that
    // follow still run as the logged-in operator.
    auto worksWith = [&works](const QByteArray &token) {
        const QByteArray current = core::Session().SessionToken;
        core::Session().SessionToken = token;
        const bool ok = works();
        core::Session().SessionToken = current;
        return ok;
    };
    QList<QByteArray> tokens;
    // Remember is on so that a log-in is really stored in the configuration file, which the scan
    // at the end then searches.
    ASSERT_TRUE(LogInAtStartUp(kAccount, QStringLiteral("张三"), QStringLiteral("123456"), true));
    tokens << core::Session().SessionToken;
    EXPECT_EQ(tokens.last().size(), 64);
    EXPECT_TRUE(works());
    EXPECT_FALSE(worksWith(QByteArray())); // the server answers nothing without it

    {
        LoginDialog change;
        change.setLoginMode(shell::LoginChangeOperator);
        change.show();
        ASSERT_TRUE(LogIn(change, kAccount, kAdmin, QStringLiteral("admin123"), true));
    }
    tokens << core::Session().SessionToken;
    EXPECT_NE(tokens[1], tokens[0]);
    EXPECT_TRUE(works());
    // The old token is refused while the new one works, so the log-in did not merely add a session
    // beside the first.
    EXPECT_FALSE(worksWith(tokens[0])); // the previous operator's session ended

    {
        LoginDialog lock;
        lock.setLoginMode(shell::LoginLock);
        lock.show();
        ASSERT_TRUE(LogIn(lock, kAccount, kAdmin, QStringLiteral("admin123"), true));
    }
    tokens << core::Session().SessionToken;
    EXPECT_NE(tokens[2], tokens[1]);
    EXPECT_TRUE(works());
    EXPECT_FALSE(worksWith(tokens[1]));

    {
        core::HttpClient client;
        // Logs out with the third token. The probe after it fails although the session object and
        // its server address still exist.
        core::PostLogout(client);
    }
    EXPECT_FALSE(works());
    EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();

    // Nothing in the program folder holds a token.
    QDirIterator files(m_folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    // Counts the files so that an empty or wrong folder can't pass as one without tokens.
    int scanned = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QByteArray bytes = file.readAll();
        ++scanned;
        // All three tokens are looked for, including the two that ended earlier, because a log
        // could have kept one from any stage.
        for (const QByteArray &token : tokens)
            EXPECT_FALSE(bytes.contains(token)) << file.fileName().toStdString();
    }
    EXPECT_GT(scanned, 3); // the local databases and config.ini at least
}

// Acts on each password dialog once, as soon as it runs modally.
class PasswordDialogWatch
{
public:
    // The timer ticks every 10 ms for as long as this object lives, so it must be created before
    // the log-in that opens the dialog. The callback captures `this`, so the object has to stay
    // where it is.
    explicit PasswordDialogWatch(std::function<void(shell::ChangePasswordDialog &)> act) : m_act(std::move(act))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<shell::ChangePasswordDialog *>(QApplication::activeModalWidget());
            if (!dialog || dialog->property("seenByTest").toBool())
                return;
            // Marked before acting: the action may run an event loop of its own, in which the
            // timer ticks again and would find the same dialog. The mark belongs to the dialog
            // object, so a second password dialog is counted anew.
            dialog->setProperty("seenByTest", true);
            ++m_count;
            m_act(*dialog);
        });
        m_timer.start(10);
    }
    int count() const { return m_count; }

private:
    std::function<void(shell::ChangePasswordDialog &)> m_act;
    // Declared after m_act and so destroyed before it; no tick can reach a callback that is
    // already gone.
    QTimer m_timer;
    int m_count = 0;
};

class ResetPasswordTest : public LoginDialogTest
{
protected:
    // The administrator resets 张三's password (and stays logged in).
    void ResetClerkPassword()
    {
        // A failed ASSERT returns from this helper alone, not from the calling test. Type 1 with
        // empty passwords resets the operator given by id, and an empty answer means success.
        ASSERT_TRUE(LogInAtStartUp(kAccount, kAdmin, QStringLiteral("admin123"), false));
        core::HttpClient client;
        ASSERT_EQ(core::PostLoginPwd(client, 1, QString(), QString(), kClerkId), QString());
    }
    // Whether a session is still open: its own password change with a wrong
    // old password is refused for that, not for want of a log-in.
    static bool SessionOpen(const QByteArray &token)
    {
        // The token is swapped for one request and then restored. The old password sent is wrong
        // on purpose, so that even an open session keeps its password unchanged.
        const QByteArray current = core::Session().SessionToken;
        core::Session().SessionToken = token;
        core::HttpClient client;
        const QString answer = core::PostLoginPwd(client, 2, QStringLiteral("wrong"), QStringLiteral("x"),
                                                  core::Session().opid);
        core::Session().SessionToken = current;
        // The answer containing 未登录 stands for an ended session; a refusal for another reason
        // counts as open.
        return !answer.contains(QStringLiteral("未登录"));
    }
    // The demo password back for the tests that follow on the same server.
    void TearDown() override
    {
        // Logs in as the clerk without the dialog, so no password dialog can open. The new token
        // and operator id go into the session because the password change is sent in that
        // session's name. The base tear-down comes last, since the requests still need the
        // session's server address.
        core::HttpClient client;
        shell::LoginRequestInput input;
        input.accountId = core::Session().accountid;
        input.chosenOperatorId = kClerkId;
        input.password = m_clerkPassword;
        const shell::LoginOutcome outcome = shell::PostLogin(client, core::Session().BaseUrl, input);
        core::Session().SessionToken = outcome.sessionToken;
        core::Session().opid = kClerkId;
        // Type 2 changes a password and needs the old one. After a reset that is the empty string,
        // which is what m_clerkPassword holds unless the test set another.
        EXPECT_EQ(core::PostLoginPwd(client, 2, m_clerkPassword, QStringLiteral("123456"), kClerkId), QString());
        LoginDialogTest::TearDown();
    }

    QString m_clerkPassword; // 张三's password at the end of the test
    const QString kNotice = QStringLiteral("您的登陆密码为空，请先设置新密码（旧密码不填）！");
};

// A log-in with a reset (empty) password opens the password dialog at once;
// the server answers that session nothing else. Cancelled, the session is
// logged out and the log-in dialog stays; with a new password set, the log-in
// goes on and the same session works.
TEST_F(ResetPasswordTest, LogInOpensThePasswordDialogCancelLogsOutSetOneGoesOn)
{
    coreui::ScopedMessageAnswer answers;
    ResetClerkPassword();
    LoginDialog dialog;
    dialog.setLoginMode(shell::LoginStartup);
    dialog.show();
    QByteArray token;
    // Starts as true, so the check for false below fails if the callback never ran.
    bool readWhileOpen = true;
    QString operatorShown;
    {
        PasswordDialogWatch watch([&](shell::ChangePasswordDialog &passwordDialog) {
            // Taken while the password dialog is open, because cancelling it empties the token in
            // the session.
            token = core::Session().SessionToken;
            readWhileOpen = ReadsUnits();
            operatorShown = passwordDialog.operatorEdit()->text();
            QTest::mouseClick(passwordDialog.exitButton(), Qt::LeftButton);
        });
        // Remember is on, yet nothing may be stored for a log-in that was broken off at the
        // password dialog.
        EXPECT_FALSE(LogIn(dialog, kAccount, kClerk, QString(), true));
        EXPECT_EQ(watch.count(), 1);
    }
    EXPECT_EQ(token.size(), 64);
    EXPECT_FALSE(readWhileOpen);
    EXPECT_EQ(operatorShown, kClerk);
    // An empty token on the client would not prove a log-out, so the saved one is tried against
    // the server.
    EXPECT_FALSE(SessionOpen(token));
    EXPECT_FALSE(core::Session().LoggedIn);
    EXPECT_TRUE(core::Session().SessionToken.isEmpty());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.passwordEdit()->text(), QString());
    EXPECT_EQ(Ini().value(QStringLiteral("Other/myid")).toInt(), 0); // nothing remembered of it

    {
        PasswordDialogWatch watch([](shell::ChangePasswordDialog &passwordDialog) {
            passwordDialog.newPasswordEdit()->setText(QStringLiteral("新密码7"));
            passwordDialog.repeatPasswordEdit()->setText(QStringLiteral("新密码7"));
            QTest::mouseClick(passwordDialog.saveButton(), Qt::LeftButton);
        });
        // The same log-in dialog is used again, which shows that the cancelled attempt left its
        // lists and button usable.
        ASSERT_TRUE(LogIn(dialog, kAccount, kClerk, QString(), true));
        EXPECT_EQ(watch.count(), 1);
    }
    // Set after the log-in has succeeded. If the test stops earlier, the empty string remains and
    // the tear-down still logs in with the reset password.
    m_clerkPassword = QStringLiteral("新密码7");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(core::Session().LoggedIn);
    EXPECT_EQ(core::Session().opid, kClerkId);
    EXPECT_TRUE(ReadsUnits());
    // The new password must be remembered, not the empty one typed into the log-in dialog;
    // otherwise the next start would offer a password that no longer works.
    EXPECT_EQ(shell::SecretStore::Unprotect(Ini().value(QStringLiteral("Other/mypwd")).toString()),
              QStringLiteral("新密码7"));
    // One notice for each of the two log-ins and nothing else, so setting the new password raised
    // no message of its own.
    EXPECT_EQ(answers.texts(), (QStringList{kNotice, kNotice}));
}

// A change of operator whose password dialog was cancelled has no session to
// go back to (the log-in ended the previous one): leaving it leaves the program.
TEST_F(ResetPasswordTest, CancelledInAChangeOfOperatorLeavingEndsTheProgram)
{
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    ResetClerkPassword();
    // Saved before the clerk's log-in replaces it, to ask the server later whether the
    // administrator's session survived.
    const QByteArray adminToken = core::Session().SessionToken;
    LoginDialog change;
    change.setLoginMode(shell::LoginChangeOperator);
    change.show();
    {
        PasswordDialogWatch watch([](shell::ChangePasswordDialog &passwordDialog) {
            QTest::mouseClick(passwordDialog.exitButton(), Qt::LeftButton);
        });
        EXPECT_FALSE(LogIn(change, kAccount, kClerk, QString(), false));
        EXPECT_EQ(watch.count(), 1);
    }
    EXPECT_FALSE(SessionOpen(adminToken));
    answers.clear();
    QTest::mouseClick(change.cancelButton(), Qt::LeftButton);
    // The question is the one for leaving the program, not the 是否确定取消更换操作员？ of a normal change of
    // operator, and the exit flag follows it.
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("是否确定退出系统？")});
    EXPECT_TRUE(change.exitRequested());
    EXPECT_FALSE(change.isVisible());
}

// After a change of server from the log-in the builds are compared as at
// start-up: equal goes back to the log-in, otherwise the start ends.
struct ServerBuildCase {
    const char *name;
    int clientBuild; // the reference server runs 2023090101
    bool backToLogIn;
    // The modes with which the update window is expected to be opened; empty means that it must
    // not be opened at all.
    QList<int> updateModes;
    QStringList shown;
};

void PrintTo(const ServerBuildCase &c, std::ostream *out)
{
    *out << c.name;
}

class ChangeOfServerBuildTest : public LoginDialogTest, public ::testing::WithParamInterface<ServerBuildCase>
{
protected:
    void TearDown() override
    {
        // The registered factory refers to a local list of the test body, so it must not stay in
        // the registry for later tests. Doing this in the tear-down also covers a test that stops
        // early.
        coreui::FactoryRegistry::remove(QString::fromLatin1(shell::factory::UpdateVersion));
        LoginDialogTest::TearDown();
    }
};

TEST_P(ChangeOfServerBuildTest, FromTheLogInComparesTheBuilds)
{
    const ServerBuildCase &c = GetParam();
    // Set before the dialog runs, since the comparison after the handshake reads the client's
    // build from the session.
    core::Session().BuildNumber = c.clientBuild;
    QList<int> updateModes;
    coreui::FactoryRegistry::add(QString::fromLatin1(shell::factory::UpdateVersion),
                                 [&updateModes](const QVariantMap &args, QWidget *) {
                                     // Stands in for the real update window: it notes the
                                     // requested mode and returns at once, so nothing waits for a
                                     // user.
                                     updateModes << args.value(QStringLiteral("mode")).toInt();
                                     return QVariant();
                                 });
    coreui::ScopedMessageAnswer answers;
    LoginDialog dialog;
    dialog.setLoginMode(shell::LoginStartup);
    // Connects the connection dialog to the reference server as soon as it runs.
    QTimer connector;
    QObject::connect(&connector, &QTimer::timeout, [&connector] {
        auto *modal = qobject_cast<shell::ConnectionDialog *>(QApplication::activeModalWidget());
        // Waits while a connection attempt is running and looks again at the next tick. The timer
        // stops once the dialog is ready, so the fields are filled and the button is pressed one
        // time.
        if (!modal || modal->attemptRunning())
            return;
        connector.stop();
        modal->addressEdit()->setText(s_server->host());
        modal->portEdit()->setText(QString::number(s_server->port()));
        modal->codeEdit()->setText(QString::fromLatin1(shelltest::ReferenceServer::kVerifyCode));
        QTest::mouseClick(modal->connectButton(), Qt::LeftButton);
    });
    bool visibleAfter = false;
    QTimer::singleShot(0, &dialog, [&] {
        connector.start(10);
        // Returns after the connection dialog has closed and the builds were compared, so the
        // visibility read next already reflects the decision.
        QTest::mouseClick(dialog.serverSettingsButton(), Qt::LeftButton);
        visibleAfter = dialog.isVisible();
        // With equal builds the log-in dialog would wait for a user, so the test has to end it. In
        // the other cases it must have ended by itself, and exec() returns without help.
        if (visibleAfter)
            QTimer::singleShot(0, &dialog, [&dialog] { dialog.done(QDialog::Accepted); });
    });
    dialog.exec();
    // Guards the checks below: without a handshake there would be no server build to compare, and
    // an unchanged dialog could look like the equal case.
    EXPECT_EQ(core::Session().SrvVersion, 2023090101); // the handshake ran
    EXPECT_EQ(visibleAfter, c.backToLogIn);
    EXPECT_EQ(dialog.exitRequested(), !c.backToLogIn);
    EXPECT_EQ(updateModes, c.updateModes);
    EXPECT_EQ(answers.texts(), c.shown);
    EXPECT_FALSE(core::Session().LoggedIn);
    EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed());
}

// Against the server's 2023090101, a client at 2023090100 is older and opens the update in mode 2
// without a message. A client at 2023090102 is newer and gets the message without an update. Both
// request the exit.
INSTANTIATE_TEST_SUITE_P(
    Builds, ChangeOfServerBuildTest,
    ::testing::Values(ServerBuildCase{"Equal", 2023090101, true, {}, {}},
                      ServerBuildCase{"ServerNewer", 2023090100, false, {2}, {}},
                      ServerBuildCase{"ClientNewer", 2023090102, false, {},
                                      {QStringLiteral("您当前使用的客户端版本高于服务器版本，请使用在线升级或下载安装"
                                                      "最新的服务器版本！")}}),
    [](const ::testing::TestParamInfo<ServerBuildCase> &info) { return std::string(info.param.name); });

} // namespace
