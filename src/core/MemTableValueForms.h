#pragma once

// How the memory table keeps a column's values: the storage form of each
// field kind and the packed form of date-times. Shared by the table's own
// source files only.

#include "core/MemTable.h"

namespace core::memtable
{

constexpr qint64 MSecsPerDay = 86400000;

enum class Storage : quint8 { None, Scalar, Text, Bytes };

inline Storage StorageOf(FieldKind kind)
{
    if (kind == FieldKind::None)
        return Storage::None;
    if (IsTextKind(kind) || kind == FieldKind::Guid || kind == FieldKind::Interval)
        return Storage::Text;
    if (IsBytesKind(kind))
        return Storage::Bytes;
    return Storage::Scalar;
}

inline bool IsDateTimeKind(FieldKind kind)
{
    return kind == FieldKind::DateTime || kind == FieldKind::TimeStamp;
}

inline qint64 PackDateTime(const QDateTime &dt)
{
    return dt.date().toJulianDay() * MSecsPerDay + dt.time().msecsSinceStartOfDay();
}

inline QDateTime UnpackDateTime(qint64 packed)
{
    qint64 day = packed / MSecsPerDay;
    qint64 ms = packed % MSecsPerDay;
    if (ms < 0) {
        ms += MSecsPerDay;
        --day;
    }
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

} // namespace core::memtable
