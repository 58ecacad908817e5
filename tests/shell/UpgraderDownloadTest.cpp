/*
 * Tests downloading and starting the update program without a window, using a local web server
 * with a separate path for each outcome. KeyPair makes signing keys, UpdateSite serves programs
 * with a good, absent or foreign signature, an empty one and a very long one, and the fixture's
 * options() joins an address, a target file and the public key. Tests run a download, then look at
 * its status, its message and the files on disk. Those about starting also call
 * StartVerifiedUpgrader, which checks the file again before handing it to the starter.
 */
#include "shell/UpdateSignature.h"
#include "shell/UpgraderDownload.h"
#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>
#include <thread>

using namespace shell;

namespace {

// Each instance has a fresh random pair. Two of them give a signature that is well formed but
// belongs to another key.
struct KeyPair {
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, '\0');
    // The byte arrays already have their full size from the member initialisers, which matters
    // because the library writes straight into them.
    KeyPair()
    {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                            reinterpret_cast<unsigned char *>(secretKey.data()));
    }
    QByteArray sign(const QByteArray &data) const
    {
        QByteArray sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(data.constData()), data.size(),
                             reinterpret_cast<const unsigned char *>(secretKey.constData()));
        // Returns the raw signature bytes; callers turn them into Base64 or hex where a written
        // form is wanted.
        return sig;
    }
};

// The maker's web service on 127.0.0.1: a signed program, an unsigned one,
// one with a signature by another key, and an endless one for the cancel.
class UpdateSite
{
public:
    explicit UpdateSite(const KeyPair &keys, const KeyPair &otherKeys)
    {
        m_program = QByteArray(300 * 1024, 'P');
        // The ending makes the content differ from a plain run of one letter, so a download cut
        // short near the end can't look complete.
        m_program.append("#!/bin/sh\necho updated\n");
        const std::string program = m_program.toStdString();
        const std::string sig = keys.sign(m_program).toBase64().toStdString();
        // Left as raw bytes, unlike the Base64 text above, so both forms are served by this site.
        const std::string otherSig = otherKeys.sign(m_program).toStdString();
        m_server.Get("/c/cltupdate.exe", [program](const httplib::Request &, httplib::Response &res) {
            res.set_content(program, "application/octet-stream");
        });
        m_server.Get("/c/cltupdate.exe.sig", [sig](const httplib::Request &, httplib::Response &res) {
            res.set_content(sig, "text/plain");
        });
        // This path has no .sig route, so the server answers 404 for its signature.
        m_server.Get("/u/cltupdate.exe", [program](const httplib::Request &, httplib::Response &res) {
            res.set_content(program, "application/octet-stream");
        });
        m_server.Get("/b/cltupdate.exe", [program](const httplib::Request &, httplib::Response &res) {
            res.set_content(program, "application/octet-stream");
        });
        // The signature does fit the program but was made with the other secret key, so it fails
        // just when checked against the configured public key.
        m_server.Get("/b/cltupdate.exe.sig", [otherSig](const httplib::Request &, httplib::Response &res) {
            res.set_content(otherSig, "application/octet-stream");
        });
        m_server.Get("/e/cltupdate.exe", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("", "application/octet-stream");
        });
        m_server.Get("/endless/cltupdate.exe", [](const httplib::Request &, httplib::Response &res) {
            // The announced size is 256 MiB, sent as 4096 pieces of 64 KiB. That is far more than
            // the tests read, so the transfer is still going when a cancel or the size limit ends
            // it.
            res.set_content_provider(
                size_t(256) << 20, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink &sink) {
                    static const std::string chunk(64 * 1024, 'X');
                    if (offset >= (size_t(256) << 20))
                        return false;
                    return sink.write(chunk.data(), chunk.size());
                });
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~UpdateSite()
    {
        // The listener has to be stopped before join(), which would otherwise wait for ever; both
        // happen before the server member is destroyed.
        m_server.stop();
        m_thread.join();
    }
    QString url(const char *path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(path)); }
    QByteArray program() const { return m_program; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    QByteArray m_program;
};

class UpgraderDownloadTest : public ::testing::Test
{
protected:
    KeyPair keys;
    KeyPair otherKeys;
    // Members are built in the order they are declared, so both key pairs must stand above the
    // site that signs with them, and dir above target.
    UpdateSite site{keys, otherKeys};
    testsupport::TempDir dir;
    QString target = dir.filePath(QStringLiteral("QvxUpgrader.exe"));

    // Gives the usual settings with the matching public key; a test changes its own copy when it
    // needs a missing key or a smaller limit.
    UpgraderDownload::Options options(const char *path) const
    {
        UpgraderDownload::Options o;
        o.url = site.url(path);
        o.targetPath = target;
        o.publicKey = keys.publicKey;
        return o;
    }
};

} // namespace

TEST_F(UpgraderDownloadTest, ASignedProgramIsWrittenWithItsSignature)
{
    std::atomic<bool> cancelled = false;
    qint64 lastRead = 0;
    qint64 lastTotal = 0;
    // The callback receives the total first and the amount read second. The last call has to
    // report both as the full program size, so progress ends at 100 percent.
    const auto result = UpgraderDownload::run(options("/c/cltupdate.exe"), cancelled, [&](qint64 total, qint64 read) {
        lastTotal = total;
        lastRead = read;
    });
    EXPECT_TRUE(result.ok()) << result.message.toStdString();
    EXPECT_TRUE(result.message.isEmpty());
    EXPECT_EQ(testsupport::TempDir::read(target), site.program());
    EXPECT_EQ(lastRead, site.program().size());
    EXPECT_EQ(lastTotal, site.program().size());
    EXPECT_TRUE(QFileInfo(target).permissions().testFlag(QFileDevice::ExeOwner));
    // The owner may run the file, but other users may not read it.
    EXPECT_FALSE(QFileInfo(target).permissions().testFlag(QFileDevice::ReadOther));

    // Started only when it still verifies just before the start.
    QStringList started;
    // Stands in for launching a process: it notes the path and reports success, so a false result
    // below comes from the check and not from the starter.
    auto starter = [&](const QString &program) {
        started << program;
        return true;
    };
    // The second argument is the blocked flag. When it is true the starter isn't called even for a
    // valid file, which is why the list ends with one entry and not two.
    EXPECT_FALSE(StartVerifiedUpgrader(target, true, keys.publicKey, starter));
    EXPECT_TRUE(StartVerifiedUpgrader(target, false, keys.publicKey, starter));
    EXPECT_EQ(started, QStringList{target});
}

TEST_F(UpgraderDownloadTest, UnsignedOrWronglySignedProgramsAreRefusedAndLeaveNoFile)
{
    for (const char *path : {"/u/cltupdate.exe", "/b/cltupdate.exe"}) {
        std::atomic<bool> cancelled = false;
        const auto result = UpgraderDownload::run(options(path), cancelled);
        EXPECT_EQ(result.status, UpgraderDownload::Result::BadSignature) << path;
        EXPECT_TRUE(result.message.startsWith(QStringLiteral("升级程序未通过签名校验"))) << path;
        EXPECT_FALSE(QFile::exists(target)) << path;
        // Neither the program nor the signature file beside it may stay, or a later start could
        // find half of a refused download.
        EXPECT_FALSE(QFile::exists(UpdateSignature::signaturePathFor(target))) << path;
    }
    // Without a configured key nothing verifies.
    std::atomic<bool> cancelled = false;
    auto o = options("/c/cltupdate.exe");
    // The path is the correctly signed one, so the empty key is the sole cause of the refusal. It
    // must not be read as leave to skip the check.
    o.publicKey.clear();
    EXPECT_EQ(UpgraderDownload::run(o, cancelled).status, UpgraderDownload::Result::BadSignature);
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(UpgraderDownloadTest, CancelLeavesNoFile)
{
    // An earlier download of this run is removed first.
    dir.write(QStringLiteral("QvxUpgrader.exe"), "old");
    std::atomic<bool> cancelled = false;
    int events = 0;
    const auto result = UpgraderDownload::run(options("/endless/cltupdate.exe"), cancelled, [&](qint64, qint64 read) {
        ++events;
        // The flag is set from inside the progress callback once some bytes have arrived, so the
        // cancel reaches a running transfer and not one that hasn't begun.
        if (read > 0)
            cancelled = true; // the operator presses "取消(&C)" while it runs
    });
    EXPECT_EQ(result.status, UpgraderDownload::Result::Cancelled);
    // The operator asked for the stop, so there is no text to show, unlike the failures in the
    // next test.
    EXPECT_TRUE(result.message.isEmpty());
    EXPECT_GT(events, 0);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(UpdateSignature::signaturePathFor(target)));
}

TEST_F(UpgraderDownloadTest, FailuresAreReportedWithTheirTexts)
{
    // Never set in this test, so none of the three results can be due to a cancel.
    std::atomic<bool> cancelled = false;
    auto result = UpgraderDownload::run(options("/e/cltupdate.exe"), cancelled);
    // An empty program has its own status and is recognised before a missing signature would be
    // reported, as this path has no signature route either.
    EXPECT_EQ(result.status, UpgraderDownload::Result::Empty);
    EXPECT_EQ(result.message, QStringLiteral("暂无更新文件！"));

    result = UpgraderDownload::run(options("/missing/cltupdate.exe"), cancelled);
    EXPECT_EQ(result.status, UpgraderDownload::Result::NetworkError);
    EXPECT_TRUE(result.message.startsWith(QStringLiteral("网络错误或更新文件不存在！")));

    auto o = options("/endless/cltupdate.exe");
    // The limit is 1 MiB against an announced 256 MiB. Going over it counts as a network error,
    // and the partial file must be gone.
    o.maxBytes = 1024 * 1024;
    result = UpgraderDownload::run(o, cancelled);
    EXPECT_EQ(result.status, UpgraderDownload::Result::NetworkError);
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(UpgraderDownloadTest, AProgramChangedAfterTheDownloadIsNotStarted)
{
    std::atomic<bool> cancelled = false;
    // A valid download is the starting point; without it the refusal below would prove nothing
    // about the later change.
    ASSERT_TRUE(UpgraderDownload::run(options("/c/cltupdate.exe"), cancelled).ok());
    {
        // The inner block closes the file before the start is tried, so the added bytes are on
        // disk when it is checked again.
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("tampered");
    }
    bool started = false;
    // The lambda would return true if called, so the false result means the start was refused
    // before reaching it. The changed file is deleted as well.
    EXPECT_FALSE(StartVerifiedUpgrader(target, false, keys.publicKey, [&](const QString &) { return started = true; }));
    EXPECT_FALSE(started);
    EXPECT_FALSE(QFile::exists(target));
}

TEST(UpdateSignature, KeysAndSignaturesInTheirWrittenForms)
{
    KeyPair keys;
    const QByteArray data("payload");
    const QByteArray sig = keys.sign(data);
    // A key may be written as Base64 or as hex, and both must give the same raw bytes. Text that
    // is neither gives an empty array, which callers can treat as having no key.
    EXPECT_EQ(UpdateSignature::decodePublicKey(QString::fromLatin1(keys.publicKey.toBase64())), keys.publicKey);
    EXPECT_EQ(UpdateSignature::decodePublicKey(QString::fromLatin1(keys.publicKey.toHex())), keys.publicKey);
    EXPECT_TRUE(UpdateSignature::decodePublicKey(QStringLiteral("not a key")).isEmpty());
    EXPECT_TRUE(UpdateSignature::verify(data, sig, keys.publicKey));
    EXPECT_TRUE(UpdateSignature::verify(data, sig.toBase64(), keys.publicKey));
    // A signature is accepted raw, as Base64 or as hex, and a line break at the end, common in
    // text files, does no harm.
    EXPECT_TRUE(UpdateSignature::verify(data, sig.toHex() + "\n", keys.publicKey));
    // One extra byte in the data is enough to fail, and an empty signature is refused, not taken
    // as nothing to check.
    EXPECT_FALSE(UpdateSignature::verify(data + "x", sig, keys.publicKey));
    EXPECT_FALSE(UpdateSignature::verify(data, QByteArray(), keys.publicKey));
}
