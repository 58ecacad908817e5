#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

namespace shell {

// The download of the update program. The whole program and its detached
// signature are fetched into memory (with a size cap); the program is written
// only when the transfer completed, was not cancelled and the signature
// verifies. A cancelled or refused download leaves no file behind.
class UpgraderDownload
{
public:
    struct Options {
        QString url;           // the update program
        QString signatureUrl;  // its detached signature (url + ".sig" when empty)
        QString targetPath;    // where it is written (the signature beside it)
        QByteArray publicKey;  // 32 raw bytes
        qint64 maxBytes = 512LL * 1024 * 1024;
        int connectTimeoutMs = 5000;
        int timeoutMs = 600000;
    };

    struct Result {
        enum Status { Done, Cancelled, Empty, NetworkError, BadSignature, WriteError };
        Status status = Empty;
        QString message; // what the operator is told; empty on success and on cancel
        bool ok() const { return status == Done; }
    };

    // Called in the downloading thread on every receive event.
    using Progress = std::function<void(qint64 contentLength, qint64 bytesRead)>;

    static Result run(const Options &options, const std::atomic<bool> &cancelled, const Progress &progress = {});

    // One GET into memory; false with the reason on failure, cancel or an
    // answer above `maxBytes`. HTTP error statuses count as failures.
    static bool fetch(const QString &url, QByteArray *body, const std::atomic<bool> &cancelled,
                      const Progress &progress, qint64 maxBytes, int connectTimeoutMs, int timeoutMs,
                      QString *error, bool *wasCancelled = nullptr);
};

// Starts the update program at `path` when it exists, `blocked` is clear and
// its signature verifies just before the start. A file that does not verify
// is deleted together with its signature. Returns true when it was started.
using ProgramStarter = std::function<bool(const QString &program)>;
bool StartVerifiedUpgrader(const QString &path, bool blocked, const QByteArray &publicKey,
                           const ProgramStarter &starter = {}, QString *error = nullptr);

} // namespace shell
