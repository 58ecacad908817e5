/*
 * Tests the update window from version check to download against a small web server inside the
 * test process. MakerSite creates a key pair, signs a made-up program and serves it with the
 * update information; UpdateTest points the session at those addresses and puts the public key in
 * config.ini. Tests change the site's info, signed_ or slow before opening a window, call check()
 * to await the version result, then press the action button. Session flags and the file at
 * UpgraderPath show whether the program may run.
 */
#include "Shell2TestEnv.h"
#include "shell/UpdateWindow.h"
#include "shell/UpdateSignature.h"

#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"

#include <QLabel>
#include <QTest>
#include <QPushButton>
#include <QSettings>
#include <QTextBrowser>
#include <QWindow>
#include <httplib.h>
#include <sodium.h>
#include <algorithm>
#include <chrono>
#include <thread>

using namespace shell;
using namespace shell2test;

namespace {

// The maker's web service: the update information and the update program,
// signed or not, on 127.0.0.1.
class MakerSite
{
public:
    // Keys, program and signature are prepared before the routes are added, and the constructor
    // doesn't return until the server is running, so a test can send requests straight away.
    MakerSite()
    {
        // sodium_init() returns 1 when the library is already set up, as happens from the second
        // fixture on, so anything from 0 up is fine.
        EXPECT_GE(sodium_init(), 0);
        publicKey.resize(crypto_sign_PUBLICKEYBYTES);
        secretKey.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                            reinterpret_cast<unsigned char *>(secretKey.data()));
        program = QByteArray(64 * 1024, 'U');
        QByteArray sig(crypto_sign_BYTES, '\0');
        // A detached signature stays apart from the program, so the program bytes are served
        // unchanged and the signature has its own path.
        crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(program.constData()), program.size(),
                             reinterpret_cast<const unsigned char *>(secretKey.constData()));
        // info is read at the time of the request, so a test may replace it after the site has
        // started, as long as no check is running: the handler works on another thread.
        m_server.Get("/c/clt.ini", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content(info, "text/plain");
        });
        m_server.Get("/c/cltupdate.exe", [this](const httplib::Request &, httplib::Response &res) {
            if (!slow) {
                res.set_content(program.toStdString(), "application/octet-stream");
                return;
            }
            // 1 KiB every 40 ms: the download runs for seconds.
            res.set_content_provider(size_t(program.size()), "application/octet-stream",
                                     [this](size_t offset, size_t length, httplib::DataSink &sink) {
                                         // The program is 64 KiB, so 64 pieces at 40 ms each take
                                         // about 2.6 seconds. That leaves time to try closing the
                                         // window while the download is still going.
                                         std::this_thread::sleep_for(std::chrono::milliseconds(40));
                                         // length is what remains to be sent; taking the smaller
                                         // value keeps the last piece from running past the end of
                                         // the program.
                                         return sink.write(program.constData() + offset, std::min<size_t>(1024, length));
                                     });
        });
        // Sent as Base64 text and captured by value, because this local string is gone once the
        // constructor returns.
        const std::string signature = sig.toBase64().toStdString();
        m_server.Get("/c/cltupdate.exe.sig", [this, signature](const httplib::Request &, httplib::Response &res) {
            if (signed_)
                res.set_content(signature, "text/plain");
            else
                res.status = 404;
        });
        // The system picks a free port, so runs side by side don't collide. url() can be used just
        // after this, since the port is known before listening starts.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~MakerSite()
    {
        // stop() makes the listening call return, which lets join() finish. Destroying a thread
        // that is still joinable would end the process.
        m_server.stop();
        m_thread.join();
    }
    QString url(const char *path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(path)); }

    QByteArray publicKey;
    QByteArray secretKey;
    QByteArray program;
    // In this raw string \n stays a JSON escape and becomes a line break when parsed. The version
    // is given as text here and as a number in the same-version test, so both forms have to be
    // read.
    std::string info = R"({"version":"21","title":"2023100101","content":"增加：\n1.新功能 http://example.com/a\n增加："})";
    bool signed_ = true;
    bool slow = false;

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

class UpdateTest : public ::testing::Test
{
protected:
    ServerEnv env;
    // Built before SetUp() runs, so its port and public key are ready to be put into the session
    // and the settings file.
    MakerSite site;

    void SetUp() override
    {
        auto &s = *env.session;
        s.UpdateInfoUrl = site.url("/c/clt.ini");
        s.UpdateExeUrl = site.url("/c/cltupdate.exe");
        s.UpgraderPath = env.appDir.filePath(QStringLiteral("QvxUpgrader.exe"));
        // The site offers version 21 by default, one above this number, so a plain check finds an
        // update. BuildNumber is used for the version label.
        s.UpdateNumber = 20;
        s.BuildNumber = 2023090101;
        // The settings object is local on purpose: its destructor at the end of SetUp() writes the
        // file, so the key is on disk before a window is opened.
        QSettings ini(env.appDir.filePath(QStringLiteral("config.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Update/PublicKey"), QString::fromLatin1(site.publicKey.toBase64()));
    }

    // Showing the window is what starts the check, so the spy is connected first. The window stays
    // open for the rest of the test.
    void check(UpdateWindow &window)
    {
        QSignalSpy checked(&window, &UpdateWindow::checkFinished);
        window.show();
        ASSERT_TRUE(WaitFor(checked));
    }
};

} // namespace

TEST_F(UpdateTest, ANewerVersionIsShownWithItsChangeList)
{
    UpdateWindow window(1);
    check(window);
    // The result is 2 for a newer version, 1 for the same version and 0 when the service can't be
    // reached, as the next test shows.
    EXPECT_EQ(window.UpdateCheckResult(), 2);
    EXPECT_EQ(window.messageLabel()->text(), QStringLiteral("    发现新版本，请您及时升级......"));
    EXPECT_EQ(window.currentVersionLabel()->text(), QStringLiteral("当前版本：V8.2(Build2023090101)"));
    EXPECT_EQ(window.newestVersionLabel()->text(), QStringLiteral("最新版本：V8.2(Build2023100101)"));
    EXPECT_EQ(window.changesTitleLabel()->text(), QStringLiteral("2023100101升级内容："));
    EXPECT_TRUE(window.actionButton()->isEnabled());
    EXPECT_EQ(window.actionButton()->text(), QStringLiteral("立即升级(&U)"));
    EXPECT_TRUE(window.changesText()->toPlainText().startsWith(QStringLiteral("增加：")));
}

TEST_F(UpdateTest, TheSameVersionIsUpToDateAndAnUnreachableServiceCanBeRetried)
{
    site.info = R"({"version":20,"title":"2023090101","content":"修正："})";
    UpdateWindow window(1);
    check(window);
    EXPECT_EQ(window.UpdateCheckResult(), 1);
    EXPECT_EQ(window.messageLabel()->text(), QStringLiteral("    当前已经是最新版本！"));
    EXPECT_FALSE(window.actionButton()->isEnabled());

    // The address is changed after the first window has finished, so just the second one meets the
    // dead port. A failed check leaves the button enabled with the text for checking again, unlike
    // the up-to-date case.
    env.session->UpdateInfoUrl = QStringLiteral("http://127.0.0.1:%1/c/clt.ini").arg(testsupport::DeadPort());
    UpdateWindow offline(1);
    check(offline);
    EXPECT_EQ(offline.UpdateCheckResult(), 0);
    EXPECT_EQ(offline.newestVersionLabel()->text(), QStringLiteral("最新版本：未知"));
    EXPECT_EQ(offline.changesText()->toPlainText(), QStringLiteral("未知"));
    EXPECT_EQ(offline.actionButton()->text(), QStringLiteral("立即检测(&U)"));
    EXPECT_TRUE(offline.actionButton()->isEnabled());
}

TEST_F(UpdateTest, ASignedProgramIsDownloadedAndWaitsForTheExit)
{
    QWidget mainWindow;
    mainWindow.show();
    UpdateWindow window(1, &mainWindow);
    check(window);
    QSignalSpy downloaded(&window, &UpdateWindow::downloadFinished);
    coreui::ScopedMessageAnswer answers;
    window.actionButton()->click();
    // The download state is set within the click itself; no event loop has to run in between.
    EXPECT_TRUE(window.isDownloading());
    ASSERT_TRUE(WaitFor(downloaded));
    EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
    // The whole file is compared, so a cut or altered download would fail here as well.
    EXPECT_EQ(testsupport::TempDir::read(env.session->UpgraderPath), site.program);
    EXPECT_FALSE(env.session->UpgraderBlocked);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    // Mode 1 closes the main window, whose exit then starts the update program.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !mainWindow.isVisible(); }, 10000));
}

TEST_F(UpdateTest, AnUnsignedProgramIsRefusedAndTheOperatorTold)
{
    // The signature path now answers 404 while the program itself is still served, so the refusal
    // comes from the missing signature.
    site.signed_ = false;
    UpdateWindow window(1);
    check(window);
    QSignalSpy downloaded(&window, &UpdateWindow::downloadFinished);
    coreui::ScopedMessageAnswer answers;
    window.actionButton()->click();
    ASSERT_TRUE(WaitFor(downloaded));
    ASSERT_EQ(answers.texts().size(), 1);
    EXPECT_TRUE(answers.texts().first().startsWith(QStringLiteral("升级程序未通过签名校验")));
    EXPECT_FALSE(QFile::exists(env.session->UpgraderPath));
    EXPECT_TRUE(env.session->UpgraderBlocked);
    // Blocking must hold at the start as well: the exit path calls for the program separately from
    // the window.
    EXPECT_FALSE(RunUpgrader());
}

TEST_F(UpdateTest, CancelBlocksTheProgramAndAltF4IsIgnoredWhileDownloading)
{
    site.slow = true;
    UpdateWindow window(1);
    check(window);
    // Blocked is the resting state. The click lifts it for the running download, and a cancel or a
    // failed signature check puts it back.
    EXPECT_TRUE(env.session->UpgraderBlocked); // until a download starts
    coreui::ScopedMessageAnswer answers;
    window.actionButton()->click();
    ASSERT_TRUE(window.isDownloading());
    EXPECT_FALSE(env.session->UpgraderBlocked);
    QTest::qWait(200); // bytes are arriving
    // Alt+F4 through the window system, a widget close and Esc: all ignored.
    window.windowHandle()->close();
    window.close();
    QTest::keyClick(&window, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isDownloading());
    EXPECT_FALSE(env.session->UpgraderBlocked);
    // QDialog::Rejected is 0 too, so this value can't show by itself that the dialog is still
    // open; the visible and downloading checks above do that.
    EXPECT_EQ(window.result(), 0);

    // Only cancel stops it: blocked, nothing written, nothing started later.
    window.cancelButton()->click();
    EXPECT_TRUE(env.session->UpgraderBlocked);
    EXPECT_EQ(window.result(), QDialog::Rejected);
    EXPECT_FALSE(window.isVisible());
    // The worker may still be busy when the window closes. Waiting for it first means a file
    // written late would be caught by the next check.
    coreui::WaitForWorkers(30000);
    EXPECT_FALSE(QFile::exists(env.session->UpgraderPath));
    EXPECT_FALSE(RunUpgrader());
    EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
}

TEST(UpdateProgress, SpeedAndAmounts)
{
    // The arguments are total bytes, bytes read and elapsed milliseconds: 2048K in 4 seconds gives
    // 512K/s. With 0 ms the speed is shown as 0 instead of dividing by zero.
    EXPECT_EQ(UpdateWindow::ProgressText(8192 * 1024, 2048 * 1024, 4000), QStringLiteral("512K/s[2048K/8192K]"));
    EXPECT_EQ(UpdateWindow::ProgressText(8192 * 1024, 2048 * 1024, 0), QStringLiteral("0K/s[2048K/8192K]"));
}
