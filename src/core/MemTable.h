#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>
#include <QTime>
#include <QVariant>

#include "core/MemTableStorage.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace core
{

// The "DataType" names of the data-set payload, in the order of its type table.
enum class DataType : quint8 {
    Unknown,
    Boolean,
    SByte,
    Int16,
    Int32,
    Int64,
    Byte,
    UInt16,
    UInt32,
    UInt64,
    Single,
    Double,
    Extended,
    Currency,
    BCD,
    FmtBCD,
    DateTime,
    Time,
    Date,
    DateTimeStamp,
    AnsiString,
    WideString,
    Memo,
    HMemo,
    WideMemo,
    WideHMemo,
    XML,
    ByteString,
    Blob,
    HBlob,
    HBFile,
    GUID,
    ParentRowRef,
    TimeIntervalFull,
    TimeIntervalYM,
    TimeIntervalDS,
    RowSetRef,
    CursorRef,
    RowRef,
    ArrayRef,
    Object,
};

// The column kinds a memory table holds.
enum class FieldKind : quint8 {
    None, // carries no value ("Unknown" and the reference kinds other than a parent row)
    Boolean,
    Int8,
    Int16,
    Int32,
    Int64,
    UInt8,
    UInt16,
    UInt32,
    UInt64, // held as a 64-bit integer
    AutoInc,
    Single,
    Double,
    Extended,
    Currency,
    ShortDecimal,
    LongDecimal,
    DateTime,
    Time,
    Date,
    TimeStamp,
    Text,
    FixedText,
    Memo,
    LargeMemo,
    WideText,
    FixedWideText,
    WideMemo,
    Xml,
    Bytes,
    VarBytes,
    Blob,
    LargeBlob,
    Guid,
    Reference,
    Interval,
};

// Column attribute flags, in the order the payload writes them.
namespace FieldAttr
{
enum : quint32 {
    Searchable = 1u << 0,
    AllowNull = 1u << 1,
    FixedLen = 1u << 2,
    BlobData = 1u << 3,
    ReadOnly = 1u << 4,
    AutoInc = 1u << 5,
    RowId = 1u << 6,
    Default = 1u << 7,
    RowVersion = 1u << 8,
    Internal = 1u << 9,
    Calculated = 1u << 10,
    Volatile = 1u << 11,
    Unnamed = 1u << 12,
    Virtual = 1u << 13,
    Base = 1u << 14,
    Expr = 1u << 15,
};
}

// Column option flags, in the order the payload writes them.
namespace FieldOpt
{
enum : quint8 {
    AllowNull = 1u << 0,
    Unique = 1u << 1,
    ReadOnly = 1u << 2,
    InUpdate = 1u << 3,
    InWhere = 1u << 4,
    InKey = 1u << 5,
    AfterInsChanged = 1u << 6,
    AfterUpdChanged = 1u << 7,
};
}

// Payload type name ("WideString") of a type, and the reverse (letter case ignored).
QString DataTypeName(DataType type);
bool DataTypeFromName(QStringView name, DataType *type);

// The column kind a payload column becomes (the payload's type table). A "BCD"
// column wider than 18 digits becomes a long decimal.
FieldKind KindForDataType(DataType type, int size, quint32 attributes, int precision = 0);
// The payload type a column of the given kind is written as when no type was given.
DataType NaturalDataType(FieldKind kind);

bool IsTextKind(FieldKind kind);    // every text kind, memos and XML
bool IsBytesKind(FieldKind kind);   // byte strings and blobs
bool IsIntegerKind(FieldKind kind); // the integer kinds, auto-increment and parent-row reference
bool IsFloatKind(FieldKind kind);   // floating point, currency and decimals
bool IsBlobKind(FieldKind kind);    // Blob and LargeBlob

// Reads "yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss[.zzz]" or the same with "T" (the forms
// SQLite and ISO text use) into a date-time; false for anything else.
bool ParseDateTimeText(QStringView text, QDateTime *out);

// One column of a memory table. Only name and kind are needed to build a table by
// hand; the rest mirrors the payload's column object so that a loaded column is
// written back unchanged.
struct FieldDef {
    QString name;
    FieldKind kind = FieldKind::None;
    int size = 0;
    int precision = 0;
    int scale = 0;
    QString caption;                       // empty: the name
    DataType dataType = DataType::Unknown; // Unknown: the natural type of the kind
    quint32 attributes = 0;                // FieldAttr flags
    quint8 options = 0;                    // FieldOpt flags
    qint8 autoIncrement = -1;              // -1: as the AutoInc attribute
    int autoIncrementSeed = 1;
    int autoIncrementStep = 1;
    QString sourceName;
    int sourceId = 0;
    QString expression;
    QString originTabName;
    QString originColName;
    DataType sourceDataType = DataType::Unknown; // Unknown: not set
    int sourcePrecision = 0;
    int sourceScale = 0;
    int sourceSize = 0;
    QString sourceDataTypeName;
    QString sourceGenerator;

    QString displayCaption() const { return caption.isEmpty() ? name : caption; }
    DataType effectiveDataType() const;
    // Attributes with those that the kind implies (FixedLen, AutoInc, BlobData).
    quint32 effectiveAttributes() const;
};

// Follows a memory table's changes; a model adapter implements it. Called on the
// thread that changes the table, right around each change. A listener must not
// change the table from inside a call.
class MemTableListener
{
  public:
    virtual ~MemTableListener() = default;
    virtual void tableAboutToBeReset() {}
    virtual void tableReset() {}
    virtual void rowsAboutToBeInserted(int /*first*/, int /*last*/) {}
    virtual void rowsInserted(int /*first*/, int /*last*/) {}
    virtual void rowsAboutToBeRemoved(int /*first*/, int /*last*/) {}
    virtual void rowsRemoved(int /*first*/, int /*last*/) {}
    virtual void rowChanged(int /*row*/) {}
    virtual void currentRowChanged(int /*row*/) {}
    // The table is being destroyed: forget the pointer.
    virtual void tableDestroyed() {}
};

// A table of typed columns and rows held in memory, with a cursor, an edit buffer
// and a change log.
//
// A closed table has no columns and no rows; create() opens it with columns and
// no rows. Shown rows are counted from 0. Values are kept per column in typed
// storage; value() hands them out as QVariant (null: an invalid QVariant).
//
// Change log: rows loaded or accepted are unchanged; posted new rows are inserted,
// posted edits of other rows modified, removed rows deleted (hidden from view,
// still in the log with their original values). An inserted row that is removed
// leaves the log; a modified row that is removed is a deletion.
//
// Threads: a table that a view shows is changed only on the UI thread. A worker
// fills a table of its own and the UI thread takes it over (takeOver or move
// assignment), which its listeners see as one reset.
class MemTable
{
  public:
    enum class RowState : quint8 { Unchanged, Inserted, Modified, Deleted };
    enum class EditState : quint8 { Inactive, Browse, Edit, Insert };

    struct ChangedRow {
        RowState state = RowState::Unchanged;
        int row = -1;          // position among the shown rows; -1 for a deleted row
        QVariantList values;   // the latest values; a deleted row's original values
        QVariantList original; // the values before the change; empty for an inserted row
    };

    // Called before a row is posted, with the table still in Edit or Insert state
    // on that row; false refuses the post and the row stays in edit.
    using BeforePostHook = std::function<bool(MemTable &)>;

    explicit MemTable(const QString &tableName = QString());
    ~MemTable();
    MemTable(const MemTable &) = delete;
    MemTable &operator=(const MemTable &) = delete;
    // Takes the other table's definition, rows, log and cursor; listeners and hook
    // stay where they are. The other table is left closed.
    MemTable(MemTable &&other) noexcept;
    MemTable &operator=(MemTable &&other) noexcept;
    void takeOver(MemTable &other);

    // The name a payload load looks for among the document's tables.
    QString tableName() const { return m_tableName; }
    void setTableName(const QString &name) { m_tableName = name; }

    // Opens the table with these columns and no rows (an open table is closed first).
    void create(const QList<FieldDef> &fields);
    // Drops columns and rows.
    void close();
    bool isOpen() const { return m_open; }
    bool isEmpty() const { return rowCount() == 0; }
    EditState state() const;

    int fieldCount() const { return int(m_fields.size()); }
    const QList<FieldDef> &fields() const { return m_fields; }
    const FieldDef &field(int col) const { return m_fields.at(col); }
    // Position of a field by name, letter case ignored; -1 when there is none.
    int fieldIndex(QStringView name) const;
    bool hasField(QStringView name) const { return fieldIndex(name) >= 0; }

    // Shown rows (deleted rows are not shown).
    int rowCount() const { return int(m_visible.size()); }
    RowState rowState(int row) const;

    // Cursor. currentRow() is -1 when there are no rows. Moving the cursor posts a
    // pending edit first; when that post is refused the cursor stays.
    int currentRow() const { return m_cursor; }
    bool setCurrentRow(int row);
    bool first();
    bool last();
    bool next(); // past the last row: eof() becomes true and the cursor stays
    bool prior();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }

    // Values of any shown row; the row in edit shows its edit buffer.
    QVariant value(int row, int col) const;
    bool isNull(int row, int col) const;
    QString text(int row, int col) const; // texts, GUIDs and intervals; other kinds by value
    qint64 integer(int row, int col) const;
    double number(int row, int col) const;
    QByteArray bytes(int row, int col) const;
    // Values of the current row.
    QVariant value(int col) const { return m_cursor < 0 ? QVariant() : value(m_cursor, col); }

    // One column over the shown rows (or the given shown rows), read straight from
    // its storage: totals over a large table cost one pass, not a value per cell.
    // `count` is the non-null values; sum, least and greatest are of number() of
    // those values (all zero when there are none).
    struct ColumnNumbers {
        int count = 0;
        double sum = 0;
        double min = 0;
        double max = 0;
    };
    int countValues(int col, const int *rows = nullptr, qsizetype count = -1) const;
    ColumnNumbers columnNumbers(int col, const int *rows = nullptr, qsizetype count = -1) const;
    QVariant fieldValue(QStringView name) const;

    // Editing. append() adds a new row at the end and insert() one before the
    // current row; both leave it in Insert state as the current row. edit() puts
    // the current row in Edit state. setValue() writes into the edit buffer (false:
    // not editing, no such column, or a value the column cannot take). post()
    // runs the before-post hook and stores the row; cancel() drops the buffer and
    // a new row. remove() deletes the current row (cancelling a pending edit).
    void append();
    void insert();
    bool edit();
    bool setValue(int col, const QVariant &value);
    bool setFieldValue(QStringView name, const QVariant &value);
    bool post();
    void cancel();
    bool remove();
    void setBeforePost(BeforePostHook hook) { m_beforePost = std::move(hook); }

    // Change log.
    bool hasChanges() const;
    int changeCount() const;
    // Each changed row once, in table order, with its latest state and values.
    QList<ChangedRow> changes() const;
    // Takes the present rows as the new unchanged starting point: deleted rows go,
    // inserted and modified rows become unchanged. A pending edit is left alone.
    void acceptChanges();

    // Bytes of memory the table's definition, rows and values take.
    qint64 bytesUsed() const;
    // Returns spare capacity to the allocator (after a bulk load).
    void squeeze();

    void addListener(MemTableListener *listener);
    void removeListener(MemTableListener *listener);

  private:
    friend class MemTableFiller;

    static constexpr quint32 NoSlot = 0xFFFFFFFFu;
    enum class EntryState : quint8 { Unchanged, Inserted, Modified, Deleted, Pending };

    struct Span {
        quint32 offset = 0;
        quint32 length = 0;
    };
    // One column's values for every slot: integers, packed date-times and
    // bit-copied doubles in `scalars`, texts as UTF-16 in `chars`, bytes in
    // `octets`; `nulls` holds one bit per slot.
    struct Column {
        FieldKind kind = FieldKind::None;
        quint8 storage = 0; // how the kind is kept (scalar, text, bytes)
        PodVector<quint64> scalars;
        PodVector<Span> spans;
        PodVector<char16_t> chars;
        PodVector<char> octets;
        PodVector<quint64> nulls;
    };
    struct Entry {
        quint32 current = NoSlot;
        quint32 original = NoSlot;
        EntryState state = EntryState::Unchanged;
    };

    quint32 newSlot();
    void reserveSlots(std::size_t count);
    void freeSlot(quint32 slot);
    void copySlot(quint32 from, quint32 to);
    bool slotsEqual(quint32 a, quint32 b) const;
    void setNullAt(quint32 slot, int col, bool null);
    bool nullAt(quint32 slot, int col) const;
    QVariant valueAt(quint32 slot, int col) const;
    bool storeValue(quint32 slot, int col, const QVariant &value);
    void storeText(quint32 slot, int col, QStringView text);
    void storeBytes(quint32 slot, int col, const char *data, qsizetype size);
    quint32 slotOfRow(int row) const;
    QVariantList slotValues(quint32 slot) const;
    void rebuildVisible();
    // After row `row` left the visible rows: the cursor stays at that place
    // (or the new last row) and the listeners, taken before the change, hear
    // of the removal and the new current row.
    void finishRowRemoval(int row, const std::vector<MemTableListener *> &listeners);
    void resetContent();
    void moveContentFrom(MemTable &other);
    void setCursor(int row);
    void notifyReset(bool before);

    QString m_tableName;
    bool m_open = false;
    QList<FieldDef> m_fields;
    std::vector<Column> m_columns;
    quint32 m_slotCount = 0;
    quint32 m_slotCapacity = 0; // slots the columns have room for
    std::vector<quint32> m_freeSlots;
    PodVector<Entry> m_entries;   // every row in table order, deleted ones included
    PodVector<quint32> m_visible; // shown row -> index into m_entries
    int m_cursor = -1;
    bool m_eof = true;
    bool m_bof = true;
    EditState m_editState = EditState::Browse;
    quint32 m_editSlot = NoSlot;
    BeforePostHook m_beforePost;
    std::vector<MemTableListener *> m_listeners;
};

} // namespace core
