/*
 * Asks for file and folder names through Qt's dialogs, unless a scoped object has set an answer
 * beforehand. Each Ask function first looks at its shared answer under the one mutex and returns
 * from there when it is active; else it leaves the locked block and opens the dialog. The scoped
 * classes set these globals on construction, change them in setAnswer and reset them on
 * destruction, so an answer holds for the whole process.
 */
#include "coreui/FileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

namespace coreui
{

namespace
{

struct Answer {
    bool active = false;
    QString fileName;
    int filterIndex = 0;
    QStringList proposed;
};

// Guards all three answers. It is not recursive, so it must be free before a dialog runs its own
// event loop, in which another Ask call may come.
QMutex g_answerMutex;
Answer g_answer;

struct FolderAnswer {
    bool active = false;
    QString folder;
    QStringList titles;
};
FolderAnswer g_folder;

} // namespace

QString SaveNameWithSuffix(const QString &name, const QString &filter, const QString &defaultSuffix)
{
    // Whatever follows the last dot of the file name counts as an extension, so "report.v2" stays
    // as it is. A blank name passes through too, which keeps a cancelled answer empty.
    if (name.trimmed().isEmpty() || !QFileInfo(name.trimmed()).suffix().isEmpty())
        return name;
    // Takes the first extension in the filter: with "(*.xls *.xlsx)" the name "bill" becomes
    // "bill.xls". "*.*" does not match, as an asterisk is not in the character class, and leaves
    // the default suffix.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9_]+)"));
    const QRegularExpressionMatch match = pattern.match(filter);
    const QString suffix = match.hasMatch() ? match.captured(1) : defaultSuffix;
    if (suffix.isEmpty())
        return name;
    return name.trimmed() + u'.' + suffix;
}

QString AskSaveFileName(QWidget *parent, const QString &proposedName, const QStringList &filters,
                        const QString &defaultSuffix, int *filterIndex)
{
    {
        QMutexLocker lock(&g_answerMutex);
        if (g_answer.active) {
            g_answer.proposed.append(proposedName);
            if (filterIndex)
                *filterIndex = g_answer.filterIndex;
            // An index outside the list gives an empty filter here, and with it the default
            // suffix.
            return SaveNameWithSuffix(g_answer.fileName, filters.value(g_answer.filterIndex), defaultSuffix);
        }
    }
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setNameFilters(filters);
    // No default suffix on the dialog: it would add the same one whatever
    // filter is chosen. The chosen filter's extension is added below.
    dialog.selectFile(proposedName);
    // Cancelling returns before filterIndex is written, so the caller's variable keeps its old
    // value.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const int chosen = int(filters.indexOf(dialog.selectedNameFilter()));
    if (filterIndex)
        *filterIndex = chosen;
    return SaveNameWithSuffix(dialog.selectedFiles().constFirst(), filters.value(chosen), defaultSuffix);
}

ScopedSaveFileAnswer::ScopedSaveFileAnswer(const QString &fileName, int filterIndex)
{
    QMutexLocker lock(&g_answerMutex);
    g_answer = Answer{true, fileName, filterIndex, {}};
}

ScopedSaveFileAnswer::~ScopedSaveFileAnswer()
{
    QMutexLocker lock(&g_answerMutex);
    // Goes back to inactive, not to an earlier answer, so two scopes of this class must not
    // overlap.
    g_answer = Answer{};
}

void ScopedSaveFileAnswer::setAnswer(const QString &fileName, int filterIndex)
{
    QMutexLocker lock(&g_answerMutex);
    // Leaves active and proposed alone: names recorded before the change stay in the list.
    g_answer.fileName = fileName;
    g_answer.filterIndex = filterIndex;
}

QStringList ScopedSaveFileAnswer::proposedNames() const
{
    QMutexLocker lock(&g_answerMutex);
    return g_answer.proposed;
}

namespace
{
struct OpenAnswer {
    bool active = false;
    QStringList files;
};
OpenAnswer g_openAnswer;
} // namespace

QStringList AskOpenFileNames(QWidget *parent, const QString &caption)
{
    {
        QMutexLocker lock(&g_answerMutex);
        if (g_openAnswer.active)
            return g_openAnswer.files;
    }
    return QFileDialog::getOpenFileNames(parent, caption);
}

QString AskOpenFileName(QWidget *parent, const QString &caption, const QString &filter)
{
    {
        QMutexLocker lock(&g_answerMutex);
        // value(0) gives an empty string for an empty list, the same result as a cancelled dialog.
        if (g_openAnswer.active)
            return g_openAnswer.files.value(0);
    }
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

ScopedOpenFilesAnswer::ScopedOpenFilesAnswer(const QStringList &files)
{
    QMutexLocker lock(&g_answerMutex);
    g_openAnswer = OpenAnswer{true, files};
}

ScopedOpenFilesAnswer::~ScopedOpenFilesAnswer()
{
    QMutexLocker lock(&g_answerMutex);
    g_openAnswer = OpenAnswer{};
}

void ScopedOpenFilesAnswer::setAnswer(const QStringList &files)
{
    QMutexLocker lock(&g_answerMutex);
    g_openAnswer.files = files;
}

QString AskFolder(QWidget *parent, const QString &title)
{
    {
        QMutexLocker lock(&g_answerMutex);
        if (g_folder.active) {
            g_folder.titles.append(title);
            return g_folder.folder;
        }
    }
    return QFileDialog::getExistingDirectory(parent, title, QString(), QFileDialog::ShowDirsOnly);
}

ScopedFolderAnswer::ScopedFolderAnswer(const QString &folder)
{
    QMutexLocker lock(&g_answerMutex);
    g_folder = FolderAnswer{true, folder, {}};
}

ScopedFolderAnswer::~ScopedFolderAnswer()
{
    QMutexLocker lock(&g_answerMutex);
    g_folder = FolderAnswer{};
}

void ScopedFolderAnswer::setAnswer(const QString &folder)
{
    QMutexLocker lock(&g_answerMutex);
    g_folder.folder = folder;
}

QStringList ScopedFolderAnswer::titles() const
{
    QMutexLocker lock(&g_answerMutex);
    return g_folder.titles;
}

} // namespace coreui
