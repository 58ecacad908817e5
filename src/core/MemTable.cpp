#include "core/MemTable.h"

#include <QUuid>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace core
{

namespace
{

struct TypeName {
    DataType type;
    const char *name;
};

constexpr std::array<TypeName, 41> TypeNames{{
    {DataType::Unknown, "Unknown"},
    {DataType::Boolean, "Boolean"},
    {DataType::SByte, "SByte"},
    {DataType::Int16, "Int16"},
    {DataType::Int32, "Int32"},
    {DataType::Int64, "Int64"},
    {DataType::Byte, "Byte"},
    {DataType::UInt16, "UInt16"},
    {DataType::UInt32, "UInt32"},
    {DataType::UInt64, "UInt64"},
    {DataType::Single, "Single"},
    {DataType::Double, "Double"},
    {DataType::Extended, "Extended"},
    {DataType::Currency, "Currency"},
    {DataType::BCD, "BCD"},
    {DataType::FmtBCD, "FmtBCD"},
    {DataType::DateTime, "DateTime"},
    {DataType::Time, "Time"},
    {DataType::Date, "Date"},
    {DataType::DateTimeStamp, "DateTimeStamp"},
    {DataType::AnsiString, "AnsiString"},
    {DataType::WideString, "WideString"},
    {DataType::Memo, "Memo"},
    {DataType::HMemo, "HMemo"},
    {DataType::WideMemo, "WideMemo"},
    {DataType::WideHMemo, "WideHMemo"},
    {DataType::XML, "XML"},
    {DataType::ByteString, "ByteString"},
    {DataType::Blob, "Blob"},
    {DataType::HBlob, "HBlob"},
    {DataType::HBFile, "HBFile"},
    {DataType::GUID, "GUID"},
    {DataType::ParentRowRef, "ParentRowRef"},
    {DataType::TimeIntervalFull, "TimeIntervalFull"},
    {DataType::TimeIntervalYM, "TimeIntervalYM"},
    {DataType::TimeIntervalDS, "TimeIntervalDS"},
    {DataType::RowSetRef, "RowSetRef"},
    {DataType::CursorRef, "CursorRef"},
    {DataType::RowRef, "RowRef"},
    {DataType::ArrayRef, "ArrayRef"},
    {DataType::Object, "Object"},
}};

// A short decimal ("BCD") holds up to 18 digits; wider ones become long decimals.
constexpr int ShortDecimalDigits = 18;
constexpr int MemoSize = 32767;
constexpr qint64 MSecsPerDay = 86400000;

enum class Storage : quint8 { None, Scalar, Text, Bytes };

Storage StorageOf(FieldKind kind)
{
    if (kind == FieldKind::None)
        return Storage::None;
    if (IsTextKind(kind) || kind == FieldKind::Guid || kind == FieldKind::Interval)
        return Storage::Text;
    if (IsBytesKind(kind))
        return Storage::Bytes;
    return Storage::Scalar;
}

bool IsDateTimeKind(FieldKind kind)
{
    return kind == FieldKind::DateTime || kind == FieldKind::TimeStamp;
}

qint64 PackDateTime(const QDateTime &dt)
{
    return dt.date().toJulianDay() * MSecsPerDay + dt.time().msecsSinceStartOfDay();
}

QDateTime UnpackDateTime(qint64 packed)
{
    qint64 day = packed / MSecsPerDay;
    qint64 ms = packed % MSecsPerDay;
    if (ms < 0) {
        ms += MSecsPerDay;
        --day;
    }
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

} // namespace

QString DataTypeName(DataType type)
{
    const auto i = std::size_t(type);
    return i < TypeNames.size() ? QString::fromLatin1(TypeNames[i].name) : QStringLiteral("Unknown");
}

bool DataTypeFromName(QStringView name, DataType *type)
{
    for (const TypeName &t : TypeNames) {
        if (name.compare(QLatin1StringView(t.name), Qt::CaseInsensitive) == 0) {
            *type = t.type;
            return true;
        }
    }
    return false;
}

FieldKind KindForDataType(DataType type, int size, quint32 attributes, int precision)
{
    const bool fixed = attributes & FieldAttr::FixedLen;
    const bool autoInc = attributes & FieldAttr::AutoInc;
    switch (type) {
    case DataType::Boolean:
        return FieldKind::Boolean;
    case DataType::SByte:
        return FieldKind::Int8;
    case DataType::Int16:
        return FieldKind::Int16;
    case DataType::Int32:
        return autoInc ? FieldKind::AutoInc : FieldKind::Int32;
    case DataType::Int64:
        return FieldKind::Int64;
    case DataType::Byte:
        return FieldKind::UInt8;
    case DataType::UInt16:
        return FieldKind::UInt16;
    case DataType::UInt32:
        return autoInc ? FieldKind::AutoInc : FieldKind::UInt32;
    case DataType::UInt64:
        return FieldKind::UInt64;
    case DataType::Single:
        return FieldKind::Single;
    case DataType::Double:
        return FieldKind::Double;
    case DataType::Extended:
        return FieldKind::Extended;
    case DataType::Currency:
        return FieldKind::Currency;
    case DataType::BCD:
        return precision > ShortDecimalDigits ? FieldKind::LongDecimal : FieldKind::ShortDecimal;
    case DataType::FmtBCD:
        return FieldKind::LongDecimal;
    case DataType::DateTime:
        return FieldKind::DateTime;
    case DataType::Time:
        return FieldKind::Time;
    case DataType::Date:
        return FieldKind::Date;
    case DataType::DateTimeStamp:
        return FieldKind::TimeStamp;
    case DataType::AnsiString:
        return size > MemoSize ? FieldKind::Memo : (fixed ? FieldKind::FixedText : FieldKind::Text);
    case DataType::WideString:
        return size > MemoSize ? FieldKind::WideMemo
                               : (fixed ? FieldKind::FixedWideText : FieldKind::WideText);
    case DataType::Memo:
        return FieldKind::Memo;
    case DataType::HMemo:
        return FieldKind::LargeMemo;
    case DataType::WideMemo:
    case DataType::WideHMemo:
        return FieldKind::WideMemo;
    case DataType::XML:
        return FieldKind::Xml;
    case DataType::ByteString:
        return size > MemoSize ? FieldKind::Blob : (fixed ? FieldKind::Bytes : FieldKind::VarBytes);
    case DataType::Blob:
        return FieldKind::Blob;
    case DataType::HBlob:
    case DataType::HBFile:
        return FieldKind::LargeBlob;
    case DataType::GUID:
        return FieldKind::Guid;
    case DataType::ParentRowRef:
        return FieldKind::Reference;
    case DataType::TimeIntervalFull:
    case DataType::TimeIntervalYM:
    case DataType::TimeIntervalDS:
        return FieldKind::Interval;
    default:
        return FieldKind::None;
    }
}

DataType NaturalDataType(FieldKind kind)
{
    switch (kind) {
    case FieldKind::None:
        return DataType::Unknown;
    case FieldKind::Boolean:
        return DataType::Boolean;
    case FieldKind::Int8:
        return DataType::SByte;
    case FieldKind::Int16:
        return DataType::Int16;
    case FieldKind::Int32:
        return DataType::Int32;
    case FieldKind::Int64:
        return DataType::Int64;
    case FieldKind::UInt8:
        return DataType::Byte;
    case FieldKind::UInt16:
        return DataType::UInt16;
    case FieldKind::UInt32:
        return DataType::UInt32;
    case FieldKind::UInt64:
        return DataType::UInt64;
    case FieldKind::AutoInc:
        return DataType::Int32;
    case FieldKind::Single:
        return DataType::Single;
    case FieldKind::Double:
        return DataType::Double;
    case FieldKind::Extended:
        return DataType::Extended;
    case FieldKind::Currency:
        return DataType::Currency;
    case FieldKind::ShortDecimal:
        return DataType::BCD;
    case FieldKind::LongDecimal:
        return DataType::FmtBCD;
    case FieldKind::DateTime:
        return DataType::DateTime;
    case FieldKind::Time:
        return DataType::Time;
    case FieldKind::Date:
        return DataType::Date;
    case FieldKind::TimeStamp:
        return DataType::DateTimeStamp;
    case FieldKind::Text:
    case FieldKind::FixedText:
        return DataType::AnsiString;
    case FieldKind::Memo:
        return DataType::Memo;
    case FieldKind::LargeMemo:
        return DataType::HMemo;
    case FieldKind::WideText:
    case FieldKind::FixedWideText:
        return DataType::WideString;
    case FieldKind::WideMemo:
        return DataType::WideMemo;
    case FieldKind::Xml:
        return DataType::XML;
    case FieldKind::Bytes:
    case FieldKind::VarBytes:
        return DataType::ByteString;
    case FieldKind::Blob:
        return DataType::Blob;
    case FieldKind::LargeBlob:
        return DataType::HBlob;
    case FieldKind::Guid:
        return DataType::GUID;
    case FieldKind::Reference:
        return DataType::ParentRowRef;
    case FieldKind::Interval:
        return DataType::TimeIntervalFull;
    }
    return DataType::Unknown;
}

bool IsTextKind(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Text:
    case FieldKind::FixedText:
    case FieldKind::Memo:
    case FieldKind::LargeMemo:
    case FieldKind::WideText:
    case FieldKind::FixedWideText:
    case FieldKind::WideMemo:
    case FieldKind::Xml:
        return true;
    default:
        return false;
    }
}

bool IsBytesKind(FieldKind kind)
{
    return kind == FieldKind::Bytes || kind == FieldKind::VarBytes || kind == FieldKind::Blob ||
           kind == FieldKind::LargeBlob;
}

bool IsIntegerKind(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Int8:
    case FieldKind::Int16:
    case FieldKind::Int32:
    case FieldKind::Int64:
    case FieldKind::UInt8:
    case FieldKind::UInt16:
    case FieldKind::UInt32:
    case FieldKind::UInt64:
    case FieldKind::AutoInc:
    case FieldKind::Reference:
        return true;
    default:
        return false;
    }
}

bool IsFloatKind(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Single:
    case FieldKind::Double:
    case FieldKind::Extended:
    case FieldKind::Currency:
    case FieldKind::ShortDecimal:
    case FieldKind::LongDecimal:
        return true;
    default:
        return false;
    }
}

bool IsBlobKind(FieldKind kind)
{
    return kind == FieldKind::Blob || kind == FieldKind::LargeBlob;
}

bool ParseDateTimeText(QStringView text, QDateTime *out)
{
    // yyyy-MM-dd, then optionally " " or "T", hh:mm:ss and ".z" to ".zzz".
    auto digits = [&](qsizetype at, int n, int *v) {
        if (at + n > text.size())
            return false;
        int r = 0;
        for (int i = 0; i < n; ++i) {
            const char16_t c = text[at + i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            r = r * 10 + (c - u'0');
        }
        *v = r;
        return true;
    };
    int y, mo, d, h = 0, mi = 0, s = 0, ms = 0;
    if (!digits(0, 4, &y) || text.size() < 10 || text[4] != u'-' || !digits(5, 2, &mo) || text[7] != u'-' ||
        !digits(8, 2, &d))
        return false;
    if (text.size() > 10) {
        if ((text[10] != u' ' && text[10] != u'T') || !digits(11, 2, &h) || text.size() < 19 ||
            text[13] != u':' || !digits(14, 2, &mi) || text[16] != u':' || !digits(17, 2, &s))
            return false;
        if (text.size() > 19) {
            if (text[19] != u'.' || text.size() == 20 || text.size() > 23)
                return false;
            int frac = 0;
            const int n = int(text.size() - 20);
            if (!digits(20, n, &frac))
                return false;
            ms = n == 1 ? frac * 100 : n == 2 ? frac * 10 : frac;
        }
    }
    const QDate date(y, mo, d);
    const QTime time(h, mi, s, ms);
    if (!date.isValid() || !time.isValid())
        return false;
    *out = QDateTime(date, time);
    return true;
}

DataType FieldDef::effectiveDataType() const
{
    return dataType != DataType::Unknown ? dataType : NaturalDataType(kind);
}

quint32 FieldDef::effectiveAttributes() const
{
    quint32 a = attributes;
    if (kind == FieldKind::FixedText || kind == FieldKind::FixedWideText || kind == FieldKind::Bytes)
        a |= FieldAttr::FixedLen;
    if (kind == FieldKind::AutoInc)
        a |= FieldAttr::AutoInc;
    return a;
}

// ---------------------------------------------------------------------------

MemTable::MemTable(const QString &tableName) : m_tableName(tableName) {}

MemTable::~MemTable()
{
    const auto listeners = m_listeners;
    for (MemTableListener *l : listeners)
        l->tableDestroyed();
}

MemTable::MemTable(MemTable &&other) noexcept : m_tableName(other.m_tableName)
{
    other.notifyReset(true);
    moveContentFrom(other);
    other.notifyReset(false);
}

MemTable &MemTable::operator=(MemTable &&other) noexcept
{
    if (this != &other)
        takeOver(other);
    return *this;
}

void MemTable::takeOver(MemTable &other)
{
    if (this == &other)
        return;
    notifyReset(true);
    other.notifyReset(true);
    if (m_tableName.isEmpty())
        m_tableName = other.m_tableName;
    moveContentFrom(other);
    other.notifyReset(false);
    notifyReset(false);
}

void MemTable::moveContentFrom(MemTable &other)
{
    m_open = other.m_open;
    m_fields = std::move(other.m_fields);
    m_columns = std::move(other.m_columns);
    m_slotCount = other.m_slotCount;
    m_slotCapacity = other.m_slotCapacity;
    m_freeSlots = std::move(other.m_freeSlots);
    m_entries = std::move(other.m_entries);
    m_visible = std::move(other.m_visible);
    m_cursor = other.m_cursor;
    m_eof = other.m_eof;
    m_bof = other.m_bof;
    m_editState = other.m_editState;
    m_editSlot = other.m_editSlot;
    other.resetContent();
}

void MemTable::resetContent()
{
    m_open = false;
    m_fields.clear();
    m_columns.clear();
    m_slotCount = 0;
    m_slotCapacity = 0;
    m_freeSlots = {};
    m_entries = PodVector<Entry>();
    m_visible = PodVector<quint32>();
    m_cursor = -1;
    m_eof = true;
    m_bof = true;
    m_editState = EditState::Browse;
    m_editSlot = NoSlot;
}

void MemTable::notifyReset(bool before)
{
    const auto listeners = m_listeners;
    for (MemTableListener *l : listeners) {
        if (before)
            l->tableAboutToBeReset();
        else
            l->tableReset();
    }
}

void MemTable::create(const QList<FieldDef> &fields)
{
    notifyReset(true);
    resetContent();
    m_fields = fields;
    m_columns.resize(fields.size());
    for (qsizetype i = 0; i < fields.size(); ++i) {
        m_columns[i].kind = fields[i].kind;
        m_columns[i].storage = quint8(StorageOf(fields[i].kind));
    }
    m_open = true;
    notifyReset(false);
}

void MemTable::close()
{
    if (!m_open && m_fields.isEmpty())
        return;
    notifyReset(true);
    resetContent();
    notifyReset(false);
}

MemTable::EditState MemTable::state() const
{
    return m_open ? m_editState : EditState::Inactive;
}

int MemTable::fieldIndex(QStringView name) const
{
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        if (name.compare(m_fields[i].name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

MemTable::RowState MemTable::rowState(int row) const
{
    if (row < 0 || row >= rowCount())
        return RowState::Unchanged;
    switch (m_entries[m_visible[row]].state) {
    case EntryState::Inserted:
        return RowState::Inserted;
    case EntryState::Modified:
        return RowState::Modified;
    case EntryState::Deleted:
        return RowState::Deleted;
    default:
        return RowState::Unchanged;
    }
}

// --- slots -----------------------------------------------------------------

quint32 MemTable::newSlot()
{
    if (!m_freeSlots.empty()) {
        const quint32 slot = m_freeSlots.back();
        m_freeSlots.pop_back();
        for (int c = 0; c < fieldCount(); ++c)
            setNullAt(slot, c, true);
        return slot;
    }
    if (m_slotCount == m_slotCapacity)
        reserveSlots(m_slotCapacity < 16 ? 16 : std::size_t(m_slotCapacity) * 2);
    return m_slotCount++; // the null bits of unused slots are set already
}

void MemTable::reserveSlots(std::size_t count)
{
    if (count <= m_slotCapacity)
        return;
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
        std::size_t w = col.nulls.size();
        col.nulls.resize(words);
        for (; w < words; ++w)
            col.nulls[w] = ~quint64(0);
    }
    m_slotCapacity = quint32(count);
}

void MemTable::freeSlot(quint32 slot)
{
    if (slot != NoSlot)
        m_freeSlots.push_back(slot);
}

void MemTable::setNullAt(quint32 slot, int col, bool null)
{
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
        setNullAt(to, c, nullAt(from, c));
        switch (Storage(col.storage)) {
        case Storage::Scalar:
            col.scalars[to] = col.scalars[from];
            break;
        case Storage::Text:
        case Storage::Bytes:
            col.spans[to] = col.spans[from];
            break; // arenas are append-only
        case Storage::None:
            break;
        }
    }
}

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
            if (col.scalars[a] != col.scalars[b])
                return false;
            break;
        case Storage::Text: {
            const Span sa = col.spans[a], sb = col.spans[b];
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

bool MemTable::storeValue(quint32 slot, int col, const QVariant &value)
{
    const FieldKind kind = m_columns[col].kind;
    if (kind == FieldKind::None)
        return !value.isValid() || value.isNull();
    if (!value.isValid() || value.isNull()) {
        setNullAt(slot, col, true);
        return true;
    }
    Column &c = m_columns[col];
    switch (StorageOf(kind)) {
    case Storage::Text:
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
        if (kind == FieldKind::Single)
            d = double(float(d));
        raw = std::bit_cast<quint64>(d);
    } else if (kind == FieldKind::Date) {
        QDate d = value.toDate();
        if (value.metaType() == QMetaType::fromType<QString>())
            d = QDate::fromString(value.toString(), Qt::ISODate);
        ok = d.isValid();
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
    if (!ok)
        return false;
    c.scalars[slot] = raw;
    setNullAt(slot, col, false);
    return true;
}

QVariant MemTable::valueAt(quint32 slot, int col) const
{
    const Column &c = m_columns[col];
    if (c.kind == FieldKind::None || nullAt(slot, col))
        return {};
    switch (Storage(c.storage)) {
    case Storage::Text: {
        const Span s = c.spans[slot];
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
        return std::bit_cast<double>(raw);
    }
}

QVariantList MemTable::slotValues(quint32 slot) const
{
    QVariantList values;
    values.reserve(fieldCount());
    for (int c = 0; c < fieldCount(); ++c)
        values.append(valueAt(slot, c));
    return values;
}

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
    if (row < 0 || row >= rowCount() || col < 0 || col >= fieldCount())
        return true;
    return m_columns[col].kind == FieldKind::None || nullAt(slotOfRow(row), col);
}

QString MemTable::text(int row, int col) const
{
    if (isNull(row, col))
        return {};
    const Column &c = m_columns[col];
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
    const qsizetype n = rows ? count : rowCount;
    for (qsizetype i = 0; i < n; ++i) {
        const int row = rows ? rows[i] : int(i);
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
    if (IsIntegerKind(c.kind))
        return gather([scalars](int, quint32 slot) { return double(qint64(scalars[slot])); });
    if (c.kind == FieldKind::Boolean)
        return gather([scalars](int, quint32 slot) { return scalars[slot] != 0 ? 1.0 : 0.0; });
    return gather([this, col](int row, quint32) { return number(row, col); });
}

QByteArray MemTable::bytes(int row, int col) const
{
    return value(row, col).toByteArray();
}

QVariant MemTable::fieldValue(QStringView name) const
{
    const int col = fieldIndex(name);
    return col < 0 ? QVariant() : value(col);
}

// --- cursor ------------------------------------------------------------------

void MemTable::setCursor(int row)
{
    const int old = m_cursor;
    m_cursor = row;
    if (old != row) {
        const auto listeners = m_listeners;
        for (MemTableListener *l : listeners)
            l->currentRowChanged(row);
    }
}

bool MemTable::setCurrentRow(int row)
{
    if (row < 0 || row >= rowCount())
        return false;
    if (row != m_cursor && m_editSlot != NoSlot && !post())
        return false;
    m_eof = false;
    m_bof = false;
    setCursor(row);
    return true;
}

bool MemTable::first()
{
    if (m_editSlot != NoSlot && !post()) // navigation leaves edit mode, as moving does
        return false;
    if (rowCount() == 0) {
        m_eof = m_bof = true;
        return false;
    }
    const bool ok = setCurrentRow(0);
    m_bof = true;
    return ok;
}

bool MemTable::last()
{
    if (m_editSlot != NoSlot && !post())
        return false;
    if (rowCount() == 0) {
        m_eof = m_bof = true;
        return false;
    }
    const bool ok = setCurrentRow(rowCount() - 1);
    m_eof = true;
    return ok;
}

bool MemTable::next()
{
    if (m_cursor + 1 >= rowCount()) {
        if (m_editSlot != NoSlot && !post())
            return false;
        m_eof = true;
        return false;
    }
    return setCurrentRow(m_cursor + 1);
}

bool MemTable::prior()
{
    if (m_cursor <= 0) {
        if (m_editSlot != NoSlot && !post())
            return false;
        m_bof = true;
        return false;
    }
    return setCurrentRow(m_cursor - 1);
}

// --- editing -----------------------------------------------------------------

void MemTable::rebuildVisible()
{
    m_visible.clear();
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].state != EntryState::Deleted)
            m_visible.push_back(quint32(i));
    }
}

void MemTable::append()
{
    if (!m_open)
        return;
    if (m_editSlot != NoSlot && !post())
        return;
    const int row = rowCount();
    const auto listeners = m_listeners;
    for (MemTableListener *l : listeners)
        l->rowsAboutToBeInserted(row, row);
    m_editSlot = newSlot();
    m_entries.push_back({NoSlot, NoSlot, EntryState::Pending});
    m_visible.push_back(quint32(m_entries.size() - 1));
    m_editState = EditState::Insert;
    m_eof = m_bof = false;
    m_cursor = row;
    for (MemTableListener *l : listeners)
        l->rowsInserted(row, row);
    for (MemTableListener *l : listeners)
        l->currentRowChanged(row);
}

void MemTable::insert()
{
    if (!m_open)
        return;
    if (m_editSlot != NoSlot && !post())
        return;
    if (m_cursor < 0) {
        append();
        return;
    }
    const int row = m_cursor;
    const auto listeners = m_listeners;
    for (MemTableListener *l : listeners)
        l->rowsAboutToBeInserted(row, row);
    m_editSlot = newSlot();
    const quint32 at = m_visible[row];
    m_entries.insert(at, {NoSlot, NoSlot, EntryState::Pending});
    rebuildVisible();
    m_editState = EditState::Insert;
    m_eof = m_bof = false;
    for (MemTableListener *l : listeners)
        l->rowsInserted(row, row);
    for (MemTableListener *l : listeners)
        l->currentRowChanged(row);
}

bool MemTable::edit()
{
    if (!m_open || m_cursor < 0)
        return false;
    if (m_editSlot != NoSlot)
        return true;
    m_editSlot = newSlot();
    copySlot(m_entries[m_visible[m_cursor]].current, m_editSlot);
    m_editState = EditState::Edit;
    return true;
}

bool MemTable::setValue(int col, const QVariant &value)
{
    if (m_editSlot == NoSlot || col < 0 || col >= fieldCount())
        return false;
    if (!storeValue(m_editSlot, col, value))
        return false;
    const int row = m_cursor;
    const auto listeners = m_listeners;
    for (MemTableListener *l : listeners)
        l->rowChanged(row);
    return true;
}

bool MemTable::setFieldValue(QStringView name, const QVariant &value)
{
    return setValue(fieldIndex(name), value);
}

bool MemTable::post()
{
    if (m_editSlot == NoSlot)
        return true;
    if (m_beforePost && !m_beforePost(*this))
        return false;
    if (m_editSlot == NoSlot) // the hook settled the row itself
        return true;
    Entry &e = m_entries[m_visible[m_cursor]];
    if (m_editState == EditState::Insert) {
        e.current = m_editSlot;
        e.state = EntryState::Inserted;
    } else if (slotsEqual(e.current, m_editSlot)) {
        freeSlot(m_editSlot); // nothing changed: no change to log
    } else if (e.state == EntryState::Unchanged) {
        e.original = e.current;
        e.current = m_editSlot;
        e.state = EntryState::Modified;
    } else {
        freeSlot(e.current);
        e.current = m_editSlot;
    }
    m_editSlot = NoSlot;
    m_editState = EditState::Browse;
    const int row = m_cursor;
    const auto listeners = m_listeners;
    for (MemTableListener *l : listeners)
        l->rowChanged(row);
    return true;
}

void MemTable::cancel()
{
    if (m_editSlot == NoSlot)
        return;
    const int row = m_cursor;
    const auto listeners = m_listeners;
    if (m_editState == EditState::Insert) {
        for (MemTableListener *l : listeners)
            l->rowsAboutToBeRemoved(row, row);
        freeSlot(m_editSlot);
        m_editSlot = NoSlot;
        m_editState = EditState::Browse;
        m_entries.erase(m_visible[row]);
        rebuildVisible();
        m_cursor = std::min(row, rowCount() - 1);
        m_eof = m_bof = m_cursor < 0;
        for (MemTableListener *l : listeners)
            l->rowsRemoved(row, row);
        for (MemTableListener *l : listeners)
            l->currentRowChanged(m_cursor);
        return;
    }
    freeSlot(m_editSlot);
    m_editSlot = NoSlot;
    m_editState = EditState::Browse;
    for (MemTableListener *l : listeners)
        l->rowChanged(row);
}

bool MemTable::remove()
{
    if (!m_open || m_cursor < 0)
        return false;
    if (m_editSlot != NoSlot) {
        const bool wasInsert = m_editState == EditState::Insert;
        cancel();
        if (wasInsert)
            return true; // the new row was the one to go
    }
    const int row = m_cursor;
    const auto listeners = m_listeners;
    for (MemTableListener *l : listeners)
        l->rowsAboutToBeRemoved(row, row);
    const quint32 at = m_visible[row];
    Entry &e = m_entries[at];
    switch (e.state) {
    case EntryState::Inserted:
        freeSlot(e.current);
        m_entries.erase(at);
        break;
    case EntryState::Modified:
        freeSlot(e.current);
        e.current = e.original;
        e.state = EntryState::Deleted;
        break;
    default:
        e.original = e.current;
        e.state = EntryState::Deleted;
        break;
    }
    rebuildVisible();
    m_cursor = std::min(row, rowCount() - 1);
    m_eof = m_bof = m_cursor < 0;
    for (MemTableListener *l : listeners)
        l->rowsRemoved(row, row);
    for (MemTableListener *l : listeners)
        l->currentRowChanged(m_cursor);
    return true;
}

// --- change log ----------------------------------------------------------------

bool MemTable::hasChanges() const
{
    return changeCount() > 0;
}

int MemTable::changeCount() const
{
    int n = 0;
    for (const Entry &e : m_entries) {
        if (e.state == EntryState::Inserted || e.state == EntryState::Modified ||
            e.state == EntryState::Deleted)
            ++n;
    }
    return n;
}

QList<MemTable::ChangedRow> MemTable::changes() const
{
    QList<ChangedRow> out;
    int shown = 0;
    for (const Entry &e : m_entries) {
        const bool visible = e.state != EntryState::Deleted;
        switch (e.state) {
        case EntryState::Inserted:
            out.append({RowState::Inserted, shown, slotValues(e.current), {}});
            break;
        case EntryState::Modified:
            out.append({RowState::Modified, shown, slotValues(e.current), slotValues(e.original)});
            break;
        case EntryState::Deleted: {
            QVariantList original = slotValues(e.original);
            out.append({RowState::Deleted, -1, original, original});
            break;
        }
        default:
            break;
        }
        if (visible)
            ++shown;
    }
    return out;
}

void MemTable::acceptChanges()
{
    PodVector<Entry> kept;
    kept.reserve(m_entries.size());
    for (Entry &e : m_entries) {
        switch (e.state) {
        case EntryState::Deleted:
            freeSlot(e.original);
            break;
        case EntryState::Modified:
            freeSlot(e.original);
            e.original = NoSlot;
            e.state = EntryState::Unchanged;
            kept.push_back(e);
            break;
        case EntryState::Inserted:
            e.state = EntryState::Unchanged;
            kept.push_back(e);
            break;
        default:
            kept.push_back(e);
            break;
        }
    }
    m_entries = std::move(kept);
    rebuildVisible();
}

// --- memory ------------------------------------------------------------------

qint64 MemTable::bytesUsed() const
{
    qint64 n = sizeof(MemTable);
    for (const FieldDef &f : m_fields) {
        n += sizeof(FieldDef) +
             (f.name.capacity() + f.caption.capacity() + f.sourceName.capacity() +
              f.originTabName.capacity() + f.originColName.capacity() + f.sourceDataTypeName.capacity()) *
                 2;
    }
    for (const Column &c : m_columns) {
        n += sizeof(Column) + qint64(c.scalars.capacity() * sizeof(quint64)) +
             qint64(c.spans.capacity() * sizeof(Span)) + qint64(c.chars.capacity() * sizeof(char16_t)) +
             qint64(c.octets.capacity()) + qint64(c.nulls.capacity() * sizeof(quint64));
    }
    n += qint64(m_entries.capacity() * sizeof(Entry) + m_visible.capacity() * sizeof(quint32) +
                m_freeSlots.capacity() * sizeof(quint32));
    return n;
}

void MemTable::squeeze()
{
    for (Column &c : m_columns) {
        if (!c.scalars.empty())
            c.scalars.resize(m_slotCount);
        if (!c.spans.empty())
            c.spans.resize(m_slotCount);
        c.nulls.resize((std::size_t(m_slotCount) + 63) / 64);
        c.scalars.shrink_to_fit();
        c.spans.shrink_to_fit();
        c.chars.shrink_to_fit();
        c.octets.shrink_to_fit();
        c.nulls.shrink_to_fit();
    }
    m_entries.shrink_to_fit();
    m_visible.shrink_to_fit();
    m_slotCapacity = m_slotCount;
}

void MemTable::addListener(MemTableListener *listener)
{
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void MemTable::removeListener(MemTableListener *listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

} // namespace core
