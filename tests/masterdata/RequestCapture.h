#pragma once
// The request bodies the master data sends to the reference server: the
// session head of every body, the first body a save sent, and the audit
// stamp the request tests save with.
#include "shell/Shell2TestEnv.h"

#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "masterdata/MasterDataRules.h"

#include <gtest/gtest.h>

namespace requestcapture
{

using Json = nlohmann::ordered_json;

inline const masterdata::AuditStamp kStamp{QStringLiteral("2024-03-05"), QStringLiteral("2024-03-05 09:08:07"),
                                           QStringLiteral("张'三")};

// The session part that heads every body.
inline Json Head(shell2test::ServerEnv &env)
{
    Json j;
    j["loginflag"] = "0";
    j["accountid"] = env.session->accountid;
    j["opid"] = env.session->opid;
    return j;
}

// Runs save(client, readBack) and returns the first body it sent.
template <typename Save> Json FirstBody(shell2test::ServerEnv &env, Save &&save)
{
    env.server.clearRequests();
    core::HttpClient client;
    core::MemTable readBack;
    save(client, readBack);
    const auto requests = env.server.requests();
    EXPECT_GE(requests.size(), 1u);
    if (requests.empty())
        return {};
    // Every character outside ASCII goes as a \u escape.
    for (unsigned char ch : requests.front().Body)
        EXPECT_LT(ch, 128);
    return Json::parse(requests.front().Body);
}

} // namespace requestcapture
