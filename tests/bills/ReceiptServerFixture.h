#pragma once
// A reference server on a copy of the demo company, in-process on a free
// port, and a session logged in to it with a temporary program folder.
#ifdef RECEIPT_BILLS_WITH_SERVER

#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"
#include "coreui/HandOff.h"
#include "support/InProcessServer.h"
#include "support/ScopedSession.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace billstest
{

class ReceiptServerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<testsupport::InProcessServer>();
        ASSERT_TRUE(m_server->started());
        auto &s = *m_session;
        s.point_amt = 2;
        s.amtunit = QStringLiteral("￥");
        s.WorkAreaWidth = 1000;
        s.WorkAreaHeight = 700;
        s.departmentname = QStringLiteral("销售部");
        s.CopyMasterId = 0;
        m_session->CopyDetailId = 0;
    }
    void TearDown() override
    {
        coreui::WaitForWorkers(30000);
        m_server.reset();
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
    std::unique_ptr<testsupport::InProcessServer> m_server;
};

} // namespace billstest

#endif
