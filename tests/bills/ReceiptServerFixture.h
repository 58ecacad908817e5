#pragma once
// A reference server on a copy of the demo company, in-process on a free
// port, and a session logged in to it with a temporary program folder.
#ifdef RECEIPT_BILLS_WITH_SERVER

#include "Database.h"
#include "ReceiptServer.h"

#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"
#include "coreui/HandOff.h"
#include "support/ScopedSession.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

namespace billstest
{

class ReceiptServerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static testsupport::TempDir demo;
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
        const int port = m_server->start();
        ASSERT_GT(port, 0);
        for (const char *name : {"cltconcfg.db", "cltgridcfg.db", "cltprintcfg.db"}) {
            const QString to = m_appDir.filePath(QString::fromLatin1(name));
            QFile::copy(QDir(QStringLiteral(RECEIPT_APP_DIR)).filePath(QString::fromLatin1(name)), to);
            QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
        }
        auto &s = *m_session;
        s.BaseUrl = core::MakeBaseUrl(QStringLiteral("127.0.0.1"), port, 8.2);
        s.AppDir = m_appDir.path();
        s.accountid = 1;
        s.point_amt = 2;
        s.amtunit = QStringLiteral("￥");
        s.WorkAreaWidth = 1000;
        s.WorkAreaHeight = 700;
        s.departmentname = QStringLiteral("销售部");
        s.CopyMasterId = 0;
        s.CopyDetailId = 0;
        logInAs(1, QStringLiteral("管理员"), QStringLiteral("管理员权限"), QString());
    }
    void TearDown() override
    {
        coreui::WaitForWorkers(30000);
        if (m_server)
            m_server->stop();
    }
    void logInAs(int opid, const QString &name, const QString &rightName, const QString &rightDetail)
    {
        m_session->opid = opid;
        m_session->OperatorName = name;
        m_session->rightname = rightName;
        m_session->rightdetail = rightDetail;
    }
    // Rows of a server read, as the client reads them.
    core::MemTable read(const QString &table, const QString &condition, const QString &sort)
    {
        core::MemTable rows;
        core::HttpClient client;
        core::PostGetPackData(rows, client, 0, table, QStringLiteral("*"), sort, 1, condition);
        return rows;
    }
    static QString cell(const core::MemTable &t, int row, QStringView field)
    {
        const int col = t.fieldIndex(field);
        return col < 0 ? QStringLiteral("<missing>") : t.isNull(row, col) ? QString() : t.text(row, col);
    }
    // Waits until the condition holds, taking the hand-offs of the workers meanwhile.
    static bool WaitUntil(const std::function<bool()> &done, int ms = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > ms)
                return false;
            QTest::qWait(10);
        }
        return true;
    }

    testsupport::ScopedSession m_session;
    testsupport::TempDir m_data;
    testsupport::TempDir m_appDir;
    std::unique_ptr<server::ReceiptServer> m_server;
};

} // namespace billstest

#endif
