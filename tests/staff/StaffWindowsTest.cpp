// The staff directory, editor and picker against the reference server on the
// demo company: 1 管理员 (administrator), 2 张三 (operator, on receipts),
// 3 李四, 4 王五, 5 赵六; departments 管理部, 销售部, 财务部 (行政部 stopped).
#ifdef RECEIPT_STAFF_WITH_SERVER

#include "support/NoticeCatcher.h"
#include "shell/Shell2TestEnv.h"
#include "support/ChangeOnlyTable.h"
#include "support/InProcessServer.h"

#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/Rights.h"
#include "core/ServerRequest.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "coreui/NullableDateEdit.h"
#include "coreui/PickBox.h"
#include "staff/RightsGrid.h"
#include "staff/StaffDirectory.h"
#include "staff/StaffEditor.h"
#include "staff/StaffPicker.h"

#include <QApplication>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using shell2test::WaitFor;
using staff::StaffDirectory;
using staff::StaffEditor;

namespace
{

// Reads rows through the client's own request.
core::MemTable Read(const QString &table, const QString &where, const QString &sort = QStringLiteral("staffid asc"))
{
    // The answer of the request is dropped here, so callers judge a read only by the rows that
    // came back. Sort defaults to staffid, lowest first, and the page asked for is page 1.
    core::HttpClient client;
    core::MemTable rows;
    core::PostGetPackData(rows, client, 0, table, QStringLiteral("*"), sort, 1, where);
    return rows;
}

// The rights of one staff member as codes in ascending order, one for each row of
// xt_authoritydetail. Tests compare whole lists, so an expected list has to be sorted before the
// comparison.
QStringList RightsOf(qint64 staffId)
{
    const core::MemTable rows = Read(QStringLiteral("xt_authoritydetail"), QStringLiteral("staffid=") + QString::number(staffId),
                                     QStringLiteral("tablecode asc"));
    QStringList codes;
    // Without a tablecode column the index is negative, and the loop's condition then gives an
    // empty list instead of reading a wrong column.
    const int col = rows.fieldIndex(u"tablecode");
    for (int r = 0; col >= 0 && r < rows.rowCount(); ++r)
        codes << rows.text(r, col);
    return codes;
}

// One column of one staff member, read fresh from the server's view. There are three outcomes:
// "<gone>" when the view does not hold exactly one such row, an empty text for null, and otherwise
// the stored text. A deleted person can thus be told from an empty field.
QString StaffText(qint64 staffId, const char16_t *column)
{
    const core::MemTable rows = Read(QStringLiteral("v_aa_stafflist"), QStringLiteral("staffid=") + QString::number(staffId));
    if (rows.rowCount() != 1)
        return QStringLiteral("<gone>");
    return rows.isNull(0, rows.fieldIndex(column)) ? QString() : rows.text(0, rows.fieldIndex(column));
}

// Base of the fixtures that run against the in-process server. The tests drive a window and then
// read the result back with Read, RightsOf or StaffText, which ask the server and not the window's
// own tables.
class StaffWindowsTest : public ::testing::Test
{
  protected:
    // A server that did not start is a fatal failure, and googletest then skips the test body.
    void SetUp() override { ASSERT_TRUE(m_server.started()); }
    // Waits for background work while m_server still exists. The server is a member and goes only
    // after TearDown, so requests still running have something to answer them.
    void TearDown() override { coreui::WaitForWorkers(); }

    // 李四 and 王五 become operators who may log in.
    void MakeOperators()
    {
        core::HttpClient client;
        core::MemTable unused;
        // The demo company has one operator, 张三. Tests that copy his rights need others to copy
        // to, because the picker leaves out the source himself.
        for (int id : {3, 4}) {
            const QString key = QStringLiteral("staffid=") + QString::number(id);
            // PostUpdate returns an error text, and an empty one means success. The key picks
            // exactly one person each time, first staffid=3 and then staffid=4.
            ASSERT_EQ(core::PostUpdate(0, unused, client, QStringLiteral("aa_staff"), QStringLiteral("loginflag_p=1"), key,
                                       QStringLiteral("staffid<0"), key, QStringLiteral("v_aa_stafflist"),
                                       QStringLiteral("staffid")),
                      QString());
        }
    }

    // googletest builds a new fixture object for each test, so each test also gets its own server
    // object.
    testsupport::InProcessServer m_server;
};

// ---- The editor

class StaffEditorTest : public StaffWindowsTest
{
  protected:
    // Plays the window that opens the editor. It reads the staff list once and hands the rows to
    // m_list, which the editor reaches through m_target. An opened record is the current row of
    // that list.
    void SetUp() override
    {
        StaffWindowsTest::SetUp();
        core::MemTable rows = Read(QStringLiteral("v_aa_stafflist a"), QStringLiteral("1=1"));
        m_list.takeOver(rows);
    }
    // Opens an editor and waits until its record and rights are in.
    std::unique_ptr<StaffEditor> Open(bool existing, qint64 currentId = 0)
    {
        if (existing) {
            // The editor is not told an id. It works on the list's current row, so the row with
            // currentId is made current first. If no row has that id, the current row stays where
            // it was. For a new record currentId is not used.
            for (int r = 0; r < m_list.rowCount(); ++r)
                if (m_list.integer(r, m_list.fieldIndex(u"staffid")) == currentId)
                    m_list.setCurrentRow(r);
        }
        auto editor = std::make_unique<StaffEditor>();
        editor->setTarget(&m_target);
        editor->openExisting(existing);
        // Both spies are connected before show(), which sets the loading going, so that neither
        // signal can be missed.
        QSignalSpy shown(editor.get(), &coreui::RecordEditor::recordShown);
        QSignalSpy rights(editor.get(), &StaffEditor::rightsLoaded);
        editor->show();
        EXPECT_TRUE(WaitFor(shown));
        if (editor->rightsTabShown()) {
            // The rights may arrive before or after the record. rightsReady() is asked first, so
            // that the test does not wait for a signal that has already come. Without the rights
            // tab there is nothing to wait for.
            EXPECT_TRUE(editor->rightsReady() || WaitFor(rights));
        }
        return editor;
    }
    // Runs one save to its end and returns the core::SaveResult as a number, or -1 if saveFinished
    // never came. The spy is connected before the save starts.
    int Save(StaffEditor &editor, bool andNew)
    {
        QSignalSpy finished(&editor, &coreui::RecordEditor::saveFinished);
        andNew ? editor.saveAndNew() : editor.saveAndClose();
        EXPECT_TRUE(WaitFor(finished));
        return finished.isEmpty() ? -1 : finished.first().first().toInt();
    }
    // The highest staffid in aa_staff, which right after an insert is the new person's. An empty
    // table gives 0.
    qint64 NewestStaffId()
    {
        const core::MemTable rows = Read(QStringLiteral("aa_staff"), QStringLiteral("1=1"), QStringLiteral("staffid desc"));
        return rows.rowCount() ? rows.integer(0, rows.fieldIndex(u"staffid")) : 0;
    }
    // A left press on the grid cell of (module, action).
    static void Press(staff::RightsGrid *grid, int module, int action)
    {
        // The row is the module and the column the action, the same pair that the store's marked()
        // and toggle() take. visualRect answers in viewport coordinates, so the click goes to the
        // viewport and not to the grid itself.
        const QRect cell = grid->visualRect(grid->model()->index(module, action));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    core::MemTable m_list;
    core::TableTarget m_target{&m_list};
};

// Saves two people through one editor with saveAndNew. The first gets rights and filled fields.
// The second shows that neither the fields nor the marks of the first are carried over.
TEST_F(StaffEditorTest, NewStaffMembersWithRightsOneAfterTheOther)
{
    auto editor = Open(false);
    EXPECT_TRUE(editor->rightsTabShown());
    EXPECT_TRUE(editor->flagBox(QStringLiteral("sk_flag"))->isChecked());
    EXPECT_FALSE(editor->flagBox(QStringLiteral("gly_flag"))->isChecked());
    EXPECT_FALSE(editor->saveNewButton()->isHidden());
    // The quote in the phone number below has to come back unchanged, so the value must not break
    // the statement it is saved with.
    editor->box(QStringLiteral("name"))->setText(QStringLiteral("孙七"));
    editor->box(QStringLiteral("phone"))->setText(QStringLiteral("139'01"));
    editor->box(QStringLiteral("idcard"))->setText(QStringLiteral(" 110101199003074512 "));
    // The blanks around the number do not matter. Digits 7 to 14 of 110101199003074512 are
    // 19900307, which gives 1990-03-07.
    editor->takeBirthDateFromIdCard();
    EXPECT_EQ(editor->dateBox(QStringLiteral("birthday"))->dateText(), QStringLiteral("1990-03-07"));
    editor->dateBox(QStringLiteral("entrydate"))->setDateText(QStringLiteral("2026-02-01"));
    editor->flagBox(QStringLiteral("loginflag_p"))->setChecked(true);
    editor->educationBox()->setCurrentText(QStringLiteral("本科"));
    // Rights: two cells pressed, one row granted.
    editor->pages()->setCurrentIndex(1);
    // Lets the rights page lay itself out after the tab change, because Press takes its click
    // positions from the visible grid.
    QApplication::processEvents();
    Press(editor->rightsGrid(), 24, 3);
    Press(editor->rightsGrid(), 1, 2);
    Press(editor->rightsGrid(), 1, 2); // pressed twice: unchanged
    editor->rightsGrid()->store().setRow(18, true);
    ASSERT_EQ(Save(*editor, true), int(core::SaveResult::Saved));

    const qint64 first = NewestStaffId();
    // The demo company uses the ids 1 to 5, so a larger id proves that a row was inserted.
    ASSERT_GT(first, 5);
    EXPECT_EQ(StaffText(first, u"name"), QStringLiteral("孙七"));
    EXPECT_EQ(StaffText(first, u"phone"), QStringLiteral("139'01"));
    // Only the first ten characters are compared, which leaves the date and drops a time part
    // behind it.
    EXPECT_EQ(StaffText(first, u"birthday").left(10), QStringLiteral("1990-03-07"));
    EXPECT_EQ(StaffText(first, u"entrydate").left(10), QStringLiteral("2026-02-01"));
    EXPECT_EQ(StaffText(first, u"leavedate"), QString());
    EXPECT_EQ(StaffText(first, u"education"), QStringLiteral("本科"));
    EXPECT_EQ(StaffText(first, u"departmentid"), QString());
    EXPECT_FALSE(StaffText(first, u"tablecode").isEmpty()); // numbered by the server
    // A right's code is 01, then the module and the action with two digits each. The press on (24,
    // 3) gives 0102403, and the granted row 18 gives 0101802 to 0101811, eleven codes together.
    // The double press on (1, 2) must leave nothing.
    QStringList expected{QStringLiteral("0102403")};
    for (int a = 2; a <= 11; ++a)
        expected << core::RightCode(18, a);
    // 0102403 was put in first but sorts behind the codes of module 18, and RightsOf returns them
    // in ascending order.
    expected.sort();
    EXPECT_EQ(RightsOf(first), expected);
    // The saved row joined the opener's list.
    EXPECT_EQ(m_list.rowCount(), 6);

    // The next new staff member starts with an empty grid and gets no rights.
    EXPECT_FALSE(editor->rightsGrid()->store().marked(24, 3));
    EXPECT_TRUE(editor->box(QStringLiteral("name"))->text().isEmpty());
    EXPECT_TRUE(editor->dateBox(QStringLiteral("birthday"))->isNull());
    editor->box(QStringLiteral("name"))->setText(QStringLiteral("周八"));
    editor->box(QStringLiteral("tablecode"))->setText(QStringLiteral("YG0100"));
    ASSERT_EQ(Save(*editor, true), int(core::SaveResult::Saved));
    const qint64 second = NewestStaffId();
    EXPECT_EQ(StaffText(second, u"tablecode"), QStringLiteral("YG0100"));
    // The second person has no rights, and the check after it shows that saving him left the first
    // person's rows alone.
    EXPECT_TRUE(RightsOf(second).isEmpty());
    EXPECT_EQ(RightsOf(first), expected);
}

// Leaving the identity-card box: a number that reads as a birth date replaces
// the date typed before it; any other number leaves that date as it was.
TEST_F(StaffEditorTest, AnIdCardReplacesATypedBirthDateOnlyWhenItReadsAsOne)
{
    auto editor = Open(false);
    // A widget has the keyboard focus only in the active window, and this test depends on the box
    // gaining and losing focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    QLineEdit *idCard = editor->box(QStringLiteral("idcard"));
    auto *birth = editor->dateBox(QStringLiteral("birthday"));
    const QString typedBirth = QStringLiteral("1985-05-05");
    // In 18 characters the birth date is the 7th to 14th: 110105199001310012 holds 19900131, so
    // 1990-01-31. The 15-digit form has a two-digit year: 110105850307123 holds 850307, read as
    // 1985-03-07. A wrong length or an impossible day gives no date.
    struct Case {
        const char *number;
        const char *birth; // nullptr: the typed date stays
    };
    // Each number differs from the one before, so that each leaving counts.
    const Case cases[] = {
        {"110105199001310012", "1990-01-31"},
        {"12345", nullptr},
        {" 11010519900131001X ", "1990-01-31"}, // trimmed first
        {"110105200002300012", nullptr},        // 30 February
        {"110105850307123", "1985-03-07"},      // the old 15 digits
        {"11010519900131001", nullptr},         // 17 characters
        {"", nullptr},
    };
    // The identity-card box can take the focus only while its page is the one shown.
    editor->pages()->setCurrentIndex(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        // The typed date is put back in each round. Otherwise a date left by the case before could
        // make this one pass or fail.
        birth->setDateText(typedBirth);
        ASSERT_EQ(birth->dateText(), typedBirth);
        idCard->setFocus();
        ASSERT_TRUE(idCard->hasFocus());
        idCard->selectAll();
        // The old number is deleted and the new one typed key by key, so the box sees an edit by
        // the user and not a value set by the program.
        QTest::keyClick(idCard, Qt::Key_Backspace);
        QTest::keyClicks(idCard, QString::fromLatin1(c.number));
        QTest::keyClick(idCard, Qt::Key_Return); // Enter moves on: the box is left
        EXPECT_FALSE(idCard->hasFocus());
        EXPECT_EQ(birth->dateText(), c.birth ? QString::fromLatin1(c.birth) : typedBirth);
    }
}

// Edits an existing operator in both parts of the editor, the record and the rights, and saves
// them together. Then the editor is opened a second time to check the line that tells who updated
// the record.
TEST_F(StaffEditorTest, ChangingAnOperatorAndHisRights)
{
    const QStringList before = RightsOf(2);
    ASSERT_EQ(before.size(), 12);
    auto editor = Open(true, 2);
    EXPECT_FALSE(editor->saveNewButton()->isVisible());
    EXPECT_EQ(editor->box(QStringLiteral("name"))->text(), QStringLiteral("张三"));
    EXPECT_EQ(editor->departmentBox()->text(), QStringLiteral("销售部"));
    // The box keeps the department's id in its tag and the name in its text. Clearing the
    // department below therefore takes both steps, setTag(0) and clear().
    EXPECT_EQ(editor->departmentBox()->tag(), 2);
    EXPECT_EQ(editor->dateBox(QStringLiteral("entrydate"))->dateText(), QStringLiteral("2021-03-15"));
    EXPECT_TRUE(editor->flagBox(QStringLiteral("ywy_flag"))->isChecked());
    // Never updated since the demo company was made: no bare "最后更新于".
    EXPECT_FALSE(editor->findChild<QLabel *>(QStringLiteral("updateLogLabel"))->isVisible());
    int marks = 0;
    // Counts the marks over 25 modules and 10 actions, 250 cells. Twelve marks for twelve stored
    // codes show that none was lost and none was marked twice.
    for (int m = 1; m <= 25; ++m)
        for (int a = 2; a <= 11; ++a)
            marks += editor->rightsGrid()->store().marked(m, a) ? 1 : 0;
    EXPECT_EQ(marks, 12);
    EXPECT_TRUE(editor->rightsGrid()->item(13, 2)->text() == QStringLiteral("√"));

    // Withdraw 收据开单/浏览, grant 客户目录/修改, clear the department, set a leave date.
    editor->rightsGrid()->store().toggle(13, 2);
    // toggle() flips a cell, so its effect depends on the state before. (13, 2) was marked, code
    // 0101302, and is withdrawn. (6, 4) was not, and becomes 0100604.
    editor->rightsGrid()->store().toggle(6, 4);
    editor->departmentBox()->setTag(0);
    editor->departmentBox()->clear();
    editor->dateBox(QStringLiteral("leavedate"))->setDateText(QStringLiteral("2026-06-30"));
    ASSERT_EQ(Save(*editor, false), int(core::SaveResult::Saved));

    // One code goes and one comes, so the list has twelve entries again. It is sorted because the
    // new code was put at the end.
    QStringList after = before;
    after.removeAll(QStringLiteral("0101302"));
    after << QStringLiteral("0100604");
    after.sort();
    EXPECT_EQ(RightsOf(2), after);
    // The emptied department is stored as null and not as 0. StaffText would return "0" for a
    // stored zero.
    EXPECT_EQ(StaffText(2, u"departmentid"), QString());
    EXPECT_EQ(StaffText(2, u"leavedate").left(10), QStringLiteral("2026-06-30"));
    // The session belongs to 管理员, whose id is 1, so he is the one recorded as the last to update.
    EXPECT_EQ(StaffText(2, u"updateopid"), QStringLiteral("1"));
    // The list's current row took the saved values.
    EXPECT_EQ(core::CurrentText(m_list, QStringLiteral("by_department")), QString());
    // Opened again, the editor says who updated the record and when.
    editor.reset();
    // The list is read again before the second opening, so the editor starts from the rows as the
    // server has them now. Open then makes 张三 current in the new rows.
    core::MemTable fresh = Read(QStringLiteral("v_aa_stafflist a"), QStringLiteral("1=1"));
    m_list.takeOver(fresh);
    editor = Open(true, 2);
    auto *updated = editor->findChild<QLabel *>(QStringLiteral("updateLogLabel"));
    EXPECT_TRUE(updated->isVisible());
    EXPECT_TRUE(updated->text().startsWith(QStringLiteral("管理员最后更新于"))) << updated->text().toStdString();
}

TEST_F(StaffEditorTest, WithoutTheRightsRightNoRightsAndNoAdministratorFlag)
{
    // The session changes before the editor is made. 张三 gets actions 2, 3 and 4 of module 3, which
    // let him open a staff record but not its rights.
    m_server.loginAs(2, QStringLiteral("张三"), QStringLiteral("普通权限"), QStringLiteral("0100302,0100303,0100304"));
    auto editor = Open(true, 5);
    EXPECT_FALSE(editor->rightsTabShown());
    EXPECT_FALSE(editor->flagBox(QStringLiteral("gly_flag"))->isEnabled());
    // No rights were read.
    EXPECT_FALSE(editor->rightsTable().isOpen());
}

TEST_F(StaffEditorTest, TheServerRefusesOwnRightsAndTheEditorStaysOpen)
{
    // Answers message boxes in the test's place and keeps their texts. Without it the refusal
    // would wait for a click.
    coreui::ScopedMessageAnswer answers;
    auto editor = Open(true, 1);
    // Staff member 1 is the logged-in administrator himself, so this is a change to his own
    // rights.
    editor->rightsGrid()->store().toggle(3, 2);
    EXPECT_EQ(Save(*editor, false), int(core::SaveResult::Failed));
    ASSERT_EQ(answers.texts().size(), 1);
    EXPECT_TRUE(answers.texts().first().contains(QStringLiteral("不能修改自己的权限")));
    EXPECT_TRUE(editor->isVisible());
    // The refused mark must not have been stored. The administrator has no rows in
    // xt_authoritydetail.
    EXPECT_TRUE(RightsOf(1).isEmpty());
}

// ---- The editor against a scripted server: failed rights reads and writes

const QList<core::FieldDef> kStaffFields = {shell2test::Field("staffid", core::FieldKind::Int32),
                                            shell2test::Field("name", core::FieldKind::WideText, 200),
                                            shell2test::Field("tablecode", core::FieldKind::WideText, 50)};
// The order of the columns matters, because the rows given to Payload list their values by
// position. {11, 9, 0100302} is authoritydetailid 11, staffid 9 and the code for module 3, action
// 2.
const QList<core::FieldDef> kRightFields = {shell2test::Field("authoritydetailid", core::FieldKind::Int32),
                                            shell2test::Field("staffid", core::FieldKind::Int32),
                                            shell2test::Field("tablecode", core::FieldKind::WideText, 7)};

// Runs the editor against prepared answers, for cases such as an unreadable reply and for checks
// of the exact request sent. Staff member 9 is the only record, and he has the single right
// 0100302.
class ScriptedEditorTest : public ::testing::Test
{
  protected:
    ScriptedEditorTest()
    {
        // One request name serves both reads, so the table name in the body decides the answer.
        // xt_authoritydetail gets the rights row, and other tables get the staff record.
        // failRights is looked at when the request comes, so a test may set it after construction.
        env.answer("AA_GetPackData", [this](const testsupport::RecordedRequest &r) {
            const auto body = nlohmann::ordered_json::parse(r.Body);
            if (body.value("tablename", "") == "xt_authoritydetail") {
                if (failRights)
                    return testsupport::ScriptedReply::Raw("not json");
                return testsupport::ScriptedReply::Envelope(
                    {{"msg", ""}, {"datacontent", shell2test::Payload(kRightFields, {{11, 9, QStringLiteral("0100302")}})},
                     {"datapage", 1}, {"datacount", 1}});
            }
            return testsupport::ScriptedReply::Envelope(
                {{"msg", ""},
                 {"datacontent", shell2test::Payload(kStaffFields, {{9, QStringLiteral("孙七"), QStringLiteral("YG9")}})},
                 {"datapage", 1},
                 {"datacount", 1}});
        });
        // The opener's list holds one row with nothing but the id 9. The name and the code that
        // the editor shows come from the scripted reply.
        list.create(kStaffFields);
        list.append();
        list.setFieldValue(u"staffid", 9);
        list.post();
    }
    std::unique_ptr<StaffEditor> Open()
    {
        auto editor = std::make_unique<StaffEditor>();
        editor->setTarget(&target);
        editor->openExisting(true);
        QSignalSpy rights(editor.get(), &StaffEditor::rightsLoaded);
        QSignalSpy shown(editor.get(), &coreui::RecordEditor::recordShown);
        editor->show();
        EXPECT_TRUE(WaitFor(shown));
        // A failed read has to get past this line too. The caller then asks rightsLoadFailed() how
        // it ended.
        EXPECT_TRUE(editor->rightsReady() || WaitFor(rights));
        return editor;
    }
    // The body of the latest save request. With no such request the result is a null JSON value,
    // so parse() is not run on nothing.
    nlohmann::ordered_json LastSave() const
    {
        const auto bodies = env.bodiesOf("AA_EditMulit");
        return bodies.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json::parse(bodies.back());
    }

    shell2test::ServerEnv env;
    // Has to be set before Open(), because the rights are requested when the editor is shown.
    bool failRights = false;
    core::MemTable list;
    core::TableTarget target{&list};
};

// After a failed read the editor does not know which rights are stored, so it must not send
// changes to them. The record itself is still saved.
TEST_F(ScriptedEditorTest, AFailedRightsReadDisablesTheTabAndSendsNoRights)
{
    failRights = true;
    auto editor = Open();
    EXPECT_TRUE(editor->rightsLoadFailed());
    EXPECT_FALSE(editor->rightsGrid()->isEnabled());
    EXPECT_FALSE(editor->rightsMessage()->isHidden());
    // Even marks made through the store are not sent.
    editor->rightsGrid()->store().setAll(true);
    QSignalSpy finished(editor.get(), &coreui::RecordEditor::saveFinished);
    editor->saveAndClose();
    ASSERT_TRUE(WaitFor(finished));
    const auto body = LastSave();
    // The rights table is still named in the request, but with no rows to insert and none to
    // delete.
    EXPECT_EQ(body["detailtbname0"], "xt_authoritydetail");
    EXPECT_EQ(body["insertcnt0"], 0);
    EXPECT_EQ(body["delcnt0"], 0);
}

TEST_F(ScriptedEditorTest, ARightsTableThatCannotTakeTheChangesStopsTheSave)
{
    auto editor = Open();
    ASSERT_FALSE(editor->rightsLoadFailed());
    EXPECT_TRUE(editor->rightsGrid()->store().marked(3, 2));
    // The toggle makes a pending change for the save to carry over. Closing the table in the next
    // step makes that impossible.
    editor->rightsGrid()->store().toggle(3, 2);
    editor->rightsTable().close();
    coreui::ScopedMessageAnswer answers;
    QSignalSpy finished(editor.get(), &coreui::RecordEditor::saveFinished);
    editor->saveAndClose();
    ASSERT_TRUE(WaitFor(finished));
    EXPECT_EQ(finished.first().first().toInt(), int(core::SaveResult::Failed));
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("权限保存失败！")});
    // The save stops in the client. Nothing was sent, so the record is not stored without its
    // rights.
    EXPECT_TRUE(env.bodiesOf("AA_EditMulit").empty());
}

// Withdrawing a right must delete the row by the key it was read with. The reply gave
// authoritydetailid 11 for code 0100302, which is cell (3, 2), so exactly one delete with that key
// is expected and no insert.
TEST_F(ScriptedEditorTest, TheWithdrawnRowIsDeletedByItsKey)
{
    auto editor = Open();
    editor->rightsGrid()->store().toggle(3, 2);
    QSignalSpy finished(editor.get(), &coreui::RecordEditor::saveFinished);
    editor->saveAndClose();
    ASSERT_TRUE(WaitFor(finished));
    const auto body = LastSave();
    EXPECT_EQ(body["updateflag"], "2");
    EXPECT_EQ(body["m_tbid"], 9);
    EXPECT_EQ(body["insertcnt0"], 0);
    EXPECT_EQ(body["delcnt0"], 1);
    EXPECT_EQ(body["deldata0"], nlohmann::ordered_json::array({"authoritydetailid=11"}));
}

// ---- The directory

class StaffDirectoryTest : public StaffWindowsTest
{
  protected:
    void SetUp() override
    {
        StaffWindowsTest::SetUp();
        m_window = new StaffDirectory;
        // The page and the tree load separately once the window is shown. Both spies exist before
        // show(), and the tree's count is looked at first because it may have come while the test
        // waited for the page.
        QSignalSpy loaded(m_window, &coreui::PagedDirectory::pageLoaded);
        QSignalSpy tree(m_window, &coreui::PagedDirectory::treeLoaded);
        m_window->show();
        ASSERT_TRUE(WaitFor(loaded));
        ASSERT_TRUE(tree.count() > 0 || WaitFor(tree));
    }
    void TearDown() override
    {
        // The window goes before the wait for the workers, and both happen while the server is
        // still there. If the window is already gone, the QPointer gives null and delete does
        // nothing.
        delete m_window.data();
        StaffWindowsTest::TearDown();
    }
    // Runs a command that reloads the page and waits for the new rows. Checks that follow see the
    // result of that command and not the page before it.
    template <typename F> void ReadPage(F &&command)
    {
        QSignalSpy loaded(m_window, &coreui::PagedDirectory::pageLoaded);
        command();
        ASSERT_TRUE(WaitFor(loaded));
    }
    QList<qint64> Ids()
    {
        core::MemTable &t = m_window->table();
        QList<qint64> ids;
        for (int r = 0; r < t.rowCount(); ++r)
            ids << t.integer(r, t.fieldIndex(u"staffid"));
        return ids;
    }
    // Where a staff member stands in the grid, or -1 if he is not on the page. The model
    // translates the table's row, because the two numberings need not agree.
    int GridRowOf(qint64 id)
    {
        core::MemTable &t = m_window->table();
        for (int r = 0; r < t.rowCount(); ++r)
            if (t.integer(r, t.fieldIndex(u"staffid")) == id)
                return m_window->grid()->model()->gridRow(r);
        return -1;
    }
    // Sets the current row, which the one-record commands act on. It is kept apart from the
    // checked rows that Select() sets for the batch delete.
    void MakeCurrent(qint64 id)
    {
        auto *view = m_window->grid()->view();
        view->setCurrentIndex(m_window->grid()->model()->index(GridRowOf(id), 0));
    }
    void Select(const QList<qint64> &ids)
    {
        auto *view = m_window->grid()->view();
        // The old selection is cleared once, and each id then adds its whole row to the ones
        // before.
        view->clearSelection();
        for (qint64 id : ids)
            view->selectionModel()->select(m_window->grid()->model()->index(GridRowOf(id), 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Runs the menu's "复制权限" with the picker answered by `answer` once its
    // list is in; the picker's where text.
    QString CopyRightsThroughPicker(const std::function<void(staff::StaffPicker *)> &answer)
    {
        QString where;
        // trigger() does not return while the modal picker is open, so the picker has to be
        // answered from inside its event loop. The timer looks every 10 ms. The callers have a
        // ScopedMessageAnswer in place for the question that comes first.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *picker = qobject_cast<staff::StaffPicker *>(QApplication::activeModalWidget());
            // An empty list counts as not loaded yet. The picker must therefore have somebody to
            // offer, which is why the callers run MakeOperators first.
            if (!picker || picker->staffList()->topLevelItemCount() == 0)
                return;
            // Stopped before the answer is given, as the answer may run events itself and must not
            // be started twice. It also has to close the picker, or trigger() never returns.
            poll.stop();
            where = picker->lastWhere();
            answer(picker);
        });
        poll.start(10);
        m_window->findChild<QAction *>(QStringLiteral("copyRightsAction"))->trigger();
        return where;
    }
    // Looks only at the direct children of the root "全部". The result is null when the name is not
    // there or the tree is empty.
    QTreeWidgetItem *Department(const QString &name)
    {
        QTreeWidgetItem *root = m_window->categoryTree()->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i)
            if (root->child(i)->text(0) == name)
                return root->child(i);
        return nullptr;
    }

    QPointer<StaffDirectory> m_window;
};

TEST_F(StaffDirectoryTest, DemoStaffByDepartmentStateAndSearch)
{
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("员工目录"));
    EXPECT_EQ(Ids(), (QList<qint64>{1, 2, 3, 4, 5}));
    EXPECT_EQ(m_window->fullWhere(), QStringLiteral("1=1 and a.useflag=0"));
    EXPECT_EQ(m_window->statusButton(core::StatusFilter::InUse)->text(), QStringLiteral("在职"));
    EXPECT_EQ(m_window->statusButton(core::StatusFilter::Stopped)->text(), QStringLiteral("离职"));
    // The tree: "全部" and the three departments in use.
    ASSERT_EQ(m_window->categoryTree()->topLevelItemCount(), 1);
    QTreeWidgetItem *root = m_window->categoryTree()->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("全部"));
    EXPECT_EQ(root->childCount(), 3);
    ASSERT_NE(Department(QStringLiteral("销售部")), nullptr);
    EXPECT_EQ(Department(QStringLiteral("行政部")), nullptr);

    // A department, then the state, then the search.
    m_window->categoryTree()->setCurrentItem(Department(QStringLiteral("销售部")));
    // setCurrentItem does not emit itemClicked, so the test emits it to stand for the user's
    // click.
    ReadPage([&] { Q_EMIT m_window->categoryTree()->itemClicked(Department(QStringLiteral("销售部")), 0); });
    EXPECT_EQ(Ids(), (QList<qint64>{2, 5}));
    EXPECT_EQ(m_window->fullWhere(), QStringLiteral("1=1 and a.useflag=0 and a.departmentid=2"));
    // The state changes while the department stays chosen. Both people of 销售部 are in use, so the
    // stopped ones are an empty list.
    ReadPage([&] { m_window->statusButton(core::StatusFilter::Stopped)->click(); });
    EXPECT_TRUE(Ids().isEmpty());
    ReadPage([&] { m_window->statusButton(core::StatusFilter::All)->click(); });
    m_window->categoryTree()->setCurrentItem(root);
    ReadPage([&] { Q_EMIT m_window->categoryTree()->itemClicked(root, 0); });
    EXPECT_EQ(Ids().size(), 5);
    m_window->searchModeBox()->setCurrentIndex(2);
    m_window->searchBox()->setText(QStringLiteral("WW"));
    ReadPage([&] { m_window->searchButton()->click(); });
    EXPECT_EQ(Ids(), QList<qint64>{4});
    m_window->searchModeBox()->setCurrentIndex(0);
    // If this text were put into the statement as it is, its or-part would be true for all rows.
    // The expected result is an empty list without the load-failed label, so it was searched for
    // as plain text.
    m_window->searchBox()->setText(QStringLiteral("x' or '1'='1"));
    ReadPage([&] { m_window->searchButton()->click(); });
    EXPECT_TRUE(Ids().isEmpty());
    EXPECT_FALSE(m_window->loadFailedLabel()->isVisible());

    // The grid menu holds the staff commands before the export.
    QStringList texts;
    for (QAction *a : m_window->gridMenu()->actions())
        if (!a->isSeparator())
            texts << a->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("刷新"), QStringLiteral("复制权限"), QStringLiteral("图文管理"),
                                  QStringLiteral("重置密码"), QStringLiteral("导出数据"), QStringLiteral("表格列配置")}));
}

TEST_F(StaffDirectoryTest, RightsCopyToTwoOperatorsThroughThePicker)
{
    MakeOperators();
    MakeCurrent(2);
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    QStringList offered;
    QSignalSpy finished(m_window, &StaffDirectory::commandFinished);
    // Ticks 李四 and 王五 in the picker, and confirms.
    const QString where = CopyRightsThroughPicker([&](staff::StaffPicker *picker) {
        QTreeWidget *list = picker->staffList();
        // Column 0 carries the check mark and column 1 the name.
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            offered << list->topLevelItem(i)->text(1);
            list->topLevelItem(i)->setCheckState(0, Qt::Checked);
        }
        picker->confirm();
    });
    ASSERT_TRUE(WaitFor(finished));
    EXPECT_EQ(finished.first().first().toString(), QStringLiteral("复制成功！"));
    // The condition keeps operators who may log in, and leaves out administrators, the source
    // himself (staffid<>2) and people no longer in use.
    EXPECT_EQ(where, QStringLiteral("1=1 and (loginflag_p=1 or loginflag_m=1) and gly_flag=0 and staffid<>2 and useflag=0"));
    EXPECT_EQ(offered, (QStringList{QStringLiteral("李四"), QStringLiteral("王五")}));
    // Both targets end with exactly the source's list of twelve codes.
    EXPECT_EQ(RightsOf(3), RightsOf(2));
    EXPECT_EQ(RightsOf(4), RightsOf(2));
    EXPECT_EQ(RightsOf(3).size(), 12);
}

// "复制权限" from the administrator's row: the picker offers the operators
// who may log in and are no administrators (张三 of the demo company), for
// every department, for 销售部 and for the keyword 张.
TEST_F(StaffDirectoryTest, RightsCopyPickerOffersTheOperatorsWhoMayLogIn)
{
    MakeCurrent(1);
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    QStringList root, department, keyword;
    QString error;
    QTimer poll;
    // The waits inside the handler run the event loop again. done keeps a second timer call out,
    // and after the command it also proves that a picker was opened at all.
    bool done = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *picker = qobject_cast<staff::StaffPicker *>(QApplication::activeModalWidget());
        if (!picker || done)
            return;
        done = true;
        poll.stop();
        auto names = [picker] {
            QStringList offered;
            for (int i = 0; i < picker->staffList()->topLevelItemCount(); ++i)
                offered << picker->staffList()->topLevelItem(i)->text(1);
            return offered;
        };
        // The spy is connected before the command runs. The count is checked first, because the
        // list may have come during the command itself.
        auto waitForList = [&](const std::function<void()> &command) {
            QSignalSpy listed(picker, &staff::StaffPicker::listLoaded);
            command();
            return listed.count() > 0 || WaitFor(listed);
        };
        // The first list may be in before the timer finds the picker. Only an empty list is waited
        // for, with a command that does nothing.
        if (picker->staffList()->topLevelItemCount() == 0 &&
            !waitForList([] {}))
            error = QStringLiteral("the first list never came");
        root = names();
        // The department tree: 销售部 under the root "全部".
        QTreeWidget *tree = picker->departmentTree();
        if (tree->topLevelItemCount() == 0 || tree->topLevelItem(0)->childCount() == 0) {
            QSignalSpy departments(picker, &staff::StaffPicker::departmentsLoaded);
            WaitFor(departments);
        }
        QTreeWidgetItem *sales = nullptr;
        for (QTreeWidgetItem *item : tree->findItems(QStringLiteral("销售部"), Qt::MatchExactly | Qt::MatchRecursive))
            sales = item;
        if (!sales) {
            error = QStringLiteral("no 销售部 in the tree");
        } else {
            // A real click on the item's place in the viewport, so the picker reacts as it does to
            // the mouse. The department must narrow the list without dropping the other
            // conditions.
            const QRect at = tree->visualItemRect(sales);
            waitForList([&] { QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at.center()); });
            department = names();
        }
        picker->keywordBox()->setText(QStringLiteral("张"));
        waitForList([&] { picker->findChild<QPushButton *>(QStringLiteral("searchButton"))->click(); });
        keyword = names();
        picker->reject();
    });
    poll.start(10);
    m_window->copyRights();
    ASSERT_TRUE(done);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // 管理员 is the source and an administrator; 李四, 王五 and 赵六 may not log in.
    EXPECT_EQ(root, QStringList{QStringLiteral("张三")});
    EXPECT_EQ(department, QStringList{QStringLiteral("张三")});
    EXPECT_EQ(keyword, QStringList{QStringLiteral("张三")});
}

TEST_F(StaffDirectoryTest, RightsCopyAndPasswordResetNeedTheirRights)
{
    MakeCurrent(3);
    // The session changes after the page was loaded, so the commands must look at the rights when
    // they are called. Actions 2 and 5 of module 3 are enough for neither command.
    m_server.loginAs(2, QStringLiteral("张三"), QStringLiteral("普通权限"), QStringLiteral("0100302,0100305"));
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    m_window->copyRights();
    m_window->resetPassword();
    // Exactly two texts, one for each command. Each refusal comes before the command's own
    // question and before any picker.
    EXPECT_EQ(answers.texts(),
              (QStringList{QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->"
                                          "权限设置中添加【新增】权限！"),
                           QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：增加管理员权限！")}));
}

TEST_F(StaffDirectoryTest, PasswordResetOfTheCurrentRow)
{
    MakeCurrent(2);
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    QSignalSpy finished(m_window, &StaffDirectory::commandFinished);
    m_window->resetPassword();
    ASSERT_TRUE(WaitFor(finished));
    EXPECT_EQ(finished.first().first().toString(), QStringLiteral("重置密码成功！"));
    // The question comes before the request and names the person by code and name, so the first
    // text is the question and not the result.
    EXPECT_EQ(answers.texts().first(), QStringLiteral("是否确定重置【") + StaffText(2, u"tablecode") +
                                           QStringLiteral(" 张三】的登陆密码为空？"));
    // The question throws a password away: Enter answers "否".
    EXPECT_EQ(answers.shown().first().defaultButton, QMessageBox::No);
}

// 李四 is ticked and 张三 right-clicked, on a cell or on his row number: the
// tick stays where it was, and the one-record commands take 张三 and name
// him in their questions.
TEST_F(StaffDirectoryTest, AOneRecordCommandTakesTheRightClickedRowNotTheCheckedOne)
{
    MakeOperators();
    const QString zhangSan = QStringLiteral("【") + StaffText(2, u"tablecode") + QStringLiteral(" 张三】");
    auto *view = m_window->grid()->view();
    // The same steps run for two places of the right click. The row number belongs to the vertical
    // header, a widget of its own, so it needs its own click position.
    struct Place {
        const char *name;
        std::function<void(int gridRow)> rightClick;
    };
    const QList<Place> places = {
        {"a cell",
         [&](int gridRow) {
             const QRect cell = view->visualRect(m_window->grid()->model()->index(gridRow, 1));
             QTest::mouseClick(view->viewport(), Qt::RightButton, {}, cell.center());
         }},
        {"the row number",
         [&](int gridRow) {
             QHeaderView *numbers = view->verticalHeader();
             const QPoint at(numbers->width() / 2, numbers->sectionViewportPosition(gridRow) + numbers->sectionSize(gridRow) / 2);
             QTest::mouseClick(numbers->viewport(), Qt::RightButton, {}, at);
         }},
    };
    testsupport::SessionRelay relay;
    for (const Place &place : places) {
        SCOPED_TRACE(place.name);
        // 李四 ticked by a click on his row number, as the operator does.
        view->clearSelection();
        QHeaderView *numbers = view->verticalHeader();
        const int liSi = GridRowOf(3);
        QTest::mouseClick(numbers->viewport(), Qt::LeftButton, {},
                          QPoint(numbers->width() / 2, numbers->sectionViewportPosition(liSi) + numbers->sectionSize(liSi) / 2));
        // The test is about the difference between the checked row and the current one, so the
        // tick has to stand on 李四 before the right click.
        ASSERT_EQ(m_window->grid()->selectedRows(), QList<int>{liSi});

        place.rightClick(GridRowOf(2));
        // The right click opens the grid menu. It is closed here, and the commands are started
        // through their actions.
        m_window->gridMenu()->close();
        EXPECT_EQ(m_window->grid()->selectedRows(), QList<int>{liSi});
        EXPECT_EQ(view->currentIndex().row(), GridRowOf(2));

        coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
        // Forgets earlier requests, so that the single one counted below is the password reset.
        relay.relay().clearRequests();
        QSignalSpy finished(m_window, &StaffDirectory::commandFinished);
        m_window->findChild<QAction *>(QStringLiteral("resetPasswordAction"))->trigger();
        ASSERT_TRUE(WaitFor(finished));
        EXPECT_EQ(answers.texts().value(0), QStringLiteral("是否确定重置") + zhangSan + QStringLiteral("的登陆密码为空？"));
        const auto requests = relay.relay().requests();
        ASSERT_EQ(requests.size(), 1u);
        // The id in the request has to be 2, 张三, although the row of 李四 (3) is the one checked.
        EXPECT_NE(requests.front().body().indexOf("\"newopid\":2"), -1) << requests.front().Body;

        // Drops the texts of the reset, so that entry 0 is the question of the copy. Its picker is
        // then rejected, so no rights change between the two rounds.
        answers.clear();
        const QString where = CopyRightsThroughPicker([](staff::StaffPicker *picker) { picker->reject(); });
        EXPECT_EQ(answers.texts().value(0), QStringLiteral("是否确定将") + zhangSan +
                                                QStringLiteral("的权限明细复制到其他操作员？\r\n"
                                                               "提示：复制后，其他操作员的原有权限明细将被删除！"));
        EXPECT_TRUE(where.contains(QStringLiteral("staffid<>2"))) << where.toStdString();
        EXPECT_EQ(m_window->grid()->selectedRows(), QList<int>{liSi});
    }
}

// The rights copy's picker confirmed with nobody ticked says so and stays open.
TEST_F(StaffDirectoryTest, TheRightsCopyPickerWantsSomebodyTicked)
{
    MakeOperators();
    MakeCurrent(2);
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    bool stayedOpen = false;
    CopyRightsThroughPicker([&](staff::StaffPicker *picker) {
        // The question that led to the picker is already recorded. Clearing it leaves only the
        // message that confirm() itself causes.
        answers.clear();
        picker->confirm();
        stayedOpen = picker->isVisible() && !picker->confirmed();
        // The picker stayed open after confirm(), so it is closed here to let the command end.
        picker->reject();
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("请选勾选！")});
}

TEST_F(StaffDirectoryTest, DeleteKeepsTheStaffMemberOnReceipts)
{
    // 张三 is on receipts and the other two are not, so one batch holds both a refusal and two
    // deletions that go through.
    Select({2, 4, 5});
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    NoticeCatcher notice;
    QSignalSpy finished(m_window, &StaffDirectory::batchFinished);
    m_window->deleteButton()->click();
    ASSERT_TRUE(WaitFor(finished));
    // Work that follows the batch has to end before the page's rows are compared.
    EXPECT_TRUE(coreui::WaitForWorkers());
    EXPECT_EQ(answers.texts().value(0), QStringLiteral("是否确定删除勾选的3条记录？"));
    EXPECT_EQ(Ids(), (QList<qint64>{1, 2, 3}));
    // The report names the refused row by its number in the list, here 2, and has no line for 4
    // and 5, which were deleted.
    EXPECT_EQ(finished.first().first().toString(), QStringLiteral("序号2：该员工已开具收据，不能删除！\r\n"));
    EXPECT_EQ(StaffText(4, u"name"), QStringLiteral("<gone>"));
    EXPECT_EQ(StaffText(2, u"name"), QStringLiteral("张三"));
}

TEST_F(StaffDirectoryTest, ARightClickMakesTheClickedPersonTheOneTheMenuActsOn)
{
    MakeOperators();
    // Nobody is checked when the list opens.
    EXPECT_TRUE(m_window->grid()->selectedRows().isEmpty());
    auto *view = m_window->grid()->view();
    const QRect cell = view->visualRect(m_window->grid()->model()->index(GridRowOf(2), 1));
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, cell.center());
    // Closes the menu that the right click opened, whichever of the window's menus it was, before
    // the command is started.
    for (QMenu *menu : m_window->findChildren<QMenu *>())
        menu->close();
    EXPECT_TRUE(m_window->grid()->selectedRows().isEmpty());
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    const QString where = CopyRightsThroughPicker([](staff::StaffPicker *picker) { picker->reject(); });
    // The source left out of the picker is 张三, the person clicked, although nobody is checked.
    EXPECT_TRUE(where.contains(QStringLiteral("staffid<>2"))) << where.toStdString();
}

} // namespace

#endif
