/*
 * Runs a throwaway cupsd as a child process and sends it commands through the CUPS command line
 * tools. The constructor does all the work in order: folders and configuration files, the process,
 * a wait until it answers, then the queue. A test checks started() first, prints to kQueue with
 * CUPS_SERVER set to socketPath(), calls waitForJob() and reads outputPath(). Each tool call goes
 * through run(), which leaves its output in m_lastOutput for the caller. The destructor ends the
 * process before the folder is removed.
 */
#pragma once

// A CUPS scheduler of the test's own, in a temporary folder: its
// configuration, spool, logs and socket all there, nothing of the machine's
// CUPS touched. One PDF queue whose device is a file in the same folder, so
// a job comes out as the PDF the queue's filters made of it. Where cupsd
// cannot run (not installed, not allowed), started() is false and reason()
// says why.

#include "support/TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace printingtest {

class PrivatePrintQueue
{
public:
    // The one name shared by lpadmin, the job query in waitForJob() and the test that selects the
    // printer.
    static constexpr auto kQueue = "receipt_test_queue";

    // Blocks until the queue is ready or a step has failed. Each failing step sets m_reason and
    // returns early, so m_started stays false; nothing is thrown.
    PrivatePrintQueue()
    {
        const QString cupsd = QStringLiteral("/usr/sbin/cupsd");
        if (!QFileInfo(cupsd).isExecutable()) {
            m_reason = QStringLiteral("cupsd is not installed");
            return;
        }
        // The filters run as the scheduler's user: they must reach the folder.
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                QFile::ExeOther);
        const QDir dir(m_dir.path());
        // The configuration below points at these folders, so they are made before the scheduler
        // starts.
        for (const char *sub : {"spool", "cache", "state", "log", "out"})
            dir.mkpath(QString::fromLatin1(sub));
        QFile::setPermissions(path("out"), QFile::Permissions(0x7777));
        // The only Listen line names the socket in the temporary folder, so no network port is
        // opened that could clash with a scheduler already running.
        write("cupsd.conf", QStringLiteral("Listen %1\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                           "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n"
                                           "</Location>\n<Location /admin>\n  Order allow,deny\n  Allow all\n"
                                           "</Location>\n")
                                .arg(socketPath()));
        // Each %1 becomes the temporary folder. FileDevice Yes is needed because CUPS otherwise
        // refuses a queue whose device is a file, and lpadmin below would fail.
        write("cups-files.conf",
              QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                             "TempDir %1/spool\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                             "PageLog %1/log/page_log\nFileDevice Yes\n")
                  .arg(m_dir.path()));
        write("pdfqueue.ppd", PdfQueuePpd());

        m_cupsd.setProgram(cupsd);
        // With -f the scheduler stays in the foreground and remains the child that QProcess holds.
        // Without it cupsd would detach and stop() would have no process to end.
        m_cupsd.setArguments({QStringLiteral("-f"), QStringLiteral("-c"), path("cupsd.conf"), QStringLiteral("-s"),
                              path("cups-files.conf")});
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        m_cupsd.start();
        if (!m_cupsd.waitForStarted(5000)) {
            m_reason = QStringLiteral("cupsd does not start: ") + m_cupsd.errorString();
            return;
        }
        // A started process does not answer at once. The socket is looked for first, which is
        // cheap, and only then is lpstat run to see whether the scheduler responds.
        if (!waitFor([&] { return QFileInfo::exists(socketPath()) && run("lpstat", {QStringLiteral("-r")}); }, 15000)) {
            // The output and the log are read before stop(), while the process and its messages
            // are still at hand.
            m_reason = QStringLiteral("cupsd did not come up: ") + QString::fromLocal8Bit(m_cupsd.readAll()) +
                       readFile(path("log/error_log"));
            stop();
            return;
        }
        if (!run("lpadmin", {QStringLiteral("-p"), QString::fromLatin1(kQueue), QStringLiteral("-E"),
                             QStringLiteral("-v"), QStringLiteral("file://") + outputPath(), QStringLiteral("-P"),
                             path("pdfqueue.ppd")})) {
            m_reason = QStringLiteral("the queue cannot be added: ") + m_lastOutput;
            stop();
            return;
        }
        // Set last, so started() is true only when the scheduler answers and the queue exists.
        m_started = true;
    }
    ~PrivatePrintQueue() { stop(); }
    PrivatePrintQueue(const PrivatePrintQueue &) = delete;
    PrivatePrintQueue &operator=(const PrivatePrintQueue &) = delete;

    bool started() const { return m_started; }
    const QString &reason() const { return m_reason; }
    // What the client library reads to find this scheduler (CUPS_SERVER).
    QString socketPath() const { return path("cups.sock"); }
    // The file the queue writes each job to.
    QString outputPath() const { return path("out/job.pdf"); }

    // Waits until the queue has no job left and its file is there.
    bool waitForJob(int ms = 60000)
    {
        // Polls both conditions until they hold together or ms has passed. A failing lpstat counts
        // as not done yet and is tried again.
        return waitFor(
            [&] {
                // The file is checked first because an empty job list alone proves nothing: it is
                // also empty before any job has arrived. The file alone is not enough either, as
                // it may still be being written.
                if (!QFileInfo::exists(outputPath()) || !run("lpstat", {QStringLiteral("-o"), QString::fromLatin1(kQueue)}))
                    return false;
                return m_lastOutput.trimmed().isEmpty();
            },
            ms);
    }
    QString log() const { return readFile(path("log/error_log")); }

private:
    // A queue that takes PDF and hands on what the standard PDF filter makes
    // of it: page size and page selection applied, the pages kept as PDF.
    static QString PdfQueuePpd()
    {
        // A4 is the default, 595 x 842 points. The custom size entries accept 36 to 3000 points
        // each way; a receipt on its own paper needs them to keep its size.
        return QStringLiteral(
            "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
            "*LanguageEncoding: ISOLatin1\n*PCFileName: \"RCPTPDF.PPD\"\n*Manufacturer: \"Receipt tests\"\n"
            "*Product: \"(PDF queue)\"\n*ModelName: \"Receipt PDF queue\"\n*ShortNickName: \"Receipt PDF queue\"\n"
            "*NickName: \"Receipt PDF queue\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n"
            "*ColorDevice: True\n*DefaultColorSpace: RGB\n*FileSystem: False\n*Throughput: \"1\"\n"
            "*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
            "*cupsFilter2: \"application/vnd.cups-pdf application/pdf 0 -\"\n"
            "*OpenUI *PageSize/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n*DefaultPageSize: A4\n"
            "*PageSize A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n*CloseUI: *PageSize\n"
            "*OpenUI *PageRegion: PickOne\n*OrderDependency: 10 AnySetup *PageRegion\n*DefaultPageRegion: A4\n"
            "*PageRegion A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n*CloseUI: *PageRegion\n"
            "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"0 0 595 842\"\n*DefaultPaperDimension: A4\n"
            "*PaperDimension A4/A4: \"595 842\"\n*VariablePaperSize: True\n*MaxMediaWidth: \"3000\"\n"
            "*MaxMediaHeight: \"3000\"\n*HWMargins: 0 0 0 0\n"
            "*CustomPageSize True: \"pop pop pop <</PageSize[5 -2 roll]/ImagingBBox null>>setpagedevice\"\n"
            "*ParamCustomPageSize Width: 1 points 36 3000\n*ParamCustomPageSize Height: 2 points 36 3000\n"
            "*ParamCustomPageSize WidthOffset: 3 points 0 0\n*ParamCustomPageSize HeightOffset: 4 points 0 0\n"
            "*ParamCustomPageSize Orientation: 5 int 0 0\n");
    }
    QString path(const char *name) const { return QDir(m_dir.path()).filePath(QString::fromLatin1(name)); }
    void write(const char *name, const QString &text)
    {
        QFile f(path(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(text.toUtf8());
    }
    // Gives an empty text when the file cannot be opened, so the log can be asked for before it
    // exists.
    static QString readFile(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }
    // Runs one client tool to its end. True means a normal exit with code 0; the output, errors
    // included, stays in m_lastOutput until the next call.
    bool run(const char *program, const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set for the child only, which makes the tool talk to this scheduler while the test
        // process keeps its own environment.
        env.insert(QStringLiteral("CUPS_SERVER"), socketPath());
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QString::fromLatin1(program), args);
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            m_lastOutput = QStringLiteral("timed out");
            return false;
        }
        m_lastOutput = QString::fromLocal8Bit(p.readAll());
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    // Asks at least once, then every 100 ms. The time is looked at between calls, so a slow done()
    // can carry the wait past ms.
    static bool waitFor(const std::function<bool()> &done, int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > ms)
                return false;
            QThread::msleep(100);
        }
        return true;
    }
    // Asks the scheduler to end and kills it if it is still there after 10 seconds. With no
    // process running it does nothing, so the failure paths and the destructor may both call it.
    void stop()
    {
        if (m_cupsd.state() == QProcess::NotRunning)
            return;
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(10000)) {
            m_cupsd.kill();
            m_cupsd.waitForFinished(5000);
        }
    }

    // Must stay ahead of m_cupsd: members are destroyed in reverse order, so the folder goes last.
    testsupport::TempDir m_dir;
    QProcess m_cupsd;
    bool m_started = false;
    QString m_reason;
    QString m_lastOutput;
};

} // namespace printingtest
