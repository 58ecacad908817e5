#include "DesktopOpen.h"

#include "coreui/MessageBoxes.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace coreui {

namespace {

QMutex g_openMutex;
bool g_recording = false;
bool g_accept = true;
QStringList g_opened;
QString g_opener = QStringLiteral("xdg-open");

void SayOpenFailed(const QString &target)
{
    // Queued: the caller's click ends first, and a worker thread never shows a box.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [target] { ShowInfo(DesktopOpenFailedText(target)); }, Qt::QueuedConnection);
}

// Runs the opener on `url` and says so when it fails; true when it started
// (or, without an opener program, when Qt's opener took the request).
bool OpenTarget(const QUrl &url, const QString &shown)
{
    {
        QMutexLocker lock(&g_openMutex);
        if (g_recording) {
            g_opened.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
            if (!g_accept)
                SayOpenFailed(shown);
            return g_accept;
        }
    }
    QString opener;
    {
        QMutexLocker lock(&g_openMutex);
        opener = g_opener;
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(app, [url, shown] { OpenTarget(url, shown); }, Qt::QueuedConnection);
        return true;
    }
    const QString run = opener.isEmpty()                 ? QString()
                        : QDir::isAbsolutePath(opener) ? opener
                                                       : QStandardPaths::findExecutable(opener);
    if (run.isEmpty() || !app) {
        // No opener program: Qt's own, which says only whether it took the request.
        const bool taken = QDesktopServices::openUrl(url);
        if (!taken && app)
            SayOpenFailed(shown);
        return taken;
    }
    // The opener hands the target to the desktop's program and ends; it ends
    // with a failure code when there is none. The process object lives until then.
    auto *process = new QProcess(app);
    process->setProgram(run);
    process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString()});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, [process, shown](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            SayOpenFailed(shown);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, shown](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        SayOpenFailed(shown);
        process->deleteLater();
    });
    process->start();
    return true;
}

} // namespace

QString DesktopOpenFailedText(const QString &target)
{
    return QStringLiteral("无法打开：") + target + QStringLiteral("\r\n本机没有可以打开它的程序，请手动打开。");
}

bool OpenWithDesktop(const QString &path)
{
    return OpenTarget(QUrl::fromLocalFile(path), QDir::toNativeSeparators(path));
}

bool OpenUrlWithDesktop(const QUrl &url)
{
    return OpenTarget(url, url.toString());
}

void SetDesktopOpenerProgram(const QString &program)
{
    QMutexLocker lock(&g_openMutex);
    g_opener = program;
}

ScopedDesktopOpenRecorder::ScopedDesktopOpenRecorder(bool accept)
{
    QMutexLocker lock(&g_openMutex);
    g_recording = true;
    g_accept = accept;
    g_opened.clear();
}

ScopedDesktopOpenRecorder::~ScopedDesktopOpenRecorder()
{
    QMutexLocker lock(&g_openMutex);
    g_recording = false;
    g_accept = true;
    g_opened.clear();
}

QStringList ScopedDesktopOpenRecorder::openedPaths() const
{
    QMutexLocker lock(&g_openMutex);
    return g_opened;
}

} // namespace coreui
