/*
 * Keeps the template rows and the files they name in step while templates are added, changed,
 * restored, deleted or exported. The operations that change a row or a template's file hold a
 * PrintJobLock until they return; the export only reads the template and takes none. Checks come
 * before writes, and the first failing step ends the operation with its message.
 */
#include "printing/TemplateEditing.h"

#include "printing/PrintJobs.h"
#include "printing/TemplateFiles.h"

#include <QFile>
#include <QFileInfo>

namespace printing {

QString AddTemplate(PrintTemplate &t, int family, int kind, const QString &source)
{
    const PrintJobLock lock;
    QString error;
    // The number is drawn, built into the file name and stored in the row under the one lock.
    const int curno = PrintTemplateStore::nextCurno(family, kind, &error);
    if (!error.isEmpty())
        return QStringLiteral("保存失败！") + error;
    const QString fileName = NewTemplateFileName(family, kind, curno);
    const QString from = source.isEmpty() ? SampleTemplatePath(kind) : source;
    if (fileName.isEmpty() || from.isEmpty() || !QFileInfo(from).isFile())
        return QStringLiteral("模板报表文件不存在或丢失！");
    // A foreign or broken file never becomes a template of this client.
    if (!ValidateTemplateFile(from, &error))
        return error;
    // Asked before the copy, so a duplicate name leaves no file behind.
    if (PrintTemplateStore::styleNameExists(t.styleName, family, kind))
        return QStringLiteral("样式名称重复！");
    // The file comes before the row, so that no stored row names a file that was never written.
    // Until here `t` is as the caller passed it.
    if (!CopyFileAtomically(from, TemplateFilePath(fileName)))
        return QStringLiteral("保存失败！");
    t.printFile = fileName;
    t.curno = curno;
    t.flag1 = family;
    t.flag2 = kind;
    t.qty = 2;
    t.defaultName = KindName(kind);
    t.postop.clear();
    t.postDateTime.clear();
    t.postAccountId = 0;
    // Without its row the new file would belong to no template, so it is removed again.
    if (!PrintTemplateStore::insert(t, &error)) {
        QFile::remove(TemplateFilePath(fileName));
        return QStringLiteral("保存失败！") + error;
    }
    return {};
}

QString ChangeTemplate(PrintTemplate &row, const QString &styleName, const QString &mydefineName,
                       const QString &remark, bool defaultStyle)
{
    const PrintJobLock lock;
    // An unchanged name would be found in the row itself and refused. The comparison is
    // case-sensitive: "A" to "a" counts as a change.
    if (styleName != row.styleName && PrintTemplateStore::styleNameExists(styleName, row.flag1, row.flag2))
        return QStringLiteral("样式名称重复！");
    // The edit is made on a copy, and `row` takes it over only after the store did; a failed
    // update leaves the caller's row as it was.
    PrintTemplate changed = row;
    changed.styleName = styleName;
    changed.mydefineName = mydefineName;
    changed.remark = remark;
    changed.defaultStyle = defaultStyle;
    QString error;
    if (!PrintTemplateStore::update(changed, &error))
        return QStringLiteral("保存失败！") + error;
    row = changed;
    return {};
}

QString RestoreTemplate(const PrintTemplate &t)
{
    const PrintJobLock lock;
    if (t.printFile.isEmpty())
        return QStringLiteral("请选择您要恢复的报表！");
    // Only family 0 gets a sample here; any other family ends with the message for a missing file.
    const QString sample = t.flag1 == 0 ? SampleTemplatePath(t.flag2) : QString();
    if (sample.isEmpty() || !QFileInfo(sample).isFile())
        return QStringLiteral("报表文件不存在或丢失！");
    return CopyFileAtomically(sample, TemplateFilePath(t.printFile)) ? QStringLiteral("恢复成功！")
                                                                      : QStringLiteral("恢复失败！");
}

QString DeleteTemplate(const PrintTemplate &t)
{
    const PrintJobLock lock;
    const QString path = TemplateFilePath(t.printFile);
    // A file already gone does not stop the row from being deleted. One that cannot be removed
    // does, and the template stays listed.
    if (!t.printFile.isEmpty() && QFileInfo::exists(path) && !QFile::remove(path))
        return QStringLiteral("删除失败！样式文件不能删除。");
    QString error;
    if (!PrintTemplateStore::remove(t.recId, &error))
        return QStringLiteral("删除失败！") + error;
    return {};
}

QString ExportTemplate(const PrintTemplate &t, const QString &target)
{
    QString error;
    if (t.printFile.isEmpty() || !QFileInfo(TemplateFilePath(t.printFile)).isFile())
        return QStringLiteral("报表文件不存在或丢失！");
    if (!CopyFileAtomically(TemplateFilePath(t.printFile), target, &error))
        return QStringLiteral("导出失败！") + error;
    return QStringLiteral("导出成功！");
}

QString ImportedStyleName(const QString &path)
{
    // Only the last extension is cut: "a.b.fr3" proposes "a.b".
    return QFileInfo(path).completeBaseName();
}

} // namespace printing
