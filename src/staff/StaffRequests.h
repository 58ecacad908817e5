#pragma once

// The requests of the staff windows, built from typed values apart from the
// windows: the staff save (the staff row and its rights in one AA_EditMulit),
// the rights copy, the staff directory's search modes and the staff picker's
// where text.

#include "core/JsonBody.h"
#include "core/RecordSave.h"
#include "core/SearchWhere.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace core
{
class HttpClient;
class MemTable;
} // namespace core

namespace staff
{

// A staff member as typed (texts exactly as typed; dates "yyyy-mm-dd" or empty).
struct StaffRecord {
    QString name, namecode, tablecode, phone, birthday, sex, place, education, professional, school, job;
    qint64 departmentid = 0; // 0: no department
    QString department;      // its name (shown only)
    QString entrydate, leavedate, idcard, zip, adr, wxcode, e_mail, qq, remark;
    bool useflag = false; // resigned
    bool loginflag_p = false, loginflag_m = false, gly_flag = false, zg_flag = false, kj_flag = false;
    bool sk_flag = true, ywy_flag = false;
};
// The staff member of the table's current row (a NULL department reads as 0).
StaffRecord StaffRecordOf(const core::MemTable &row);

// The audit values of a save: today, now, the saving operator.
struct StaffStamp {
    QString today; // "yyyy-mm-dd"
    QString now;   // "yyyy-mm-dd hh:mm:ss"
    int operatorId = 0;
    static StaffStamp current();
};

// The insert lists: the texts that are not empty, the dates that are set,
// the department when chosen, the eight flags, the audit columns and last
// "tablecode" with the typed number, or with an empty value that the server
// numbers (billflag 1): the two lists always keep step.
struct StaffInsert {
    QString columns;
    QString values;
    int billflag = 0;
};
StaffInsert StaffInsertLists(const StaffRecord &record, const StaffStamp &stamp);

// The update text: the changed columns in the update's order, then always
// "updatetime='…',updateopid=N". An empty date never equals the row's value:
// it is sent as null on every save.
QString StaffUpdateText(const StaffRecord &typed, const StaffRecord &original, const StaffStamp &stamp);

// The whole AA_EditMulit body of a save; the rights table's change log is
// added as detail 0 of xt_authoritydetail (with no rows when the table is
// not open). False when the change log could
// not be encoded (the body is then not to be sent).
bool StaffSaveBody(core::JsonBody &body, core::SaveMode mode, const StaffRecord &typed, const StaffRecord &original,
                   qint64 staffId, const StaffStamp &stamp, core::MemTable &rights);

// Worker: the save, and on success the row read back into `readBack` from
// v_aa_stafflist; *newId gets the saved staff id.
core::SaveResult SaveStaff(core::HttpClient &client, core::MemTable &readBack, const core::JsonBody &body,
                           bool inserts, qint64 staffId, qint64 *newId);

// An empty rights table (authoritydetailid, staffid, tablecode).
void CreateRightsTable(core::MemTable &table);
// Reads one staff member (0: no row, only the columns) from v_aa_stafflist.
void LoadStaffRow(core::HttpClient &client, core::MemTable &into, qint64 staffId);
// Reads the rights rows of a staff member (0: none) into `into`; false when the read failed.
bool LoadStaffRights(core::HttpClient &client, core::MemTable &into, qint64 staffId);

// The XT_RightCopy body: the source and one "insertdata<i>" per target.
core::JsonBody RightCopyBody(qint64 sourceId, const QStringList &targetIds);
// Worker: the copy; "" on success, else the reason ("复制失败！" without a reply).
QString PostRightCopy(core::HttpClient &client, qint64 sourceId, const QStringList &targetIds);

// The seven search modes of the staff directory.
const QList<core::SearchMode> &StaffSearchModes();

// The staff picker: what each mode offers.
enum class StaffPickMode { AllStaff = 0, Operators = 1, OtherOperators = 2, CopyTargets = 3 };
QString StaffPickerCaption(StaffPickMode mode);
// The keyword condition of the picker (quotes doubled) over the number, the
// name, its code and the department's name and code.
QString StaffPickerKeyword(const QString &typed);
// The picker's where text: the search condition, the mode's part, the
// department (0: all) and the active rows.
QString StaffPickerWhere(const QString &searchCondition, StaffPickMode mode, qint64 sourceOrExcludedId,
                         qint64 departmentId);

} // namespace staff
