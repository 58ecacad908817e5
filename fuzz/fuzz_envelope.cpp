// libFuzzer harness for the reply envelope: any bytes a server might answer go
// through the envelope reader and the key reads every request makes, and must
// read exactly as the same bytes parsed whole by the JSON parser (the reader
// leaves long string values in the reply instead of copying them).
#include "core/ServerRequest.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

std::optional<core::ReplyResult> ReadWhole(const QByteArray &bytes)
{
    using Json = nlohmann::ordered_json;
    Json parsed = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || parsed.empty())
        return std::nullopt;
    Json &first = parsed.begin().value();
    if (!first.is_array() || first.empty() || !first.at(0).is_object())
        return std::nullopt;
    return core::ReplyResult(first.at(0));
}

void Check(bool same)
{
    if (!same)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const core::ServerReply reply = core::ParseReplyEnvelope(bytes);
    const std::optional<core::ReplyResult> whole = ReadWhole(bytes);
    Check(reply.Ok == whole.has_value());
    if (!reply.Ok)
        return 0;
    const core::ReplyResult &result = reply.Result;
    for (const char *key : {"msg", "mytbid", "tbid", "datapage", "datacount", "srv_version", "version", "datacontent",
                            "filecontent"}) {
        Check(result.contains(key) == whole->contains(key));
        Check(result.text(key) == whole->text(key));
        Check(result.integer(key) == whole->integer(key));
        (void)core::IntValue(result, key);
    }
    Check(result.base64("datacontent") == whole->base64("datacontent"));
    Check(result.base64("filecontent") == whole->base64("filecontent"));
    return 0;
}
