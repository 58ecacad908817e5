/*
 * Drives the connection dialog from its typed fields to the session and the stored connection.
 * Attempt fills the fields, clicks and waits for attemptFinished; the tests then read
 * core::Session(), the srvcfg table through ReadSrvcfg and the day's log through ErrorLogText. A
 * success fills the session and leaves one row, while a failed handshake shows
 * HandshakeFailureText and leaves the session unconnected. Some tests use the suite's s_server,
 * others a RecordingHttpServer whose reply is scripted and whose requests can be inspected.
 */
#include "ReferenceServer.h"

#include "shell/ConnectionDialog.h"
#include "shell/SecretStore.h"
#include "shell/ServerHandshake.h"

#include "core/ClientSession.h"
#include "core/ErrorLog.h"
#include "core/HttpClient.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "support/RecordingHttpServer.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest/QTest>
#include <QRegion>
#include <gtest/gtest.h>

using shell::ConnectionDialog;

namespace {

// The defaults describe a table without rows. srvflag starts at -1 because 0 is a value that a
// successful attempt stores.
struct SrvcfgRow {
    int rows = 0;
    int srvflag = -1;
    QString srvname;
    int srvport = 0;
    QString srvpwd;
};

// Counts all rows but keeps the values of the first, so a test can tell an overwritten row from an
// appended one. If the database does not open or the select fails, the result has rows == 0 and
// the default values.
SrvcfgRow ReadSrvcfg(const QString &appDir)
{
    SrvcfgRow row;
    {
        // The connection has a name of its own, so the application's default connection is not
        // replaced. The inner block destroys db and query before removeDatabase runs; Qt requires
        // that no object still uses a connection when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("srvcfg-check"));
        db.setDatabaseName(appDir + QStringLiteral("/cltconcfg.db"));
        if (db.open()) {
            QSqlQuery query(QStringLiteral("select srvflag, srvname, srvport, srvpwd from srvcfg"), db);
            while (query.next()) {
                // The old count is compared and then raised, so this holds for the first row
                // alone.
                if (row.rows++ == 0) {
                    row.srvflag = query.value(0).toInt();
                    row.srvname = query.value(1).toString();
                    row.srvport = query.value(2).toInt();
                    row.srvpwd = query.value(3).toString();
                }
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("srvcfg-check"));
    return row;
}

// Reads the log as UTF-16 little-endian text. A file that cannot be opened gives an empty string,
// and a file without the FF FE mark gives a marker text, so that a failing test shows which of the
// two happened.
QString ErrorLogText()
{
    QFile file(core::ErrorLogFilePath(QDate::currentDate()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith("\xFF\xFE"))
        return QStringLiteral("<no byte-order mark>");
    // The two mark bytes are skipped and the length is given in 16-bit units: a file of 12 bytes
    // yields (12 - 2) / 2 = 5 units.
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
}

class ConnectionDialogTest : public shelltest::ReferenceServerSuite
{
protected:
    // Runs one attempt from the typed fields and waits for its end.
    bool Attempt(ConnectionDialog &dialog, const QString &host, const QString &port, const QString &code)
    {
        dialog.addressEdit()->setText(host);
        dialog.portEdit()->setText(port);
        dialog.codeEdit()->setText(code);
        // The spy has to exist before the click, or an attempt that ended quickly would go
        // unnoticed. The result is the bool carried by the first signal; a wait that runs out
        // returns false too, but also records a test failure. Input that starts no attempt would
        // therefore wait the full 60 seconds.
        QSignalSpy finished(&dialog, &ConnectionDialog::attemptFinished);
        QTest::mouseClick(dialog.connectButton(), Qt::LeftButton);
        EXPECT_TRUE(finished.wait(60000));
        return !finished.isEmpty() && finished.first().first().toBool();
    }
};

const QString kCode = QString::fromLatin1(shelltest::ReferenceServer::kVerifyCode);

TEST_F(ConnectionDialogTest, SuccessFillsTheSessionAndRemembersTheConnectionSealed)
{
    coreui::ScopedMessageAnswer answers;
    ConnectionDialog dialog;
    // Mode 1 leaves the start of the attempt to the connect button, in contrast to mode 0, which
    // tries by itself when shown.
    dialog.setMode(1);
    dialog.show();
    EXPECT_EQ(dialog.addressEdit()->text(), QStringLiteral("127.0.0.1")); // from the session
    EXPECT_EQ(dialog.portEdit()->text(), QStringLiteral("6082"));
    EXPECT_EQ(dialog.methodBox()->count(), 3);

    const QString port = QString::number(s_server->port());
    ASSERT_TRUE(Attempt(dialog, s_server->host(), port, kCode));
    EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(QStringLiteral("|")).toStdString();
    const core::ClientSession &session = core::Session();
    EXPECT_TRUE(session.ServerConnected);
    // The address is built from the port text, the client version 8.2 and a fixed path; the
    // handshake adds its method name to this base.
    EXPECT_EQ(session.BaseUrl, QStringLiteral("http://127.0.0.1:") + port + QStringLiteral("/QVXSrv/8.2/TServerMethods1/"));
    EXPECT_EQ(session.ServerHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(session.ServerPort, s_server->port());
    EXPECT_EQ(session.ServerPwd, kCode);
    EXPECT_EQ(session.SrvVersion, 2023090101);
    EXPECT_EQ(session.SrvActDbVer, 8);
    EXPECT_FALSE(session.ConnectDialogTopLevel);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    const SrvcfgRow row = ReadSrvcfg(m_folder.path());
    EXPECT_EQ(row.rows, 1);
    EXPECT_EQ(row.srvflag, 0);
    EXPECT_EQ(row.srvname, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(row.srvport, s_server->port());
    // The session holds the code in plain form, while the row holds it sealed behind a "v1:"
    // prefix. The three checks belong together: the prefix is there, the plain code is not, and
    // Unprotect gives the code back.
    EXPECT_TRUE(row.srvpwd.startsWith(QStringLiteral("v1:")));
    EXPECT_FALSE(row.srvpwd.contains(kCode));
    EXPECT_EQ(shell::SecretStore::Unprotect(row.srvpwd), kCode);
}

TEST_F(ConnectionDialogTest, WrongVerificationCodeFailsKeepsTheVersionsAndLogs)
{
    coreui::ScopedMessageAnswer answers;
    ConnectionDialog dialog;
    dialog.setMode(1);
    dialog.show();
    EXPECT_FALSE(Attempt(dialog, s_server->host(), QString::number(s_server->port()), QStringLiteral("wrong")));
    EXPECT_EQ(answers.texts(), QStringList{shell::HandshakeFailureText()});
    const core::ClientSession &session = core::Session();
    EXPECT_FALSE(session.ServerConnected);
    // An empty BaseUrl and a table without rows show that a refused code leaves no address in the
    // session and nothing for the next start to pick up.
    EXPECT_TRUE(session.BaseUrl.isEmpty());
    EXPECT_EQ(session.SrvVersion, 2023090101); // stored although the attempt failed
    EXPECT_EQ(ReadSrvcfg(m_folder.path()).rows, 0);
    const QString log = ErrorLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("] [L_10000] [0_-1_-1] 自定义异常处理\r\n"))) << log.toStdString();
    // The code that was typed must not reach the log file, not even a wrong one.
    EXPECT_FALSE(log.contains(QStringLiteral("wrong")));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.isEnabled());
    // The fields keep what the operator typed; a second try with the right code works.
    EXPECT_EQ(dialog.codeEdit()->text(), QStringLiteral("wrong"));
    // The same dialog is used again, so a failed attempt must leave it able to start another.
    EXPECT_TRUE(Attempt(dialog, s_server->host(), QString::number(s_server->port()), kCode));
}

// The rounded dialog is cut to its outline by the window's shape: its corners
// are outside the window, never see-through pixels that show black where no
// compositing window manager runs.
TEST_F(ConnectionDialogTest, TheRoundedFrameIsTheWindowsShape)
{
    ConnectionDialog dialog;
    EXPECT_FALSE(dialog.testAttribute(Qt::WA_TranslucentBackground));
    // The dialog is not shown here, so the shape has to be in place once the constructor has run.
    const QRegion shape = dialog.mask();
    const QRect r = dialog.rect();
    for (const QPoint &corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
        EXPECT_FALSE(shape.contains(corner)) << corner.x() << ',' << corner.y();
    // Besides the centre, two points lie 2 pixels in from the middle of the left and top edges, so
    // a shape cut too far inwards on those sides fails as well.
    for (const QPoint &inside : {r.center(), QPoint(r.left() + 2, r.center().y()), QPoint(r.center().x(), r.top() + 2)})
        EXPECT_TRUE(shape.contains(inside)) << inside.x() << ',' << inside.y();
}

TEST_F(ConnectionDialogTest, ServerDownFails)
{
    coreui::ScopedMessageAnswer answers;
    ConnectionDialog dialog;
    dialog.setMode(1);
    dialog.show();
    EXPECT_FALSE(Attempt(dialog, QStringLiteral("127.0.0.1"), QString::number(testsupport::DeadPort()), kCode));
    // A server that cannot be reached gives the operator the same text as a refused code.
    EXPECT_EQ(answers.texts(), QStringList{shell::HandshakeFailureText()});
    EXPECT_FALSE(core::Session().ServerConnected);
    EXPECT_TRUE(ErrorLogText().contains(QStringLiteral("[L_10000] [0_-1_-1]")));
}

TEST_F(ConnectionDialogTest, ReplyThatIsNotJsonFailsAndTheBodyIsExact)
{
    testsupport::RecordingHttpServer fake;
    fake.setDefaultReply(testsupport::ScriptedReply::Raw("<html>not the server</html>"));
    coreui::ScopedMessageAnswer answers;
    ConnectionDialog dialog;
    dialog.setMode(1);
    dialog.show();
    // The code holds a non-ASCII character and a quotation mark, the two things that need escaping
    // in the request body.
    EXPECT_FALSE(Attempt(dialog, QStringLiteral("127.0.0.1"), QString::number(fake.port()), QStringLiteral("码\"1")));
    EXPECT_EQ(answers.texts(), QStringList{shell::HandshakeFailureText()});
    // One request in total: a reply that cannot be parsed is not answered with a second try.
    ASSERT_EQ(fake.requestCount(), 1u);
    const auto request = fake.lastRequest();
    EXPECT_EQ(request.Path, "/QVXSrv/8.2/TServerMethods1/AA_LinkSrv/");
    EXPECT_EQ(request.Body, R"({"loginflag":"0","cltpwd":"\u7801\"1"})");
    EXPECT_FALSE(core::Session().ServerConnected);
}

TEST_F(ConnectionDialogTest, EmptyVerificationCodeIsRememberedEmpty)
{
    testsupport::RecordingHttpServer fake;
    // The scripted reply accepts the attempt, so what is tested is how an empty code is stored and
    // not whether a server would take it.
    fake.setDefaultReply(testsupport::ScriptedReply::Envelope(
        {{"linkstatus", "ok"}, {"srv_version", "2023090101"}, {"srv_sys_dbver", "3"}, {"srv_act_dbver", "8"},
         {"srv_status", "1"}, {"srv_pwd", "1"}}));
    coreui::ScopedMessageAnswer answers;
    ConnectionDialog dialog;
    dialog.setMode(1);
    dialog.show();
    ASSERT_TRUE(Attempt(dialog, QStringLiteral("127.0.0.1"), QString::number(fake.port()), QString()));
    EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(core::Session().SrvSysDbVer, 3);
    const SrvcfgRow row = ReadSrvcfg(m_folder.path());
    EXPECT_EQ(row.rows, 1);
    // An empty code is stored as empty text without the "v1:" prefix. QString treats null and
    // empty as equal, so this does not tell the two apart.
    EXPECT_EQ(row.srvpwd, QString());
    EXPECT_EQ(row.srvport, fake.port());
}

// The handshake's checks of the reply: a server that is not started
// (srv_status "0") or refuses the code (srv_pwd "0") fails, and the versions
// read before the check are kept.
TEST_F(ConnectionDialogTest, HandshakeChecksTheServersStatus)
{
    // versionsKept is separate from ok because most refused replies still deliver their version;
    // the one with "8.2" does not, since that text is no integer.
    struct Case {
        const char *name;
        nlohmann::ordered_json reply;
        bool ok;
        bool versionsKept;
    };
    // A null status or pwd leaves the field out of the reply altogether, which is a different case
    // from sending "0".
    auto reply = [](const char *link, const char *status, const char *pwd) {
        nlohmann::ordered_json r{{"linkstatus", link}, {"srv_version", "2023090101"}, {"srv_sys_dbver", "3"},
                                 {"srv_act_dbver", "8"}};
        if (status)
            r["srv_status"] = status;
        if (pwd)
            r["srv_pwd"] = pwd;
        return r;
    };
    const QList<Case> cases{
        {"started", reply("ok", "1", "1"), true, true},
        {"not started", reply("ok", "0", "1"), false, true},
        {"code refused", reply("ok", "1", "0"), false, true},
        {"no status", reply("ok", nullptr, "1"), false, true},
        {"no code answer", reply("ok", "1", nullptr), false, true},
        {"link refused", reply("no", "1", "1"), false, true},
        {"version not a number", {{"linkstatus", "ok"}, {"srv_version", "8.2"}, {"srv_sys_dbver", "3"},
                                  {"srv_act_dbver", "8"}, {"srv_status", "1"}, {"srv_pwd", "1"}}, false, false},
    };
    for (const Case &c : cases) {
        // Each case has its own server, so the request count at the end belongs to that case
        // alone.
        testsupport::RecordingHttpServer fake;
        fake.setDefaultReply(testsupport::ScriptedReply::Envelope(c.reply));
        shell::ServerFields fields;
        fields.address = QStringLiteral("127.0.0.1");
        fields.portText = QString::number(fake.port());
        fields.code = QStringLiteral("abc");
        core::HttpClient client;
        const shell::HandshakeOutcome outcome = shell::PerformHandshake(client, fields, QStringLiteral("8.2"));
        EXPECT_EQ(outcome.ok, c.ok) << c.name;
        // The failure text and the result must agree: it is empty exactly when the handshake
        // succeeded.
        EXPECT_EQ(outcome.failure.isEmpty(), c.ok) << c.name;
        // Comparing with an optional is true only if a value is present and equal, so an unset
        // version counts as not kept.
        EXPECT_EQ(outcome.srvVersion == std::optional<int>(2023090101), c.versionsKept) << c.name;
        // The failure text must not carry the verification code.
        EXPECT_FALSE(outcome.failure.contains(QStringLiteral("abc"))) << c.name;
        EXPECT_EQ(fake.requestCount(), 1u) << c.name;
    }
}

TEST_F(ConnectionDialogTest, TypedHostCannotRedirectTheRequest)
{
    testsupport::RecordingHttpServer fake;
    coreui::ScopedMessageAnswer answers;
    ConnectionDialog dialog;
    dialog.setMode(1);
    dialog.show();
    const QString port = QString::number(fake.port());
    EXPECT_FALSE(Attempt(dialog, QStringLiteral("evil.example/x@127.0.0.1"), port, kCode));
    EXPECT_EQ(fake.requestCount(), 0u);
    EXPECT_EQ(answers.texts(), QStringList{shell::HandshakeFailureText()});
}

TEST_F(ConnectionDialogTest, FieldChecksBeforeAnAttempt)
{
    coreui::ScopedMessageAnswer answers;
    ConnectionDialog dialog;
    dialog.setMode(1);
    dialog.show();
    dialog.addressEdit()->clear();
    // The button is clicked directly because Attempt would wait for an attemptFinished signal, and
    // a rejected field starts no attempt.
    QTest::mouseClick(dialog.connectButton(), Qt::LeftButton);
    dialog.addressEdit()->setText(QStringLiteral("127.0.0.1"));
    dialog.portEdit()->setText(QStringLiteral("60a"));
    QTest::mouseClick(dialog.connectButton(), Qt::LeftButton);
    // The messages come in the order of the two clicks: first the empty address, then the port
    // "60a", which is not an integer. The outer parentheses keep the macro from splitting the
    // braced list at its comma.
    EXPECT_EQ(answers.texts(),
              (QStringList{QStringLiteral("请重新输入服务器IP/域名/帐号！"), QStringLiteral("端口号应为整数！")}));
    EXPECT_FALSE(dialog.attemptRunning());
}

TEST_F(ConnectionDialogTest, PortWithALeadingZeroStaysAsTypedInTheAddress)
{
    coreui::ScopedMessageAnswer answers;
    ConnectionDialog dialog;
    dialog.setMode(1);
    dialog.show();
    // With port 40123 the typed text is "040123". The address keeps that text, while the session
    // and the stored row hold the number 40123.
    const QString typed = QStringLiteral("0") + QString::number(s_server->port());
    ASSERT_TRUE(Attempt(dialog, s_server->host(), typed, kCode));
    EXPECT_TRUE(core::Session().BaseUrl.contains(QStringLiteral(":") + typed + QStringLiteral("/QVXSrv/")));
    EXPECT_EQ(core::Session().ServerPort, s_server->port());
    EXPECT_EQ(ReadSrvcfg(m_folder.path()).srvport, s_server->port());
}

TEST_F(ConnectionDialogTest, StartUpModeTriesTheStoredConnectionByItself)
{
    // A first success stores the row ...
    {
        coreui::ScopedMessageAnswer answers;
        ConnectionDialog dialog;
        dialog.setMode(1);
        dialog.show();
        ASSERT_TRUE(Attempt(dialog, s_server->host(), QString::number(s_server->port()), kCode));
    }
    // The port and code are reset so that the values seen in the second dialog must come from the
    // stored row and not from the session.
    core::Session().ServerConnected = false;
    core::Session().ServerPort = 6082;
    core::Session().ServerPwd.clear();
    // ... which the start-up dialog uses at once, and closes itself.
    coreui::ScopedMessageAnswer answers;
    ConnectionDialog dialog;
    dialog.setMode(0);
    // In mode 0 showing the dialog starts the attempt, so both the mode and the spy have to be set
    // before show().
    QSignalSpy finished(&dialog, &ConnectionDialog::attemptFinished);
    dialog.show();
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_EQ(dialog.portEdit()->text(), QString::number(s_server->port()));
    EXPECT_EQ(dialog.codeEdit()->text(), kCode);
    EXPECT_TRUE(core::Session().ServerConnected);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(answers.texts().isEmpty());
    EXPECT_EQ(ReadSrvcfg(m_folder.path()).rows, 1); // overwritten, not appended
}

} // namespace
