/*
 * Turns staff rows and dialog choices into server requests and SQL conditions, and server replies
 * into results. For a save, StaffRecordOf() gives a plain record, StaffSaveBody() compares the
 * typed record with the original or lists it for an insert, adds the rights changes, and
 * SaveStaff() posts the body and reads the stored row back. The kind of save used to build the
 * body must match the one passed to SaveStaff(). The remaining functions copy rights and supply
 * the search conditions and captions. No state is kept between calls; results go into tables and
 * bodies owned by the caller.
 */
#include "staff/StaffRequests.h"

#include "core/ClientSession.h"
#include "core/DetailChangeSet.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/SqlText.h"
#include "core/ServerRequest.h"
#include "core/TransText.h"

#include <QDateTime>

namespace staff
{

using core::SqlString;

namespace
{
// Reads from the table's current row, so the caller must have placed the table on the wanted
// record. The same holds for Flag() and DateText().
QString Text(const core::MemTable &row, const char *column)
{
    return core::CurrentText(row, QString::fromLatin1(column));
}
bool Flag(const core::MemTable &row, const char *column)
{
    return core::CurrentFlag(row, QString::fromLatin1(column));
}
// A date column's text as "yyyy-mm-dd" (the view may give a time as well).
QString DateText(const core::MemTable &row, const char *column)
{
    // "2024-03-05 00:00:00" becomes "2024-03-05", and a shorter text passes unchanged. The time
    // has to go because StaffUpdateText() compares dates as strings and would otherwise see an
    // unchanged date as changed.
    return Text(row, column).left(10);
}
} // namespace

// Copies the current row field by field. A new column has to be added here and also in
// StaffInsertLists() and StaffUpdateText(), or it will be read but not saved.
StaffRecord StaffRecordOf(const core::MemTable &row)
{
    StaffRecord r;
    r.name = Text(row, "name");
    r.namecode = Text(row, "namecode");
    r.tablecode = Text(row, "tablecode");
    r.phone = Text(row, "phone");
    r.birthday = DateText(row, "birthday");
    r.sex = Text(row, "sex");
    r.place = Text(row, "place");
    r.education = Text(row, "education");
    r.professional = Text(row, "professional");
    r.school = Text(row, "school");
    r.job = Text(row, "job");
    r.departmentid = core::CurrentInteger(row, QStringLiteral("departmentid"));
    // The name comes from the view along with the id and is not sent in a save; only departmentid
    // is written.
    r.department = Text(row, "by_department");
    r.entrydate = DateText(row, "entrydate");
    r.leavedate = DateText(row, "leavedate");
    r.idcard = Text(row, "idcard");
    r.zip = Text(row, "zip");
    r.adr = Text(row, "adr");
    r.wxcode = Text(row, "wxcode");
    r.e_mail = Text(row, "e_mail");
    r.qq = Text(row, "qq");
    r.remark = Text(row, "remark");
    r.useflag = Flag(row, "useflag");
    r.loginflag_p = Flag(row, "loginflag_p");
    r.loginflag_m = Flag(row, "loginflag_m");
    r.gly_flag = Flag(row, "gly_flag");
    r.zg_flag = Flag(row, "zg_flag");
    r.kj_flag = Flag(row, "kj_flag");
    r.sk_flag = Flag(row, "sk_flag");
    r.ywy_flag = Flag(row, "ywy_flag");
    return r;
}

StaffStamp StaffStamp::current()
{
    // The clock is read once, so the date and the time stamp agree even if midnight passes during
    // the call. It is this computer's local time, not the server's.
    const QDateTime now = QDateTime::currentDateTime();
    return {now.date().toString(QStringLiteral("yyyy-MM-dd")), now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
            core::Session().opid};
}

namespace
{
// The eight flags in the order both lists send them.
struct FlagOf {
    const char *column;
    // A pointer to member lets one loop read the flag from whichever record it is given, as
    // r.*f.member does.
    bool StaffRecord::*member;
};
// Both the insert and the update loop over this table, so a flag added here is sent by both.
// StaffRecordOf() reads its flags separately and needs the new one as well.
const FlagOf kFlags[] = {
    {"useflag", &StaffRecord::useflag}, {"loginflag_p", &StaffRecord::loginflag_p},
    {"loginflag_m", &StaffRecord::loginflag_m}, {"gly_flag", &StaffRecord::gly_flag},
    {"zg_flag", &StaffRecord::zg_flag}, {"kj_flag", &StaffRecord::kj_flag},
    {"sk_flag", &StaffRecord::sk_flag}, {"ywy_flag", &StaffRecord::ywy_flag}};
} // namespace

// Builds the column list and the value list side by side; each entry must add to both, since a
// value is matched to its column only by position. Optional fields left empty are omitted, while
// the name, the flags, the stamp and the staff number are passed on even when blank or off.
StaffInsert StaffInsertLists(const StaffRecord &r, const StaffStamp &stamp)
{
    core::InsertLists lists;
    // An empty date is left out altogether, because an empty string is not a date. The lambda
    // holds lists by reference, so dates land between the surrounding columns in call order.
    auto date = [&lists](const char *column, const QString &value) {
        if (!value.isEmpty())
            lists.add(QString::fromLatin1(column), SqlString(value));
    };
    lists.addText(QStringLiteral("name"), r.name)
        .addTextIfAny(QStringLiteral("namecode"), r.namecode)
        .addTextIfAny(QStringLiteral("phone"), r.phone);
    date("birthday", r.birthday);
    lists.addTextIfAny(QStringLiteral("sex"), r.sex)
        .addTextIfAny(QStringLiteral("place"), r.place)
        .addTextIfAny(QStringLiteral("education"), r.education)
        .addTextIfAny(QStringLiteral("professional"), r.professional)
        .addTextIfAny(QStringLiteral("school"), r.school)
        .addTextIfAny(QStringLiteral("job"), r.job);
    // 0 stands for no department and is omitted, so that the new row does not point to a
    // department with id 0.
    if (r.departmentid != 0)
        lists.add(QStringLiteral("departmentid"), QString::number(r.departmentid));
    date("entrydate", r.entrydate);
    date("leavedate", r.leavedate);
    lists.addTextIfAny(QStringLiteral("idcard"), r.idcard)
        .addTextIfAny(QStringLiteral("zip"), r.zip)
        .addTextIfAny(QStringLiteral("adr"), r.adr)
        .addTextIfAny(QStringLiteral("wxcode"), r.wxcode)
        .addTextIfAny(QStringLiteral("e_mail"), r.e_mail)
        .addTextIfAny(QStringLiteral("qq"), r.qq)
        .addTextIfAny(QStringLiteral("remark"), r.remark);
    // Flags go out even when off, so the new row does not depend on column defaults.
    for (const FlagOf &f : kFlags)
        lists.add(QString::fromLatin1(f.column), r.*f.member ? QStringLiteral("1") : QStringLiteral("0"));
    lists.addText(QStringLiteral("startdate"), stamp.today)
        .addText(QStringLiteral("updatetime"), stamp.now)
        .add(QStringLiteral("updateopid"), QString::number(stamp.operatorId))
        // An empty number goes with an empty value, so both lists keep step;
        // the server numbers it.
        .addText(QStringLiteral("tablecode"), r.tablecode);
    // The last member is the billflag: 1 asks the server for a number, 0 keeps the typed one. An
    // empty tablecode gives 1, while "E01" gives 0.
    return {lists.columns(), lists.values(), r.tablecode.isEmpty() ? 1 : 0};
}

// Here t is the typed record and o the one originally read. Swapping them would write the old
// values back, and the compiler would not notice because both have the same type.
QString StaffUpdateText(const StaffRecord &t, const StaffRecord &o, const StaffStamp &stamp)
{
    core::SetList set;
    // An empty date box reads "0000-00-00", which no stored value equals.
    auto date = [&set](const char *column, const QString &typed, const QString &original) {
        const QString shown = typed.isEmpty() ? QStringLiteral("0000-00-00") : typed;
        if (shown != original)
            set.always(QString::fromLatin1(column) + QLatin1Char('=') + (typed.isEmpty() ? QStringLiteral("null") : SqlString(typed)));
    };
    set.text(QStringLiteral("name"), t.name, o.name)
        .text(QStringLiteral("namecode"), t.namecode, o.namecode)
        .text(QStringLiteral("tablecode"), t.tablecode, o.tablecode)
        .text(QStringLiteral("phone"), t.phone, o.phone);
    date("birthday", t.birthday, o.birthday);
    set.text(QStringLiteral("sex"), t.sex, o.sex)
        .text(QStringLiteral("place"), t.place, o.place)
        .text(QStringLiteral("education"), t.education, o.education)
        .text(QStringLiteral("professional"), t.professional, o.professional)
        .text(QStringLiteral("school"), t.school, o.school)
        .text(QStringLiteral("job"), t.job, o.job)
        .id(QStringLiteral("departmentid"), t.departmentid, o.departmentid);
    date("entrydate", t.entrydate, o.entrydate);
    date("leavedate", t.leavedate, o.leavedate);
    set.text(QStringLiteral("idcard"), t.idcard, o.idcard)
        .text(QStringLiteral("zip"), t.zip, o.zip)
        .text(QStringLiteral("adr"), t.adr, o.adr)
        .text(QStringLiteral("wxcode"), t.wxcode, o.wxcode)
        .text(QStringLiteral("e_mail"), t.e_mail, o.e_mail)
        .text(QStringLiteral("qq"), t.qq, o.qq)
        .text(QStringLiteral("remark"), t.remark, o.remark);
    // Same member for both records, so each flag is compared with its own former value.
    for (const FlagOf &f : kFlags)
        set.flag(QString::fromLatin1(f.column), t.*f.member, o.*f.member);
    // The stamp does not depend on any change, so the text is not empty even when no field was
    // edited.
    set.always(QStringLiteral("updatetime=") + SqlString(stamp.now))
        .always(QStringLiteral("updateopid=") + QString::number(stamp.operatorId));
    return set.text();
}

// Fills body with the whole request: the staff row as master and the rights changes as detail.
// original and staffid matter only for an update, while the typed number is used in both cases.
// The return value is that of AddDeltaToJson(), which adds the detail part.
bool StaffSaveBody(core::JsonBody &body, core::SaveMode mode, const StaffRecord &typed, const StaffRecord &original,
                   qint64 staffId, const StaffStamp &stamp, core::MemTable &rights)
{
    // This one answer steers the lists, the conditions, the updateflag and m_tbid below, so they
    // cannot contradict each other.
    const bool inserts = core::EditorState::inserts(mode);
    const QString numberTest = QStringLiteral("tablecode=") + SqlString(typed.tablecode);
    const QString keyTest = QStringLiteral("staffid=") + QString::number(staffId);
    QString columns, content, condition, checkField;
    int billflag = 0;
    if (inserts) {
        const StaffInsert lists = StaffInsertLists(typed, stamp);
        columns = lists.columns;
        content = lists.values;
        // A new row has no id yet, so an insert is tested by its number. columns is filled only on
        // this branch and checkField only on the other, so an insert sends an empty checkfld and
        // an update an empty fldname.
        condition = numberTest;
        billflag = lists.billflag;
    } else {
        content = StaffUpdateText(typed, original, stamp);
        condition = keyTest;
        // A changed number is tested for duplicates; "staffid<0" matches no row.
        checkField = typed.tablecode != original.tablecode ? numberTest : QStringLiteral("staffid<0");
    }
    // The assignment replaces anything the caller's body held, so it has to precede every field
    // added below.
    body = core::RequestHead();
    body.addString(QStringLiteral("updateflag"), inserts ? QStringLiteral("1") : QStringLiteral("2"))
        .addNumber(QStringLiteral("tbcnt"), 1)
        .addString(QStringLiteral("tbname"), QStringLiteral("aa_staff"))
        .addString(QStringLiteral("fldname"), columns)
        .addString(QStringLiteral("fldcontent"), content)
        .addString(QStringLiteral("condition"), condition)
        .addString(QStringLiteral("repeat"), QStringLiteral("员工编号"))
        .addString(QStringLiteral("tbid"), QStringLiteral("staffid"))
        .addString(QStringLiteral("checkid"), condition)
        .addString(QStringLiteral("checkfld"), checkField)
        .addNumber(QStringLiteral("m_tbid"), inserts ? 0 : staffId)
        .addNumber(QStringLiteral("billflag"), billflag)
        .addString(QStringLiteral("billid"), QStringLiteral("3"))
        .addString(QStringLiteral("referbillid"), QStringLiteral("0"));
    // One encoder per request: two saves never share running numbers. Without
    // a rights table (no rights tab) the detail goes with no rows.
    core::MemTable none;
    // The empty table gets the same columns as a real rights table, so AddDeltaToJson() can be
    // given a proper table in both cases.
    if (!rights.isOpen())
        CreateRightsTable(none);
    core::DetailChangeSet changes;
    // The last argument names the key column of the rights detail; LoadStaffRights() refuses a
    // table without it.
    return changes.AddDeltaToJson(rights.isOpen() ? rights : none, body, 0, QStringLiteral("xt_authoritydetail"),
                                  QStringLiteral("authoritydetailid"));
}

// Makes an empty table with the three rights columns. The names must match those of
// xt_authoritydetail, since this table stands in for one read from there.
void CreateRightsTable(core::MemTable &table)
{
    core::FieldDef id, staff, code;
    id.name = QStringLiteral("authoritydetailid");
    id.kind = core::FieldKind::Int32;
    staff.name = QStringLiteral("staffid");
    staff.kind = core::FieldKind::Int32;
    code.name = QStringLiteral("tablecode");
    code.kind = core::FieldKind::WideText;
    // Right codes are seven characters long, such as "0102403".
    code.size = 7;
    table.create({id, staff, code});
}

void LoadStaffRow(core::HttpClient &client, core::MemTable &into, qint64 staffId)
{
    // Reads the view and not aa_staff itself, because StaffRecordOf() also needs by_department.
    // The function returns nothing, so the caller has to judge success by the table.
    core::PostGetPackData(into, client, 0, QStringLiteral("v_aa_stafflist a"), QStringLiteral("*"),
                          QStringLiteral("staffid asc"), 1, QStringLiteral("staffid=") + QString::number(staffId));
}

bool LoadStaffRights(core::HttpClient &client, core::MemTable &into, qint64 staffId)
{
    const core::PackDataResult r =
        core::PostGetPackData(into, client, 0, QStringLiteral("xt_authoritydetail"), QStringLiteral("*"),
                              QStringLiteral("tablecode asc"), 1, QStringLiteral("staffid=") + QString::number(staffId));
    // A new staff member reads no row but must get the columns to append to.
    return r.Loaded && r.Error.isEmpty() && into.isOpen() && into.hasField(u"tablecode") &&
           into.hasField(u"authoritydetailid");
}

// Works in three steps: post, judge the reply's message, then read the row back. A failure in the
// first two returns early and leaves readBack and newId untouched. After that the result stays a
// success even if the row could not be read back.
core::SaveResult SaveStaff(core::HttpClient &client, core::MemTable &readBack, const core::JsonBody &body,
                           bool inserts, qint64 staffId, qint64 *newId)
{
    const QString fallback = QStringLiteral("保存失败！");
    const core::ServerReply reply = core::PostServerRequest(client, QStringLiteral("AA_EditMulit"), body);
    if (!reply.Ok)
        return core::SaveResult::failed(fallback);
    // A reply without a message is judged by the failure text, so silence from the server is not
    // passed on as if it had confirmed the save.
    const core::SaveResult result =
        core::WriteResult(core::TransText(reply.Result.text("msg").value_or(fallback)));
    if (!result.ok())
        return result;
    qint64 id = staffId;
    // Only the server knows the id of an inserted row. If the reply lacks tbid the id becomes 0,
    // and the read-back below is skipped.
    if (inserts)
        id = reply.Result.integer("tbid").value_or(0);
    // newId may be null when the caller has no use for it; after an update it receives the
    // unchanged staffId.
    if (newId)
        *newId = id;
    if (id > 0)
        LoadStaffRow(client, readBack, id);
    return result;
}

// Each target gets its own numbered array. Targets "7" and "9" give rowcnt 2, insertdata0 with "7"
// and insertdata1 with "9", so the count and the numbering from 0 must stay in step.
core::JsonBody RightCopyBody(qint64 sourceId, const QStringList &targetIds)
{
    core::JsonBody body = core::RequestHead();
    body.addNumber(QStringLiteral("souid"), sourceId).addNumber(QStringLiteral("rowcnt"), targetIds.size());
    for (int i = 0; i < targetIds.size(); ++i)
        body.addStringArray(QStringLiteral("insertdata") + QString::number(i), {targetIds.at(i)});
    return body;
}

// Success and failure both come back as a translated message and there is no separate status, so
// the result suits display more than decisions.
QString PostRightCopy(core::HttpClient &client, qint64 sourceId, const QStringList &targetIds)
{
    const QString fallback = QStringLiteral("复制失败！");
    const core::ServerReply reply =
        core::PostServerRequest(client, QStringLiteral("XT_RightCopy"), RightCopyBody(sourceId, targetIds));
    if (!reply.Ok)
        return core::TransText(fallback);
    return core::TransText(reply.Result.text("msg").value_or(fallback));
}

const QList<core::SearchMode> &StaffSearchModes()
{
    // Built at the first call and kept until the program ends, so callers may hold the reference.
    // The conditions use the alias a, so the query must name its table that way, as LoadStaffRow()
    // does. {T} marks where the search text goes.
    static const QList<core::SearchMode> modes = {
        {QStringLiteral("模糊查询"),
         QStringLiteral(" ((a.name like '%{T}%' or a.namecode like '%{T}%') or a.tablecode like '%{T}%' or"
                        " a.phone like '%{T}%' or a.adr like '%{T}%' or a.remark like '%{T}%')")},
        {QStringLiteral("按员工编号查询"), QStringLiteral(" a.tablecode like '%{T}%'")},
        {QStringLiteral("按员工姓名查询"), QStringLiteral(" (a.name like '%{T}%' or a.namecode like '%{T}%')")},
        {QStringLiteral("按联系电话查询"), QStringLiteral(" (a.phone like '%{T}%')")},
        {QStringLiteral("按地址查询"), QStringLiteral(" (a.adr like '%{T}%')")},
        {QStringLiteral("按备注查询"), QStringLiteral(" a.remark like '%{T}%'")},
        {QStringLiteral("显示全部"), QString()},
    };
    return modes;
}

QString StaffPickerCaption(StaffPickMode mode)
{
    switch (mode) {
    case StaffPickMode::AllStaff:
        return core::TransText(QStringLiteral("选择员工"));
    case StaffPickMode::Operators:
        return core::TransText(QStringLiteral("选择操作员"));
    case StaffPickMode::OtherOperators:
        return core::TransText(QStringLiteral("选择其他操作员"));
    case StaffPickMode::CopyTargets:
        break;
    }
    return core::TransText(QStringLiteral("选择操其他作员"));
}

QString StaffPickerKeyword(const QString &typed)
{
    // The typed text is put inside SQL quotes, so it is escaped once here and that result is used
    // in all five tests.
    const QString k = core::EscapeSqlText(typed);
    // The outer brackets hold the or-tests together. Without them, the and-tests appended by
    // StaffPickerWhere() would bind only to the last one, and matches by number or name would slip
    // past the mode and department filters.
    return QStringLiteral(" (tablecode like '%") + k + QStringLiteral("%' or name like '%") + k +
           QStringLiteral("%' or namecode like '%") + k + QStringLiteral("%' or by_department like '%") + k +
           QStringLiteral("%' or by_departmentcode like '%") + k + QStringLiteral("%')");
}

// Appends tests to searchCondition, which must be a complete condition because each addition
// starts with "and"; "1=1" serves when there is no keyword. For CopyTargets with id 12 and
// department 5 the result is "1=1 and (loginflag_p=1 or loginflag_m=1) and gly_flag=0 and
// staffid<>12 and departmentid=5 and useflag=0".
QString StaffPickerWhere(const QString &searchCondition, StaffPickMode mode, qint64 sourceOrExcludedId,
                         qint64 departmentId)
{
    QString where = searchCondition;
    const QString operators = QStringLiteral(" and (loginflag_p=1 or loginflag_m=1)");
    // sourceOrExcludedId counts only in the last two modes; AllStaff and Operators ignore it.
    switch (mode) {
    case StaffPickMode::AllStaff:
        break;
    case StaffPickMode::Operators:
        where += operators;
        break;
    case StaffPickMode::OtherOperators:
        where += operators + QStringLiteral(" and staffid<>") + QString::number(sourceOrExcludedId);
        break;
    case StaffPickMode::CopyTargets:
        where += operators + QStringLiteral(" and gly_flag=0 and staffid<>") + QString::number(sourceOrExcludedId);
        break;
    }
    // Zero or a negative id means no department filter.
    if (departmentId > 0)
        where += QStringLiteral(" and departmentid=") + QString::number(departmentId);
    // Added in every mode, so that only active staff are offered.
    return where + QStringLiteral(" and useflag=0");
}

} // namespace staff
