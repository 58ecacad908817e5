#pragma once

// A table of window commands and the rights codes they need, and the one
// check every row goes through: an operator holding only that command's right
// (and the windows' browse rights) may run it; one holding every right of the
// table but that one is refused with the missing-right text and nothing else
// happens (no dialog, no question, no save prompt, so nothing is sent). A row
// without a code is a command for administrators: refused to an operator with
// every code, done by an administrator profile with the browse codes alone.
// Header-only: test programs that link coreui include it.

#include "core/ClientSession.h"
#include "coreui/FileDialogs.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"

#include <QApplication>
#include <QDialog>
#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace testsupport {

struct CommandRight {
    const char *command;  // the window and command, for the failure's trace
    const char *code;     // the rights code the command needs; nullptr: administrators only
    const char16_t *menu; // the module the refusal names ("客户目录")
    const char16_t *action; // the action the refusal names ("新增")
    std::function<void()> run;
    // The menu path the refusal names, where it is not the table's ("员工目录->员工资料->").
    const char16_t *path = nullptr;
};

// What a command did: the messages it showed (questions answered "No"), the
// modal dialogs it opened (each closed at once), the save names it proposed.
// It acted when it opened a dialog, proposed a save or asked a question (a
// question goes on after its answer; a notice ends the command).
struct CommandOutcome {
    QStringList messages;
    int questions = 0;
    int dialogs = 0;
    int savePrompts = 0;
    bool acted() const { return dialogs > 0 || savePrompts > 0 || questions > 0; }
};

inline CommandOutcome RunCommand(const std::function<void()> &command)
{
    CommandOutcome outcome;
    coreui::ScopedMessageAnswer answers(QMessageBox::No);
    coreui::ScopedSaveFileAnswer save(QString(), 0);
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&outcome] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        ++outcome.dialogs;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    });
    closer.start(1);
    command();
    // A dialog a worker opens when it ends (a designer, a result) is closed too.
    coreui::WaitForWorkers(30000);
    closer.stop();
    outcome.messages = answers.texts();
    for (const coreui::ShownMessage &shown : answers.shown())
        if (shown.buttons.testFlag(QMessageBox::No))
            ++outcome.questions;
    outcome.savePrompts = int(save.proposedNames().size());
    return outcome;
}

inline QString MissingRightText(const char16_t *menuPath, const CommandRight &row)
{
    if (!row.code)
        return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：增加管理员权限！");
    if (row.path)
        menuPath = row.path;
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在") + QString::fromUtf16(menuPath) +
           QString::fromUtf16(row.menu) + QStringLiteral("中添加【") + QString::fromUtf16(row.action) +
           QStringLiteral("】权限！");
}

// Runs every row twice: refused under a non-administrator profile without its
// code, done with its code alone (plus the browse codes), or for a command of
// administrators, refused to a profile with every code and done by an
// administrator.
inline void ExpectEachCommandNeedsItsRight(const QList<CommandRight> &table, const QStringList &browseCodes,
                                           const char16_t *menuPath)
{
    QStringList every = browseCodes;
    for (const CommandRight &row : table)
        if (row.code && !every.contains(QString::fromLatin1(row.code)))
            every << QString::fromLatin1(row.code);
    core::ClientSession &session = core::Session();
    for (const CommandRight &row : table) {
        SCOPED_TRACE(std::string(row.command) + " / " + (row.code ? row.code : "administrator"));
        const QString own = row.code ? QString::fromLatin1(row.code) : QString();
        QStringList others = every;
        others.removeAll(own);
        session.rightname = QStringLiteral("收款员");
        session.rightdetail = others.join(QLatin1Char(','));
        const CommandOutcome refused = RunCommand(row.run);
        EXPECT_EQ(refused.messages, QStringList{MissingRightText(menuPath, row)});
        EXPECT_EQ(refused.dialogs, 0);
        EXPECT_EQ(refused.savePrompts, 0);

        if (row.code) {
            session.rightdetail = (QStringList(browseCodes) << own).join(QLatin1Char(','));
        } else {
            session.rightname = QStringLiteral("管理员权限");
            session.rightdetail = browseCodes.join(QLatin1Char(','));
        }
        const CommandOutcome done = RunCommand(row.run);
        EXPECT_FALSE(done.messages.join(QLatin1Char('|')).contains(QStringLiteral("您没有此项权限")))
            << done.messages.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(done.acted()) << done.messages.join(QLatin1Char('|')).toStdString();
    }
}

} // namespace testsupport
