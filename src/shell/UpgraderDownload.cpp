/*
 * Fetches the update program and its detached signature over HTTP, checks them and starts the
 * stored program. run downloads both into memory with fetch, verifies them there and only then
 * writes them to disk; the caller's atomic flag is polled during transfers and between steps.
 * StartVerifiedUpgrader verifies the files again from disk, because they may have changed since
 * the download.
 */
#include "UpgraderDownload.h"

#include "UpdateSignature.h"
#include "core/HttpClient.h"
#include "core/TransText.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QUrl>


namespace shell {

namespace {

// QSaveFile writes to a temporary file and renames it on commit, so the path never holds a partly
// written file. A short write counts as a failure, and the permissions are set before the commit
// so that the file appears with them.
bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions,
                         QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    file.setPermissions(permissions);
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

// body must not be null; it is cleared first and filled only on success, so a failed call leaves
// it empty. error and wasCancelled may be null.
bool UpgraderDownload::fetch(const QString &url, QByteArray *body, const std::atomic<bool> &cancelled,
                             const Progress &progress, qint64 maxBytes, int connectTimeoutMs, int timeoutMs,
                             QString *error, bool *wasCancelled)
{
    body->clear();
    if (wasCancelled)
        *wasCancelled = false;
    core::HttpClientSettings settings;
    settings.ConnectTimeoutMs = connectTimeoutMs;
    settings.ResponseTimeoutMs = timeoutMs;
    settings.Accept = "text/javascript, text/html, application/xml, text/xml";
    settings.ContentType = "text/javascript, text/html, application/xml, text/xml";
    settings.AcceptCharset = "UTF-8;";
    settings.AcceptEncoding = "UTF-8;";
    settings.FollowRedirects = true;
    core::HttpClient client(settings);
    // The callback can only stop the transfer by returning false, so these two flags record why it
    // did.
    bool aborted = false;
    bool tooLarge = false;
    client.setProgressFunction([&](qint64 received, qint64 total) {
        if (cancelled.load()) {
            aborted = true;
            return false;
        }
        // Testing the announced total as well ends an oversized transfer early, before the
        // received bytes reach the limit.
        if (received > maxBytes || total > maxBytes) {
            tooLarge = true;
            return false;
        }
        // The client reports received before total, while Progress takes the total first.
        if (progress)
            progress(total, received);
        return true;
    });
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) {
        if (error)
            *error = QStringLiteral("not a web address: ") + url;
        return false;
    }
    core::HttpResponse response = client.get(url);
    // Cancelling is tested before the response, since a stopped transfer would otherwise be
    // reported as a network error.
    if (aborted || cancelled.load()) {
        if (wasCancelled)
            *wasCancelled = true;
        if (error)
            *error = QStringLiteral("cancelled");
        return false;
    }
    // The body is measured too, in case the limit was passed without the callback noticing it.
    if (tooLarge || response.Body.size() > maxBytes) {
        if (error)
            *error = QStringLiteral("the file is larger than %1 bytes").arg(maxBytes);
        return false;
    }
    if (!response.Ok) {
        if (error)
            *error = response.Error;
        return false;
    }
    if (response.Status >= 400) {
        if (error)
            *error = QStringLiteral("HTTP %1").arg(response.Status);
        return false;
    }
    *body = std::move(response.Body);
    return true;
}

UpgraderDownload::Result UpgraderDownload::run(const Options &options, const std::atomic<bool> &cancelled,
                                               const Progress &progress)
{
    Result result;
    // Empty is the preset outcome, returned unchanged when the server sends no bytes or no target
    // path is set.
    result.status = Result::Empty;
    result.message = core::TransText(QStringLiteral("暂无更新文件！"));
    const QString sigPath = UpdateSignature::signaturePathFor(options.targetPath);
    // Whatever an earlier run left is never started.
    QFile::remove(options.targetPath);
    QFile::remove(sigPath);

    auto networkError = [&](const QString &why) {
        result.status = Result::NetworkError;
        result.message = core::TransText(QStringLiteral("网络错误或更新文件不存在！")) + why;
        return result;
    };
    auto cancelledResult = [&] {
        result.status = Result::Cancelled;
        result.message.clear();
        return result;
    };

    QByteArray body;
    QString error;
    bool wasCancelled = false;
    if (!fetch(options.url, &body, cancelled, progress, options.maxBytes, options.connectTimeoutMs,
               options.timeoutMs, &error, &wasCancelled))
        return wasCancelled ? cancelledResult() : networkError(error);
    if (body.isEmpty() || options.targetPath.isEmpty())
        return result;

    QByteArray signature;
    const QString sigUrl = options.signatureUrl.isEmpty() ? options.url + QStringLiteral(".sig")
                                                          : options.signatureUrl;
    // The signature is fetched without progress, as its few bytes would reset the bar. Its limit
    // of 4096 bytes equals what verifyFile reads back later.
    const std::function<void(qint64, qint64)> noProgress;
    const bool gotSignature = fetch(sigUrl, &signature, cancelled, noProgress, 4096, options.connectTimeoutMs,
                                    options.timeoutMs, &error, &wasCancelled);
    if (wasCancelled || cancelled.load())
        return cancelledResult();
    if (!gotSignature || !UpdateSignature::verify(body, signature, options.publicKey, &error)) {
        result.status = Result::BadSignature;
        result.message = core::TransText(QStringLiteral("升级程序未通过签名校验，已删除，请联系软件供应商！")) +
                         QStringLiteral("\r\n") + error;
        return result;
    }
    if (cancelled.load())
        return cancelledResult();
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The signature is written first, so the program never appears at its path without its
    // signature beside it. If either write fails, both files are removed.
    if (!WriteFileAtomically(sigPath, signature, ownerOnly, &error) ||
        !WriteFileAtomically(options.targetPath, body, ownerOnly | QFileDevice::ExeOwner, &error)) {
        QFile::remove(options.targetPath);
        QFile::remove(sigPath);
        return networkError(error);
    }
    if (cancelled.load()) {
        // Cancelled while the file was being written: nothing may remain.
        QFile::remove(options.targetPath);
        QFile::remove(sigPath);
        return cancelledResult();
    }
    result.status = Result::Done;
    result.message.clear();
    return result;
}

bool StartVerifiedUpgrader(const QString &path, bool blocked, const QByteArray &publicKey,
                           const ProgramStarter &starter, QString *error)
{
    // These cases return false without touching error; nothing is deleted.
    if (blocked || path.isEmpty() || !QFileInfo::exists(path))
        return false;
    const QString sigPath = UpdateSignature::signaturePathFor(path);
    if (!UpdateSignature::verifyFile(path, sigPath, publicKey, error)) {
        QFile::remove(path);
        QFile::remove(sigPath);
        return false;
    }
    // A given starter replaces the process launch, and its return value becomes the result.
    if (starter)
        return starter(path);
    // The program runs detached, so it outlives this client, and its own folder becomes the
    // working directory.
    return QProcess::startDetached(path, {}, QFileInfo(path).absolutePath());
}

} // namespace shell
