/*
 * Tests the helpers around the web service: the error log, address encoding, public address
 * lookup, plain GET requests, the update check and the machine's description. The fixture points
 * the shared session at a temporary folder and a local scripted server. A test queues a reply,
 * calls the helper, then looks at its result, the request received and the lines logged. Replies
 * must be queued before the call that uses them. Helpers that only turn one text into another are
 * tested without the fixture.
 */
#include "core/ClientSession.h"
#include "core/ErrorLog.h"
#include "core/MachineIdentity.h"
#include "core/WebService.h"

#include "support/RecordingHttpServer.h"
#include "support/ScopedSession.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <thread>

using testsupport::RecordingHttpServer;
using testsupport::ScriptedReply;
using testsupport::TempDir;

namespace {

// The encoder writes no byte-order mark by default, so expected file contents add FF FE
// themselves, once at the front.
QByteArray Utf16Le(const QString &text)
{
    QStringEncoder encoder(QStringEncoder::Utf16LE);
    return encoder.encode(text);
}

// Members are destroyed in reverse order, so the session object outlives the folder and the server
// whose path and address it holds.
class WebHelpers : public ::testing::Test
{
protected:
    // Each test logs into its own folder. UpdateNumber 20 is the installed number that
    // CheckUpdateInfo compares with: 21 counts as newer, 20 and 19 do not.
    void SetUp() override
    {
        m_session->AppDir = m_dir.path();
        m_session->MakerSiteUrl = m_server.url();
        m_session->UpdateInfoUrl = m_server.url() + QStringLiteral("/down/upload/soft/x86/8.2/c/clt.ini");
        m_session->UpdateNumber = 20;
    }

    // Every line written to today's error log so far.
    QStringList LogLines() const
    {
        // Only today's file is read, so entries that WriteErrorLogAt files under another day do
        // not show up here.
        const QByteArray bytes = TempDir::read(core::ErrorLogFilePath(QDate::currentDate()));
        if (bytes.isEmpty())
            return {};
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        // The first two bytes are the byte-order mark and are skipped.
        const QString text = decoder.decode(bytes.mid(2));
        // Each entry ends in \r\n, which leaves an empty last part; dropping it makes the list's
        // size the number of entries.
        return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    testsupport::ScopedSession m_session;
    TempDir m_dir;
    RecordingHttpServer m_server;
};

} // namespace

TEST_F(WebHelpers, ErrorLogIsUtf16WithOneByteOrderMark)
{
    // Single-digit hour, minute and second show that the time is padded: 9:05:03 is logged as
    // 09:05:03.
    const QDateTime when(QDate(2023, 9, 1), QTime(9, 5, 3));
    core::WriteErrorLogAt(when, 0, -1, -1, QStringLiteral("W_10001"), QStringLiteral("连接失败"));
    // The second entry is appended without another mark. The three numbers are joined by
    // underscores in argument order, so 0, 3, 7 reads [0_3_7].
    core::WriteErrorLogAt(when.addSecs(1), 0, 3, 7, QStringLiteral("C_10000"), QStringLiteral("row 2"));
    const QString path = QDir(m_dir.filePath(QStringLiteral("ErrorLog"))).filePath(QStringLiteral("2023-09-01.txt"));
    EXPECT_EQ(core::ErrorLogFilePath(QDate(2023, 9, 1)), path);
    const QByteArray expected = QByteArray("\xFF\xFE", 2)
        + Utf16Le(QStringLiteral("[2023-09-01 09:05:03] [W_10001] [0_-1_-1] 连接失败\r\n"))
        + Utf16Le(QStringLiteral("[2023-09-01 09:05:04] [C_10000] [0_3_7] row 2\r\n"));
    EXPECT_EQ(TempDir::read(path), expected);
}

TEST_F(WebHelpers, ErrorLogStartsANewFileAfterMidnight)
{
    // The file is chosen by the entry's own time, not by the clock: two entries one second apart
    // land in two files, each starting with its own mark.
    core::WriteErrorLogAt(QDateTime(QDate(2023, 9, 1), QTime(23, 59, 59)), 0, -1, 0, QStringLiteral("U_10000"), QStringLiteral("a"));
    core::WriteErrorLogAt(QDateTime(QDate(2023, 9, 2), QTime(0, 0, 0)), 0, -1, 0, QStringLiteral("U_10000"), QStringLiteral("b"));
    const QByteArray second = TempDir::read(core::ErrorLogFilePath(QDate(2023, 9, 2)));
    EXPECT_EQ(second, QByteArray("\xFF\xFE", 2) + Utf16Le(QStringLiteral("[2023-09-02 00:00:00] [U_10000] [0_-1_0] b\r\n")));
    EXPECT_TRUE(TempDir::read(core::ErrorLogFilePath(QDate(2023, 9, 1))).startsWith("\xFF\xFE"));
}

TEST_F(WebHelpers, ErrorLogFromTwoThreadsNeverMixesLines)
{
    constexpr int kLinesEach = 200;
    // The loop index goes into both the bracketed numbers and the message, so a line pieced
    // together from two entries can be recognised by numbers that differ.
    auto writer = [](const QString &code) {
        for (int i = 0; i < kLinesEach; ++i)
            core::WriteErrorLog(0, -1, i, code, QStringLiteral("消息") + QString::number(i));
    };
    std::thread a(writer, QStringLiteral("A_1"));
    std::thread b(writer, QStringLiteral("B_2"));
    // Both threads must be joined before the file is read, and before they go out of scope, since
    // destroying a joinable std::thread ends the program.
    a.join();
    b.join();
    const QByteArray bytes = TempDir::read(core::ErrorLogFilePath(QDate::currentDate()));
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    QStringDecoder decoder(QStringDecoder::Utf16LE);
    const QString text = decoder.decode(bytes.mid(2));
    // The mark at the front was cut off above; one further on would mean that a writer had started
    // the file a second time.
    EXPECT_FALSE(text.contains(QChar(0xFEFF))) << "one byte-order mark only";
    const QStringList lines = LogLines();
    ASSERT_EQ(lines.size(), 2 * kLinesEach);
    const QRegularExpression form(QStringLiteral(
        "^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] \\[(A_1|B_2)\\] \\[0_-1_(\\d+)\\] 消息(\\d+)$"));
    int countA = 0;
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = form.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        EXPECT_EQ(m.captured(2), m.captured(3));
        countA += m.captured(1) == QLatin1String("A_1");
    }
    // The pattern admits only the two codes and there are 400 lines in all, so 200 from one writer
    // prove 200 from the other.
    EXPECT_EQ(countA, kLinesEach);
}

TEST(ErrorLog, WithoutAProgramFolderNothingIsWritten)
{
    // A session of its own instead of the fixture, whose SetUp would fill in the program folder.
    testsupport::ScopedSession session;
    session->AppDir.clear();
    core::WriteErrorLog(0, -1, -1, QStringLiteral("W_10001"), QStringLiteral("x")); // must not throw
    EXPECT_FALSE(QDir(QStringLiteral("ErrorLog")).exists() && QFile::exists(core::ErrorLogFilePath(QDate::currentDate())));
}

TEST(UrlPathEncode, Cases)
{
    struct Case {
        QString text;
        const char *expected;
    };
    // Letters, digits and the address punctuation in the first long row stay; other characters
    // become the %XX of their UTF-8 bytes, so 张 gives %E5%BC%A0. A % followed by two hex digits is
    // taken as an existing escape and kept, while any other becomes %25: %zz turns into %25zz and
    // a final %4 into %254. An already encoded address is therefore not encoded twice, but a
    // literal %41 cannot be expressed.
    const Case cases[] = {
        {QString(), ""},
        {QStringLiteral("abcXYZ019-_.~!$&'(),/:;=?@"), "abcXYZ019-_.~!$&'(),/:;=?@"},
        {QStringLiteral("a b"), "a%20b"},
        {QStringLiteral("*<>#%\"{}|\\^[]`+"), "%2A%3C%3E%23%25%22%7B%7D%7C%5C%5E%5B%5D%60%2B"},
        {QStringLiteral("%41%4a%zz%4"), "%41%4a%25zz%254"},
        {QStringLiteral("张 三"), "%E5%BC%A0%20%E4%B8%89"},
        {QStringLiteral("\t\n") + QChar(0x7F), "%09%0A%7F"},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), "%F0%9F%98%80"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(core::UrlPathEncode(c.text), QString::fromLatin1(c.expected)) << c.text.toStdString();
}

// The result is everything after the first "ip:" up to the end, neither trimmed nor checked: a
// trailing " ok" or a second marker stays in it. Without a marker it is empty.
TEST(PublicIp, AddressAfterTheFirstMarker)
{
    EXPECT_EQ(core::IpAfterMarker(QStringLiteral("ip:1.2.3.4")), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(core::IpAfterMarker(QStringLiteral("your ip:1.2.3.4 ok")), QStringLiteral("1.2.3.4 ok"));
    EXPECT_EQ(core::IpAfterMarker(QStringLiteral("ip:1.2.3.4ip:5")), QStringLiteral("1.2.3.4ip:5"));
    EXPECT_EQ(core::IpAfterMarker(QStringLiteral("1.2.3.4")), QString());
    EXPECT_EQ(core::IpAfterMarker(QString()), QString());
}

TEST_F(WebHelpers, PublicIpOfTheCallerOrOfTheAccountName)
{
    m_server.enqueue(ScriptedReply::Raw("ip:1.2.3.4"));
    EXPECT_EQ(core::GetPublicIp(), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(m_server.lastRequest().Path, "/api/getmywanip.php");
    EXPECT_EQ(m_server.lastRequest().Method, "GET");

    // Setting an account name switches the lookup to another page, which gets the name as a query
    // value. It goes through the same encoding as above, so its %41 arrives unchanged.
    m_session->ServerAccountName = QStringLiteral("张 记%41");
    m_server.enqueue(ScriptedReply::Raw("<p>ip:5.6.7.8"));
    EXPECT_EQ(core::GetPublicIp(), QStringLiteral("5.6.7.8"));
    EXPECT_EQ(m_server.lastRequest().Path,
              "/api/getwanip.php?type=2&softid=8&version=8.2&accountname=%E5%BC%A0%20%E8%AE%B0%41");

    // A reply without the marker gives the failure text instead of an empty string, so callers
    // must compare with that text.
    m_server.enqueue(ScriptedReply::Raw("no address here"));
    EXPECT_EQ(core::GetPublicIp(), QStringLiteral("获取外网IP失败"));

    m_server.enqueue(ScriptedReply::Raw("ip:9.9.9.9"));
    EXPECT_EQ(core::GetPublicIpFromTestPage(), QStringLiteral("9.9.9.9"));
    EXPECT_EQ(m_server.lastRequest().Path, "/testip.html");
    // The test page lookup differs here: with no marker it returns an empty string.
    m_server.enqueue(ScriptedReply::Raw("nothing"));
    EXPECT_EQ(core::GetPublicIpFromTestPage(), QString());
}

TEST_F(WebHelpers, PublicIpWithTheServiceGone)
{
    // With nothing listening on the port, the result is the same text as for a reply without an
    // address; the two cases look alike to a caller.
    m_session->MakerSiteUrl = QStringLiteral("http://127.0.0.1:%1").arg(testsupport::DeadPort());
    EXPECT_EQ(core::GetPublicIp(), QStringLiteral("获取外网IP失败"));
}

// The failure text of GetPublicIp is recognised and left out like an empty one; otherwise it would
// end up between the brackets as if it were an address. With no local address the bracketed part
// stands alone.
TEST(ClientAddress, LocalAddressWithThePublicOneWhenFound)
{
    EXPECT_EQ(core::ComposeClientAddress(QStringLiteral("192.168.1.9"), QStringLiteral("1.2.3.4")),
              QStringLiteral("192.168.1.9[1.2.3.4]"));
    EXPECT_EQ(core::ComposeClientAddress(QStringLiteral("192.168.1.9"), QStringLiteral("获取外网IP失败")),
              QStringLiteral("192.168.1.9"));
    EXPECT_EQ(core::ComposeClientAddress(QStringLiteral("192.168.1.9"), QString()), QStringLiteral("192.168.1.9"));
    EXPECT_EQ(core::ComposeClientAddress(QString(), QStringLiteral("1.2.3.4")), QStringLiteral("[1.2.3.4]"));
}

TEST_F(WebHelpers, HttpGetTextReadsAnyStatusAsUtf8)
{
    // An error status is no failure here: the body of the 404 is returned and nothing is logged. A
    // caller cannot learn the status from the result.
    m_server.enqueue(ScriptedReply::Raw(QStringLiteral("未找到").toStdString(), 404));
    EXPECT_EQ(core::HttpGetText(m_server.url() + QStringLiteral("/x")), QStringLiteral("未找到"));
    const testsupport::RecordedRequest request = m_server.lastRequest();
    EXPECT_EQ(request.Method, "GET");
    EXPECT_EQ(request.header("Accept"), "application/json;");
    EXPECT_EQ(request.header("Accept-Charset"), "UTF-8");
    EXPECT_EQ(request.header("Accept-Encoding"), "UTF-8");
    EXPECT_EQ(request.header("Accept-Language"), "zh-CN");
    EXPECT_EQ(request.header("Content-Type"), "application/json;UTF-8;");
    EXPECT_TRUE(LogLines().isEmpty());
}

TEST_F(WebHelpers, HttpGetTextFollowsRedirectsAndKeepsCookies)
{
    ScriptedReply moved = ScriptedReply::Raw("", 302);
    // The target is relative, so it has to be resolved against the first address. Path=/ makes the
    // cookie valid for /final, where the second request must carry it.
    moved.Headers = {{"Location", "/final"}, {"Set-Cookie", "sid=42; Path=/"}};
    m_server.enqueue(moved);
    m_server.enqueue(ScriptedReply::Raw("ip:1.1.1.1"));
    EXPECT_EQ(core::HttpGetText(m_server.url() + QStringLiteral("/start")), QStringLiteral("ip:1.1.1.1"));
    // Two requests for one call show that the redirect is followed inside HttpGetText. ASSERT
    // stops here if it was not, as lastRequest would then describe the first request.
    ASSERT_EQ(m_server.requestCount(), 2u);
    EXPECT_EQ(m_server.lastRequest().Path, "/final");
    EXPECT_EQ(m_server.lastRequest().header("Cookie"), "sid=42");
}

TEST_F(WebHelpers, HttpGetTextFailureIsLoggedAndEmpty)
{
    // A failed connection gives an empty text, the same as an empty reply; only the log line tells
    // them apart.
    EXPECT_EQ(core::HttpGetText(QStringLiteral("http://127.0.0.1:%1/x").arg(testsupport::DeadPort())), QString());
    const QStringList lines = LogLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains(QStringLiteral("] [W_10001] [0_-1_-1] "))) << lines.first().toStdString();
}

TEST_F(WebHelpers, CheckUpdateInfoCases)
{
    struct Case {
        const char *what;
        std::string body;
        int result;
        const char *version; // expected UpdateVersion afterwards
        bool logged;
    };
    // Result 2 means a newer version, 1 none, 0 no usable answer. The version is stored before it
    // is checked and before the title is read, so "2.1" and 30 remain in the session although the
    // result is 0. A reply without a version leaves the old value and logs nothing, unlike text
    // that is not JSON.
    const Case cases[] = {
        {"newer as number", R"({"version":21,"title":"T","content":"新功能"})", 2, "21", false},
        {"same as text", R"({"version":"20","title":"T","content":"C"})", 1, "20", false},
        {"older", R"({"version":19,"title":"T","content":"C"})", 1, "19", false},
        {"no version word", R"({"title":"T"})", 0, "before", false},
        {"version not an integer", R"({"version":"2.1","title":"T","content":"C"})", 0, "2.1", true},
        {"not JSON", "version?", 0, "before", true},
        {"missing title", R"({"version":30})", 0, "30", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Today's log is shared by the rows, so it is removed each time to count only this row's
        // lines.
        QFile::remove(core::ErrorLogFilePath(QDate::currentDate()));
        // A value that no reply contains shows whether the call wrote to the field at all.
        m_session->UpdateVersion = QStringLiteral("before");
        m_server.enqueue(ScriptedReply::Raw(c.body));
        EXPECT_EQ(core::CheckUpdateInfo(), c.result);
        EXPECT_EQ(m_session->UpdateVersion, QString::fromLatin1(c.version));
        const QStringList lines = LogLines();
        EXPECT_EQ(lines.size(), c.logged ? 1 : 0);
        // The count above is only an EXPECT, so the list may still be empty here, and first()
        // needs an entry.
        if (c.logged && !lines.isEmpty()) {
            EXPECT_TRUE(lines.first().contains(QStringLiteral("] [U_10000] [0_-1_0] ")));
        }
    }
    EXPECT_EQ(m_server.lastRequest().Path, "/down/upload/soft/x86/8.2/c/clt.ini");
    m_server.enqueue(ScriptedReply::Raw(R"({"version":21,"title":"标题","content":"内容"})"));
    EXPECT_EQ(core::CheckUpdateInfo(), 2);
    EXPECT_EQ(m_session->UpdateTitle, QStringLiteral("标题"));
    EXPECT_EQ(m_session->UpdateContent, QStringLiteral("内容"));
}

TEST(MachineIdentity, FileVersionText)
{
    struct Case {
        QString version;
        const char *expected;
    };
    const Case cases[] = {
        {QStringLiteral("1.0.0.7"), "1.0.0.0007"},
        {QStringLiteral("8.2.0.12345"), "8.2.0.12345"},
        {QStringLiteral("8.2"), "8.2.0.0000"},
        {QString(), "()"},
        {QStringLiteral("8.x"), "1.0.0.0"},
        {QStringLiteral("1.2.3.4.5"), "1.0.0.0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(core::FormatFileVersion(c.version), QString::fromLatin1(c.expected)) << c.version.toStdString();
}

TEST(MachineIdentity, AdapterFingerprintAndDescription)
{
    // MD5 of the UTF-8 text "00-1A-2B-3C-4D-5E", upper case.
    EXPECT_EQ(core::MacFingerprint(QStringLiteral("00-1A-2B-3C-4D-5E")),
              QStringLiteral("3542869C3B6EC293A0013A9484664E4D"));
    const QString mac = core::GetMacAddress();
    // The result depends on the machine running the test: with no adapter found the text may be
    // empty, otherwise it must have the form of a fingerprint, 32 upper-case hex digits.
    EXPECT_TRUE(mac.isEmpty() || QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(mac).hasMatch());
    EXPECT_FALSE(core::GetHostNameText().isEmpty());
    EXPECT_LE(core::GetHostNameText().size(), 63);
    const QString local = core::GetLocalIp();
    EXPECT_TRUE(local.isEmpty() || QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(local).hasMatch());

    const QString description = core::GetClientDescription();
    // The parts keep their places when one is empty: without a fingerprint the text starts with
    // the host name between two @ signs, followed directly by a third.
    EXPECT_TRUE(description.startsWith(QLatin1Char('@') + core::GetHostNameText() + QLatin1Char('@') + mac + QLatin1Char('@')))
        << description.toStdString();
    EXPECT_TRUE(description.endsWith(QStringLiteral("(Build2023090101)"))) << description.toStdString();
    // Three separators are in the prefix checked above and one comes later. The system's product
    // name is part of the text, so any @ in it is added to the expected four.
    EXPECT_EQ(description.count(QLatin1Char('@')), 4 + QSysInfo::prettyProductName().count(QLatin1Char('@')));
}
