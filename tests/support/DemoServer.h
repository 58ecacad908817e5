#pragma once
// Header-only: for the tests and benchmarks that link the reference server
// (receipt_server_whole).

#include "Database.h"
#include "ReceiptServer.h"

#include "core/ClientSession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>

namespace testsupport
{

// The reference server in-process on a free loopback port, serving a fresh
// copy of the demo company, and a program folder holding the three local
// databases of the build; both live in temporary folders.
class DemoServer
{
  public:
    DemoServer()
    {
        static QTemporaryDir demo;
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
        m_server = std::make_unique<server::ReceiptServer>(options);
        m_server->open();
        m_port = m_server->start();
        for (const char *name : {"cltconcfg.db", "cltgridcfg.db", "cltprintcfg.db"}) {
            const QString to = m_programFolder.filePath(QString::fromLatin1(name));
            QFile::copy(QDir(QStringLiteral(RECEIPT_APP_DIR)).filePath(QString::fromLatin1(name)), to);
            QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
        }
    }
    ~DemoServer() { stop(); }
    DemoServer(const DemoServer &) = delete;
    DemoServer &operator=(const DemoServer &) = delete;

    // The bound port; 0 or less when the server could not start.
    int port() const { return m_port; }
    void stop()
    {
        if (m_server)
            m_server->stop();
    }
    server::ReceiptServer &server() { return *m_server; }
    QString programFolder() const { return m_programFolder.path(); }

    // The session of an administrator of the demo's first account set, with
    // the account set's amount settings, pointed at this server and folder.
    void logInAdministrator(core::ClientSession &s) const
    {
        s.BaseUrl = core::MakeBaseUrl(QStringLiteral("127.0.0.1"), m_port, 8.2);
        s.AppDir = m_programFolder.path();
        s.accountid = 1;
        s.opid = 1;
        s.OperatorName = QStringLiteral("管理员");
        s.rightname = QStringLiteral("管理员权限");
        s.rightdetail.clear();
        s.departmentname = QStringLiteral("销售部");
        s.point_amt = 2;
        s.amtunit = QStringLiteral("￥");
        s.WorkAreaWidth = 1000;
        s.WorkAreaHeight = 700;
    }

  private:
    QTemporaryDir m_data;
    QTemporaryDir m_programFolder;
    std::unique_ptr<server::ReceiptServer> m_server;
    int m_port = 0;
};

} // namespace testsupport
