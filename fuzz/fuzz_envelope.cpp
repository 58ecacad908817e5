// libFuzzer harness for the reply envelope: any bytes a server might answer go
// through the envelope reader and the key reads every request makes.
#include "core/ServerRequest.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const core::ServerReply reply = core::ParseReplyEnvelope(bytes);
    if (!reply.Ok)
        return 0;
    const core::ReplyResult &result = reply.Result;
    for (const char *key : {"msg", "mytbid", "tbid", "datapage", "datacount", "srv_version", "version"}) {
        (void)result.contains(key);
        (void)result.text(key);
        (void)result.integer(key);
        (void)core::IntValue(result, key);
    }
    (void)result.base64("datacontent");
    (void)result.base64("filecontent");
    return 0;
}
