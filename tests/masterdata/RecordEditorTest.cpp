// The record editor base, driven through the dictionary entry editor against
// a recording server: what each save sends, the mode the editor is in
// afterwards and what the opener's list shows.
#include "shell/Shell2TestEnv.h"

#include "core/DictionaryCategories.h"
#include "core/MemTable.h"
#include "core/RecordSave.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "masterdata/DictionaryEntryEditor.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace shell2test;
using core::FieldKind;

namespace
{

// The scripted rows below list their values in this order, and the tests read the name as column
// 1, so a field inserted before it would shift both.
const QList<core::FieldDef> kTextureFields = {Field("textureid", FieldKind::Int32), Field("name", FieldKind::WideText, 50),
                                              Field("namecode", FieldKind::WideText, 50),
                                              Field("defaultflag", FieldKind::Boolean),
                                              Field("useflag", FieldKind::Boolean)};

// A server with one texture (id 5, "红色") that inserts as id 77.
class EditorServer
{
public:
    // The handlers hold a pointer to this object and read failReadBack and refusal when a request
    // arrives. A test may therefore set them after construction, but the object must not be copied
    // or moved.
    EditorServer()
    {
        env.answer("AA_GetPackData", [this](const testsupport::RecordedRequest &r) {
            const auto body = nlohmann::ordered_json::parse(r.Body);
            const std::string condition = body.value("condition", "");
            // Only the read-back of the inserted row breaks; reading the existing texture 5 still
            // works.
            if (condition == "textureid=77" && failReadBack)
                return testsupport::ScriptedReply::Raw("not json");
            // A condition other than the two known ids gets a valid answer with no rows and a
            // datacount of 0.
            QList<QVariantList> rows;
            if (condition == "textureid=5")
                rows << QVariantList{5, QStringLiteral("红色"), QStringLiteral("HS"), false, false};
            if (condition == "textureid=77")
                rows << QVariantList{77, QStringLiteral("蓝色"), QStringLiteral("LS"), false, false};
            return testsupport::ScriptedReply::Envelope(
                {{"msg", ""}, {"datacontent", Payload(kTextureFields, rows)}, {"datapage", 1}, {"datacount", rows.size()}});
        });
        // An empty refusal means success with id 77; any other text goes back as the message
        // together with id 0. The id is the same for each insert, so a second insert reads back
        // the same row as the first.
        env.answer("AA_Insert1", [this](const testsupport::RecordedRequest &) {
            return testsupport::ScriptedReply::Envelope({{"msg", refusal}, {"mytbid", refusal.empty() ? 77 : 0}});
        });
    }

    // Returns the inserts and updates in the order they came and leaves out the reads. The method
    // name is added to each body so that a test can tell the two apart.
    std::vector<nlohmann::ordered_json> writes() const
    {
        std::vector<nlohmann::ordered_json> out;
        for (const auto &r : env.server.requests()) {
            const std::string m = ServerEnv::MethodOf(r.Path);
            if (m == "AA_Insert1" || m == "AA_Update1") {
                auto j = nlohmann::ordered_json::parse(r.Body);
                j["method"] = m;
                out.push_back(j);
            }
        }
        return out;
    }

    ServerEnv env;
    // Makes the insert succeed but the read after it fail.
    bool failReadBack = false;
    std::string refusal;
};

// The opener's list: the one texture, current.
struct OpenerList {
    // Ends with first so that the texture is the current row, the one an editor opened on an
    // existing entry works with.
    OpenerList()
    {
        table.create(kTextureFields);
        table.append();
        table.setFieldValue(u"textureid", 5);
        table.setFieldValue(u"name", QStringLiteral("红色"));
        table.setFieldValue(u"namecode", QStringLiteral("HS"));
        table.setFieldValue(u"defaultflag", false);
        table.setFieldValue(u"useflag", false);
        table.post();
        table.first();
    }
    core::MemTable table;
    // Counts how often the editor asks for a full reload instead of changing the single row.
    int reloads = 0;
    // Points at this object's own table and counter, so a copy of the list would still lead to the
    // original.
    core::TableTarget target{&table, [this] { ++reloads; }};
};

bool WaitForSignal(QSignalSpy &spy)
{
    return WaitFor(spy);
}

// Shows the editor for the list and waits until its record is in the boxes.
void Open(masterdata::DictionaryEntryEditor &editor, OpenerList &list, bool existing)
{
    // Target and mode must be set before show, which starts the loading. The spy also comes first,
    // so that a signal sent during show is counted. It is awaited for a new entry as well.
    editor.setTarget(&list.target);
    editor.setExisting(existing);
    QSignalSpy shown(&editor, &coreui::RecordEditor::recordShown);
    editor.show();
    ASSERT_TRUE(WaitFor(shown));
}

void Save(masterdata::DictionaryEntryEditor &editor, bool andNew)
{
    // Clicks the real button and waits for the save to finish. A save with nothing to send must
    // finish too, or the unchanged case would time out here.
    QSignalSpy finished(&editor, &coreui::RecordEditor::saveFinished);
    (andNew ? editor.saveNewButton() : editor.saveCloseButton())->click();
    ASSERT_TRUE(WaitForSignal(finished));
}

} // namespace

// Each case gets its own server, list and editor, so row counts and writes start afresh. An insert
// adds a row and makes it current; an update keeps the single row.
TEST(RecordEditor, SavesAsATable)
{
    enum Change { None, Name, StopFlag };
    struct Case {
        const char *what;
        bool existing;
        bool andNew;
        Change change;
        const char *method; // nullptr: nothing sent
        const char *fldcontent;
        const char *check; // condition (insert) or checkfld (update)
        // The second flag is the mode after the save: save and new always ends in new mode, even
        // when it began on an existing entry.
        bool openAfter, existingAfter;
        int listRows;
        const char *currentName; // the list's current row afterwards
    };
    // After the name change the list still shows 红色, because the server keeps answering with the
    // old row 5: the list does not take over the typed text. With only the stop flag changed, the
    // name needs no duplicate test and checkfld is textureid<0. Save and new on an existing entry
    // inserts a second one.
    const Case cases[] = {
        {"new, save and new", false, true, Name, "AA_Insert1", "'蓝色','LS',0,0", "name='蓝色'", true, false, 2, "蓝色"},
        {"new, save and close", false, false, Name, "AA_Insert1", "'蓝色','LS',0,0", "name='蓝色'", false, false, 2,
         "蓝色"},
        {"existing, name changed", true, false, Name, "AA_Update1", "name='蓝色',namecode='LS'", "name='蓝色'", false,
         true, 1, "红色"},
        {"existing, stop flag only", true, false, StopFlag, "AA_Update1", "useflag=1", "textureid<0", false, true, 1,
         "红色"},
        {"existing, nothing changed", true, false, None, nullptr, "", "", false, true, 1, "红色"},
        {"existing, save and new", true, true, Name, "AA_Insert1", "'蓝色','LS',0,0", "name='蓝色'", true, false, 2,
         "蓝色"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EditorServer server;
        OpenerList list;
        masterdata::DictionaryEntryEditor editor(*core::DictionaryCategoryByCaption(QStringLiteral("材质列表")));
        Open(editor, list, c.existing);
        // An existing entry fills the box from the server's answer; a new one starts empty.
        EXPECT_EQ(editor.nameEdit()->text(), c.existing ? QStringLiteral("红色") : QString());
        if (c.change == Name) {
            editor.nameEdit()->setText(QStringLiteral("蓝色"));
            editor.codeEdit()->setText(QStringLiteral("LS"));
        } else if (c.change == StopFlag) {
            editor.stoppedBox()->setChecked(true);
        }
        // Collects messages from here on; a successful save must show none.
        coreui::ScopedMessageAnswer answers;
        Save(editor, c.andNew);
        EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
        const auto writes = server.writes();
        if (!c.method) {
            EXPECT_TRUE(writes.empty());
        } else {
            // Stops the test before writes[0] is read from an empty list.
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0]["method"], c.method);
            EXPECT_EQ(writes[0]["fldcontent"], c.fldcontent);
            if (std::string(c.method) == "AA_Insert1") {
                EXPECT_EQ(writes[0]["condition"], c.check);
                EXPECT_EQ(writes[0]["repeat"], "材质");
                // An insert always names all four columns, so both flags go out as 0. An update
                // names just the changed ones.
                EXPECT_EQ(writes[0]["fldname"], "name,namecode,defaultflag,useflag");
            } else {
                EXPECT_EQ(writes[0]["checkfld"], c.check);
                EXPECT_EQ(writes[0]["checkid"], "textureid=5");
                EXPECT_EQ(writes[0]["condition"], "textureid=5");
            }
        }
        EXPECT_EQ(editor.isVisible(), c.openAfter);
        EXPECT_EQ(editor.state().existing(), c.existingAfter);
        EXPECT_EQ(list.table.rowCount(), c.listRows);
        EXPECT_EQ(list.table.text(list.table.currentRow(), 1), QString::fromUtf8(c.currentName));
        if (c.openAfter) {
            // Ready for the next new record: empty boxes, the name box focused.
            EXPECT_TRUE(editor.nameEdit()->text().isEmpty());
            EXPECT_TRUE(editor.codeEdit()->text().isEmpty());
        }
        // After a good read-back the row is put into the list directly, without a reload.
        EXPECT_EQ(list.reloads, 0);
        // Ends the background work before this round's server and list are destroyed.
        EXPECT_TRUE(coreui::WaitForWorkers());
    }
}

// The first save must switch the editor from the opened entry to a new one. If it kept the old id,
// the second save would update texture 5.
TEST(RecordEditor, SaveAndNewOnAnExistingRecordNeverOverwritesIt)
{
    EditorServer server;
    OpenerList list;
    masterdata::DictionaryEntryEditor editor(*core::DictionaryCategoryByCaption(QStringLiteral("材质列表")));
    Open(editor, list, true);
    editor.nameEdit()->setText(QStringLiteral("蓝色"));
    Save(editor, true);
    editor.nameEdit()->setText(QStringLiteral("绿色"));
    Save(editor, false);
    const auto writes = server.writes();
    ASSERT_EQ(writes.size(), 2u);
    // Both saves insert; the entry the editor was opened on is never updated.
    EXPECT_EQ(writes[0]["method"], "AA_Insert1");
    EXPECT_EQ(writes[1]["method"], "AA_Insert1");
    // The code is empty because none was typed. The HS of the opened entry must not carry over
    // into the new one.
    EXPECT_EQ(writes[1]["fldcontent"], "'绿色','',0,0");
    EXPECT_FALSE(editor.isVisible());
    // Row 0 still holds the opened entry untouched. The second insert reads back as 蓝色 too, since
    // the scripted id is the same, so the row count proves both inserts.
    EXPECT_EQ(list.table.text(0, 1), QStringLiteral("红色"));
    EXPECT_EQ(list.table.rowCount(), 3);
}

// The insert itself succeeds with id 77, but the answer to the read after it is not JSON. The
// editor then has no values for a row, so it asks the list to reload and closes as after a normal
// save.
TEST(RecordEditor, FailedReadBackReloadsTheListInsteadOfABlankRow)
{
    EditorServer server;
    server.failReadBack = true;
    OpenerList list;
    masterdata::DictionaryEntryEditor editor(*core::DictionaryCategoryByCaption(QStringLiteral("材质列表")));
    Open(editor, list, false);
    editor.nameEdit()->setText(QStringLiteral("蓝色"));
    Save(editor, false);
    // Exactly one reload, and the table keeps its one row because the reload here only counts.
    EXPECT_EQ(list.reloads, 1);
    EXPECT_EQ(list.table.rowCount(), 1);
    EXPECT_FALSE(editor.isVisible());
}

// Covers two kinds of refusal: one that the server sends back and one that the editor makes
// itself. Both keep the editor open.
TEST(RecordEditor, RefusalIsShownAndTheTypedValuesStay)
{
    EditorServer server;
    server.refusal = "材质已存在，请重新输入！";
    OpenerList list;
    masterdata::DictionaryEntryEditor editor(*core::DictionaryCategoryByCaption(QStringLiteral("材质列表")));
    Open(editor, list, false);
    editor.nameEdit()->setText(QStringLiteral("红色"));
    coreui::ScopedMessageAnswer answers;
    Save(editor, false);
    // The server's message is shown word for word.
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("材质已存在，请重新输入！")});
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.nameEdit()->text(), QStringLiteral("红色"));
    EXPECT_EQ(list.table.rowCount(), 1);
    // An empty name is refused before anything is sent.
    editor.nameEdit()->clear();
    // Drops the first message so that the next comparison sees only the new one.
    answers.clear();
    // Clicked directly rather than through Save, because the check answers at once and there is no
    // save to wait for.
    editor.saveCloseButton()->click();
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("材质不能为空，请重新输入！")});
    // The one write is the insert that the server refused; the empty name added none.
    EXPECT_EQ(server.writes().size(), 1u);
}

// No target is set here, so this also shows that the editor can save without an opener's list.
TEST(RecordEditor, RightsEnableTheSaveButtonsAndLeavingTheNameFillsTheCode)
{
    EditorServer server;
    auto &s = *server.env.session;
    s.rightname.clear();
    // Must be set before the editor is built, since the button states are checked right after
    // construction. This right enables save and new but not save and close.
    s.rightdetail = QStringLiteral("0100103");
    masterdata::DictionaryEntryEditor editor(*core::DictionaryCategoryByCaption(QStringLiteral("单据备注")));
    EXPECT_TRUE(editor.saveNewButton()->isEnabled());
    EXPECT_FALSE(editor.saveCloseButton()->isEnabled());
    EXPECT_EQ(editor.nameEdit()->maxLength(), 255);
    QSignalSpy shown(&editor, &coreui::RecordEditor::recordShown);
    editor.show();
    ASSERT_TRUE(WaitFor(shown));
    // Focus changes reach the boxes only in an active window, and the code is filled when the name
    // box loses the focus.
    editor.activateWindow();
    editor.nameEdit()->setFocus();
    editor.nameEdit()->setText(QStringLiteral("红色"));
    // 红色 gives HS, the initials of its pinyin.
    QTest::keyClick(editor.nameEdit(), Qt::Key_Return);
    // Enter moved on to the code box; leaving the name filled the code.
    EXPECT_EQ(editor.codeEdit()->text(), QStringLiteral("HS"));
    // A typed code is never overwritten.
    editor.codeEdit()->setText(QStringLiteral("X"));
    // Going back to the name and leaving it again triggers the fill a second time, now with a code
    // already in the box.
    editor.nameEdit()->setFocus();
    editor.codeEdit()->setFocus();
    EXPECT_EQ(editor.codeEdit()->text(), QStringLiteral("X"));
    // Uses save and new, the only button that this right enables.
    Save(editor, true);
    const auto writes = server.writes();
    ASSERT_EQ(writes.size(), 1u);
    // Bill remarks carry their typeflag 0, also in the duplicate test.
    EXPECT_EQ(writes[0]["fldname"], "name,namecode,typeflag,defaultflag,useflag");
    EXPECT_EQ(writes[0]["fldcontent"], "'红色','X',0,0,0");
    // The duplicate test is limited to the same typeflag, so an equal name under another typeflag
    // does not count.
    EXPECT_EQ(writes[0]["condition"], "name='红色' and typeflag=0");
}
