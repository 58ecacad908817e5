#pragma once

#include <QString>
#include <QStringList>

namespace printing
{

// The formats the print-image export writes, by ExportFormatIndex:
// JPG, PDF, PNG, BMP, GIF, TIF, XLS, XLSX.
QStringList ExportFormatNames();

// The folder proposed for the exported images: the program folder's
// "导出打印图片" with a trailing separator.
QString DefaultExportFolder(const QString &appDir);

// The longest folder path the export takes.
inline constexpr int kMaxExportFolderLength = 500;

// What is wrong with a chosen folder: "导出路径不能为空，请重新选择！",
// "导出路径太长，请重新选择！" (beyond 500 characters), or "" when it will do.
QString ExportFolderProblem(const QString &folder);

// The folder as the export keeps it: with one trailing separator.
QString WithTrailingSeparator(const QString &folder);

} // namespace printing
