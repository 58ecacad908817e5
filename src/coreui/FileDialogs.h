#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace coreui
{

// The save dialog of the program, with a seam a test can answer.
//
// Shows a save dialog with the proposed name, the filters (one entry per
// element, "文本文件(*.txt)") and a default suffix; the program asks its own
// overwrite question, so the dialog does not. Returns the chosen name (empty:
// cancelled) and the index of the chosen filter from 0. A name typed without
// an extension gets the chosen filter's (SaveNameWithSuffix).
QString AskSaveFileName(QWidget *parent, const QString &proposedName, const QStringList &filters,
                        const QString &defaultSuffix, int *filterIndex);

// The name a save dialog hands back: unchanged when it has an extension,
// else with the first extension of the chosen filter ("Excel2003
// 文件(*.xls)" gives ".xls"), or the default suffix when the filter names none.
QString SaveNameWithSuffix(const QString &name, const QString &filter, const QString &defaultSuffix);

// While it lives, AskSaveFileName opens no dialog and answers with the given
// name and filter (an empty name: cancelled); records the proposed names.
class ScopedSaveFileAnswer
{
  public:
    ScopedSaveFileAnswer(const QString &fileName, int filterIndex);
    ~ScopedSaveFileAnswer();
    ScopedSaveFileAnswer(const ScopedSaveFileAnswer &) = delete;
    ScopedSaveFileAnswer &operator=(const ScopedSaveFileAnswer &) = delete;

    void setAnswer(const QString &fileName, int filterIndex);
    // The names the program proposed, in order.
    QStringList proposedNames() const;
};

// The open dialog for several existing files (no filter), with its own seam.
// Returns the chosen files in the dialog's order; empty when cancelled.
QStringList AskOpenFileNames(QWidget *parent, const QString &caption = QString());

// The open dialog for one existing file with a filter ("Excel文件(*.xls *.xlsx)"),
// answered by the same seam (its first file). Empty when cancelled.
QString AskOpenFileName(QWidget *parent, const QString &caption, const QString &filter);

// While it lives, AskOpenFileNames and AskOpenFileName open no dialog and
// answer with the files.
class ScopedOpenFilesAnswer
{
  public:
    explicit ScopedOpenFilesAnswer(const QStringList &files);
    ~ScopedOpenFilesAnswer();
    ScopedOpenFilesAnswer(const ScopedOpenFilesAnswer &) = delete;
    ScopedOpenFilesAnswer &operator=(const ScopedOpenFilesAnswer &) = delete;
    void setAnswer(const QStringList &files);
};

// The folder picker of the program (file-system folders only), with the
// same kind of seam: returns the chosen folder, empty when none was chosen.
QString AskFolder(QWidget *parent, const QString &title);

// While it lives, AskFolder opens no dialog and answers with the given folder.
class ScopedFolderAnswer
{
  public:
    explicit ScopedFolderAnswer(const QString &folder);
    ~ScopedFolderAnswer();
    ScopedFolderAnswer(const ScopedFolderAnswer &) = delete;
    ScopedFolderAnswer &operator=(const ScopedFolderAnswer &) = delete;

    void setAnswer(const QString &folder);
    // The titles of the pickers that would have opened.
    QStringList titles() const;
};

} // namespace coreui
