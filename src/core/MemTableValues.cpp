/*
 * Keeps the table's values column by column, where a slot number picks one row's place in every
 * column. Numbers, dates and times are 64-bit scalars; text and bytes are spans (offset and
 * length) into an append-only arena of the column; a bit per slot marks nulls. Stores convert a
 * variant to the column's form, and reads turn it back by field kind. A shown row reaches its slot
 * through m_visible and m_entries, except the row in edit, which is read from its edit buffer
 * slot.
 */
#include "core/MemTable.h"
#include "core/MemTableValueForms.h"

#include <QUuid>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

// Storage of the values: row slots, typed stores and reads, column figures.

namespace core
{

using namespace memtable;

// --- slots -----------------------------------------------------------------

quint32 MemTable::newSlot()
{
    // A reused slot still holds the values of its former row, so each column is set to null before
    // the slot is given out.
    if (!m_freeSlots.empty()) {
        const quint32 slot = m_freeSlots.back();
        m_freeSlots.pop_back();
        for (int c = 0; c < fieldCount(); ++c)
            setNullAt(slot, c, true);
        return slot;
    }
    // Capacity doubles from 16, so adding rows one by one resizes the columns only now and then.
    if (m_slotCount == m_slotCapacity)
        reserveSlots(m_slotCapacity < 16 ? 16 : std::size_t(m_slotCapacity) * 2);
    return m_slotCount++; // the null bits of unused slots are set already
}

void MemTable::reserveSlots(std::size_t count)
{
    if (count <= m_slotCapacity)
        return;
    // Rounded up to whole 64-bit words: 100 slots need (100 + 63) / 64 = 2 words.
    const std::size_t words = (count + 63) / 64;
    for (Column &col : m_columns) {
        switch (Storage(col.storage)) {
        case Storage::Scalar:
            col.scalars.resize(count);
            break;
        case Storage::Text:
        case Storage::Bytes:
            col.spans.resize(count);
            break;
        case Storage::None:
            break;
        }
        // Only the added words are filled, since the old ones hold live bits. Growing from 16 to
        // 32 slots adds no word; bits 16 to 31 were set when the first word was made. The scalars
        // and spans added above are uninitialised, and these null bits keep them from being read
        // as values.
        std::size_t w = col.nulls.size();
        col.nulls.resize(words);
        for (; w < words; ++w)
            col.nulls[w] = ~quint64(0);
    }
    m_slotCapacity = quint32(count);
}

void MemTable::freeSlot(quint32 slot)
{
    // NoSlot is accepted and ignored, so callers may pass a slot that was not taken. The values
    // stay in place until newSlot hands the slot out again.
    if (slot != NoSlot)
        m_freeSlots.push_back(slot);
}

void MemTable::setNullAt(quint32 slot, int col, bool null)
{
    // Slot 70 is bit 6 of word 1. A set bit means null.
    quint64 &word = m_columns[col].nulls[slot / 64];
    const quint64 bit = quint64(1) << (slot % 64);
    word = null ? (word | bit) : (word & ~bit);
}

bool MemTable::nullAt(quint32 slot, int col) const
{
    return (m_columns[col].nulls[slot / 64] >> (slot % 64)) & 1;
}

void MemTable::copySlot(quint32 from, quint32 to)
{
    for (int c = 0; c < fieldCount(); ++c) {
        Column &col = m_columns[c];
        // The null bit is copied along with the raw value, so for a null field whatever the scalar
        // or span holds is copied too but not read.
        setNullAt(to, c, nullAt(from, c));
        switch (Storage(col.storage)) {
        case Storage::Scalar:
            col.scalars[to] = col.scalars[from];
            break;
        case Storage::Text:
        case Storage::Bytes:
            // Both slots now share the same characters. A later store in either one appends new
            // text and changes only its own span, so the other keeps its value.
            col.spans[to] = col.spans[from];
            break; // arenas are append-only
        case Storage::None:
            break;
        }
    }
}

// Compares field by field and stops at the first difference. Two nulls are equal, and a null
// differs from any value, even an empty text.
bool MemTable::slotsEqual(quint32 a, quint32 b) const
{
    for (int c = 0; c < fieldCount(); ++c) {
        const Column &col = m_columns[c];
        const bool na = nullAt(a, c);
        if (na != nullAt(b, c))
            return false;
        if (na)
            continue;
        switch (Storage(col.storage)) {
        case Storage::Scalar:
            // Floating values are compared by their bits: 0.0 and -0.0 differ, while two NaNs with
            // the same bits are equal.
            if (col.scalars[a] != col.scalars[b])
                return false;
            break;
        case Storage::Text: {
            const Span sa = col.spans[a], sb = col.spans[b];
            // The lengths are compared first, so memcmp reads the same number of units from both
            // spans. Text must match exactly, upper and lower case included.
            if (sa.length != sb.length ||
                std::memcmp(col.chars.data() + sa.offset, col.chars.data() + sb.offset,
                            sa.length * sizeof(char16_t)) != 0)
                return false;
            break;
        }
        case Storage::Bytes: {
            const Span sa = col.spans[a], sb = col.spans[b];
            if (sa.length != sb.length ||
                std::memcmp(col.octets.data() + sa.offset, col.octets.data() + sb.offset, sa.length) != 0)
                return false;
            break;
        }
        case Storage::None:
            break;
        }
    }
    return true;
}

void MemTable::storeText(quint32 slot, int col, QStringView text)
{
    Column &c = m_columns[col];
    // The offset is taken before the append, which makes it the start of the new text. Spans hold
    // offsets and not pointers because the arena may move as it grows. The former text of the slot
    // stays in the arena, where copies of the slot may still use it.
    const auto offset = quint32(c.chars.size());
    const auto *units = reinterpret_cast<const char16_t *>(text.utf16());
    c.chars.append(units, units + text.size());
    c.spans[slot] = {offset, quint32(text.size())};
    setNullAt(slot, col, false);
}

void MemTable::storeBytes(quint32 slot, int col, const char *data, qsizetype size)
{
    Column &c = m_columns[col];
    const auto offset = quint32(c.octets.size());
    c.octets.append(data, data + size);
    c.spans[slot] = {offset, quint32(size)};
    setNullAt(slot, col, false);
}

// Converts the variant to the column's form and returns false if it does not fit. An invalid or
// null variant stores null for any kind of field.
bool MemTable::storeValue(quint32 slot, int col, const QVariant &value)
{
    const FieldKind kind = m_columns[col].kind;
    // A field of kind None has no storage, so only a null can be accepted, and nothing is written.
    if (kind == FieldKind::None)
        return !value.isValid() || value.isNull();
    if (!value.isValid() || value.isNull()) {
        setNullAt(slot, col, true);
        return true;
    }
    Column &c = m_columns[col];
    switch (StorageOf(kind)) {
    case Storage::Text:
        // A QUuid is written in braces and upper case; a GUID that comes as text is stored as it
        // was given.
        if (kind == FieldKind::Guid && value.metaType() == QMetaType::fromType<QUuid>())
            storeText(slot, col, value.toUuid().toString(QUuid::WithBraces).toUpper());
        else
            storeText(slot, col, value.toString());
        return true;
    case Storage::Bytes: {
        const QByteArray b = value.toByteArray();
        storeBytes(slot, col, b.constData(), b.size());
        return true;
    }
    case Storage::Scalar:
        break;
    case Storage::None:
        return false;
    }

    bool ok = true;
    quint64 raw = 0;
    if (kind == FieldKind::Boolean) {
        raw = value.toBool() ? 1 : 0;
    } else if (IsIntegerKind(kind)) {
        raw = quint64(value.toLongLong(&ok));
        if (!ok) {
            // A whole double (a spin box's value) is fine too.
            const double d = value.toDouble(&ok);
            ok = ok && d == double(qint64(d));
            raw = quint64(qint64(d));
        }
    } else if (IsFloatKind(kind)) {
        double d = value.toDouble(&ok);
        // Rounded to float precision before storing, so the column holds only values a 32-bit
        // float can have: 0.1 becomes about 0.100000001.
        if (kind == FieldKind::Single)
            d = double(float(d));
        raw = std::bit_cast<quint64>(d);
    } else if (kind == FieldKind::Date) {
        QDate d = value.toDate();
        if (value.metaType() == QMetaType::fromType<QString>())
            d = QDate::fromString(value.toString(), Qt::ISODate);
        ok = d.isValid();
        // Kept as the Julian day number, so dates sort and compare as plain integers.
        raw = quint64(d.toJulianDay());
    } else if (kind == FieldKind::Time) {
        if (value.metaType() == QMetaType::fromType<QTime>() ||
            value.metaType() == QMetaType::fromType<QDateTime>() ||
            value.metaType() == QMetaType::fromType<QString>()) {
            QTime t = value.toTime();
            if (value.metaType() == QMetaType::fromType<QString>())
                t = QTime::fromString(value.toString(), Qt::ISODateWithMs);
            ok = t.isValid();
            raw = quint64(qint64(t.msecsSinceStartOfDay()));
        } else {
            // A plain number is taken as milliseconds and may pass one day: 90000000 is 25 hours,
            // which valueAt gives back as a number instead of a QTime.
            raw = quint64(value.toLongLong(&ok)); // milliseconds
        }
    } else if (IsDateTimeKind(kind)) {
        QDateTime dt;
        if (value.metaType() == QMetaType::fromType<QString>())
            ok = ParseDateTimeText(value.toString(), &dt);
        else if (value.metaType() == QMetaType::fromType<QDate>())
            dt = QDateTime(value.toDate(), QTime(0, 0));
        else
            dt = value.toDateTime();
        ok = ok && dt.isValid();
        raw = quint64(PackDateTime(dt));
    }
    // The slot has not been touched yet for a scalar kind, so a refused value leaves the former
    // value and null bit in place.
    if (!ok)
        return false;
    c.scalars[slot] = raw;
    setNullAt(slot, col, false);
    return true;
}

QVariant MemTable::valueAt(quint32 slot, int col) const
{
    const Column &c = m_columns[col];
    // Nulls are turned away first because the scalar or span of a null slot may be uninitialised.
    if (c.kind == FieldKind::None || nullAt(slot, col))
        return {};
    switch (Storage(c.storage)) {
    case Storage::Text: {
        const Span s = c.spans[slot];
        // The QString copies the characters, so it stays valid when the arena grows and moves.
        return QString(reinterpret_cast<const QChar *>(c.chars.data() + s.offset), qsizetype(s.length));
    }
    case Storage::Bytes: {
        const Span s = c.spans[slot];
        return QByteArray(c.octets.data() + s.offset, qsizetype(s.length));
    }
    default:
        break;
    }
    const quint64 raw = c.scalars[slot];
    switch (c.kind) {
    case FieldKind::Boolean:
        return raw != 0;
    case FieldKind::Int8:
    case FieldKind::Int16:
    case FieldKind::Int32:
    case FieldKind::UInt8:
    case FieldKind::UInt16:
    case FieldKind::AutoInc:
        return int(qint64(raw));
    case FieldKind::UInt32:
    case FieldKind::Int64:
    case FieldKind::UInt64:
    case FieldKind::Reference:
        // These kinds come back as 64-bit numbers, since an int does not hold the whole range of
        // even UInt32.
        return qlonglong(raw);
    case FieldKind::Date:
        return QDate::fromJulianDay(qint64(raw));
    case FieldKind::Time: {
        const auto ms = qint64(raw);
        if (ms >= 0 && ms < MSecsPerDay)
            return QTime::fromMSecsSinceStartOfDay(int(ms));
        return qlonglong(ms); // a time beyond one day stays a count of milliseconds
    }
    case FieldKind::DateTime:
    case FieldKind::TimeStamp:
        return UnpackDateTime(qint64(raw));
    default:
        // The float kinds end here; their scalar holds the bits of a double, as storeValue wrote
        // them.
        return std::bit_cast<double>(raw);
    }
}

QVariantList MemTable::slotValues(quint32 slot) const
{
    // The list has one entry per field in column order, with an invalid variant for a null, so
    // positions match field indexes.
    QVariantList values;
    values.reserve(fieldCount());
    for (int c = 0; c < fieldCount(); ++c)
        values.append(valueAt(slot, c));
    return values;
}

// The row must be in range; the public readers check that first. While a row is in edit, its
// unposted values are what readers see.
quint32 MemTable::slotOfRow(int row) const
{
    if (row == m_cursor && m_editSlot != NoSlot)
        return m_editSlot;
    return m_entries[m_visible[row]].current;
}

// --- values ------------------------------------------------------------------

QVariant MemTable::value(int row, int col) const
{
    if (row < 0 || row >= rowCount() || col < 0 || col >= fieldCount())
        return {};
    return valueAt(slotOfRow(row), col);
}

bool MemTable::isNull(int row, int col) const
{
    // A cell outside the table counts as null. text, integer and number rely on this as their
    // range check before they touch a slot.
    if (row < 0 || row >= rowCount() || col < 0 || col >= fieldCount())
        return true;
    return m_columns[col].kind == FieldKind::None || nullAt(slotOfRow(row), col);
}

QString MemTable::text(int row, int col) const
{
    if (isNull(row, col))
        return {};
    const Column &c = m_columns[col];
    // Text columns are read straight from the arena, without a QVariant in between.
    if (Storage(c.storage) == Storage::Text) {
        const Span s = c.spans[slotOfRow(row)];
        return QString(reinterpret_cast<const QChar *>(c.chars.data() + s.offset), qsizetype(s.length));
    }
    return value(row, col).toString();
}

qint64 MemTable::integer(int row, int col) const
{
    if (isNull(row, col))
        return 0;
    const Column &c = m_columns[col];
    // Integers and booleans come directly from the scalar. Other kinds go through QVariant, so
    // text "42" gives 42 and text that is no number gives 0.
    if (IsIntegerKind(c.kind) || c.kind == FieldKind::Boolean)
        return qint64(c.scalars[slotOfRow(row)]);
    return value(row, col).toLongLong();
}

double MemTable::number(int row, int col) const
{
    if (isNull(row, col))
        return 0;
    const Column &c = m_columns[col];
    if (IsFloatKind(c.kind))
        return std::bit_cast<double>(c.scalars[slotOfRow(row)]);
    return value(row, col).toDouble();
}

namespace
{

// Visits the slot of each shown row asked for; the row in edit gives its edit buffer.
template <typename Visit>
void ForEachSlot(const quint32 *visible, const auto *entries, int rowCount, int editRow, quint32 editSlot,
                 const int *rows, qsizetype count, Visit &&visit)
{
    // A null rows pointer means all shown rows, and count is then ignored. With a list, a row
    // named twice is visited twice.
    const qsizetype n = rows ? count : rowCount;
    for (qsizetype i = 0; i < n; ++i) {
        const int row = rows ? rows[i] : int(i);
        // Rows outside the shown range are skipped, so a list with stale entries does not read
        // past m_visible.
        if (row < 0 || row >= rowCount)
            continue;
        visit(row, row == editRow ? editSlot : entries[visible[row]].current);
    }
}

} // namespace

int MemTable::countValues(int col, const int *rows, qsizetype count) const
{
    if (col < 0 || col >= fieldCount() || m_columns[col].kind == FieldKind::None)
        return 0;
    const quint64 *nulls = m_columns[col].nulls.data();
    // -1 matches no row, so without an edit each row uses its current slot.
    const int editRow = m_editSlot != NoSlot ? m_cursor : -1;
    int values = 0;
    ForEachSlot(m_visible.data(), m_entries.data(), rowCount(), editRow, m_editSlot, rows, count,
                [&](int, quint32 slot) { values += int(~(nulls[slot / 64] >> (slot % 64)) & 1); });
    return values;
}

MemTable::ColumnNumbers MemTable::columnNumbers(int col, const int *rows, qsizetype count) const
{
    if (col < 0 || col >= fieldCount() || m_columns[col].kind == FieldKind::None)
        return {};
    const Column &c = m_columns[col];
    const quint64 *nulls = c.nulls.data();
    const quint64 *scalars = c.scalars.data();
    const int editRow = m_editSlot != NoSlot ? m_cursor : -1;
    // One loop per kind of storage, its running figures in locals: a footer
    // sums a whole column of a long list on every reset.
    auto gather = [&](auto read) {
        int n = 0;
        double sum = 0, lo = 0, hi = 0;
        ForEachSlot(m_visible.data(), m_entries.data(), rowCount(), editRow, m_editSlot, rows, count,
                    [&](int row, quint32 slot) {
                        if ((nulls[slot / 64] >> (slot % 64)) & 1)
                            return;
                        const double v = read(row, slot);
                        // The first value sets both limits; starting from the zeros would give 5
                        // and 8 a minimum of 0. With no values at all, count, sum, min and max are
                        // 0.
                        if (n == 0) {
                            lo = hi = v;
                        } else {
                            lo = std::min(lo, v);
                            hi = std::max(hi, v);
                        }
                        sum += v;
                        ++n;
                    });
        ColumnNumbers out;
        out.count = n;
        out.sum = sum;
        out.min = lo;
        out.max = hi;
        return out;
    };
    if (IsFloatKind(c.kind))
        return gather([scalars](int, quint32 slot) { return std::bit_cast<double>(scalars[slot]); });
    // Values are summed as doubles, so integers beyond 2^53 may be rounded.
    if (IsIntegerKind(c.kind))
        return gather([scalars](int, quint32 slot) { return double(qint64(scalars[slot])); });
    if (c.kind == FieldKind::Boolean)
        return gather([scalars](int, quint32 slot) { return scalars[slot] != 0 ? 1.0 : 0.0; });
    // Other kinds, such as text, are converted one by one by number, which looks up the slot again
    // from the row.
    return gather([this, col](int row, quint32) { return number(row, col); });
}

QByteArray MemTable::bytes(int row, int col) const
{
    return value(row, col).toByteArray();
}

QVariant MemTable::fieldValue(QStringView name) const
{
    const int col = fieldIndex(name);
    // An unknown field name gives an invalid variant, the same as a null value.
    return col < 0 ? QVariant() : value(col);
}

} // namespace core
