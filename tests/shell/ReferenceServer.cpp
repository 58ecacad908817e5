#include "ReferenceServer.h"

#include "shell/SecretStore.h"

#include "core/ClientSession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace shelltest {

namespace {

int FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

ReferenceServer::ReferenceServer() = default;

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
        QFile::setPermissions(m_dir.filePath(QString::fromLatin1(name)),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }
    core::Session() = core::ClientSession();
    core::Session().AppDir = m_dir.path();
    shell::SecretStore::setKeyFolder(m_dir.filePath(QStringLiteral("userconfig")));
}

ProgramFolder::~ProgramFolder()
{
    shell::SecretStore::setKeyFolder({});
    core::Session() = core::ClientSession();
}

} // namespace shelltest
