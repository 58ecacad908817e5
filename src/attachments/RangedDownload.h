#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace attachments {

// What a ranged download gave.
struct RangedDownloadResult
{
    qint64 textSize = 0;  // length of the file's Base64 text, 0 when unknown
    QByteArray bytes;     // the decoded file, only when complete
    bool complete = false; // every range arrived whole and the join has the announced length
};

struct RangedDownloadCallbacks
{
    // The text length is known (before the ranges start).
    std::function<void(qint64 textSize)> sized;
    // Bytes received so far by one range's reply; called on that range's
    // thread, so it must only hand the figures on, never wait for the UI.
    std::function<void(int range, qint64 received)> progress;
};

// Downloads an attachment as the length of its Base64 text and then four
// character ranges at once, each on a thread and HTTP client of its own; each
// range is decoded into its place in one buffer the size of the file while it
// arrives (a reply written otherwise is fetched again and read whole). Setting `aborted` stops every
// transfer at its next piece and starts no further range. Blocks until every
// range thread has ended: run it on a worker.
RangedDownloadResult RunRangedDownload(const QString &fileUid, const std::shared_ptr<std::atomic<bool>> &aborted,
                                       const RangedDownloadCallbacks &callbacks);

// Range transfers running in this process (for checks that a stop stopped them).
int RunningRangeTransfers();

} // namespace attachments
