#include "attachments/RangedDownload.h"

#include "attachments/AttachmentRecord.h"
#include "attachments/AttachmentRequests.h"

#include "core/HttpClient.h"

#include <array>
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
    const auto ranges = SplitDownloadRanges(result.textSize);
    std::array<std::optional<QByteArray>, kDownloadRangeCount> pieces;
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
            pieces[size_t(i)] = FetchAttachmentTextRange(client, fileUid, ranges[size_t(i)]);
            --g_running;
        });
    }
    for (std::thread &t : threads)
        t.join();
    if (aborted->load() || threads.size() != size_t(kDownloadRangeCount) || result.textSize <= 0)
        return result;
    // A missing or short piece would decode to a broken picture: nothing instead.
    for (int i = 0; i < kDownloadRangeCount; ++i) {
        const TextRange &r = ranges[size_t(i)];
        if (!pieces[size_t(i)] || pieces[size_t(i)]->size() != r.end - r.start)
            return result;
    }
    QByteArray joined = std::move(*pieces[0]);
    pieces[0].reset();
    joined.reserve(result.textSize);
    for (int i = 1; i < kDownloadRangeCount; ++i) {
        joined.append(*pieces[size_t(i)]);
        pieces[size_t(i)].reset();
    }
    if (joined.size() != result.textSize)
        return result;
    result.bytes = QByteArray::fromBase64(joined);
    result.complete = true;
    return result;
}

} // namespace attachments
