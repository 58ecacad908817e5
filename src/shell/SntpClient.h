#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace shell {

// Sets the computer's clock; returns false (with a reason) when it cannot,
// for instance because the process lacks the right to.
using ClockSetter = std::function<bool(const QDateTime &utc, QString *error)>;

// The real setter: clock_settime on the realtime clock.
bool SetSystemClock(const QDateTime &utc, QString *error);
// The reason SetSystemClock gives for an errno: a missing right in words of
// its own, anything else as the system says it.
QString ClockSetErrorText(int errorNumber);

// A small SNTP client (RFC 4330, client mode) on a UDP socket. Blocking: it
// is meant for a worker thread.
class SntpClient
{
public:
    static constexpr int DefaultPort = 123;
    static constexpr int DefaultTimeoutMs = 10000;

    explicit SntpClient(QString host, quint16 port = DefaultPort, int timeoutMs = DefaultTimeoutMs);

    // Asks the time server once; the server's transmit time in UTC, or an
    // invalid QDateTime (with the reason in `error`) on no or a bad answer.
    QDateTime query(QString *error = nullptr) const;

    // Builds the 48-byte request and reads an answer; exposed for the tests.
    static QByteArray requestPacket();
    static QDateTime parseReply(const QByteArray &reply, QString *error = nullptr);

private:
    QString m_host;
    quint16 m_port;
    int m_timeoutMs;
};

// "刷新电脑时间": asks `host` and sets the clock through `setter`. The result is
// "刷新成功！" when both succeed, otherwise "刷新失败！" followed by why: no time
// server set, no answer from it (named), or the clock could not be set (with
// the setter's reason, such as the missing right).
QString SyncClockBySntp(const QString &host, const ClockSetter &setter = SetSystemClock,
                        quint16 port = SntpClient::DefaultPort, int timeoutMs = SntpClient::DefaultTimeoutMs);

// "host" or "host:port" of the time-server setting.
void SplitTimeServer(const QString &setting, QString *host, quint16 *port);

} // namespace shell
