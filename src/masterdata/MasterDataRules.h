#pragma once

// The requests of the dictionary and customer editors and of the customer
// batch update, built from typed values apart from the windows.

#include "core/DictionaryCategories.h"
#include "core/RecordSave.h"

#include <QString>

#include <functional>

namespace core
{
class HttpClient;
class MemTable;
} // namespace core

namespace masterdata
{

// ---- Dictionary entries

struct DictionaryEntry {
    QString name;
    QString code; // namecode
    bool isDefault = false;
    bool stopped = false; // useflag 1
    bool operator==(const DictionaryEntry &) const = default;
};
// The entry of the table's current row.
DictionaryEntry DictionaryEntryOf(const core::MemTable &row);

struct InsertRequest {
    QString columns;
    QString values;
    QString condition; // the duplicate test
    int billflag = 0;  // 1: the server numbers the code
    int billid = 0;
};
InsertRequest DictionaryInsert(const core::DictionaryCategory &category, const DictionaryEntry &entry);

struct UpdateRequest {
    bool nothingChanged = false;
    QString setList;
    QString checkField; // the duplicate test, or "<key><0" when the unique value kept
};
UpdateRequest DictionaryUpdate(const core::DictionaryCategory &category, const DictionaryEntry &typed,
                               const DictionaryEntry &original);

// Where a record is saved: its table, the view the saved row is read back
// from, its key column and the caption the server names a duplicate by.
struct RecordPlace {
    QString table;
    QString view;
    QString key;
    QString caption;
};
// Worker: the insert or the change-only update of the record with key `id`,
// read back into `readBack`; the request is built only for the mode's kind of
// save, and an update that changes nothing sends nothing.
core::SaveResult SaveRecord(core::HttpClient &client, core::MemTable &readBack, const RecordPlace &place,
                            core::SaveMode mode, const std::function<InsertRequest()> &insert,
                            const std::function<UpdateRequest()> &update, qint64 id);
// The duplicate test of an update: the code when it changed, else "<key><0".
QString CodeCheckField(const core::SetList &set, const QString &code, const QString &key);

// Worker: the insert or the change-only update of one entry, read back into
// `readBack` (the table's row of the new or changed key).
core::SaveResult SaveDictionaryEntry(core::HttpClient &client, core::MemTable &readBack,
                                     const core::DictionaryCategory &category, core::SaveMode mode,
                                     const DictionaryEntry &typed, const DictionaryEntry &original, qint64 id);

// ---- Customers

// The eighteen fields of a customer as typed (texts exactly as typed).
struct CustomerRecord {
    QString name, namecode, tablecode, phone, linkman, wxcode, zip, adr, url, e_mail, qq, fax, taxno, bankno,
        bank, remark;
    qint64 companytypeid = 0; // 0: no category
    QString companytype;      // its name (shown only)
    bool stopped = false;     // useflag 1
};
// The customer of the table's current row (a NULL category reads as 0).
CustomerRecord CustomerRecordOf(const core::MemTable &row);
// The sixteen text fields of a customer, each from the text of its column.
void SetCustomerTexts(CustomerRecord &record, const std::function<QString(const QString &column)> &textOf);

// The audit texts sent with a save: today "yyyy-mm-dd", now "yyyy-mm-dd hh:mm:ss", the operator.
struct AuditStamp {
    QString today;
    QString now;
    QString operatorName;
    static AuditStamp current();
    // "updatetime='<now>',updateop='<operator>'": the end of every update's set text.
    QString updateAssignments() const;
};

// The insert: only the boxes that are not empty, the category when set, the
// stop flag, the audit fields, and last "tablecode" with the typed code, or
// with an empty value that the server numbers (billflag 1, series 2): the two
// lists always have as many items.
InsertRequest CustomerInsert(const CustomerRecord &record, const AuditStamp &stamp);
// The change-only update; the update time and operator are always sent.
UpdateRequest CustomerUpdate(const CustomerRecord &typed, const CustomerRecord &original, const AuditStamp &stamp);

core::SaveResult SaveCustomer(core::HttpClient &client, core::MemTable &readBack, core::SaveMode mode,
                              const CustomerRecord &typed, const CustomerRecord &original, qint64 companyId,
                              const AuditStamp &stamp);

// The set text of the customer batch update: the stop flag (-11) or the
// category (-20; 0 is written as null), then the update time and operator.
QString CustomerPatchSet(int patchKind, const QString &column, qint64 value, const AuditStamp &stamp);

} // namespace masterdata
