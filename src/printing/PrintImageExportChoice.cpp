/*
 * Holds the plain rules for choosing an image export: format names, a proposed folder and checks
 * on the folder's text, none of which look at the disk.
 */
#include "printing/PrintImageExportChoice.h"

#include <QDir>

namespace printing
{

QStringList ExportFormatNames()
{
    return {QStringLiteral("JPG"), QStringLiteral("PDF"), QStringLiteral("PNG"), QStringLiteral("BMP"),
            QStringLiteral("GIF"), QStringLiteral("TIF"), QStringLiteral("XLS"), QStringLiteral("XLSX")};
}

QString DefaultExportFolder(const QString &appDir)
{
    return WithTrailingSeparator(QDir(appDir).filePath(QStringLiteral("导出打印图片")));
}

QString ExportFolderProblem(const QString &folder)
{
    if (folder.isEmpty())
        return QStringLiteral("导出路径不能为空，请重新选择！");
    // A path of exactly 500 characters passes, 501 is refused.
    if (folder.size() > kMaxExportFolderLength)
        return QStringLiteral("导出路径太长，请重新选择！");
    return QString();
}

QString WithTrailingSeparator(const QString &folder)
{
    // Empty stays empty, since a lone slash would mean the root directory.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

} // namespace printing
