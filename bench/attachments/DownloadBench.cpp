// Download of a 50 MB attachment from the reference server (its own process,
// so that only the client's memory is measured): four ranges at once against
// one AA_GetFile request. Counters: the client's peak memory above what it
// held before, in MB and as a multiple of the file's size.

#include "../support/ProcessMemory.h"
#include "attachments/AttachmentRecord.h"
#include "attachments/AttachmentRequests.h"
#include "attachments/RangedDownload.h"

#include "core/ClientSession.h"
#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "core/WebService.h"
#include "shell/LoginRequest.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

// 50 << 20 is 52,428,800 bytes, a multiple of four, so filling the buffer as 32-bit words leaves
// no byte over. Each download is checked against this length.
constexpr qint64 kFileBytes = qint64(50) << 20;

// Resets the peak to the present size (Linux: "5" into clear_refs).
void resetPeak()
{
    // The kernel's high-water mark only rises. Without the reset it would still hold the upload's
    // peak or an earlier iteration's, and the difference taken in measure would come out too
    // small.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// Starts the server, logs in and uploads the file, all in the constructor. An empty storedName is
// the sign of failure that measure looks for. The directory is declared before the process, so it
// is removed after the process object is gone.
struct DownloadServer
{
    QTemporaryDir dir;
    QProcess process;
    QString storedName;

    DownloadServer()
    {
        process.setProgram(QStringLiteral(RECEIPT_SERVER_EXE));
        process.setArguments({QStringLiteral("--data"), dir.filePath(QStringLiteral("data")), QStringLiteral("--port"),
                              QStringLiteral("0"), QStringLiteral("--demo")});
        process.start();
        int port = 0;
        QByteArray out;
        while (port == 0 && process.waitForReadyRead(30000)) {
            out += process.readAllStandardOutput();
            const auto m = QRegularExpression(QStringLiteral("127\\.0\\.0\\.1:(\\d+)")).match(QString::fromUtf8(out));
            if (m.hasMatch())
                port = m.captured(1).toInt();
        }
        auto &s = core::Session();
        s.BaseUrl =
            core::MakeBaseUrl(QStringLiteral("127.0.0.1"), QString::number(port), QStringLiteral("8.2"));
        s.accountid = 1;
        s.opid = 1;
        // The demo company's administrator logs in as the client does.
        {
            core::HttpClient login;
            shell::LoginRequestInput input;
            input.accountId = 1;
            input.chosenOperatorId = 1;
            input.password = QStringLiteral("admin123");
            input.loginguid = core::NewGuidText();
            s.SessionToken = shell::PostLogin(login, s.BaseUrl, input).sessionToken;
        }
        QByteArray bytes(kFileBytes, Qt::Uninitialized);
        // The fixed seed gives the same bytes in each run, and random bytes leave compression
        // nothing to gain.
        QRandomGenerator generator(11);
        generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        attachments::AttachmentRow row;
        row.username = QStringLiteral("photo.jpg");
        row.filename = attachments::NewStoredFileName(QStringLiteral(".bin"));
        row.filetype = QStringLiteral(".bin");
        row.showflag = 0;
        row.filesize = attachments::SizeText(bytes.size());
        core::HttpClient client;
        // The upload is large: Base64 turns 52,428,800 bytes into 69,905,068 characters, before
        // any line breaks.
        client.setResponseTimeoutMs(120000);
        const auto answer = attachments::PostAttachmentFile(
            client,
            attachments::AttachmentInsertBody(row, {attachments::ProductOwner, 1, 1}, 1, QDateTime::currentDateTime(),
                                              attachments::MimeBase64(bytes)),
            true);
        if (answer.accepted())
            storedName = row.filename;
    }
    ~DownloadServer()
    {
        process.terminate();
        process.waitForFinished(10000);
    }
};

DownloadServer &Server()
{
    // Built on the first call, so both benchmarks share one server and one upload. measure calls
    // this ahead of its timed loop, which keeps the setup out of the times.
    static DownloadServer server;
    return server;
}

void report(benchmark::State &state, qint64 peakKb)
{
    // The peak arrives in kilobytes: 102,400 gives 100 MB and, against the 50 MB file, a factor of
    // 2.
    state.counters["peak_MB"] = double(peakKb) / 1024.0;
    state.counters["peak_x_file"] = double(peakKb) * 1024.0 / double(kFileBytes);
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

// Runs one download per iteration and keeps the highest peak above the start.
void measure(benchmark::State &state, const std::function<QByteArray(const QString &storedName)> &download)
{
    DownloadServer &server = Server();
    if (server.storedName.isEmpty()) {
        state.SkipWithError("upload failed");
        return;
    }
    qint64 peak = 0;
    for (auto _ : state) {
        resetPeak();
        // Read straight after the reset, the high-water mark equals the memory now in use, so the
        // later difference is what the download added.
        const qint64 before = benchsupport::StatusKb("VmHWM:");
        const QByteArray bytes = download(server.storedName);
        peak = std::max(peak, benchsupport::StatusKb("VmHWM:") - before);
        if (bytes.size() != kFileBytes)
            state.SkipWithError("incomplete download");
        benchmark::DoNotOptimize(bytes.constData());
    }
    report(state, peak);
}

void BM_FourRangeDownload(benchmark::State &state)
{
    measure(state, [](const QString &name) {
        return attachments::RunRangedDownload(name, std::make_shared<std::atomic<bool>>(false), {}).bytes;
    });
}

void BM_OneRequestDownload(benchmark::State &state)
{
    measure(state, [](const QString &name) {
        core::HttpClient client;
        client.setResponseTimeoutMs(120000);
        return core::PostGetPictureFile(client, name);
    });
}

// Real time is reported because most of a download is waiting for another process, which the
// client's CPU time would not show.
BENCHMARK(BM_FourRangeDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_OneRequestDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
