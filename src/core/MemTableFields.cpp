/*
 * Translates between data-set type names, DataType values and field kinds. A type together with
 * its size, precision and attributes selects a kind, and a kind gives back a natural type, so a
 * field that knows just its kind can still report a type and matching attributes. The group tests
 * sort kinds by how their values are handled, and a strict parser turns date text into a
 * QDateTime. None of these functions keeps state between calls.
 */
#include "core/MemTable.h"

#include <array>

// Column types: the data-set type names, the field kinds they map to, and
// the field definitions of a table.

namespace core
{

namespace
{

// Pairs a type with its name; the type member serves the search by name, while the search by type
// relies on position.
struct TypeName {
    DataType type;
    const char *name;
};

// The order must follow the numeric values of DataType, since DataTypeName uses the value as an
// index. A new type needs its row at the matching place and a larger array size.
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
// Largest declared size that still gives a plain text or byte kind: 32767 stays Text, 32768
// becomes Memo.
constexpr int MemoSize = 32767;

} // namespace

// Values beyond the table are reported as "Unknown" instead of being read out of bounds.
QString DataTypeName(DataType type)
{
    const auto i = std::size_t(type);
    return i < TypeNames.size() ? QString::fromLatin1(TypeNames[i].name) : QStringLiteral("Unknown");
}

// Linear search that ignores case. On an unknown name *type is left untouched, so a caller must
// check the result or set a default beforehand.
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

// Chooses the storage kind for a declared column. Size matters just for AnsiString, WideString and
// ByteString, precision just for BCD, and types without a kind of their own end as None.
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
        // The attribute turns only Int32 and UInt32 into AutoInc; on the other integer types it
        // has no effect here.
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
        // Precision 18 still gives ShortDecimal, 19 gives LongDecimal. FmtBCD below is long
        // whatever its precision.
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
        // Size is tested before the fixed flag, so an oversized fixed-length column becomes a memo
        // too.
        return size > MemoSize ? FieldKind::Memo : (fixed ? FieldKind::FixedText : FieldKind::Text);
    case DataType::WideString:
        return size > MemoSize ? FieldKind::WideMemo
                               : (fixed ? FieldKind::FixedWideText : FieldKind::WideText);
    case DataType::Memo:
        return FieldKind::Memo;
    case DataType::HMemo:
        return FieldKind::LargeMemo;
    case DataType::WideMemo:
    // Both wide memo types share one kind, unlike Memo and HMemo; going back through
    // NaturalDataType therefore yields WideMemo for either.
    case DataType::WideHMemo:
        return FieldKind::WideMemo;
    case DataType::XML:
        return FieldKind::Xml;
    case DataType::ByteString:
        return size > MemoSize ? FieldKind::Blob : (fixed ? FieldKind::Bytes : FieldKind::VarBytes);
    case DataType::Blob:
        return FieldKind::Blob;
    case DataType::HBlob:
    // HBFile shares a kind with HBlob, and the way back yields HBlob.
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

// Reverse of KindForDataType, though not an exact one, because several types can share a kind.
// What the type alone cannot carry, such as fixed length or auto-increment, is supplied by
// effectiveAttributes. The switch has no default label, which lets a compiler warn when a new kind
// is not handled.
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
        // An AutoInc field made from UInt32 also comes back as Int32, unless its FieldDef still
        // holds the declared type.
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
    // Reached only by a value that matches none of the enumerators above.
    return DataType::Unknown;
}

// Covers narrow and wide text, memos and XML alike.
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

// Wider than IsBlobKind, which leaves out the Bytes and VarBytes kinds.
bool IsBytesKind(FieldKind kind)
{
    return kind == FieldKind::Bytes || kind == FieldKind::VarBytes || kind == FieldKind::Blob ||
           kind == FieldKind::LargeBlob;
}

// Includes AutoInc and Reference, so row references are classed with the numbers.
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

// Counts Currency and both decimal kinds as well as the binary floating-point ones, so a true
// result does not mean the value is held as a double.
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

// Memos do not count as blobs here, however large they are.
bool IsBlobKind(FieldKind kind)
{
    return kind == FieldKind::Blob || kind == FieldKind::LargeBlob;
}

// Reads fixed positions and accepts no surrounding blanks, missing seconds or zone suffix. *out is
// written only on success, and the result is in local time, the QDateTime default.
bool ParseDateTimeText(QStringView text, QDateTime *out)
{
    // yyyy-MM-dd, then optionally " " or "T", hh:mm:ss and ".z" to ".zzz".
    auto digits = [&](qsizetype at, int n, int *v) {
        // Checking the length here lets callers ask for digits at a position before they know the
        // text reaches that far.
        if (at + n > text.size())
            return false;
        int r = 0;
        for (int i = 0; i < n; ++i) {
            const char16_t c = text[at + i].unicode();
            // Only ASCII digits pass; digits of other scripts are refused.
            if (c < u'0' || c > u'9')
                return false;
            r = r * 10 + (c - u'0');
        }
        *v = r;
        return true;
    };
    int y, mo, d, h = 0, mi = 0, s = 0, ms = 0;
    // The order of the tests matters: the length is checked before text[4] and text[7] are read,
    // as four digits alone prove just four characters.
    if (!digits(0, 4, &y) || text.size() < 10 || text[4] != u'-' || !digits(5, 2, &mo) || text[7] != u'-' ||
        !digits(8, 2, &d))
        return false;
    if (text.size() > 10) {
        // Once a separator follows the date, the full hh:mm:ss is required, so "2024-01-02 03:04"
        // is refused.
        if ((text[10] != u' ' && text[10] != u'T') || !digits(11, 2, &h) || text.size() < 19 ||
            text[13] != u':' || !digits(14, 2, &mi) || text[16] != u':' || !digits(17, 2, &s))
            return false;
        if (text.size() > 19) {
            // Length 20 would be a dot without digits, and beyond 23 there would be more than
            // three of them.
            if (text[19] != u'.' || text.size() == 20 || text.size() > 23)
                return false;
            int frac = 0;
            const int n = int(text.size() - 20);
            if (!digits(20, n, &frac))
                return false;
            // Scales the fraction to milliseconds by its digit count: ".5" gives 500, ".25" gives
            // 250 and ".125" gives 125.
            ms = n == 1 ? frac * 100 : n == 2 ? frac * 10 : frac;
        }
    }
    // The digits may still name an impossible moment, such as 2023-02-29 or 24:00:00; the validity
    // tests reject those.
    const QDate date(y, mo, d);
    const QTime time(h, mi, s, ms);
    if (!date.isValid() || !time.isValid())
        return false;
    *out = QDateTime(date, time);
    return true;
}

// A declared type wins, which keeps distinctions the kind has lost, such as HBFile against HBlob.
DataType FieldDef::effectiveDataType() const
{
    return dataType != DataType::Unknown ? dataType : NaturalDataType(kind);
}

// Adds the flags that the kind implies and never clears a declared one. With them, AutoInc
// reported as Int32 maps back to AutoInc in KindForDataType.
quint32 FieldDef::effectiveAttributes() const
{
    quint32 a = attributes;
    if (kind == FieldKind::FixedText || kind == FieldKind::FixedWideText || kind == FieldKind::Bytes)
        a |= FieldAttr::FixedLen;
    if (kind == FieldKind::AutoInc)
        a |= FieldAttr::AutoInc;
    return a;
}

} // namespace core
