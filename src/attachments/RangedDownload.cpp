#include "attachments/RangedDownload.h"

#include "attachments/AttachmentRecord.h"
#include "attachments/AttachmentRequests.h"
#include "attachments/RangeDecoder.h"

#include "core/HttpClient.h"
#include "core/ServerRequest.h"

#include <array>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace attachments {

namespace {
std::atomic<int> g_running{0};
} // namespace

int RunningRangeTransfers()
{
    return g_running.load();
}

namespace {

// Runs the four ranges at once, each on a thread and client of its own, with
// `fetch` doing one range's request; true when all four ran.
bool RunRanges(const std::shared_ptr<std::atomic<bool>> &aborted, const RangedDownloadCallbacks &callbacks,
               const std::function<void(int range, core::HttpClient &client)> &fetch)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < kDownloadRangeCount && !aborted->load(); ++i) {
        ++g_running;
        threads.emplace_back([&, i] {
            core::HttpClient client;
            UseRangeClientSettings(client);
            client.setProgressFunction([&, i](qint64 received, qint64) {
                if (aborted->load())
                    return false;
                if (callbacks.progress)
                    callbacks.progress(i, received);
                return !aborted->load();
            });
            fetch(i, client);
            --g_running;
        });
    }
    for (std::thread &t : threads)
        t.join();
    return !aborted->load() && threads.size() == size_t(kDownloadRangeCount);
}

// The ordinary way: each range's text taken out of its whole reply, the
// pieces joined and decoded. Reads any reply the envelope reader takes.
void DownloadJoined(const QString &fileUid, const std::shared_ptr<std::atomic<bool>> &aborted,
                    const RangedDownloadCallbacks &callbacks, RangedDownloadResult &result)
{
    const auto ranges = SplitDownloadRanges(result.textSize);
    std::array<std::optional<QByteArray>, kDownloadRangeCount> pieces;
    if (!RunRanges(aborted, callbacks, [&](int i, core::HttpClient &client) {
            pieces[size_t(i)] = FetchAttachmentTextRange(client, fileUid, ranges[size_t(i)]);
        }))
        return;
    // A missing or short piece would decode to a broken picture: nothing instead.
    for (int i = 0; i < kDownloadRangeCount; ++i) {
        const TextRange &r = ranges[size_t(i)];
        if (!pieces[size_t(i)] || pieces[size_t(i)]->size() != r.end - r.start)
            return;
    }
    QByteArray joined = std::move(*pieces[0]);
    pieces[0].reset();
    joined.reserve(result.textSize);
    for (int i = 1; i < kDownloadRangeCount; ++i) {
        joined.append(*pieces[size_t(i)]);
        pieces[size_t(i)].reset();
    }
    if (joined.size() != result.textSize)
        return;
    result.bytes = QByteArray::fromBase64(joined);
    result.complete = true;
}

} // namespace

RangedDownloadResult RunRangedDownload(const QString &fileUid, const std::shared_ptr<std::atomic<bool>> &aborted,
                                       const RangedDownloadCallbacks &callbacks)
{
    RangedDownloadResult result;
    {
        core::HttpClient sizeClient;
        UseRangeClientSettings(sizeClient);
        result.textSize = FetchAttachmentTextSize(sizeClient, fileUid);
    }
    if (callbacks.sized)
        callbacks.sized(result.textSize);
    bool plain = true; // every reply was read in place
    {
        // Each range decodes into its place in one buffer the size of the file
        // as its reply arrives.
        RangeAssembly assembly(result.textSize);
        const auto ranges = SplitDownloadRanges(result.textSize);
        std::array<bool, kDownloadRangeCount> arrived{};
        std::array<bool, kDownloadRangeCount> refused{};
        const bool ran = RunRanges(aborted, callbacks, [&](int i, core::HttpClient &client) {
            RangeAssembly::RangeReader &reader = assembly.reader(i);
            const core::HttpResponse response =
                client.post(core::MethodUrl(QStringLiteral("AA_GetFile_Thread")),
                            AttachmentRangeBody(fileUid, ranges[size_t(i)]).toBytes(),
                            [&](const char *data, qsizetype size) {
                                if (reader.feed(data, size))
                                    return true;
                                refused[size_t(i)] = true;
                                return false;
                            });
            arrived[size_t(i)] = response.Ok;
        });
        if (!ran || result.textSize <= 0)
            return result;
        for (int i = 0; i < kDownloadRangeCount; ++i) {
            // A range that never came whole: nothing, as a broken picture would be.
            if (!arrived[size_t(i)] && !refused[size_t(i)])
                return result;
        }
        if (std::optional<QByteArray> file = assembly.finish()) {
            result.bytes = std::move(*file);
            result.complete = true;
            return result;
        }
        plain = false;
    }
    // A reply written otherwise (escapes, line breaks, another layout).
    if (!plain)
        DownloadJoined(fileUid, aborted, callbacks, result);
    return result;
}

} // namespace attachments
