#pragma once

#include <QString>

namespace shell {

// The user manual beside the program: "使用说明.CHM", else "使用说明.doc"; empty
// when neither exists.
QString UserManualPath();
// Opens the manual with the desktop's default program, or shows
// "使用说明文件不存在！".
void OpenUserManual();
// Opens a folder in the desktop's file manager.
void OpenFolder(const QString &path);

} // namespace shell
