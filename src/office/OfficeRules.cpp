/*
 * Converts departments, announcements and notes between table rows, typed values and the column,
 * value and condition texts of a request. Each save function builds both an insert and an update
 * from the typed record, and the shared Save sends the one the mode asks for. An update is worked
 * out against the originally loaded record, so the caller must pass that one along. Announcements
 * and notes also carry who wrote and last changed them and when; departments have no such columns.
 * The builders take the time and the operator as arguments, and the save functions fetch both
 * once.
 */
#include "office/OfficeRules.h"

#include "core/ClientSession.h"
#include "core/GenericRequests.h"
#include "core/MemTable.h"
#include "core/TransText.h"

namespace office
{

using core::SqlString;

namespace
{
// Used for writing and for reading back, so both sides must keep the same form. Without an AP
// part, hh runs from 00 to 23: three in the afternoon is 15.
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// The full pattern is 19 characters long: 10 of date, a space and 8 of time. Cutting there drops a
// fraction of a second, which would make the parse fail. A text with the date alone fails the
// first try and is read by the second as midnight; empty or unreadable text gives an invalid
// value.
QDateTime ReadDateTime(const QString &text)
{
    QDateTime when = QDateTime::fromString(text.left(19), kDateTimeFormat);
    if (!when.isValid())
        when = QDateTime::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    return when;
}

core::SaveResult Save(core::HttpClient &client, core::MemTable &readBack, core::SaveMode mode,
                      const InsertRequest &insert, const UpdateRequest &update, const QString &table,
                      const QString &view, const QString &key, const QString &repeat, qint64 id)
{
    // The insert branch has to come first. Both requests are built for every save, and an update
    // that finds nothing changed must not stop an insert.
    if (core::EditorState::inserts(mode))
        return core::WriteResult(core::TransText(core::PostInsert(1, readBack, client, table, insert.columns,
                                                                  insert.values, insert.condition, repeat, key, 0,
                                                                  0, 0, view)));
    if (update.nothingChanged)
        return core::SaveResult::unchanged();
    // For key "noteid" and id 12 this is "noteid=12".
    const QString where = key + QLatin1Char('=') + QString::number(id);
    return core::WriteResult(core::TransText(
        core::PostUpdate(1, readBack, client, table, update.setList, where, update.checkField, where, view, key)));
}
// An announcement's or note's changed columns, stamped with when and by whom;
// a changed title is checked for repeats, an unchanged one never matches.
UpdateRequest StampedTitledUpdate(core::SetList &set, const QString &title, const QString &now, int operatorId,
                                  const QString &key)
{
    UpdateRequest r;
    // Tested before the stamps are added, so a record without a changed column leaves with an
    // empty setList and gets no new update time.
    if (!set.anyChange()) {
        r.nothingChanged = true;
        return r;
    }
    set.always(QStringLiteral("updatetime=") + SqlString(now))
        .always(QStringLiteral("updateopid=") + QString::number(operatorId));
    r.setList = set.text();
    // changed() is asked for the column "title", so the caller must have put the title into the
    // set under that very name. For a note whose content alone changed the check is "noteid<0";
    // with a changed title it compares title with the new text. Testing an unchanged title would
    // find the note's own row.
    r.checkField = set.changed(QStringLiteral("title")) ? QStringLiteral("title=") + SqlString(title)
                                                        : key + QStringLiteral("<0");
    return r;
}
} // namespace

// An invalid date-time gives an empty text, so a date that was not set differs from one that now
// is.
QString DateTimeText(const QDateTime &when)
{
    return when.toString(kDateTimeFormat);
}

// ---- Departments

Department DepartmentOf(const core::MemTable &row)
{
    // Filled by position, in the order the struct declares its fields. Five of them are strings,
    // so reordering the struct would mix them up without a compile error.
    return {core::CurrentText(row, QStringLiteral("name")),       core::CurrentText(row, QStringLiteral("namecode")),
            core::CurrentText(row, QStringLiteral("controller")), core::CurrentText(row, QStringLiteral("billmark")),
            core::CurrentText(row, QStringLiteral("remark")),     core::CurrentFlag(row, QStringLiteral("useflag"))};
}

InsertRequest DepartmentInsert(const Department &d)
{
    core::InsertLists lists;
    lists.addText(QStringLiteral("name"), d.name)
        .addText(QStringLiteral("namecode"), d.namecode)
        .addText(QStringLiteral("controller"), d.controller)
        .addText(QStringLiteral("billmark"), d.billmark)
        .addText(QStringLiteral("remark"), d.remark)
        .add(QStringLiteral("useflag"), d.stopped ? QStringLiteral("1") : QStringLiteral("0"));
    // A new record has no row of its own to match, so the name is tested each time, unlike in an
    // update.
    return {lists.columns(), lists.values(), QStringLiteral("name=") + SqlString(d.name)};
}

UpdateRequest DepartmentUpdate(const Department &t, const Department &o)
{
    UpdateRequest r;
    // Compares whole structs, so a new field of Department counts here by itself. It also needs
    // its line in the set list below: otherwise a change to that field alone would pass this test
    // and leave the set list empty.
    if (t == o) {
        r.nothingChanged = true;
        return r;
    }
    core::SetList set;
    set.text(QStringLiteral("name"), t.name, o.name)
        .text(QStringLiteral("namecode"), t.namecode, o.namecode)
        .text(QStringLiteral("controller"), t.controller, o.controller)
        .text(QStringLiteral("billmark"), t.billmark, o.billmark)
        .text(QStringLiteral("remark"), t.remark, o.remark)
        .flag(QStringLiteral("useflag"), t.stopped, o.stopped);
    r.setList = set.text();
    // Changing just the remark gives "departmentid<0"; changing the name tests the new name. This
    // is the rule of StampedTitledUpdate, written out here because departments take no stamps.
    r.checkField = set.changed(QStringLiteral("name")) ? QStringLiteral("name=") + SqlString(t.name)
                                                       : QStringLiteral("departmentid<0");
    return r;
}

// Written to and read back from the same table, as departments have no view of their own. The
// caption "名称" is passed on for an insert only.
core::SaveResult SaveDepartment(core::HttpClient &client, core::MemTable &readBack, core::SaveMode mode,
                                const Department &typed, const Department &original, qint64 id)
{
    return Save(client, readBack, mode, DepartmentInsert(typed), DepartmentUpdate(typed, original),
                QStringLiteral("aa_department"), QStringLiteral("aa_department"), QStringLiteral("departmentid"),
                QStringLiteral("名称"), id);
}

// ---- Announcements

Announcement AnnouncementOf(const core::MemTable &row)
{
    // A date that is empty or unreadable arrives as an invalid QDateTime, which
    // AnnouncementProblem reports as not filled in.
    return {core::CurrentText(row, QStringLiteral("title")), core::CurrentText(row, QStringLiteral("content")),
            ReadDateTime(core::CurrentText(row, QStringLiteral("startdate"))),
            ReadDateTime(core::CurrentText(row, QStringLiteral("enddate")))};
}

std::optional<QString> AnnouncementProblem(const Announcement &a)
{
    if (a.title.isEmpty())
        return core::TransText(QStringLiteral("标题不能为空，请重新输入！"));
    if (!a.start.isValid())
        return core::TransText(QStringLiteral("起始时间不能为空，请重新输入！"));
    if (!a.end.isValid())
        return core::TransText(QStringLiteral("截止时间不能为空，请重新输入！"));
    if (a.content.isEmpty())
        return core::TransText(QStringLiteral("内容不能为空，请重新输入！"));
    // Compared last, when both dates are known to be valid. An end equal to the start is accepted:
    // with a start of 09:00:00, an end of 09:00:00 passes and 08:59:59 is refused.
    if (a.end < a.start)
        return core::TransText(QStringLiteral("截止时间不能早于起始时间，请重新输入！"));
    return std::nullopt;
}

// A new announcement gets the same time and operator as its publishing and its last update, so the
// update columns are filled from the start.
InsertRequest AnnouncementInsert(const Announcement &a, const QString &now, int operatorId)
{
    core::InsertLists lists;
    const QString op = QString::number(operatorId);
    lists.addText(QStringLiteral("title"), a.title)
        .addText(QStringLiteral("content"), a.content)
        .addText(QStringLiteral("opdate"), now)
        .add(QStringLiteral("opid"), op)
        .addText(QStringLiteral("startdate"), DateTimeText(a.start))
        .addText(QStringLiteral("enddate"), DateTimeText(a.end))
        .addText(QStringLiteral("updatetime"), now)
        .add(QStringLiteral("updateopid"), op);
    return {lists.columns(), lists.values(), QStringLiteral("title=") + SqlString(a.title)};
}

UpdateRequest AnnouncementUpdate(const Announcement &t, const Announcement &o, const QString &now, int operatorId)
{
    core::SetList set;
    set.text(QStringLiteral("title"), t.title, o.title)
        .text(QStringLiteral("startdate"), DateTimeText(t.start), DateTimeText(o.start))
        .text(QStringLiteral("enddate"), DateTimeText(t.end), DateTimeText(o.end))
        .text(QStringLiteral("content"), t.content, o.content);
    return StampedTitledUpdate(set, t.title, now, operatorId, QStringLiteral("callboardid"));
}

core::SaveResult SaveAnnouncement(core::HttpClient &client, core::MemTable &readBack, core::SaveMode mode,
                                  const Announcement &typed, const Announcement &original, qint64 id)
{
    // One reading of the local clock serves both requests.
    const QString now = DateTimeText(QDateTime::currentDateTime());
    const int op = core::Session().opid;
    return Save(client, readBack, mode, AnnouncementInsert(typed, now, op),
                AnnouncementUpdate(typed, original, now, op), QStringLiteral("oa_callboard"),
                QStringLiteral("v_oa_callboard"), QStringLiteral("callboardid"), QStringLiteral("标题"), id);
}

// Needs the fields by_op, opdate, viewcnt and content in the current row. The publishing time is
// shown without seconds, and the character count is in UTF-16 units.
QString AnnouncementStatistics(const core::MemTable &row)
{
    const QString gap(6, QLatin1Char(' '));
    const QDateTime published = ReadDateTime(core::CurrentText(row, QStringLiteral("opdate")));
    return core::TransText(QStringLiteral("发布人：")) + core::CurrentText(row, QStringLiteral("by_op")) + gap +
           core::TransText(QStringLiteral("发布时间：")) + published.toString(QStringLiteral("yyyy-MM-dd hh:mm")) + gap +
           core::TransText(QStringLiteral("阅读：")) + core::CurrentText(row, QStringLiteral("viewcnt")) + gap +
           core::TransText(QStringLiteral("字符数：")) +
           QString::number(core::CurrentText(row, QStringLiteral("content")).size());
}

// The addition is left to the database: two readers opening at the same moment both count, which
// reading the number and writing it back could lose. updatetime and updateopid are not set, so
// being read does not look like an edit.
void CountAnnouncementRead(core::HttpClient &client, qint64 id)
{
    const QString where = QStringLiteral("callboardid=") + QString::number(id);
    core::MemTable unused;
    core::PostUpdate(0, unused, client, QStringLiteral("oa_callboard"), QStringLiteral("viewcnt=viewcnt+1"), where,
                     QStringLiteral("callboardid=0"), where, QStringLiteral("v_oa_callboard"),
                     QStringLiteral("callboardid"));
}

// ---- Notes

Note NoteOf(const core::MemTable &row)
{
    return {core::CurrentText(row, QStringLiteral("title")), core::CurrentText(row, QStringLiteral("content")),
            core::CurrentFlag(row, QStringLiteral("flag"))};
}

InsertRequest NoteInsert(const Note &n, const QString &now, int operatorId)
{
    core::InsertLists lists;
    const QString op = QString::number(operatorId);
    // The flag is 1 for private and 0 for shared. NoteCondition finds shared notes by flag=0, so
    // the two must agree.
    lists.addText(QStringLiteral("title"), n.title)
        .addText(QStringLiteral("content"), n.content)
        .addText(QStringLiteral("opdate"), now)
        .add(QStringLiteral("opid"), op)
        .add(QStringLiteral("flag"), n.isPrivate ? QStringLiteral("1") : QStringLiteral("0"))
        .addText(QStringLiteral("updatetime"), now)
        .add(QStringLiteral("updateopid"), op);
    return {lists.columns(), lists.values(), QStringLiteral("title=") + SqlString(n.title)};
}

// opid and opdate are not among the columns, so a note keeps its author and its first date through
// each edit.
UpdateRequest NoteUpdate(const Note &t, const Note &o, const QString &now, int operatorId)
{
    core::SetList set;
    set.text(QStringLiteral("title"), t.title, o.title)
        .text(QStringLiteral("content"), t.content, o.content)
        .flag(QStringLiteral("flag"), t.isPrivate, o.isPrivate);
    return StampedTitledUpdate(set, t.title, now, operatorId, QStringLiteral("noteid"));
}

core::SaveResult SaveNote(core::HttpClient &client, core::MemTable &readBack, core::SaveMode mode, const Note &typed,
                          const Note &original, qint64 id)
{
    const QString now = DateTimeText(QDateTime::currentDateTime());
    const int op = core::Session().opid;
    return Save(client, readBack, mode, NoteInsert(typed, now, op), NoteUpdate(typed, original, now, op),
                QStringLiteral("oa_note"), QStringLiteral("v_oa_note"), QStringLiteral("noteid"), QStringLiteral("标题"),
                id);
}

// For operator 7 this gives "(a.opid=7 or a.flag=0)". The brackets keep the "or" together if the
// text is joined to another condition with "and". The prefix a is the alias that the notebook's
// settings give to the view.
QString NoteCondition(int operatorId)
{
    return QStringLiteral("(a.opid=") + QString::number(operatorId) + QStringLiteral(" or a.flag=0)");
}

} // namespace office
