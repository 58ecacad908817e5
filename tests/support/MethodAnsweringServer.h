#pragma once

#include "support/RecordingHttpServer.h"

#include "core/DataSetPayload.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// A recording server that answers each server method from a table; a method
// without an answer gets an envelope with an empty "msg".
class MethodAnsweringServer : public RecordingHttpServer
{
public:
    using Answer = std::function<ScriptedReply(const RecordedRequest &)>;

    MethodAnsweringServer()
    {
        setHandler([this](const RecordedRequest &request) {
            const std::string method = MethodOf(request.Path);
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto it = m_answers.find(method);
            if (it != m_answers.end())
                return it->second(request);
            return ScriptedReply::Envelope({{"msg", ""}});
        });
    }

    void answer(const std::string &method, Answer answer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers[method] = std::move(answer);
    }
    // Answers the method with an envelope holding only "msg".
    void answerMsg(const std::string &method, const std::string &msg)
    {
        answer(method, [msg](const auto &) { return ScriptedReply::Envelope({{"msg", msg}}); });
    }

    // The bodies sent to one method, in order.
    std::vector<std::string> bodiesOf(const std::string &method) const
    {
        std::vector<std::string> bodies;
        for (const auto &r : requests())
            if (MethodOf(r.Path) == method)
                bodies.push_back(r.Body);
        return bodies;
    }

    // The server method a request path names: its last part.
    static std::string MethodOf(const std::string &path)
    {
        std::string p = path;
        if (!p.empty() && p.back() == '/')
            p.pop_back();
        return p.substr(p.find_last_of('/') + 1);
    }

private:
    std::mutex m_mutex;
    std::map<std::string, Answer> m_answers;
};

// A data-set payload of one table, as an answer's "datacontent" carries it.
// Header-only: only tests that link the core use it.
inline std::string Payload(const QList<core::FieldDef> &fields, const QList<QVariantList> &rows)
{
    core::DataSetPayloadWriter writer(QStringLiteral("T"));
    writer.begin(fields);
    for (const QVariantList &row : rows)
        writer.addRow(row);
    return writer.finish().toStdString();
}

} // namespace testsupport
