/*
 * Asks a time server for the time over UDP and sets the computer's clock from the answer.
 * SyncClockBySntp() drives the sequence: query() sends one request and waits, parseReply() checks
 * a packet and converts its transmit time to UTC, and the setter is called only with a valid time.
 * Reasons for failure travel as text through error pointers.
 */
#include "SntpClient.h"

#include "core/TransText.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QTimeZone>
#include <QUdpSocket>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace shell {

namespace {
// Seconds from 1900-01-01 (the NTP era) to 1970-01-01.
constexpr qint64 NtpToUnixSeconds = 2208988800LL;
} // namespace

bool SetSystemClock(const QDateTime &utc, QString *error)
{
    if (!utc.isValid()) {
        if (error)
            *error = QStringLiteral("invalid time");
        return false;
    }
    const qint64 ms = utc.toMSecsSinceEpoch();
    timespec ts{};
    // Splits the milliseconds into seconds and nanoseconds: 1500 ms gives tv_sec 1 and tv_nsec
    // 500000000.
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    ts.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    if (clock_settime(CLOCK_REALTIME, &ts) != 0) {
        // errno is saved at once, because a later library call may overwrite it before the text is
        // built.
        const int reason = errno;
        if (error)
            *error = ClockSetErrorText(reason);
        return false;
    }
    return true;
}

QString ClockSetErrorText(int errorNumber)
{
    if (errorNumber == EPERM || errorNumber == EACCES)
        return core::TransText(QStringLiteral("本程序没有修改电脑时间的权限"));
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

SntpClient::SntpClient(QString host, quint16 port, int timeoutMs)
    : m_host(std::move(host)), m_port(port), m_timeoutMs(timeoutMs)
{
}

QByteArray SntpClient::requestPacket()
{
    QByteArray packet(48, '\0');
    packet[0] = 0x23; // no leap warning, version 4, client mode
    return packet;
}

QDateTime SntpClient::parseReply(const QByteArray &reply, QString *error)
{
    auto fail = [error](const char *why) {
        if (error)
            *error = QString::fromLatin1(why);
        return QDateTime();
    };
    // This check must come before the reads below, which reach up to byte 47.
    if (reply.size() < 48)
        return fail("short answer");
    const auto *bytes = reinterpret_cast<const uchar *>(reply.constData());
    // The low three bits are the mode: 4 is a server's reply and 5 a broadcast. The top two bits
    // are the leap indicator, where 3 means an unsynchronised clock.
    const int mode = bytes[0] & 0x07;
    if (mode != 4 && mode != 5)
        return fail("not a server answer");
    if ((bytes[0] >> 6) == 3)
        return fail("time server not synchronised");
    const quint32 seconds = qFromBigEndian<quint32>(bytes + 40);
    const quint32 fraction = qFromBigEndian<quint32>(bytes + 44);
    if (seconds == 0 && fraction == 0)
        return fail("empty transmit time");
    // Era 0 ends in 2036; a value with the top bit clear belongs to era 1.
    qint64 ntpSeconds = seconds;
    if ((seconds & 0x80000000u) == 0)
        ntpSeconds += 0x100000000LL;
    // Seconds 3913056000 has its top bit set, stays in era 0 and gives Unix second 1704067200, the
    // start of 2024 in UTC. The fraction counts parts of 2^32, so 0x80000000 gives 500 ms;
    // widening it to 64 bits first keeps the product from overflowing.
    const qint64 unixMs = (ntpSeconds - NtpToUnixSeconds) * 1000 + ((qint64(fraction) * 1000) >> 32);
    return QDateTime::fromMSecsSinceEpoch(unixMs, Qt::UTC);
}

QDateTime SntpClient::query(QString *error) const
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QDateTime();
    };
    // A literal IP address skips the name lookup. The lookup blocks and is not counted in
    // m_timeoutMs.
    QHostAddress address(m_host);
    if (address.isNull()) {
        const QHostInfo info = QHostInfo::fromName(m_host);
        if (info.addresses().isEmpty())
            return fail(QStringLiteral("cannot resolve ") + m_host);
        address = info.addresses().constFirst();
    }
    QUdpSocket socket;
    // For UDP this exchanges no packets; it fixes the peer for write() and limits what is received
    // to that peer.
    socket.connectToHost(address, m_port);
    if (!socket.waitForConnected(m_timeoutMs))
        return fail(socket.errorString());
    const QByteArray request = requestPacket();
    if (socket.write(request) != request.size())
        return fail(socket.errorString());
    QElapsedTimer clock;
    clock.start();
    while (true) {
        // The remaining time is worked out anew on each pass, so rejected answers do not lengthen
        // the wait: 4000 ms into a 10000 ms timeout, 6000 ms are left.
        const qint64 left = m_timeoutMs - clock.elapsed();
        if (left <= 0 || !socket.waitForReadyRead(int(left)))
            return fail(QStringLiteral("no answer from the time server"));
        while (socket.hasPendingDatagrams()) {
            QByteArray reply(int(qMax<qint64>(socket.pendingDatagramSize(), 0)), '\0');
            const qint64 n = socket.readDatagram(reply.data(), reply.size());
            if (n < 0)
                continue;
            reply.truncate(int(n));
            QString why;
            const QDateTime time = parseReply(reply, &why);
            if (time.isValid())
                return time;
            if (error)
                *error = why;
        }
    }
}

QString SyncClockBySntp(const QString &host, const ClockSetter &setter, quint16 port, int timeoutMs)
{
    const QString failed = core::TransText(QStringLiteral("刷新失败！"));
    if (host.trimmed().isEmpty())
        return failed + core::TransText(QStringLiteral("没有设置时间服务器。"));
    // Calling an empty std::function would throw, so it is turned away before the network is used.
    if (!setter)
        return failed;
    const QDateTime time = SntpClient(host.trimmed(), port, timeoutMs).query();
    if (!time.isValid())
        return failed + core::TransText(QStringLiteral("时间服务器")) + host.trimmed() +
               core::TransText(QStringLiteral("没有应答。"));
    QString error;
    if (!setter(time, &error))
        return failed + core::TransText(QStringLiteral("无法修改电脑时间：")) + error;
    return core::TransText(QStringLiteral("刷新成功！"));
}

// "host:1123" gives "host" and 1123. A port that is not a number from 1 to 65535 is not split off:
// the whole text stays the host and the default port is used.
void SplitTimeServer(const QString &setting, QString *host, quint16 *port)
{
    QString text = setting.trimmed();
    quint16 p = SntpClient::DefaultPort;
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    // A bare IPv6 address holds several colons; only "host:port" is split.
    if (colon > 0 && text.indexOf(QLatin1Char(':')) == colon) {
        bool ok = false;
        const uint value = text.mid(colon + 1).toUInt(&ok);
        if (ok && value > 0 && value <= 65535) {
            p = quint16(value);
            text = text.left(colon);
        }
    }
    if (host)
        *host = text;
    if (port)
        *port = p;
}

} // namespace shell
