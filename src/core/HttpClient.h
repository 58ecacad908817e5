#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace core {

// The settings of one HTTP client object. The defaults are the standard client
// of every window that talks to the server; the header values are sent exactly
// as written, trailing semicolons included.
struct HttpClientSettings
{
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr int kResponseTimeoutMs = 30000;
    static constexpr int kLongResponseTimeoutMs = 180000; // detail-line loads, the Excel import

    int ConnectTimeoutMs = kConnectTimeoutMs;
    // How long the answer may keep the client waiting without a byte moving
    // (0: no limit).
    int ResponseTimeoutMs = kResponseTimeoutMs;
    QByteArray Accept = "application/json;";
    QByteArray AcceptCharset = "UTF-8";
    QByteArray AcceptEncoding = "UTF-8";
    QByteArray AcceptLanguage = "zh-CN";
    QByteArray ContentType = "application/json;UTF-8;";
    bool FollowRedirects = false;
    bool KeepCookies = false;

    // The standard client with the long response time-out.
    static HttpClientSettings LongLoad();
};

// What one HTTP exchange gave. The status code is reported but the request
// functions never judge by it: only the body counts.
struct HttpResponse
{
    bool Ok = false;      // a complete answer arrived (any status)
    long Status = 0;      // HTTP status, 0 when none arrived
    QByteArray Body;      // the reply bytes
    QString Error;        // why the exchange failed, empty when Ok
    bool TimedOut = false;
    // The whole request went out before the exchange ended: when no answer
    // came, the server may still have acted on it.
    bool RequestSent = false;
};

// One HTTP client object: a libcurl easy handle with its settings, kept for the
// life of its owner (a window or a worker) and reused for its requests. Calls
// block; they belong on worker threads. One object is used by one thread at a
// time; requests that run at the same time each use their own object.
class HttpClient
{
public:
    // Called while the answer arrives with the bytes received so far and the
    // expected total (0 when unknown); return false to cancel the transfer.
    using ProgressFunction = std::function<bool(qint64 received, qint64 total)>;

    HttpClient();
    explicit HttpClient(const HttpClientSettings &settings);
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    const HttpClientSettings &settings() const { return m_settings; }
    void setSettings(const HttpClientSettings &settings) { m_settings = settings; }
    void setConnectTimeoutMs(int ms) { m_settings.ConnectTimeoutMs = ms; }
    void setResponseTimeoutMs(int ms) { m_settings.ResponseTimeoutMs = ms; }
    void setProgressFunction(ProgressFunction progress) { m_progress = std::move(progress); }

    // Takes the answer's bytes as they arrive instead of the response's Body;
    // return false to end the transfer (it then fails).
    using BodySink = std::function<bool(const char *data, qsizetype size)>;

    // POST the body bytes to the URL with the client's headers.
    HttpResponse post(const QString &url, const QByteArray &body);
    // The same, the answer's bytes going to the sink (the Body stays empty).
    HttpResponse post(const QString &url, const QByteArray &body, const BodySink &sink);
    // GET the URL with the client's headers.
    HttpResponse get(const QString &url);

    // While an answer arrives (from a sink): the length its head announced,
    // -1 when it announced none.
    qint64 announcedLength() const;

private:
    HttpResponse perform(const QString &url, const QByteArray *postBody, const BodySink *sink = nullptr);

    HttpClientSettings m_settings;
    ProgressFunction m_progress;
    void *m_handle = nullptr; // CURL *
};

} // namespace core
