#pragma once

#include "core/ClientSession.h"
#include "core/MemTable.h"
#include "support/MethodAnsweringServer.h"
#include "support/ScopedSession.h"
#include "support/SignalWait.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace shell2test {

using testsupport::Payload;
using testsupport::WaitFor;

// A session pointed at a recording server on 127.0.0.1 that answers each
// server method from a table (unknown methods: an empty "msg"), and a
// temporary program folder holding the start-page files.
class ServerEnv
{
public:
    using Answer = testsupport::MethodAnsweringServer::Answer;

    ServerEnv()
    {
        auto &s = *session;
        s.BaseUrl = server.baseUrl();
        s.AppDir = appDir.path();
        s.accountid = 3;
        s.opid = 7;
        s.OperatorName = QStringLiteral("张三");
        s.rightname = QStringLiteral("管理员权限");
        s.point_amt = 2;
        s.comma_amt = 1;
        QDir().mkpath(appDir.filePath(QStringLiteral("Navigator")));
        QFile::copy(QStringLiteral(RECEIPT_SOURCE_DIR "/resources/app/Navigator/template.html"),
                    appDir.filePath(QStringLiteral("Navigator/template.html")));
    }

    void answer(const std::string &method, Answer answer) { server.answer(method, std::move(answer)); }
    void answerMsg(const std::string &method, const std::string &msg) { server.answerMsg(method, msg); }
    // The bodies sent to one method, in order.
    std::vector<std::string> bodiesOf(const std::string &method) const { return server.bodiesOf(method); }
    static std::string MethodOf(const std::string &path) { return testsupport::MethodAnsweringServer::MethodOf(path); }

    testsupport::ScopedSession session;
    testsupport::TempDir appDir;
    testsupport::MethodAnsweringServer server;
};

inline core::FieldDef Field(const char *name, core::FieldKind kind, int size = 0)
{
    core::FieldDef f;
    f.name = QString::fromLatin1(name);
    f.kind = kind;
    f.size = size;
    return f;
}

} // namespace shell2test
