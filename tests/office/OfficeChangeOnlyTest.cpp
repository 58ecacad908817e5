// The department, announcement and note editors on records whose every column
// is filled, against the reference server behind a recording relay: one field
// changed at a time, and the update carries that field alone.
#ifdef RECEIPT_OFFICE_WITH_SERVER

#include "support/ChangeOnlyTable.h"
#include "support/InProcessServer.h"

#include "office/AnnouncementEditor.h"
#include "office/DepartmentEditor.h"
#include "office/NoteEditor.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <memory>

using testsupport::FieldChange;

// Fills a record with known values, then pairs each edit in an editor with the assignment its
// update must contain. The shared helper receives that table with the relay, the editor pointer
// and the record's key, and checks the edits one by one. The edits hold the editor pointer by
// reference, because it is still null while the table is built and must be set before an edit
// runs. The server is started before the relay is created.
TEST(OfficeChangeOnly, DepartmentEditorSendsOnlyTheChangedField)
{
    testsupport::InProcessServer server;
    ASSERT_TRUE(server.started());
    testsupport::SessionRelay relayed;
    const QString key = QStringLiteral("departmentid=2");
    // Each starting value differs from the one entered later, such as NAME1 against NAME2 or
    // useflag 0 against 1; an edit that repeats the stored value would count as no change.
    testsupport::FillRow(QStringLiteral("aa_department"), key,
                         {QStringLiteral("name='NAME1'"), QStringLiteral("namecode='NAMECODE1'"),
                          QStringLiteral("controller='CONTROLLER1'"), QStringLiteral("billmark='BM1'"),
                          QStringLiteral("remark='REMARK1'"), QStringLiteral("useflag=0")},
                         QStringLiteral("aa_department"), QStringLiteral("departmentid"));
    // Declared before the table, whose lambdas refer to this variable and not to the editor it
    // points to at the time.
    std::unique_ptr<office::DepartmentEditor> editor;
    QList<FieldChange> table;
    for (const char *column : {"name", "namecode", "controller", "billmark", "remark"}) {
        const QString name = QString::fromLatin1(column);
        // Most boxes get the column name in capitals with a 2, so namecode becomes NAMECODE2. The
        // billmark value follows its shorter starting value, BM1, and becomes BM2.
        const QString typed = name == QLatin1String("billmark") ? QStringLiteral("BM2") : name.toUpper() + QStringLiteral("2");
        // `name` and `typed` are captured by value since they end with each pass of the loop;
        // `editor` outlives the table. For the first column the expected text is name='NAME2'.
        table.append({[&editor, name, typed] { editor->box(name)->setText(typed); },
                      name + QStringLiteral("='") + typed + QLatin1Char('\'')});
    }
    // The check box is stored as a bare number, so this assignment has no quotes, unlike the text
    // columns.
    table.append({[&editor] { editor->stoppedBox()->setChecked(true); }, QStringLiteral("useflag=1")});
    // The empty last argument means that no stamp columns are expected beside the changed field;
    // the announcements and notes below pass two.
    testsupport::ExpectEachEditorChangeSentAlone(table, relayed, "AA_Update1", editor, QStringLiteral("aa_department a"),
                                                 key, QStringLiteral("departmentid"), {});
}

TEST(OfficeChangeOnly, AnnouncementAndNoteEditorsSendOnlyTheChangedField)
{
    testsupport::InProcessServer server;
    ASSERT_TRUE(server.started());
    testsupport::SessionRelay relayed;
    // Announcement and note updates carry these two columns along with any change, so they are
    // named apart from the field under test.
    const QStringList stamp = {QStringLiteral("updatetime"), QStringLiteral("updateopid")};

    const QString announcement = QStringLiteral("callboardid=1");
    // The row is filled in the table oa_callboard but read through the view v_oa_callboard, which
    // is also the source given to the helper below.
    testsupport::FillRow(QStringLiteral("oa_callboard"), announcement,
                         {QStringLiteral("title='TITLE1'"), QStringLiteral("content='CONTENT1'"),
                          QStringLiteral("startdate='2024-01-01 08:00:00'"),
                          QStringLiteral("enddate='2024-12-31 18:00:00'")},
                         QStringLiteral("v_oa_callboard"), QStringLiteral("callboardid"));
    std::unique_ptr<office::AnnouncementEditor> announcementEditor;
    // Both new times keep the start before the end, whether the other one is changed or not: 1
    // February comes before 30 November and 31 December, and 1 January before 30 November. An end
    // before the start would be refused instead of saved.
    const QList<FieldChange> announcementTable = {
        {[&] { announcementEditor->titleBox()->setText(QStringLiteral("TITLE2")); }, QStringLiteral("title='TITLE2'")},
        {[&] { announcementEditor->startBox()->setValue(QDateTime(QDate(2024, 2, 1), QTime(9, 0))); },
         QStringLiteral("startdate='2024-02-01 09:00:00'")},
        {[&] { announcementEditor->endBox()->setValue(QDateTime(QDate(2024, 11, 30), QTime(17, 0))); },
         QStringLiteral("enddate='2024-11-30 17:00:00'")},
        {[&] { announcementEditor->contentBox()->setPlainText(QStringLiteral("CONTENT2")); },
         QStringLiteral("content='CONTENT2'")},
    };
    testsupport::ExpectEachEditorChangeSentAlone(announcementTable, relayed, "AA_Update1", announcementEditor,
                                                 QStringLiteral("v_oa_callboard a"), announcement,
                                                 QStringLiteral("callboardid"), stamp);

    const QString note = QStringLiteral("noteid=1");
    // The note starts as private, flag=1, so that clearing the box in the last edit is a real
    // change and gives flag=0.
    testsupport::FillRow(QStringLiteral("oa_note"), note,
                         {QStringLiteral("title='TITLE1'"), QStringLiteral("content='CONTENT1'"), QStringLiteral("flag=1")},
                         QStringLiteral("v_oa_note"), QStringLiteral("noteid"));
    std::unique_ptr<office::NoteEditor> noteEditor;
    const QList<FieldChange> noteTable = {
        {[&] { noteEditor->titleBox()->setText(QStringLiteral("TITLE2")); }, QStringLiteral("title='TITLE2'")},
        {[&] { noteEditor->contentBox()->setPlainText(QStringLiteral("CONTENT2")); }, QStringLiteral("content='CONTENT2'")},
        {[&] { noteEditor->privateBox()->setChecked(false); }, QStringLiteral("flag=0")},
    };
    testsupport::ExpectEachEditorChangeSentAlone(noteTable, relayed, "AA_Update1", noteEditor, QStringLiteral("v_oa_note a"),
                                                 note, QStringLiteral("noteid"), stamp);
}

#endif
