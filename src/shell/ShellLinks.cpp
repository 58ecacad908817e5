/*
 * Finds the manual among files in the program's folder and hands it, a folder path or the
 * configured site address on to be opened.
 */
#include "ShellLinks.h"

#include "ChangeListMarking.h"

#include "core/ClientSession.h"
#include "coreui/DesktopOpen.h"
#include "coreui/MessageBoxes.h"

#include <QFileInfo>

namespace shell {

QString UserManualPath()
{
    for (const QString &name : {QStringLiteral("使用说明.CHM"), QStringLiteral("使用说明.doc"),
                                QStringLiteral("使用说明.html"), QStringLiteral("使用说明.pdf")}) {
        const QString path = core::Session().AppPath(name);
        // isFile() passes over a folder that bears a manual's name, so the search moves on to the
        // next name.
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

void OpenUserManual()
{
    const QString path = UserManualPath();
    if (path.isEmpty()) {
        coreui::ShowInfo(QStringLiteral("使用说明文件不存在！"));
        return;
    }
    coreui::OpenWithDesktop(path);
}

void OpenMakerSite()
{
    OpenWebLink(core::Session().MakerSiteUrl);
}

void OpenFolder(const QString &path)
{
    coreui::OpenWithDesktop(path);
}

} // namespace shell
