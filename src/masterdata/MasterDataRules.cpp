/*
 * Turns typed dictionary entries and customers into the column lists, set texts and duplicate
 * tests of insert and update requests, and sends them. A row or a form is first read into a plain
 * record; the insert builders use the typed record, the update builders compare it with the
 * original. Both kinds of record go through SaveRecord, which picks insert or update by the save
 * mode and reads the saved row back. Customer writes also carry an AuditStamp, taken once and
 * handed in by the caller.
 */
#include "masterdata/MasterDataRules.h"

#include "core/ClientSession.h"
#include "core/GenericRequests.h"
#include "core/MemTable.h"
#include "core/Rights.h"

#include <QDateTime>

namespace masterdata
{

using core::SqlString;

// The values fill the struct by position, so their order must follow its declaration: name, code,
// default flag, stop flag.
DictionaryEntry DictionaryEntryOf(const core::MemTable &row)
{
    return {core::CurrentText(row, QStringLiteral("name")), core::CurrentText(row, QStringLiteral("namecode")),
            core::CurrentFlag(row, QStringLiteral("defaultflag")), core::CurrentFlag(row, QStringLiteral("useflag"))};
}

InsertRequest DictionaryInsert(const core::DictionaryCategory &category, const DictionaryEntry &entry)
{
    core::InsertLists lists;
    lists.addText(QStringLiteral("name"), entry.name).addText(QStringLiteral("namecode"), entry.code);
    QString condition = QStringLiteral("name=") + SqlString(entry.name);
    // A typeflag of 0 or more goes into both the new row and the duplicate test. With typeflag 3
    // and the name A the test is name='A' and typeflag=3, so the same name under another typeflag
    // is no duplicate. A negative typeflag is left out of both, and the name alone must be unique.
    if (category.typeflag >= 0) {
        lists.add(QStringLiteral("typeflag"), QString::number(category.typeflag));
        condition += QStringLiteral(" and typeflag=") + QString::number(category.typeflag);
    }
    lists.add(QStringLiteral("defaultflag"), entry.isDefault ? QStringLiteral("1") : QStringLiteral("0"))
        .add(QStringLiteral("useflag"), entry.stopped ? QStringLiteral("1") : QStringLiteral("0"));
    // The zero billflag means that the server numbers nothing here; an empty mnemonic code is sent
    // as it is.
    return {lists.columns(), lists.values(), condition, 0, 0};
}

UpdateRequest DictionaryUpdate(const core::DictionaryCategory &category, const DictionaryEntry &typed,
                               const DictionaryEntry &original)
{
    UpdateRequest request;
    // The comparison covers all four fields. Returning here leaves the set list empty, and
    // SaveRecord must test nothingChanged before it uses the request.
    if (typed == original) {
        request.nothingChanged = true;
        return request;
    }
    core::SetList set;
    set.text(QStringLiteral("name"), typed.name, original.name)
        .text(QStringLiteral("namecode"), typed.code, original.code)
        .flag(QStringLiteral("defaultflag"), typed.isDefault, original.isDefault)
        .flag(QStringLiteral("useflag"), typed.stopped, original.stopped);
    request.setList = set.text();
    // Only a changed name can newly collide with another entry. When the name is kept, the test
    // asks for a negative key instead, so the field still holds a complete condition.
    if (set.changed(QStringLiteral("name"))) {
        request.checkField = QStringLiteral("name=") + SqlString(typed.name);
        if (category.typeflag >= 0)
            request.checkField += QStringLiteral(" and typeflag=") + QString::number(category.typeflag);
    } else {
        request.checkField = category.key + QStringLiteral("<0");
    }
    return request;
}

// Only one of the two callbacks runs, chosen by the mode, and it runs before this function
// returns. The id is used by the update alone.
core::SaveResult SaveRecord(core::HttpClient &client, core::MemTable &readBack, const RecordPlace &place,
                            core::SaveMode mode, const std::function<InsertRequest()> &insert,
                            const std::function<UpdateRequest()> &update, qint64 id)
{
    if (core::EditorState::inserts(mode)) {
        const InsertRequest r = insert();
        return core::WriteResult(core::PostInsert(1, readBack, client, place.table, r.columns, r.values, r.condition,
                                                  place.caption, place.key, r.billflag, r.billid, 0, place.view));
    }
    const UpdateRequest r = update();
    if (r.nothingChanged)
        return core::SaveResult::unchanged();
    // One condition, such as companyid=42, is passed twice: it selects the row to change and the
    // row to read back from place.view.
    const QString key = place.key + QLatin1Char('=') + QString::number(id);
    return core::WriteResult(
        core::PostUpdate(1, readBack, client, place.table, r.setList, key, r.checkField, key, place.view, place.key));
}

// The set list must already have been given the tablecode column, or changed() has nothing to
// report. With the key companyid, a code changed to A7 gives tablecode='A7', and a kept code gives
// companyid<0.
QString CodeCheckField(const core::SetList &set, const QString &code, const QString &key)
{
    return set.changed(QStringLiteral("tablecode")) ? QStringLiteral("tablecode=") + core::SqlString(code)
                                                    : key + QStringLiteral("<0");
}

core::SaveResult SaveDictionaryEntry(core::HttpClient &client, core::MemTable &readBack,
                                     const core::DictionaryCategory &category, core::SaveMode mode,
                                     const DictionaryEntry &typed, const DictionaryEntry &original, qint64 id)
{
    // A dictionary table is its own read-back view, hence the table named twice. The lambdas
    // capture by reference, which relies on SaveRecord calling them before it returns.
    return SaveRecord(
        client, readBack, {category.table, category.table, category.key, category.item}, mode,
        [&] { return DictionaryInsert(category, typed); },
        [&] { return DictionaryUpdate(category, typed, original); }, id);
}

// ---- Customers

void SetCustomerTexts(CustomerRecord &r, const std::function<QString(const QString &column)> &textOf)
{
    // This one list serves both the loaded row and the form, so both sides of a comparison are
    // read by the same column names. A new text field needs an entry here and also in
    // CustomerInsert and CustomerUpdate, which name their columns themselves.
    const std::pair<const char *, QString CustomerRecord::*> texts[] = {
        {"name", &CustomerRecord::name},     {"namecode", &CustomerRecord::namecode},
        {"tablecode", &CustomerRecord::tablecode}, {"phone", &CustomerRecord::phone},
        {"linkman", &CustomerRecord::linkman}, {"wxcode", &CustomerRecord::wxcode},
        {"zip", &CustomerRecord::zip},       {"adr", &CustomerRecord::adr},
        {"url", &CustomerRecord::url},       {"e_mail", &CustomerRecord::e_mail},
        {"qq", &CustomerRecord::qq},         {"fax", &CustomerRecord::fax},
        {"taxno", &CustomerRecord::taxno},   {"bankno", &CustomerRecord::bankno},
        {"bank", &CustomerRecord::bank},     {"remark", &CustomerRecord::remark}};
    for (const auto &[column, member] : texts)
        r.*member = textOf(QString::fromLatin1(column));
}

CustomerRecord CustomerRecordOf(const core::MemTable &row)
{
    CustomerRecord r;
    SetCustomerTexts(r, [&row](const QString &column) { return core::CurrentText(row, column); });
    r.companytypeid = core::CurrentInteger(row, QStringLiteral("companytypeid"));
    // The category name is for display; the insert and the update write only companytypeid.
    r.companytype = core::CurrentText(row, QStringLiteral("by_companytype"));
    r.stopped = core::CurrentFlag(row, QStringLiteral("useflag"));
    return r;
}

AuditStamp AuditStamp::current()
{
    // The clock is read once, so the date and the time agree even when a save falls on midnight.
    const QDateTime now = QDateTime::currentDateTime();
    return {now.toString(QStringLiteral("yyyy-MM-dd")), now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
            core::Session().OperatorName};
}

QString AuditStamp::updateAssignments() const
{
    // The text has no leading comma; whoever appends it to another assignment supplies one, as
    // CustomerPatchSet does.
    return QStringLiteral("updatetime=") + SqlString(now) + QStringLiteral(",updateop=") + SqlString(operatorName);
}

InsertRequest CustomerInsert(const CustomerRecord &r, const AuditStamp &stamp)
{
    core::InsertLists lists;
    lists.addTextIfAny(QStringLiteral("name"), r.name)
        .addTextIfAny(QStringLiteral("namecode"), r.namecode)
        .addTextIfAny(QStringLiteral("phone"), r.phone)
        .addTextIfAny(QStringLiteral("linkman"), r.linkman);
    // Category 0 means none, and the column is then left out of the insert rather than written as
    // 0.
    if (r.companytypeid != 0)
        lists.add(QStringLiteral("companytypeid"), QString::number(r.companytypeid));
    lists.addTextIfAny(QStringLiteral("wxcode"), r.wxcode)
        .addTextIfAny(QStringLiteral("zip"), r.zip)
        .addTextIfAny(QStringLiteral("adr"), r.adr)
        .addTextIfAny(QStringLiteral("url"), r.url)
        .addTextIfAny(QStringLiteral("e_mail"), r.e_mail)
        .addTextIfAny(QStringLiteral("qq"), r.qq)
        .addTextIfAny(QStringLiteral("fax"), r.fax)
        .addTextIfAny(QStringLiteral("taxno"), r.taxno)
        .addTextIfAny(QStringLiteral("bankno"), r.bankno)
        .addTextIfAny(QStringLiteral("bank"), r.bank)
        .addTextIfAny(QStringLiteral("remark"), r.remark)
        .add(QStringLiteral("useflag"), r.stopped ? QStringLiteral("1") : QStringLiteral("0"))
        .addText(QStringLiteral("startdate"), stamp.today)
        .addText(QStringLiteral("updatetime"), stamp.now)
        .addText(QStringLiteral("updateop"), stamp.operatorName)
        // An empty code goes with an empty value, so both lists keep step; the
        // server numbers it.
        .addText(QStringLiteral("tablecode"), r.tablecode);
    // A typed code such as C5 gives billflag 0 and the test tablecode='C5'. An empty one gives
    // billflag 1, which asks the server for a number; the series 2 is passed in both cases.
    const bool numbered = r.tablecode.isEmpty();
    return {lists.columns(), lists.values(), QStringLiteral("tablecode=") + SqlString(r.tablecode), numbered ? 1 : 0,
            2};
}

UpdateRequest CustomerUpdate(const CustomerRecord &t, const CustomerRecord &o, const AuditStamp &stamp)
{
    // Each setter gets the typed value with the original one, so o must hold the record as loaded.
    // The audit part is added unconditionally, so the set text is never empty; nothingChanged
    // stays false and SaveRecord sends the update even if no field was touched.
    core::SetList set;
    set.text(QStringLiteral("name"), t.name, o.name)
        .text(QStringLiteral("namecode"), t.namecode, o.namecode)
        .text(QStringLiteral("tablecode"), t.tablecode, o.tablecode)
        .text(QStringLiteral("phone"), t.phone, o.phone)
        .text(QStringLiteral("linkman"), t.linkman, o.linkman)
        .id(QStringLiteral("companytypeid"), t.companytypeid, o.companytypeid)
        .text(QStringLiteral("wxcode"), t.wxcode, o.wxcode)
        .text(QStringLiteral("zip"), t.zip, o.zip)
        .text(QStringLiteral("adr"), t.adr, o.adr)
        .text(QStringLiteral("url"), t.url, o.url)
        .text(QStringLiteral("e_mail"), t.e_mail, o.e_mail)
        .text(QStringLiteral("qq"), t.qq, o.qq)
        .text(QStringLiteral("fax"), t.fax, o.fax)
        .text(QStringLiteral("taxno"), t.taxno, o.taxno)
        .text(QStringLiteral("bankno"), t.bankno, o.bankno)
        .text(QStringLiteral("bank"), t.bank, o.bank)
        .text(QStringLiteral("remark"), t.remark, o.remark)
        .flag(QStringLiteral("useflag"), t.stopped, o.stopped)
        .always(stamp.updateAssignments());
    UpdateRequest request;
    request.setList = set.text();
    // Has to come after the tablecode entry above, since it asks the set list whether the code
    // changed.
    request.checkField = CodeCheckField(set, t.tablecode, QStringLiteral("companyid"));
    return request;
}

core::SaveResult SaveCustomer(core::HttpClient &client, core::MemTable &readBack, core::SaveMode mode,
                              const CustomerRecord &typed, const CustomerRecord &original, qint64 companyId,
                              const AuditStamp &stamp)
{
    // The record is written to the table but read back through the customer list's view. The
    // caption names the code because the code, not the customer name, is what must be unique.
    return SaveRecord(
        client, readBack,
        {QStringLiteral("aa_company"), QStringLiteral("v_aa_companylist"), QStringLiteral("companyid"),
         QStringLiteral("客户编号")},
        mode, [&] { return CustomerInsert(typed, stamp); }, [&] { return CustomerUpdate(typed, original, stamp); },
        companyId);
}

QString CustomerPatchSet(int patchKind, const QString &column, qint64 value, const AuditStamp &stamp)
{
    // Kind -20 with value 0 and column companytypeid gives companytypeid=null, which clears the
    // category. Kind -11 with value 0 stays useflag=0, since 0 is a real value of the flag.
    const QString assigned = patchKind == -20 && value == 0 ? QStringLiteral("=null")
                                                            : QLatin1Char('=') + QString::number(value);
    return column + assigned + QLatin1Char(',') + stamp.updateAssignments();
}

} // namespace masterdata
