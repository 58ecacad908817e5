#pragma once

// The reference server of a benchmark, in this process: a data folder in a
// temporary folder, new or the demo company's, opened for the benchmark to
// fill, then started on a free loopback port with the client session pointed
// at it as the administrator of the first account set (with his server
// session). Header-only: only benchmarks that link the server
// (receipt_server_whole) include it.

#include "Database.h"
#include "ReceiptServer.h"

#include "core/ClientSession.h"
#include "core/WebService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <initializer_list>
#include <memory>

namespace benchsupport
{

class LoopbackServer
{
  public:
    enum class Company { Empty, Demo };
    // Where the session's program folder is: the temporary folder, holding
    // writable copies of the built program folder's local databases, or the
    // built program folder itself (read as it is).
    enum class ProgramFolder { Copied, Built };

    // The server runs with its stock limits.
    explicit LoopbackServer(Company company = Company::Empty)
    {
        const QString data = m_dir.filePath(QStringLiteral("data"));
        if (company == Company::Demo) {
            server::Database db(data.toStdString());
            db.open(true);
        }
        server::ServerOptions options;
        options.dataFolder = data.toStdString();
        options.port = 0;
        m_server = std::make_unique<server::ReceiptServer>(options);
        m_server->open();
    }
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    // Starts serving and points the session at the server; the port.
    int start(ProgramFolder folder = ProgramFolder::Copied,
              std::initializer_list<const char *> localDatabases = {"cltconcfg.db", "cltgridcfg.db",
                                                                    "cltprintcfg.db"})
    {
        m_port = m_server->start();
        const QDir built(QStringLiteral(RECEIPT_APP_DIR));
        if (folder == ProgramFolder::Copied) {
            for (const char *name : localDatabases) {
                const QString to = m_dir.filePath(QString::fromLatin1(name));
                QFile::copy(built.filePath(QString::fromLatin1(name)), to);
                QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
            }
        }
        m_folder = folder;
        pointSession();
        return m_port;
    }

    // Points the client session at this server again (a benchmark with
    // several servers).
    void pointSession()
    {
        const QDir built(QStringLiteral(RECEIPT_APP_DIR));
        const ProgramFolder folder = m_folder;
        core::ClientSession &session = core::Session();
        session.BaseUrl =
            core::MakeBaseUrl(QStringLiteral("127.0.0.1"), QString::number(m_port), QStringLiteral("8.2"));
        session.AppDir = folder == ProgramFolder::Copied ? m_dir.path() : built.path();
        session.accountid = 1;
        session.opid = 1;
        session.SessionToken = QByteArray::fromStdString(m_server->openSession(1, 1));
        // The administrator of a new data folder.
        session.OperatorName = QStringLiteral("管理员");
        session.rightname = QStringLiteral("管理员权限");
    }

    server::ReceiptServer &server() { return *m_server; }
    server::Database &database() { return m_server->database(); }
    // A connection to the first account set, for the benchmark's data.
    server::Connection account() { return m_server->database().account(1); }
    // The temporary folder (the program folder when copied).
    const QTemporaryDir &dir() const { return m_dir; }
    QString path() const { return m_dir.path(); }
    int port() const { return m_port; }

  private:
    QTemporaryDir m_dir;
    std::unique_ptr<server::ReceiptServer> m_server; // stops before the folder goes
    int m_port = 0;
    ProgramFolder m_folder = ProgramFolder::Copied;
};

} // namespace benchsupport
