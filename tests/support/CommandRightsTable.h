#pragma once

// A table of window commands and the rights codes they need, and the one
// check every row goes through: an operator holding only that command's right
// (and the windows' browse rights) may run it; one holding every right of the
// table but that one is refused with the missing-right text and nothing else
// happens (no dialog, no question, no save prompt, so nothing is sent).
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
    const char *code;     // the rights code the command needs
    const char16_t *menu; // the module the refusal names ("客户目录")
    const char16_t *action; // the action the refusal names ("新增")
    std::function<void()> run;
};

// What a command did: the messages it showed (questions answered "No"), the
// modal dialogs it opened (each closed at once), the save names it proposed.
// It acted when it opened a dialog, proposed a save or asked a question.
struct CommandOutcome {
    QStringList messages;
    int dialogs = 0;
    int savePrompts = 0;
    bool acted() const
    {
        if (dialogs > 0 || savePrompts > 0)
            return true;
        for (const QString &m : messages)
            if (m.endsWith(QStringLiteral("？"))) // a question: the command goes on after it
                return true;
        return false;
    }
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
    closer.stop();
    coreui::WaitForWorkers(30000);
    outcome.messages = answers.texts();
    outcome.savePrompts = int(save.proposedNames().size());
    return outcome;
}

inline QString MissingRightText(const char16_t *menuPath, const CommandRight &row)
{
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在") + QString::fromUtf16(menuPath) +
           QString::fromUtf16(row.menu) + QStringLiteral("中添加【") + QString::fromUtf16(row.action) +
           QStringLiteral("】权限！");
}

// Runs every row twice under a non-administrator profile: refused without its
// code, done with its code alone (plus the browse codes).
inline void ExpectEachCommandNeedsItsRight(const QList<CommandRight> &table, const QStringList &browseCodes,
                                           const char16_t *menuPath)
{
    QStringList every = browseCodes;
    for (const CommandRight &row : table)
        if (!every.contains(QString::fromLatin1(row.code)))
            every << QString::fromLatin1(row.code);
    core::ClientSession &session = core::Session();
    session.rightname = QStringLiteral("收款员");
    for (const CommandRight &row : table) {
        SCOPED_TRACE(std::string(row.command) + " / " + row.code);
        const QString own = QString::fromLatin1(row.code);
        QStringList others = every;
        others.removeAll(own);
        session.rightdetail = others.join(QLatin1Char(','));
        const CommandOutcome refused = RunCommand(row.run);
        EXPECT_EQ(refused.messages, QStringList{MissingRightText(menuPath, row)});
        EXPECT_EQ(refused.dialogs, 0);
        EXPECT_EQ(refused.savePrompts, 0);

        session.rightdetail = (QStringList(browseCodes) << own).join(QLatin1Char(','));
        const CommandOutcome done = RunCommand(row.run);
        EXPECT_FALSE(done.messages.join(QLatin1Char('|')).contains(QStringLiteral("您没有此项权限")))
            << done.messages.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(done.acted()) << done.messages.join(QLatin1Char('|')).toStdString();
    }
}

} // namespace testsupport
