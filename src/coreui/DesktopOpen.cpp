#include "DesktopOpen.h"

#include <QDesktopServices>
#include <QMutex>
#include <QMutexLocker>
#include <QUrl>

namespace coreui {

namespace {

QMutex g_mutex;
bool g_recording = false;
QStringList g_opened;

} // namespace

bool OpenWithDesktop(const QString &path)
{
    {
        QMutexLocker lock(&g_mutex);
        if (g_recording) {
            g_opened.append(path);
            return true;
        }
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

ScopedDesktopOpenRecorder::ScopedDesktopOpenRecorder()
{
    QMutexLocker lock(&g_mutex);
    g_recording = true;
    g_opened.clear();
}

ScopedDesktopOpenRecorder::~ScopedDesktopOpenRecorder()
{
    QMutexLocker lock(&g_mutex);
    g_recording = false;
    g_opened.clear();
}

QStringList ScopedDesktopOpenRecorder::openedPaths() const
{
    QMutexLocker lock(&g_mutex);
    return g_opened;
}

} // namespace coreui
