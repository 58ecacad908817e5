#pragma once

#include <QString>
#include <QStringList>

namespace coreui {

// Opens a local file with the desktop's program for its type (a workbook, a
// text file). Returns whether the desktop accepted the request.
bool OpenWithDesktop(const QString &path);

// While it lives, OpenWithDesktop starts nothing and records the paths it got.
class ScopedDesktopOpenRecorder
{
public:
    ScopedDesktopOpenRecorder();
    ~ScopedDesktopOpenRecorder();
    ScopedDesktopOpenRecorder(const ScopedDesktopOpenRecorder &) = delete;
    ScopedDesktopOpenRecorder &operator=(const ScopedDesktopOpenRecorder &) = delete;

    QStringList openedPaths() const;
};

} // namespace coreui
