#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace coreui {

// Opens a local file or folder with the desktop's program for its type (a
// workbook, a text file, the file manager). Returns false when the request
// could not even be made. When the desktop has no program for it (no opener
// installed, xdg-open failing), the operator is told so with the path, so
// that it can be opened by hand; that answer may come a moment later.
bool OpenWithDesktop(const QString &path);
// The same for an address (a web page), told with the address.
bool OpenUrlWithDesktop(const QUrl &url);

// The message shown when the desktop could not open `target` (a path or an address).
QString DesktopOpenFailedText(const QString &target);

// The desktop's opener program, "xdg-open" unless a test puts its own in
// (an empty name: the opener of Qt's platform, which reports no failure).
void SetDesktopOpenerProgram(const QString &program);

// While it lives, OpenWithDesktop and OpenUrlWithDesktop start nothing and
// record what they got (paths, and addresses as text); with `accept` false
// they act as a desktop without an opener.
class ScopedDesktopOpenRecorder
{
public:
    explicit ScopedDesktopOpenRecorder(bool accept = true);
    ~ScopedDesktopOpenRecorder();
    ScopedDesktopOpenRecorder(const ScopedDesktopOpenRecorder &) = delete;
    ScopedDesktopOpenRecorder &operator=(const ScopedDesktopOpenRecorder &) = delete;

    QStringList openedPaths() const;
};

} // namespace coreui
