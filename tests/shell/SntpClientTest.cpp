/*
 * Checks the SNTP client from the setting text to the clock, without touching the computer's real
 * time. For the exchange tests a responder thread answers one request on the loopback address,
 * with a packet built from a chosen time or with silence. The client receives a clock setter that
 * only records what it is asked to set, so a test can compare the time sent with the time that
 * would be set. Parsing, error texts and address splitting are tested by direct calls, without a
 * network.
 */
#include "shell/SntpClient.h"

#include <QHostAddress>
#include <QTimeZone>
#include <QUdpSocket>
#include <QtEndian>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

using namespace shell;

namespace {

// A one-shot time server on 127.0.0.1: answers the first request it gets with
// `answer(request)` from its own thread and records the request.
class UdpResponder
{
public:
    // Returns only once the thread has bound its socket, so port() is valid straight away. That
    // wait also keeps the local flag alive for as long as the thread uses it.
    explicit UdpResponder(std::function<QByteArray(const QByteArray &)> answer)
    {
        std::atomic<bool> ready = false;
        m_thread = std::thread([this, answer, &ready] {
            // Created inside the thread that uses it, as Qt expects of sockets. Binding to port 0
            // lets the system pick a free port.
            QUdpSocket socket;
            socket.bind(QHostAddress::LocalHost, 0);
            m_port = socket.localPort();
            ready = true;
            // The limit also bounds the destructor, whose join() would otherwise hang if no
            // request ever came.
            if (!socket.waitForReadyRead(20000))
                return;
            QByteArray request(int(socket.pendingDatagramSize()), '\0');
            QHostAddress from;
            quint16 fromPort = 0;
            socket.readDatagram(request.data(), request.size(), &from, &fromPort);
            m_request = request;
            const QByteArray reply = answer(request);
            if (!reply.isEmpty())
                socket.writeDatagram(reply, from, fromPort);
        });
        while (!ready)
            std::this_thread::yield();
    }
    ~UdpResponder() { m_thread.join(); }
    quint16 port() const { return m_port; }
    QByteArray request() const { return m_request; }

private:
    std::thread m_thread;
    std::atomic<quint16> m_port = 0;
    QByteArray m_request;
};

// Builds a 48-byte reply in which only the first byte and the transmit time at bytes 40 to 47 are
// filled.
QByteArray ServerReply(const QDateTime &utc, quint8 firstByte = 0x24)
{
    QByteArray reply(48, '\0');
    reply[0] = char(firstByte); // version 4, server mode
    const qint64 ms = utc.toMSecsSinceEpoch();
    // NTP counts seconds from 1900, and the constant is the distance to 1970. The cast drops the
    // overflow, so dates after early 2036 wrap as they do on the wire.
    const quint32 seconds = quint32(ms / 1000 + 2208988800LL);
    // Milliseconds become 1/2^32 parts of a second: 250 ms gives 1073741824, a quarter of 2^32.
    const quint32 fraction = quint32(((ms % 1000) << 32) / 1000);
    qToBigEndian(seconds, reinterpret_cast<uchar *>(reply.data()) + 40);
    qToBigEndian(fraction, reinterpret_cast<uchar *>(reply.data()) + 44);
    return reply;
}

struct RecordingClock {
    QList<QDateTime> set;
    bool allow = true;
    ClockSetter setter()
    {
        // The setter keeps a pointer to this object, so the clock must outlive it.
        return [this](const QDateTime &utc, QString *error) {
            set.append(utc);
            if (!allow && error)
                *error = ClockSetErrorText(EPERM); // as the real setter says it
            return allow;
        };
    }
};

} // namespace

TEST(SntpClient, SetsTheClockToTheServersTransmitTime)
{
    const QDateTime when(QDate(2023, 9, 1), QTime(9, 5, 3, 250), Qt::UTC);
    UdpResponder server([&](const QByteArray &) { return ServerReply(when); });
    RecordingClock clock;
    EXPECT_EQ(SyncClockBySntp(QStringLiteral("127.0.0.1"), clock.setter(), server.port(), 10000),
              QStringLiteral("刷新成功！"));
    ASSERT_EQ(clock.set.size(), 1);
    // The fraction is cut to a whole number when the reply is built, so a millisecond of
    // difference is allowed.
    EXPECT_NEAR(double(clock.set.first().toMSecsSinceEpoch()), double(when.toMSecsSinceEpoch()), 1.0);
    const QByteArray request = server.request();
    ASSERT_EQ(request.size(), 48);
    // Version 4 in client mode (3); the reply's 0x24 differs only in the mode, 4 for server.
    EXPECT_EQ(quint8(request[0]), 0x23);
    EXPECT_EQ(request.mid(1), QByteArray(47, '\0'));
}

TEST(SntpClient, AClockThatCannotBeSetIsAFailure)
{
    const QDateTime when(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
    UdpResponder server([&](const QByteArray &) { return ServerReply(when); });
    RecordingClock clock;
    clock.allow = false;
    EXPECT_EQ(SyncClockBySntp(QStringLiteral("127.0.0.1"), clock.setter(), server.port(), 10000),
              QStringLiteral("刷新失败！无法修改电脑时间：本程序没有修改电脑时间的权限"));
    // The attempt is recorded even when refused, which shows that the failure came from the setter
    // and not from the exchange.
    EXPECT_EQ(clock.set.size(), 1);
}

TEST(SntpClient, NoAnswerIsAFailureAndTheClockStays)
{
    UdpResponder server([](const QByteArray &) { return QByteArray(); });
    RecordingClock clock;
    // A short wait keeps the test quick; the program waits 10 s.
    EXPECT_EQ(SyncClockBySntp(QStringLiteral("127.0.0.1"), clock.setter(), server.port(), 300),
              QStringLiteral("刷新失败！时间服务器127.0.0.1没有应答。"));
    EXPECT_TRUE(clock.set.isEmpty());
    // No time server set: nothing asked.
    EXPECT_EQ(SyncClockBySntp(QStringLiteral(" "), clock.setter()), QStringLiteral("刷新失败！没有设置时间服务器。"));
    EXPECT_TRUE(clock.set.isEmpty());
}

TEST(SntpClient, TheClockSettersReasonNamesAMissingRight)
{
    EXPECT_EQ(ClockSetErrorText(EPERM), QStringLiteral("本程序没有修改电脑时间的权限"));
    EXPECT_EQ(ClockSetErrorText(EACCES), QStringLiteral("本程序没有修改电脑时间的权限"));
    EXPECT_EQ(ClockSetErrorText(EINVAL), QString::fromLocal8Bit(std::strerror(EINVAL)));
}

TEST(SntpClient, BadAnswersAreRefused)
{
    const QDateTime when(QDate(2023, 9, 1), QTime(0, 0), Qt::UTC);
    EXPECT_TRUE(SntpClient::parseReply(ServerReply(when)).isValid());
    // One byte short of the smallest full packet.
    EXPECT_FALSE(SntpClient::parseReply(ServerReply(when).left(47)).isValid());
    EXPECT_FALSE(SntpClient::parseReply(ServerReply(when, 0x23)).isValid()); // client mode
    EXPECT_FALSE(SntpClient::parseReply(ServerReply(when, 0xE4)).isValid()); // not synchronised
    EXPECT_FALSE(SntpClient::parseReply(QByteArray(48, '\0') .replace(0, 1, "\x24")).isValid());
    // After 2036 the seconds wrap into the next era.
    const QDateTime late(QDate(2040, 6, 1), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(SntpClient::parseReply(ServerReply(late)), late);
}

TEST(SntpClient, TimeServerSettingSplitsHostAndPort)
{
    QString host;
    quint16 port = 0;
    SplitTimeServer(QStringLiteral(" ntp.example.org "), &host, &port);
    EXPECT_EQ(host, QStringLiteral("ntp.example.org"));
    EXPECT_EQ(port, 123);
    SplitTimeServer(QStringLiteral("10.0.0.1:1123"), &host, &port);
    EXPECT_EQ(host, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(port, 1123);
    // Several colons mean an IPv6 address, so the final 1 belongs to the host and the default port
    // 123 applies.
    SplitTimeServer(QStringLiteral("::1"), &host, &port);
    EXPECT_EQ(host, QStringLiteral("::1"));
    EXPECT_EQ(port, 123);
}
