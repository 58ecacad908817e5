#pragma once

#include "core/ClientSession.h"
#include "core/DataSetPayload.h"
#include "core/MemTable.h"
#include "support/RecordingHttpServer.h"
#include "support/ScopedSession.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace shell2test {

// A session pointed at a recording server on 127.0.0.1 that answers each
// server method from a table (unknown methods: an empty "msg"), and a
// temporary program folder holding the start-page files.
class ServerEnv
{
public:
    using Answer = std::function<testsupport::ScriptedReply(const testsupport::RecordedRequest &)>;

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
        server.setHandler([this](const testsupport::RecordedRequest &request) {
            const std::string method = MethodOf(request.Path);
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto it = m_answers.find(method);
            if (it != m_answers.end())
                return it->second(request);
            return testsupport::ScriptedReply::Envelope({{"msg", ""}});
        });
    }

    void answer(const std::string &method, Answer answer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers[method] = std::move(answer);
    }
    void answerMsg(const std::string &method, const std::string &msg)
    {
        answer(method, [msg](const auto &) { return testsupport::ScriptedReply::Envelope({{"msg", msg}}); });
    }

    // The bodies sent to one method, in order.
    std::vector<std::string> bodiesOf(const std::string &method) const
    {
        std::vector<std::string> bodies;
        for (const auto &r : server.requests())
            if (MethodOf(r.Path) == method)
                bodies.push_back(r.Body);
        return bodies;
    }

    static std::string MethodOf(const std::string &path)
    {
        std::string p = path;
        if (!p.empty() && p.back() == '/')
            p.pop_back();
        return p.substr(p.find_last_of('/') + 1);
    }

    testsupport::ScopedSession session;
    testsupport::TempDir appDir;
    testsupport::RecordingHttpServer server;

private:
    std::mutex m_mutex;
    std::map<std::string, Answer> m_answers;
};

// A data-set payload of one table for "datacontent".
inline std::string Payload(const QList<core::FieldDef> &fields, const QList<QVariantList> &rows)
{
    core::DataSetPayloadWriter writer(QStringLiteral("T"));
    writer.begin(fields);
    for (const QVariantList &row : rows)
        writer.addRow(row);
    return writer.finish().toStdString();
}

inline core::FieldDef Field(const char *name, core::FieldKind kind, int size = 0)
{
    core::FieldDef f;
    f.name = QString::fromLatin1(name);
    f.kind = kind;
    f.size = size;
    return f;
}

// Waits for a worker's signal; the time-out only guards against a hang.
inline bool WaitFor(QSignalSpy &spy, int count = 1)
{
    while (spy.count() < count) {
        if (!spy.wait(20000))
            return false;
    }
    return true;
}

} // namespace shell2test
