#pragma once

#include <QString>

namespace shell {

// The user manual beside the program: the first of "使用说明.CHM", "使用说明.doc",
// "使用说明.html" (the one this program ships) and "使用说明.pdf"; empty when
// none exists.
QString UserManualPath();
// Opens the manual with the desktop's default program, or shows
// "使用说明文件不存在！".
void OpenUserManual();
// Opens the maker's site (Web/MakerSiteUrl of config.ini) in the browser; an
// address that is not http or https opens nothing.
void OpenMakerSite();
// Opens a folder in the desktop's file manager.
void OpenFolder(const QString &path);

} // namespace shell
