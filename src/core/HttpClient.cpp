/*
 * Runs blocking HTTP requests over one libcurl handle that is created at the first request and
 * kept for the life of the object. The public calls all end in perform, which sets every option
 * afresh, puts a Transfer on its stack and waits while libcurl calls WriteBody and OnProgress.
 * Those callbacks note in the Transfer why they stopped, and perform turns the notes into the
 * response's error text. Because the handle is shared between calls, one object must not run
 * requests from two threads at once.
 */
#include "core/HttpClient.h"

#include "core/ClientSession.h"
#include "core/LargeMemory.h"

#include <curl/curl.h>

#include <QElapsedTimer>

#include <mutex>

namespace core {

namespace {

// Global set-up has to be finished before other libcurl calls, and clients may be constructed on
// several threads, so call_once makes latecomers wait for the first.
void EnsureCurlInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QByteArray DefaultUserAgent()
{
    const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
    return QByteArray("libcurl/") + QByteArray(info && info->version ? info->version : "");
}

// State of one transfer, shared with the libcurl callbacks.
struct Transfer
{
    CURL *curl = nullptr;
    // Points at the Body of the response being built; it stays empty when a sink takes the bytes.
    QByteArray *body = nullptr;
    const HttpClient::BodySink *sink = nullptr;
    bool sinkRefused = false;
    bool sized = false; // the body was given the room the answer announced
    const HttpClient::ProgressFunction *progress = nullptr;
    int responseTimeoutMs = 0;
    QElapsedTimer sinceLastByte;
    // Starting at -1 makes the first progress call differ even at 0 bytes, so it restarts the
    // clock and reports once.
    curl_off_t lastDown = -1;
    curl_off_t lastUp = -1;
    bool timedOut = false;
    bool cancelled = false;
};

// Returning a number other than the bytes offered makes libcurl end the transfer with a write
// error; that is how a refusing sink stops a download early.
size_t WriteBody(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<Transfer *>(user);
    const size_t bytes = size * count;
    if (transfer->sink) {
        if (!(*transfer->sink)(data, static_cast<qsizetype>(bytes))) {
            transfer->sinkRefused = true;
            return 0; // ends the transfer
        }
        return bytes;
    }
    if (!transfer->sized) {
        // Room for the whole answer at once when its length is announced: a
        // long reply then never moves while it grows. A length past any
        // sensible reply is not believed (the body grows as it comes).
        transfer->sized = true;
        curl_off_t length = -1;
        // 4 shifted left by 30 is 4,294,967,296 bytes (4 GiB). The 4 is widened before the shift
        // because the result would not fit a 32-bit int.
        constexpr curl_off_t kLargestReserve = curl_off_t(4) << 30;
        if (curl_easy_getinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0
            && length <= kLargestReserve) {
            try {
                transfer->body->reserve(static_cast<qsizetype>(length));
                AdviseLargeBlock(transfer->body->data(), static_cast<std::size_t>(length));
            } catch (...) {
                // No room: the body grows as it comes.
            }
        }
    }
    transfer->body->append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

// libcurl has no time-out for an answer that stalls (only a total one); the
// response time-out is measured here from the last byte that moved.
int OnProgress(void *user, curl_off_t downTotal, curl_off_t downNow, curl_off_t, curl_off_t upNow)
{
    // libcurl calls this regularly even while nothing moves, which is what lets a stall be
    // noticed. With a limit of 30000 ms and the last byte at second 12, the first call after
    // second 42 ends the transfer. A non-zero return aborts it.
    auto *transfer = static_cast<Transfer *>(user);
    // Sent bytes count as movement too, so a long upload is not taken for a stalled answer.
    if (downNow != transfer->lastDown || upNow != transfer->lastUp) {
        transfer->lastDown = downNow;
        transfer->lastUp = upNow;
        transfer->sinceLastByte.restart();
        if (transfer->progress && *transfer->progress
            && !(*transfer->progress)(static_cast<qint64>(downNow), static_cast<qint64>(downTotal))) {
            transfer->cancelled = true;
            return 1;
        }
    }
    // A limit of 0 or below switches the stall check off.
    if (transfer->responseTimeoutMs > 0
        && transfer->sinceLastByte.elapsed() > transfer->responseTimeoutMs) {
        transfer->timedOut = true;
        return 1;
    }
    return 0;
}

} // namespace

HttpClientSettings HttpClientSettings::LongLoad()
{
    HttpClientSettings settings;
    settings.ResponseTimeoutMs = kLongResponseTimeoutMs;
    return settings;
}

HttpClient::HttpClient() : HttpClient(HttpClientSettings{}) {}

HttpClient::HttpClient(const HttpClientSettings &settings) : m_settings(settings)
{
    EnsureCurlInitialised();
}

HttpClient::~HttpClient()
{
    if (m_handle)
        curl_easy_cleanup(static_cast<CURL *>(m_handle));
}

HttpResponse HttpClient::post(const QString &url, const QByteArray &body)
{
    return perform(url, &body);
}

// The sink is called on this thread before the method returns, so it need only live that long. An
// empty function object counts as no sink, and the bytes then go to the response's Body.
HttpResponse HttpClient::post(const QString &url, const QByteArray &body, const BodySink &sink)
{
    return perform(url, &body, &sink);
}

HttpResponse HttpClient::get(const QString &url)
{
    return perform(url, nullptr);
}

// Gives the length for the handle's current or latest transfer, so a sink can ask while bytes
// arrive. The result is -1 before the first request and when the server announced no length.
qint64 HttpClient::announcedLength() const
{
    curl_off_t length = -1;
    if (!m_handle
        || curl_easy_getinfo(static_cast<CURL *>(m_handle), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        return -1;
    return static_cast<qint64>(length);
}

HttpResponse HttpClient::perform(const QString &url, const QByteArray *postBody, const BodySink *sink)
{
    HttpResponse response;
    // If creation fails, the member stays null and the next request tries again.
    if (!m_handle)
        m_handle = curl_easy_init();
    CURL *curl = static_cast<CURL *>(m_handle);
    if (!curl) {
        response.Error = QStringLiteral("HTTP client could not be created");
        return response;
    }
    // The handle keeps its connection cache and cookies between requests; the
    // options are set afresh for each one.
    curl_easy_reset(curl);

    // libcurl receives the address of this local object, which is sound because the transfer
    // begins and ends inside this call.
    Transfer transfer;
    transfer.curl = curl;
    transfer.body = &response.Body;
    transfer.sink = sink && *sink ? sink : nullptr;
    transfer.progress = &m_progress;
    transfer.responseTimeoutMs = m_settings.ResponseTimeoutMs;
    transfer.sinceLastByte.start();

    const QByteArray urlBytes = url.toUtf8();
    const QByteArray userAgent = DefaultUserAgent();
    char errorBuffer[CURL_ERROR_SIZE] = {};

    curl_slist *headers = nullptr;
    // curl_slist_append copies the text, so the temporary line may go away; it returns the list
    // head, which must be stored back.
    auto addHeader = [&headers](const char *name, const QByteArray &value) {
        const QByteArray line = QByteArray(name) + ": " + value;
        headers = curl_slist_append(headers, line.constData());
    };
    addHeader("Accept", m_settings.Accept);
    addHeader("Accept-Charset", m_settings.AcceptCharset);
    // This is sent as a plain header and libcurl's own decoding is not switched on, so a
    // compressed answer reaches the body or sink still compressed.
    addHeader("Accept-Encoding", m_settings.AcceptEncoding);
    addHeader("Accept-Language", m_settings.AcceptLanguage);
    addHeader("Content-Type", m_settings.ContentType);
    // The log-in session goes only to the application server, and never along
    // a redirect to wherever it leads.
    const ClientSession &session = Session();
    // A client set to follow redirects sends no token at all, not even to BaseUrl.
    if (!session.SessionToken.isEmpty() && !m_settings.FollowRedirects && !session.BaseUrl.isEmpty() &&
        url.startsWith(session.BaseUrl))
        addHeader("Authorization", "Bearer " + session.SessionToken);
    // No "Expect: 100-continue" round trip for larger bodies.
    headers = curl_slist_append(headers, "Expect:");

    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    // Keeps libcurl from using signals for time-outs, which would not suit a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.constData());
    // This limits the connection phase alone. No total limit is set, so a large answer may take as
    // long as it needs while bytes keep moving.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_settings.ConnectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Progress calls are off by default; without this line neither the stall check nor cancelling
    // would work.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // A proxy cannot reach this machine's own loopback server.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, m_settings.FollowRedirects ? 1L : 0L);
    if (m_settings.KeepCookies)
        curl_easy_setopt(curl, CURLOPT_COOKIEFILE, ""); // in-memory cookie store
    if (postBody) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying the data, so the caller's body must stay
        // unchanged until the transfer ends. The explicit size lets it contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response.Status = status;
    // Tells whether the whole request left this machine, also after a failure. For a body of 1000
    // bytes of which 400 were uploaded it is false; a GET needs only its header bytes sent.
    long requestSize = 0;
    curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &requestSize);
    curl_off_t uploaded = 0;
    curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    response.RequestSent = requestSize > 0 && (!postBody || uploaded >= static_cast<curl_off_t>(postBody->size()));
    // Leave no pointer into this frame behind in the handle.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);

    // Ok means the exchange completed, not that the server agreed: a 404 or 500 answer also
    // arrives here, and the caller must look at Status.
    if (code == CURLE_OK) {
        response.Ok = true;
        return response;
    }
    // A stall ended by OnProgress reaches libcurl as an abort by callback, so the flag is needed
    // beside libcurl's own time-out code. On this failing path Body may hold the part that had
    // arrived.
    response.TimedOut = transfer.timedOut || code == CURLE_OPERATION_TIMEDOUT;
    if (transfer.timedOut)
        response.Error = QStringLiteral("Response time-out after %1 ms").arg(m_settings.ResponseTimeoutMs);
    else if (transfer.cancelled)
        response.Error = QStringLiteral("Transfer cancelled");
    else if (transfer.sinkRefused)
        response.Error = QStringLiteral("The answer was refused while it arrived");
    else
        response.Error = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
    return response;
}

} // namespace core
