/*
 * Runs the server program as a child process and gives each test a fresh folder and session. The
 * suite starts one server and keeps the outcome in statics, so a failed start is reported by SetUp
 * in each test with the saved error text. ProgramFolder resets the process-wide session, so a test
 * that needs the server calls ConnectSession afterwards.
 */
#include "ReferenceServer.h"

#include "shell/SecretStore.h"
#include "shell/ServerHandshake.h"

#include "core/ClientSession.h"
#include "core/GenericRequests.h"
#include "coreui/HandOff.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace shelltest {

namespace {

// Port 0 lets the system pick an unused port; the probe closes on return, which releases it for
// the server.
int FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

ReferenceServer::ReferenceServer() = default;

// The body runs before the members are destroyed, so the process has been told to end before
// m_data goes.
ReferenceServer::~ReferenceServer()
{
    stop();
}

QString ReferenceServer::executable()
{
    // The server of this build, unless the environment names another one.
    const QString overridden = qEnvironmentVariable("RECEIPT_SERVER_BIN");
    return overridden.isEmpty() ? QStringLiteral(RECEIPT_BINARY_DIR "/server/receipt-server") : overridden;
}

bool ReferenceServer::start(QString *error)
{
    m_port = FreePort();
    // Merging the channels puts error output into the text that a failed start reports.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(executable(), {QStringLiteral("--data"), m_data.filePath(QStringLiteral("data")),
                                   QStringLiteral("--port"), QString::number(m_port), QStringLiteral("--demo"),
                                   QStringLiteral("--verify-code"), QString::fromLatin1(kVerifyCode)});
    if (!m_process.waitForStarted(10000)) {
        if (error)
            *error = m_process.errorString();
        return false;
    }
    // Ready once it accepts a connection; the deadline only guards a failure.
    QDeadlineTimer deadline(30000);
    // Each round tries to connect, then leaves early if the process has ended. The wait for output
    // also serves as a pause of up to 100 ms between attempts.
    while (!deadline.hasExpired()) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
        if (socket.waitForConnected(1000))
            return true;
        if (m_process.state() != QProcess::Running)
            break;
        m_process.waitForReadyRead(100);
    }
    if (error)
        *error = QStringLiteral("server did not start: ") + QString::fromLocal8Bit(m_process.readAll());
    return false;
}

// Does nothing when the process is not running, so an explicit call followed by the destructor is
// fine. Otherwise it asks first and kills after 5 seconds.
void ReferenceServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

ProgramFolder::ProgramFolder()
{
    for (const char *name : {"cltconcfg.db", "cltgridcfg.db", "cltprintcfg.db"}) {
        const QString from = QDir(QStringLiteral(RECEIPT_APP_DIR)).filePath(QString::fromLatin1(name));
        QFile::copy(from, m_dir.filePath(QString::fromLatin1(name)));
        // QFile::copy carries the source's permissions over, so a read-only original would give a
        // copy that tests cannot write.
        QFile::setPermissions(m_dir.filePath(QString::fromLatin1(name)),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }
    // The reset comes first because it overwrites the whole session, AppDir included.
    core::Session() = core::ClientSession();
    core::Session().AppDir = m_dir.path();
    shell::SecretStore::setKeyFolder(m_dir.filePath(QStringLiteral("userconfig")));
}

ProgramFolder::~ProgramFolder()
{
    shell::SecretStore::setKeyFolder({});
    core::Session() = core::ClientSession();
}

ReferenceServer *ReferenceServerSuite::s_server = nullptr;
bool ReferenceServerSuite::s_started = false;
QString ReferenceServerSuite::s_error;

void ReferenceServerSuite::SetUpTestSuite()
{
    s_server = new ReferenceServer;
    QString error;
    s_started = s_server->start(&error);
    s_error = error;
}

void ReferenceServerSuite::TearDownTestSuite()
{
    delete s_server;
    s_server = nullptr;
}

// A fatal failure here makes the test framework skip the test body.
void ReferenceServerSuite::SetUp()
{
    ASSERT_TRUE(s_started) << s_error.toStdString();
}

// Runs before m_folder is destroyed, so workers finish while their folder and session still exist.
void ReferenceServerSuite::TearDown()
{
    coreui::WaitForWorkers(30000);
}

// Needs s_server, so it is valid only between SetUpTestSuite and TearDownTestSuite.
void ReferenceServerSuite::ConnectSession()
{
    core::ClientSession &session = core::Session();
    session.BaseUrl = shell::BuildServerBaseUrl(s_server->host(), QString::number(s_server->port()),
                                                session.ClientVersionText());
    session.ServerConnected = true;
    session.loginguid = core::NewGuidText();
}

} // namespace shelltest
