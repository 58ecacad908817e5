#pragma once

// The rules every record editor shares (dictionary entries, customers,
// products, staff, departments, announcements, notes), apart from its window.
//
// Saving. Three buttons: "保存新增" saves and starts the next new record,
// "保存退出" saves and closes, "取消退出" closes. The save mode is
//   SaveAndNew (0)                      for 保存新增,
//   InsertAndClose (1) / UpdateAndClose (2) for 保存退出 on a new / existing record.
// Modes 0 and 1 insert, mode 2 updates.
//
// A save ends in a typed result: Saved, NothingChanged (an update that found
// no changed column sends nothing) or Failed with the text to show. A server
// text is never read as a sentinel.
//
// After a save (EditorState::afterSave):
//   Failed          -> nothing changes; the editor stays as it was.
//   Saved/unchanged -> the opener's list: a new row appended (insert), the
//                      current row changed (update), or the list read again
//                      when the saved row could not be read back (never a
//                      blank row); then SaveAndNew starts a new record and
//                      the others close.
// Starting a new record always leaves the editor in new mode with no record
// id, also when it was opened on an existing record: the next 保存退出 then
// inserts instead of overwriting the record it was opened on.
//
// Lists of a save (texts through SqlString, ids as numbers):
//   InsertLists: "col1,col2" and "v1,v2" in the order added.
//   SetList:     "col='v',..." of the columns whose value changed, plus the
//                pieces always added (update time, operator).

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <utility>

namespace core
{

class MemTable;

enum class SaveMode { SaveAndNew = 0, InsertAndClose = 1, UpdateAndClose = 2 };
enum class SaveButton { SaveAndNew, SaveAndClose };

struct SaveResult {
    enum Kind { Saved, NothingChanged, Failed };
    Kind kind = Failed;
    QString message; // the text to show for Failed

    static SaveResult saved() { return {Saved, {}}; }
    static SaveResult unchanged() { return {NothingChanged, {}}; }
    static SaveResult failed(const QString &message) { return {Failed, message}; }
    bool ok() const { return kind != Failed; }
};

// The result of a write request: an empty text is success, any other the
// reason to show.
SaveResult WriteResult(const QString &msg);

// What happens to the opener's list after a save.
enum class ListEffect { None, AppendRow, ChangeCurrentRow, Reload };

// The mode an editor is in, and what each save does to it.
class EditorState
{
  public:
    EditorState() = default;
    EditorState(bool existing, qint64 recordId) : m_existing(existing), m_recordId(existing ? recordId : 0) {}

    bool existing() const { return m_existing; }
    qint64 recordId() const { return m_recordId; }
    SaveMode modeFor(SaveButton button) const;
    static bool inserts(SaveMode mode) { return mode != SaveMode::UpdateAndClose; }

    struct After {
        ListEffect list = ListEffect::None;
        bool close = false;
        bool startNew = false; // the boxes are emptied for the next new record
    };
    // Applies a finished save. `readBack` is whether the saved row could be
    // read back from the server.
    After afterSave(SaveMode mode, const SaveResult &result, bool readBack);

  private:
    bool m_existing = false;
    qint64 m_recordId = 0;
};

// A typed text as an SQL string literal: quoted, each single quote doubled.
QString SqlString(const QString &text);
// A number as the shortest decimal text that reads back as the same number
// ("12.5", "0", "-3"), never in exponent form.
QString DecimalText(double value);

// The column and value lists of an insert.
class InsertLists
{
  public:
    // A piece whose value is already SQL (a number, a literal).
    InsertLists &add(const QString &column, const QString &sqlValue);
    InsertLists &addText(const QString &column, const QString &text) { return add(column, SqlString(text)); }
    // Only when the text is not empty.
    InsertLists &addTextIfAny(const QString &column, const QString &text);
    // A column without a value, last: the server fills it (its numbering).
    InsertLists &addServerFilled(const QString &column);

    QString columns() const { return m_columns.join(QLatin1Char(',')); }
    QString values() const { return m_values.join(QLatin1Char(',')); }

  private:
    QStringList m_columns;
    QStringList m_values;
};

// The set list of a change-only update.
class SetList
{
  public:
    // A text column, compared as text with the value read.
    SetList &text(const QString &column, const QString &typed, const QString &original);
    // A flag column (0/1).
    SetList &flag(const QString &column, bool typed, bool original);
    // A number column, compared as a number; written as DecimalText.
    SetList &number(const QString &column, double typed, double original);
    // An id column; 0 (none) is written as NULL.
    SetList &id(const QString &column, qint64 typed, qint64 original);
    // A piece sent with every update (update time, operator).
    SetList &always(const QString &piece);

    bool changed(const QString &column) const { return m_changed.contains(column); }
    bool anyChange() const { return !m_changed.isEmpty(); }
    QString text() const;

  private:
    QStringList m_pieces;
    QStringList m_changed;
};

// The text of a column of the table's current row ("" for null or a missing column).
QString CurrentText(const MemTable &table, const QString &column);
// The editors' update line of the current row: the operator in
// `operatorColumn`, "最后更新于" and "updatetime" in the session's date and time
// format ("yyyy-mm-dd hh:mm:ss"), whether the column holds a date-time or text.
// Empty for a row never updated (no operator and no time): a bare
// "最后更新于" would say nothing.
QString UpdateLogText(const MemTable &record, const QString &operatorColumn);
qint64 CurrentInteger(const MemTable &table, const QString &column);
bool CurrentFlag(const MemTable &table, const QString &column);

// The opener's list that an editor writes a saved row into: a list window's
// table, or the records collected for a pick list.
class RecordTarget
{
  public:
    virtual ~RecordTarget() = default;
    // The value of a column of the current row (the record to change).
    virtual QVariant currentValue(const QString &column) const = 0;
    virtual bool hasCurrentRow() const = 0;
    // The saved row: appended, or copied over the current row.
    virtual void appendRow(const MemTable &saved) = 0;
    virtual void changeCurrentRow(const MemTable &saved) = 0;
    // The saved row could not be read back: the list is read again.
    virtual void reload() = 0;
};

// A list table: every column of the list, in its order, takes the value of the
// same-named column of the saved row; the copy stops at the first column the
// saved row lacks (the columns already set stay set). The list's picture
// columns ("picfile", "by_filename") keep their values.
//
// With an order (a list read sorted, "callboardid desc"), a new row goes where
// that order puts it instead of at the end.
struct RowOrder {
    QString column; // empty: new rows at the end
    bool descending = false;
};
// The first key of a sort text ("noteid desc", "name asc,id asc").
RowOrder RowOrderOf(const QString &sortText);

class TableTarget : public RecordTarget
{
  public:
    explicit TableTarget(MemTable *table, std::function<void()> reload = {}, RowOrder order = {})
        : m_table(table), m_reload(std::move(reload)), m_order(std::move(order))
    {
    }
    QVariant currentValue(const QString &column) const override;
    bool hasCurrentRow() const override;
    void appendRow(const MemTable &saved) override;
    void changeCurrentRow(const MemTable &saved) override;
    void reload() override;

  private:
    MemTable *m_table;
    std::function<void()> m_reload;
    RowOrder m_order;
};

// Copies the saved row's values into the table's row in edit (see TableTarget).
void CopySavedRow(const MemTable &saved, MemTable &target);

// The saved rows of an editor opened from a pick list or another area's
// window, each as a map of its columns; the opener lists them. An editor
// opened on an existing record is given that record's key as its current row.
class CollectedRecords : public RecordTarget
{
  public:
    CollectedRecords() = default;
    explicit CollectedRecords(QVariantMap current) : m_current(std::move(current)) {}
    QVariant currentValue(const QString &column) const override { return m_current.value(column); }
    bool hasCurrentRow() const override { return !m_current.isEmpty(); }
    void appendRow(const MemTable &saved) override;
    void changeCurrentRow(const MemTable &saved) override { appendRow(saved); }
    void reload() override {}
    const QVariantList &records() const { return m_records; }

  private:
    QVariantMap m_current;
    QVariantList m_records;
};

// The current row of a table as a map of its columns.
QVariantMap RowAsMap(const MemTable &table);

} // namespace core
