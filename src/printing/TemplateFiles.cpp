/*
 * Checks print templates and writes files so that a target holds either its old content or the
 * whole new one. Checking and writing are separate steps: the copy functions take any bytes, so a
 * caller validates first. Failure is a false result, with a text in `error` where the caller
 * passed one.
 */
#include "printing/TemplateFiles.h"

#include "report/Report.h"
#include "report/ReportTemplate.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace printing {

bool ValidateTemplate(const QByteArray &bytes, QString *error)
{
    report::ReportTemplate t;
    QString why;
    if (!report::ReportTemplate::fromJson(bytes, &t, &why)) {
        if (error)
            *error = QStringLiteral("不是可用的打印样式文件：") + why;
        return false;
    }
    // A blank report, made only for the list of functions the expressions are checked against.
    const report::Report reference;
    if (!report::ValidateExpressions(t, reference.functions(), &why)) {
        if (error)
            *error = QStringLiteral("打印样式文件有错误：") + why;
        return false;
    }
    return true;
}

bool ValidateTemplateFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("报表文件不存在或丢失！");
        return false;
    }
    return ValidateTemplate(file.readAll(), error);
}

bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    // A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    // QSaveFile writes to a temporary file; the target is replaced only by this commit.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool CopyFileAtomically(const QString &source, const QString &target, QString *error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = in.errorString();
        return false;
    }
    // The source is read whole before the target is opened.
    return WriteFileAtomically(target, in.readAll(), error);
}

bool KeepBackup(const QString &path)
{
    // No file means nothing to keep, which is a success. Otherwise "x.fr3" is copied to
    // "x.fr3.bak", over an earlier backup.
    if (!QFileInfo::exists(path))
        return true;
    return CopyFileAtomically(path, path + QStringLiteral(".bak"));
}

} // namespace printing
