// The staff editor on a staff member whose every column is filled, against
// the reference server behind a recording relay: one field changed at a
// time, and the save carries that field alone.
#ifdef RECEIPT_STAFF_WITH_SERVER

#include "support/ChangeOnlyTable.h"
#include "support/InProcessServer.h"

#include "coreui/NullableDateEdit.h"
#include "coreui/PickBox.h"
#include "staff/StaffEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>

using staff::StaffEditor;
using testsupport::FieldChange;

// Each entry of the table pairs an edit in the editor with the one assignment the save must then
// carry. The row is filled first because an update sends an empty date as null even when it was
// not touched, which would add to the fields expected for each change.
TEST(StaffChangeOnly, TheEditorSendsOnlyTheChangedField)
{
    testsupport::InProcessServer server;
    ASSERT_TRUE(server.started());
    testsupport::SessionRelay relayed;

    // 李四, every column filled; the flags half set, half clear.
    const QString key = QStringLiteral("staffid=3");
    // These columns are filled with their own name in capitals and a 1, and later typed with a 2:
    // phone goes from PHONE1 to PHONE2. A value that landed in the wrong column would show by its
    // name.
    const QStringList texts = {QStringLiteral("name"),   QStringLiteral("namecode"), QStringLiteral("tablecode"),
                               QStringLiteral("phone"),  QStringLiteral("place"),    QStringLiteral("professional"),
                               QStringLiteral("school"), QStringLiteral("job"),      QStringLiteral("idcard"),
                               QStringLiteral("zip"),    QStringLiteral("adr"),      QStringLiteral("wxcode"),
                               QStringLiteral("e_mail"), QStringLiteral("qq")};
    QStringList filled;
    for (const QString &column : texts)
        filled << column + QStringLiteral("='") + column.toUpper() + QStringLiteral("1'");
    // The remaining columns have a fixed set of choices, a date, an id or a flag, so their values
    // are written out. The flags are looked up again in this list further down, so their texts
    // must keep the form column=0 or column=1.
    filled << QStringLiteral("remark='REMARK1'") << QStringLiteral("sex='男'") << QStringLiteral("education='本科'")
           << QStringLiteral("birthday='1990-01-02'") << QStringLiteral("entrydate='2015-03-04'")
           << QStringLiteral("leavedate='2020-05-06'") << QStringLiteral("departmentid=1")
           << QStringLiteral("useflag=0") << QStringLiteral("loginflag_p=1") << QStringLiteral("loginflag_m=0")
           << QStringLiteral("gly_flag=0") << QStringLiteral("zg_flag=1") << QStringLiteral("kj_flag=0")
           << QStringLiteral("sk_flag=1") << QStringLiteral("ywy_flag=1");
    testsupport::FillRow(QStringLiteral("aa_staff"), key, filled, QStringLiteral("v_aa_stafflist"),
                         QStringLiteral("staffid"));

    // Still empty while the table is built. The edits hold it by reference and so act on the
    // editor that exists when they run; calling one before an editor is made would follow a null
    // pointer.
    std::unique_ptr<StaffEditor> editor;
    QList<FieldChange> table;
    for (const QString &column : texts) {
        // The column and the typed text are copied into the edit, as both loop variables are gone
        // by the time it runs.
        const QString typed = column.toUpper() + QStringLiteral("2");
        table.append({[&editor, column, typed] { editor->box(column)->setText(typed); },
                      column + QStringLiteral("='") + typed + QLatin1Char('\'')});
    }
    table.append({[&editor] { editor->remarkEdit()->setPlainText(QStringLiteral("REMARK2")); },
                  QStringLiteral("remark='REMARK2'")});
    table.append({[&editor] { editor->sexBox()->setCurrentText(QStringLiteral("女")); }, QStringLiteral("sex='女'")});
    table.append({[&editor] { editor->educationBox()->setCurrentText(QStringLiteral("硕士")); },
                  QStringLiteral("education='硕士'")});
    table.append({[&editor] { editor->dateBox(QStringLiteral("birthday"))->setDateText(QStringLiteral("1991-01-02")); },
                  QStringLiteral("birthday='1991-01-02'")});
    table.append({[&editor] { editor->dateBox(QStringLiteral("entrydate"))->setDateText(QStringLiteral("2016-03-04")); },
                  QStringLiteral("entrydate='2016-03-04'")});
    // The tag carries the department's id and the text its name. Only the id is expected in the
    // save.
    table.append({[&editor] {
                      editor->departmentBox()->setTag(2);
                      editor->departmentBox()->setText(QStringLiteral("销售部"));
                  },
                  QStringLiteral("departmentid=2")});
    for (const char *flag : {"useflag", "loginflag_p", "loginflag_m", "gly_flag", "zg_flag", "kj_flag", "sk_flag", "ywy_flag"}) {
        const QString column = QString::fromLatin1(flag);
        // Each flag turned over: set ones cleared, clear ones set.
        const bool set = filled.contains(column + QStringLiteral("=1"));
        // The new state is the opposite of the filled one: useflag=0 is ticked and sent as
        // useflag=1, while zg_flag=1 is cleared and sent as zg_flag=0.
        table.append({[&editor, column, set] { editor->flagBox(column)->setChecked(!set); },
                      column + QStringLiteral("=") + (set ? QStringLiteral("0") : QStringLiteral("1"))});
    }

    // Last, as an emptied date box is sent with every later save.
    table.append({[&editor] { editor->dateBox(QStringLiteral("leavedate"))->setNull(); }, QStringLiteral("leavedate=null")});

    // An update also writes updatetime and updateopid whatever was edited, so these two are named
    // besides the changed column.
    testsupport::ExpectEachEditorChangeSentAlone(
        table, relayed, "AA_EditMulit", editor, QStringLiteral("v_aa_stafflist a"), key, QStringLiteral("staffid"),
        {QStringLiteral("updatetime"), QStringLiteral("updateopid")}, [&] {
            // The rights tab's read ends before the save.
            coreui::WaitForWorkers(30000);
            // Delivers what the finished workers queued for this thread, before the checks below
            // read the state of the rights tab.
            QCoreApplication::processEvents();
            // A failed ASSERT in here leaves only this lambda, not the whole test.
            ASSERT_TRUE(editor->rightsTabShown());
            ASSERT_TRUE(editor->rightsReady());
        });
}

#endif
