#pragma once

// The reference server inside a test program, on a copy of the demo company
// and a free loopback port, with the session pointed at it as the
// administrator of the first account set (with his server session), its program folder holding the
// local databases of the built one. Header-only: only test programs
// that link the server (receipt_server_whole) include it.

#include "Database.h"
#include "ReceiptServer.h"

#include "core/ClientSession.h"
#include "core/WebService.h"
#include "support/ScopedSession.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <functional>
#include <memory>

namespace testsupport {

class InProcessServer
{
public:
    // adjust: changes to the server's options before it starts (a throttle...).
    explicit InProcessServer(const std::function<void(server::ServerOptions &)> &adjust = {})
    {
        static TempDir demo;
        static const bool made = [] {
            server::Database db(demo.path().toStdString());
            db.open(true);
            return true;
        }();
        (void)made;
        const QString folder = m_data.filePath(QStringLiteral("data"));
        std::filesystem::copy(demo.path().toStdString(), folder.toStdString(),
                              std::filesystem::copy_options::recursive);
        server::ServerOptions options;
        options.dataFolder = folder.toStdString();
        options.port = 0;
        if (adjust)
            adjust(options);
        m_server = std::make_unique<server::ReceiptServer>(options);
        m_server->open();
        m_port = m_server->start();
        // The program folder's local databases (grid and label layouts, print templates).
        for (const char *name : {"cltconcfg.db", "cltgridcfg.db", "cltprintcfg.db"}) {
            const QString to = m_data.filePath(QString::fromLatin1(name));
            QFile::copy(QDir(QStringLiteral(RECEIPT_APP_DIR)).filePath(QString::fromLatin1(name)), to);
            QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
        }
        auto &s = *m_session;
        s.BaseUrl =
            core::MakeBaseUrl(QStringLiteral("127.0.0.1"), QString::number(m_port), QStringLiteral("8.2"));
        s.AppDir = m_data.path();
        s.accountid = 1;
        loginAs(1, QStringLiteral("管理员"), QStringLiteral("管理员权限"));
    }
    ~InProcessServer()
    {
        if (m_server)
            m_server->stop();
    }
    InProcessServer(const InProcessServer &) = delete;
    InProcessServer &operator=(const InProcessServer &) = delete;

    bool started() const { return m_port > 0; }
    // Opens a server session for the operator as the log-in does, so requests carry his token.
    void loginAs(int opid, const QString &name, const QString &rightname, const QString &rightdetail = QString())
    {
        m_session->opid = opid;
        m_session->SessionToken = QByteArray::fromStdString(m_server->openSession(m_session->accountid, opid));
        m_session->OperatorName = name;
        m_session->rightname = rightname;
        m_session->rightdetail = rightdetail;
    }
    // The account set's database file, for direct checks and set-ups.
    std::string accountDatabase() const
    {
        return m_data.filePath(QStringLiteral("data/account1.db")).toStdString();
    }
    ScopedSession &session() { return m_session; }

private:
    ScopedSession m_session;
    TempDir m_data;
    std::unique_ptr<server::ReceiptServer> m_server;
    int m_port = 0;
};

} // namespace testsupport
