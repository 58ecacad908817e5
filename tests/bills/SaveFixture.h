#pragma once
// What the save tests without a server share: a session of account 1 and
// operator 2 whose amounts have two decimals in ￥, the bill's lines, and the
// parse of a request body.

#include "core/ClientSession.h"
#include "core/MemTable.h"
#include "support/ScopedSession.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace billstest
{

class SaveFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_session->accountid = 1;
        m_session->opid = 2;
        m_session->point_amt = 2;
        m_session->amtunit = QStringLiteral("￥");
    }
    static nlohmann::ordered_json Parse(const QByteArray &body)
    {
        return nlohmann::ordered_json::parse(body.toStdString());
    }

    testsupport::ScopedSession m_session;
    core::MemTable m_lines;
};

} // namespace billstest
