// Start-up cost of the client beside a minimal Qt program that shows one
// window: time from process start to the connection dialog shown, time from
// an accepted log-in to the main window shown with its session loaded, and
// the peak memory of each process. Each figure comes from a fresh process
// (this program started again in a probe mode), so nothing is warm.
#include "../support/ProcessMemory.h"
#include "shell/ConnectionDialog.h"
#include "shell/IdleLock.h"
#include "shell/LoginRequest.h"
#include "shell/MainWindow.h"
#include "shell/ServerHandshake.h"
#include "shell/StartUp.h"

#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WaitPopup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <algorithm>

namespace {

// Absolute path of this executable. main sets it before any benchmark runs, because RunProbe
// starts its child processes from it.
std::string g_self;

// Without the variable this yields 0, and the difference taken from it would be the whole clock
// reading.
qint64 ProcessStartNs()
{
    // The moment the process was started, passed in by the parent.
    return qgetenv("RECEIPT_BENCH_T0").toLongLong();
}

qint64 NowNs()
{
    // The parent's reading is subtracted from the child's, so both must use the same clock; on
    // Linux steady_clock is one monotonic clock shared by all processes.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Report(qint64 ns)
{
    // RunProbe searches for this exact form: the word RESULT, the nanoseconds and the peak
    // resident size in KiB, separated by single spaces.
    std::printf("RESULT %lld %lld\n", static_cast<long long>(ns),
                static_cast<long long>(benchsupport::StatusKb("VmHWM:")));
    // Standard output is a pipe here and so is block buffered; flushing hands the figure over
    // before the application is torn down.
    std::fflush(stdout);
}

int ProbeMinimal(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(400, 300);
    window.show();
    // The zero timer can fire only once exec() is running, so the figure covers the application's
    // construction, show() and the entry into the event loop.
    QTimer::singleShot(0, &app, [&] {
        Report(NowNs() - ProcessStartNs());
        app.quit();
    });
    return app.exec();
}

int ProbeConnectionDialog(int argc, char **argv)
{
    QApplication app(argc, argv);
    core::Session().AppDir = QString::fromLocal8Bit(qgetenv("RECEIPT_BENCH_APPDIR"));
    shell::InitSession();
    shell::CreateClientData();
    shell::ConnectionDialog dialog;
    dialog.setMode(1);
    dialog.show();
    QTimer::singleShot(0, &app, [&] {
        Report(NowNs() - ProcessStartNs());
        app.quit();
    });
    return app.exec();
}

int ProbeMainWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    core::ClientSession &session = core::Session();
    session.AppDir = QString::fromLocal8Bit(qgetenv("RECEIPT_BENCH_APPDIR"));
    shell::InitSession();
    shell::CreateClientData();
    session.BaseUrl = shell::BuildServerBaseUrl(QStringLiteral("127.0.0.1"), qEnvironmentVariable("RECEIPT_BENCH_PORT"),
                                                session.ClientVersionText());
    session.ServerConnected = true;
    shell::LoginRequestInput input;
    input.accountId = 1;
    input.chosenOperatorId = 1;
    input.password = QStringLiteral("admin123");
    core::HttpClient client;
    const shell::LoginOutcome outcome = shell::PostLogin(client, session.BaseUrl, input);
    // An empty answer and a refused one both end the probe without a RESULT line, which RunProbe
    // turns into a failed run.
    if (!outcome.loggedIn || !*outcome.loggedIn)
        return 2;
    session.LoggedIn = true;
    session.accountid = 1;
    session.opid = 1;
    session.SessionToken = outcome.sessionToken;
    session.rightname = outcome.rightname;
    session.rightdetail = outcome.rightdetail;
    // The log-in is accepted: from here to the loaded main window.
    const qint64 accepted = NowNs();
    coreui::ScopedMessageAnswer answers;
    shell::InstallIdleFilter();
    shell::MainWindow window;
    coreui::CreateSharedWaitWindow();
    // Connected before the window is shown and the loop starts, since a signal emitted earlier
    // would be lost and the probe would run on until RunProbe's time limit.
    QObject::connect(&window, &shell::MainWindow::sessionLoaded, &app, [&] {
        Report(NowNs() - accepted);
        app.exit(0); // the main window refuses to close: quit() would ask it
    });
    window.showMaximized();
    const int rc = app.exec();
    // Runs while the window and the application still exist; both are destroyed only on return.
    coreui::WaitForWorkers(10000);
    return rc;
}

// Runs this program in a probe mode; returns its figure (ns) and its peak RSS (KiB).
bool RunProbe(const char *mode, const QStringList &env, qint64 *ns, long *peakKb)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Splits at the first equals sign only, so a value may contain more of them: A=b=c sets A to
    // b=c.
    for (const QString &pair : env)
        environment.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    // Taken last, so that preparing the environment is not counted but launching the process is.
    environment.insert(QStringLiteral("RECEIPT_BENCH_T0"), QString::number(NowNs()));
    process.setProcessEnvironment(environment);
    process.start(QString::fromStdString(g_self), {QStringLiteral("--probe=") + QString::fromLatin1(mode)});
    // Also false when the program could not be started. A child still running after the two
    // minutes is killed by QProcess's destructor.
    if (!process.waitForFinished(120000))
        return false;
    const QByteArray out = process.readAllStandardOutput();
    const int at = out.indexOf("RESULT ");
    if (at < 0)
        return false;
    // Skips the 7 characters of the marker and cuts at the line end: "RESULT 250000000 81920"
    // gives 250000000 ns and 81920 KiB. A missing field reads as 0.
    const QList<QByteArray> fields = out.mid(at + 7).split('\n').first().trimmed().split(' ');
    *ns = fields.value(0).toLongLong();
    *peakKb = fields.value(1).toLong();
    return true;
}

// The data folder is declared before the process, so it is removed after the process object is
// gone.
struct Server {
    QTemporaryDir data;
    QProcess process;
    int port = 0;
    bool start()
    {
        // Listening on port 0 lets the system pick a free port; the probe socket must be closed
        // again before the server can bind it.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        probe.close();
        process.start(QStringLiteral(RECEIPT_APP_DIR "/../server/receipt-server"),
                      {QStringLiteral("--data"), data.filePath(QStringLiteral("d")), QStringLiteral("--port"),
                       QString::number(port), QStringLiteral("--demo")});
        // Up to 300 attempts of at most 200 ms plus a 100 ms pause, so at most about 90 seconds. A
        // server that never launched also ends here, as false.
        for (int i = 0; i < 300; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, quint16(port));
            if (socket.waitForConnected(200))
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    ~Server()
    {
        process.terminate();
        process.waitForFinished(5000);
    }
};

// The returned path is valid only as long as the caller keeps dir, which therefore has to outlive
// the probes.
QString AppDirCopy(QTemporaryDir &dir)
{
    for (const char *name : {"cltconcfg.db", "cltgridcfg.db", "cltprintcfg.db"})
        QFile::copy(QStringLiteral(RECEIPT_APP_DIR "/") + QString::fromLatin1(name), dir.filePath(QString::fromLatin1(name)));
    return dir.path();
}

// Runs one probe per iteration and reports the time the probe measured itself, not the time
// RunProbe took. A failed probe ends the run without counters.
void Measure(benchmark::State &state, const char *mode, const QStringList &env)
{
    qint64 total = 0;
    long peak = 0;
    int runs = 0;
    for (auto _ : state) {
        qint64 ns = 0;
        long kb = 0;
        if (!RunProbe(mode, env, &ns, &kb)) {
            state.SkipWithError("probe failed");
            return;
        }
        // Google Benchmark expects seconds: 250000000 ns becomes 0.25.
        state.SetIterationTime(double(ns) / 1e9);
        total += ns;
        peak = std::max(peak, kb);
        ++runs;
    }
    if (runs > 0) {
        // The mean over the runs, while the memory counter is the largest of them: five runs
        // totalling 1250000000 ns give 250 ms.
        state.counters["ms"] = double(total) / runs / 1e6;
        state.counters["peak_rss_KiB"] = double(peak);
    }
}

void BM_MinimalQtWindowShown(benchmark::State &state)
{
    Measure(state, "minimal", {});
}

void BM_ConnectionDialogShown(benchmark::State &state)
{
    QTemporaryDir dir;
    Measure(state, "condialog", {QStringLiteral("RECEIPT_BENCH_APPDIR=") + AppDirCopy(dir)});
}

void BM_MainWindowLoadedAfterLogIn(benchmark::State &state)
{
    // One server and one program folder serve all iterations; starting the server stays outside
    // the reported time.
    Server server;
    if (!server.start()) {
        state.SkipWithError("reference server did not start");
        return;
    }
    QTemporaryDir dir;
    Measure(state, "mainwindow",
            {QStringLiteral("RECEIPT_BENCH_APPDIR=") + AppDirCopy(dir),
             QStringLiteral("RECEIPT_BENCH_PORT=") + QString::number(server.port)});
}

BENCHMARK(BM_MinimalQtWindowShown)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectionDialogShown)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainWindowLoadedAfterLogIn)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Resolved against the current directory at the start.
    g_self = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath().toStdString();
    // Probe modes are handled before the QCoreApplication below is created, because each probe
    // builds its own QApplication and a process may hold only one application object.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--probe=minimal") == 0)
            return ProbeMinimal(argc, argv);
        if (std::strcmp(argv[i], "--probe=condialog") == 0)
            return ProbeConnectionDialog(argc, argv);
        if (std::strcmp(argv[i], "--probe=mainwindow") == 0)
            return ProbeMainWindow(argc, argv);
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
