#pragma once

// A table of the commands of lists with check boxes that work on the checked
// rows, and the one check every row goes through with rows listed, none
// checked and the first one current: the command says "请选勾选！" (or its
// own text) and does nothing else: no question, no dialog, no menu, no file
// name asked for, no request to the server. Header-only: test programs that
// link coreui include it.

#include "core/ClientSession.h"
#include "support/ChangeOnlyTable.h"
#include "support/CommandRightsTable.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <gtest/gtest.h>

#include <functional>

namespace testsupport {

struct CheckedRowsCommand {
    const char *command;     // the window and command, for the failure's trace
    QAbstractItemView *list; // the list whose checks the command takes
    std::function<void()> run;
    const char16_t *refusal = u"请选勾选！";
};

inline void ExpectEachCommandWantsCheckedRows(const QList<CheckedRowsCommand> &table)
{
    const QString base = core::Session().BaseUrl;
    {
        SessionRelay relay;
        for (const CheckedRowsCommand &row : table) {
            SCOPED_TRACE(row.command);
            ASSERT_GT(row.list->model()->rowCount(), 0);
            row.list->clearSelection();
            // A current row that is not checked: the command may not take it instead.
            row.list->selectionModel()->setCurrentIndex(row.list->model()->index(0, 0), QItemSelectionModel::NoUpdate);
            ASSERT_TRUE(row.list->selectionModel()->selectedRows().isEmpty());
            // What the move of the current row reads (a bill's lines) is not the command's.
            coreui::WaitForWorkers(30000);
            relay.relay().clearRequests();
            const CommandOutcome outcome = RunCommand(row.run);
            EXPECT_EQ(outcome.messages, QStringList{QString::fromUtf16(row.refusal)});
            EXPECT_EQ(outcome.questions, 0);
            EXPECT_EQ(outcome.dialogs, 0);
            EXPECT_EQ(outcome.savePrompts, 0);
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
            EXPECT_EQ(relay.relay().requestCount(), 0u);
        }
    }
    core::Session().BaseUrl = base;
}

} // namespace testsupport
