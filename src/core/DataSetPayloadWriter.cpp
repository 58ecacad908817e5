/*
 * Builds the document as bytes in one growing buffer, m_out. begin opens the JSON and lists the
 * columns, each addRow appends one row object, and finishDocument closes the brackets and hands
 * the buffer over. Row values go through writeValue, which picks the JSON form from the column's
 * kind and appends nothing when the value does not fit it. m_begun and m_rowCount carry the state
 * between calls: whether a document is open, and which RowID comes next. WriteDocument runs the
 * whole sequence over a table, and takeWritten lets a caller drain the buffer between rows.
 */
#include "core/DataSetPayload.h"
#include "core/DataSetPayloadFormat.h"

#include "core/MemTableFiller.h"

#include <QDateTime>
#include <QUuid>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

// The writer of the data-set payload: a memory table's columns and rows as
// the JSON document the server reads, and its Base64 form.

namespace core
{

using namespace payload;

namespace
{

// --- Writer helpers --------------------------------------------------------------

void AppendHex4(QByteArray &out, char16_t u)
{
    static const char Hex[] = "0123456789ABCDEF";
    out.append("\\u", 2);
    out.append(Hex[(u >> 12) & 0xF]);
    out.append(Hex[(u >> 8) & 0xF]);
    out.append(Hex[(u >> 4) & 0xF]);
    out.append(Hex[u & 0xF]);
}

void AppendInt(QByteArray &out, qint64 v)
{
    // 24 bytes hold any 64-bit value, which needs at most 20 characters with its sign. to_chars
    // adds no terminator, so the length comes from r.ptr.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr - buf);
}

void AppendUInt(QByteArray &out, quint64 v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr - buf);
}

// Writes the comma, if one is due, and the quoted key with its colon; the caller must append a
// value straight after. The key is not escaped, so pass only plain literals. `first` belongs to
// the enclosing object and is cleared here.
void AppendKey(QByteArray &out, bool &first, const char *key)
{
    if (!first)
        out.append(',');
    first = false;
    out.append('"');
    out.append(key);
    out.append("\":", 2);
}

// A number in the shortest form that reads back the same, "E" for the exponent.
template <typename Float> void AppendDouble(QByteArray &out, Float v)
{
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    for (char *p = buf; p < r.ptr; ++p) {
        if (*p == 'e')
            *p = 'E';
    }
    out.append(buf, r.ptr - buf);
}

// Plain decimal form: no exponent, no leading zeros, no trailing fraction zeros.
bool NormaliseDecimal(std::string_view in, QByteArray &out)
{
    // Accepts an optional sign, digits and an optional fraction, where one of the two digit runs
    // may be empty: "-007.50" gives -7.5 and ".5" gives 0.5.
    std::size_t i = 0;
    bool negative = false;
    if (i < in.size() && (in[i] == '-' || in[i] == '+')) {
        negative = in[i] == '-';
        ++i;
    }
    const std::size_t intStart = i;
    while (i < in.size() && in[i] >= '0' && in[i] <= '9')
        ++i;
    std::string_view intPart = in.substr(intStart, i - intStart);
    std::string_view fracPart;
    if (i < in.size() && in[i] == '.') {
        const std::size_t fs = ++i;
        while (i < in.size() && in[i] >= '0' && in[i] <= '9')
            ++i;
        fracPart = in.substr(fs, i - fs);
    }
    // Anything left over, such as an exponent, refuses the text. This check stands before the
    // first append, so on false `out` is untouched and the caller can try another form.
    if (i != in.size() || (intPart.empty() && fracPart.empty()))
        return false;
    while (!intPart.empty() && intPart.front() == '0')
        intPart.remove_prefix(1);
    while (!fracPart.empty() && fracPart.back() == '0')
        fracPart.remove_suffix(1);
    // The sign is decided after the zeros are stripped, so "-0.00" comes out as 0 and not -0.
    if (negative && !(intPart.empty() && fracPart.empty()))
        out.append('-');
    if (intPart.empty())
        out.append('0');
    else
        out.append(intPart.data(), qsizetype(intPart.size()));
    if (!fracPart.empty()) {
        out.append('.');
        out.append(fracPart.data(), qsizetype(fracPart.size()));
    }
    return true;
}

// Writes a finite double without an exponent. A maxFraction of 0 or more rounds to that many
// places, while a negative one takes the shortest digits that read back the same. With 4 places,
// 12.5 is first 12.5000 and then loses its zeros in NormaliseDecimal.
void AppendDecimal(QByteArray &out, double v, int maxFraction)
{
    // Fixed notation spells out every place: the largest doubles have 309 integer digits and the
    // smallest need over 320 fraction places, hence the large buffer.
    char buf[400];
    const auto r = maxFraction >= 0
                       ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, maxFraction)
                       : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    NormaliseDecimal(std::string_view(buf, std::size_t(r.ptr - buf)), out);
}

// Pads with zeros on the left up to `width`; a longer number is written whole, never cut.
void AppendPadded(QByteArray &out, qint64 v, int width)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    for (qsizetype n = r.ptr - buf; n < width; ++n)
        out.append('0');
    out.append(buf, r.ptr - buf);
}

void AppendDate(QByteArray &out, const QDate &d)
{
    AppendPadded(out, d.year(), 4);
    AppendPadded(out, d.month(), 2);
    AppendPadded(out, d.day(), 2);
}

// Expects a count that is not negative; the caller writes any sign first. Hours are not wrapped at
// 24, so 90061001 ms gives 250101.001.
void AppendTimeOfDay(QByteArray &out, qint64 ms)
{
    AppendPadded(out, ms / 3600000, 2);
    AppendPadded(out, ms / 60000 % 60, 2);
    AppendPadded(out, ms / 1000 % 60, 2);
    out.append('.');
    AppendPadded(out, ms % 1000, 3);
}

} // namespace

// ---------------------------------------------------------------------------------

void AppendPayloadString(QByteArray &out, QStringView text)
{
    // Turns UTF-16 into a quoted JSON string in UTF-8, one code unit at a time. Empty text still
    // gives a pair of quotes, which writeValue's callers can tell from a value that was not
    // written.
    out.append('"');
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
    while (p < end) {
        const char16_t u = *p++;
        if (u >= 0x20 && u < 0x80) {
            // The slash is escaped too, which JSON allows but does not require.
            if (u == '"' || u == '\\' || u == '/')
                out.append('\\');
            out.append(char(u));
        } else if (u < 0x20) {
            switch (u) {
            case 8:
                out.append("\\b", 2);
                break;
            case 9:
                out.append("\\t", 2);
                break;
            case 10:
                out.append("\\n", 2);
                break;
            case 12:
                out.append("\\f", 2);
                break;
            case 13:
                out.append("\\r", 2);
                break;
            default:
                AppendHex4(out, u);
                break;
            }
        } else if (u < 0x800) {
            // Two-byte UTF-8: U+00E9 becomes C3 A9.
            out.append(char(0xC0 | (u >> 6)));
            out.append(char(0x80 | (u & 0x3F)));
        } else if (u >= 0xD800 && u < 0xE000) {
            // Characters outside the basic plane travel as \u escapes of their
            // two halves: valid UTF-8 for any reader, and no CESU-8 sequences.
            AppendHex4(out, u);
        } else {
            // Three-byte UTF-8: U+20AC becomes E2 82 AC. Surrogates must be caught by the branch
            // above, or each half would be encoded here on its own.
            out.append(char(0xE0 | (u >> 12)));
            out.append(char(0x80 | ((u >> 6) & 0x3F)));
            out.append(char(0x80 | (u & 0x3F)));
        }
    }
    out.append('"');
}

DataSetPayloadWriter::DataSetPayloadWriter(const QString &tableName) : m_tableName(tableName) {}

// Starts a new document and drops whatever an earlier one left in the buffer. The fields are kept
// because addRow and writeValue look up names and kinds by column index.
void DataSetPayloadWriter::begin(const QList<FieldDef> &fields)
{
    m_fields = fields;
    m_valueOrder = ValueOrder(fields, CurrentVersion);
    m_rowCount = 0;
    m_begun = true;
    m_out.clear();
    // The brackets opened here and at the end of this method stay open until finishDocument, so
    // the two literals must be changed together.
    m_out.append(R"({"FDBS":{"Version":16,"Manager":{"TableList":[{"class":"Table")");
    if (!m_tableName.isEmpty()) {
        m_out.append(R"(,"Name":)");
        AppendPayloadString(m_out, m_tableName);
    }
    m_out.append(R"(,"TabID":0,"ColumnList":[)");
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const FieldDef &f = fields[i];
        if (i > 0)
            m_out.append(',');
        m_out.append(R"({"class":"Column")");
        // The "class" member is already written, so every key that follows needs a leading comma.
        bool first = false;
        // These three helpers leave out a member that holds its default, so a missing key stands
        // for empty text, the given default number or false.
        auto text = [&](const char *key, const QString &value) {
            if (value.isEmpty())
                return;
            AppendKey(m_out, first, key);
            AppendPayloadString(m_out, value);
        };
        auto integer = [&](const char *key, qint64 value, qint64 def) {
            if (value == def)
                return;
            AppendKey(m_out, first, key);
            AppendInt(m_out, value);
        };
        auto flag = [&](const char *key, bool value) {
            if (!value)
                return;
            AppendKey(m_out, first, key);
            m_out.append("true", 4);
        };
        text("Name", f.name);
        text("SourceName", f.sourceName);
        integer("SourceID", f.sourceId, 0);
        const DataType type = f.effectiveDataType();
        if (type != DataType::Unknown)
            text("DataType", DataTypeName(type));
        integer("Precision", f.precision, 0);
        integer("Scale", f.scale, 0);
        integer("Size", f.size, 0);
        const quint32 attrs = f.effectiveAttributes();
        static constexpr std::pair<const char *, quint32> Flags[] = {
            {"Searchable", FieldAttr::Searchable},
            {"AllowNull", FieldAttr::AllowNull},
            {"FixedLen", FieldAttr::FixedLen},
            {"BlobData", FieldAttr::BlobData},
            {"ReadOnly", FieldAttr::ReadOnly},
            {"AutoInc", FieldAttr::AutoInc},
            {"ROWID", FieldAttr::RowId},
            {"Default", FieldAttr::Default},
            {"RowVersion", FieldAttr::RowVersion},
            {"Internal", FieldAttr::Internal},
            {"Calculated", FieldAttr::Calculated},
            {"Volatile", FieldAttr::Volatile},
            {"Unnamed", FieldAttr::Unnamed},
            {"Virtual", FieldAttr::Virtual},
            {"Base", FieldAttr::Base},
            {"Expr", FieldAttr::Expr},
        };
        for (const auto &[key, bit] : Flags)
            flag(key, attrs & bit);
        // A negative autoIncrement means it was not set. Otherwise the key is written only where
        // it contradicts the AutoInc attribute, for example 0 on a column that has the bit. The
        // flag helper cannot do this, as it never writes false.
        if (f.autoIncrement >= 0 && bool(f.autoIncrement) != bool(attrs & FieldAttr::AutoInc)) {
            AppendKey(m_out, first, "AutoIncrement");
            m_out.append(f.autoIncrement ? "true" : "false");
        }
        // The default here is 1, so a seed or step of 0 is written out.
        integer("AutoIncrementSeed", f.autoIncrementSeed, 1);
        integer("AutoIncrementStep", f.autoIncrementStep, 1);
        if (!f.caption.isEmpty() && f.caption != f.name)
            text("Caption", f.caption);
        text("Expression", f.expression);
        static constexpr std::pair<const char *, quint8> Options[] = {
            {"OAllowNull", FieldOpt::AllowNull},
            {"OUnique", FieldOpt::Unique},
            {"OReadOnly", FieldOpt::ReadOnly},
            {"OInUpdate", FieldOpt::InUpdate},
            {"OInWhere", FieldOpt::InWhere},
            {"OInKey", FieldOpt::InKey},
            {"OAfterInsChanged", FieldOpt::AfterInsChanged},
            {"OAfterUpdChanged", FieldOpt::AfterUpdChanged},
        };
        for (const auto &[key, bit] : Options)
            flag(key, f.options & bit);
        text("OriginTabName", f.originTabName);
        text("OriginColName", f.originColName);
        // The source type is written only when it is known and differs from the column's own type.
        if (f.sourceDataType != DataType::Unknown && f.sourceDataType != type)
            text("SourceDataType", DataTypeName(f.sourceDataType));
        integer("SourcePrecision", f.sourcePrecision, 0);
        integer("SourceScale", f.sourceScale, 0);
        integer("SourceSize", f.sourceSize, 0);
        text("SourceDataTypeName", f.sourceDataTypeName);
        text("SourceDirectory", f.sourceDataTypeName);
        text("SourceGenerator", f.sourceGenerator);
        m_out.append('}');
    }
    m_out.append(R"(],"ConstraintList":[],"ViewList":[],"RowList":[)");
}

// Appends one row. `values` is indexed by column position, while the members are written in the
// order of m_valueOrder. Columns beyond the end of `values` are left out, just like null ones.
void DataSetPayloadWriter::addRow(std::span<const QVariant> values)
{
    // A row without a begin opens a document with no columns.
    if (!m_begun)
        begin({});
    if (m_rowCount > 0)
        m_out.append(',');
    m_out.append(R"({"RowID":)");
    // RowID is the zero-based row count. The same count decides on the comma, so both stay right
    // after takeWritten has emptied the buffer.
    AppendInt(m_out, m_rowCount);
    m_out.append(R"(,"Original":{)");
    bool first = true;
    for (int col : m_valueOrder) {
        if (std::size_t(col) >= values.size())
            continue;
        const QVariant &v = values[std::size_t(col)];
        if (!v.isValid() || v.isNull())
            continue;
        // Marks the spot before the comma and the name, so that both can be taken back if
        // writeValue adds nothing. `first` is cleared only once a value stays; otherwise the next
        // member would get a stray comma.
        const qsizetype mark = m_out.size();
        if (!first)
            m_out.append(',');
        AppendPayloadString(m_out, m_fields[col].name);
        m_out.append(':');
        const qsizetype valueStart = m_out.size();
        writeValue(col, v);
        if (m_out.size() == valueStart)
            m_out.truncate(mark); // a value the column cannot take is written as null
        else
            first = false;
    }
    m_out.append("}}", 2);
    ++m_rowCount;
}

// Must append either one complete JSON value or nothing at all, because addRow judges success by
// the buffer's growth. The cases below therefore check validity before they write an opening
// quote.
void DataSetPayloadWriter::writeValue(int col, const QVariant &v)
{
    const FieldDef &f = m_fields[col];
    const FieldKind kind = f.kind;
    const bool isText = v.metaType() == QMetaType::fromType<QString>();
    switch (kind) {
    case FieldKind::None:
        return;
    case FieldKind::Boolean:
        m_out.append(v.toBool() ? "true" : "false");
        return;
    case FieldKind::Int8:
    case FieldKind::Int16:
    case FieldKind::Int32:
    case FieldKind::Int64:
    case FieldKind::UInt8:
    case FieldKind::UInt16:
    case FieldKind::UInt32:
    case FieldKind::AutoInc:
    case FieldKind::Reference: {
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        if (ok) {
            AppendInt(m_out, n);
        } else {
            // Text such as "3.7" is no integer but does read as a double, and is rounded to 4,
            // with halves going away from zero. The bound stays just under the 64-bit limit of
            // about 9.223e18, since llround has no defined result beyond it.
            const double d = v.toDouble(&ok);
            if (ok && std::isfinite(d) && std::abs(d) < 9.2e18)
                AppendInt(m_out, qint64(std::llround(d)));
        }
        return;
    }
    case FieldKind::UInt64: {
        bool ok = false;
        const qulonglong n = v.toULongLong(&ok);
        if (ok)
            AppendUInt(m_out, n);
        else if (const qint64 s = v.toLongLong(&ok); ok)
            AppendUInt(m_out, quint64(s)); // held as a 64-bit integer
        return;
    }
    case FieldKind::Single:
    case FieldKind::Double:
    case FieldKind::Extended: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (ok && std::isfinite(d)) {
            // Narrowing to float first gives the shortest digits for that precision: 0.1 held as a
            // float is written as 0.1, not as the longer digits of its double.
            if (kind == FieldKind::Single)
                AppendDouble(m_out, float(d));
            else
                AppendDouble(m_out, d);
        }
        return;
    }
    case FieldKind::Currency:
    case FieldKind::ShortDecimal:
    case FieldKind::LongDecimal: {
        // Decimal text is copied digit by digit and never passes through a double, so long values
        // keep their precision. Only text that NormaliseDecimal refuses, such as "1e5", goes on to
        // the conversion below.
        if (isText) {
            const QByteArray t = v.toString().trimmed().toLatin1();
            if (NormaliseDecimal(std::string_view(t.constData(), std::size_t(t.size())), m_out))
                return;
        }
        bool ok = false;
        const double d = v.toDouble(&ok);
        // Currency is rounded to four places; the other decimals keep the shortest exact form.
        if (ok && std::isfinite(d))
            AppendDecimal(m_out, d, kind == FieldKind::Currency ? 4 : -1);
        return;
    }
    case FieldKind::Date: {
        QDate d;
        if (isText) {
            // Text that cannot be parsed leaves `d` at its default, which is invalid, and the
            // column is left out.
            QDateTime dt;
            if (ParseDateTimeText(v.toString(), &dt))
                d = dt.date();
        } else if (v.metaType() == QMetaType::fromType<QDateTime>()) {
            d = v.toDateTime().date();
        } else {
            d = v.toDate();
        }
        if (!d.isValid())
            return;
        m_out.append('"');
        AppendDate(m_out, d);
        m_out.append('"');
        return;
    }
    case FieldKind::Time: {
        qint64 ms = 0;
        if (v.metaType() == QMetaType::fromType<QTime>() ||
            v.metaType() == QMetaType::fromType<QDateTime>()) {
            const QTime t = v.toTime();
            if (!t.isValid())
                return;
            ms = t.msecsSinceStartOfDay();
        } else if (isText) {
            const QTime t = QTime::fromString(v.toString(), Qt::ISODateWithMs);
            if (!t.isValid())
                return;
            ms = t.msecsSinceStartOfDay();
        } else {
            // A plain number counts milliseconds and may be negative or pass one day, which QTime
            // cannot hold.
            bool ok = false;
            ms = v.toLongLong(&ok);
            if (!ok)
                return;
        }
        m_out.append('"');
        // The sign goes inside the quotes and the rest is written as a positive time: -90000 gives
        // "-000130.000".
        if (ms < 0) {
            m_out.append('-');
            ms = -ms;
        }
        AppendTimeOfDay(m_out, ms);
        m_out.append('"');
        return;
    }
    case FieldKind::DateTime:
    case FieldKind::TimeStamp: {
        QDateTime dt;
        if (isText)
            ParseDateTimeText(v.toString(), &dt);
        else if (v.metaType() == QMetaType::fromType<QDate>())
            dt = QDateTime(v.toDate(), QTime(0, 0));
        else
            dt = v.toDateTime();
        if (!dt.isValid())
            return;
        // The form is yyyymmddThhmmss.zzz, as in 20240309T140507.250. Date and time are taken as
        // dt holds them, with no time zone conversion.
        m_out.append('"');
        AppendDate(m_out, dt.date());
        m_out.append('T');
        AppendTimeOfDay(m_out, dt.time().msecsSinceStartOfDay());
        m_out.append('"');
        return;
    }
    case FieldKind::Bytes:
    case FieldKind::VarBytes:
    case FieldKind::Blob:
    case FieldKind::LargeBlob:
        m_out.append('"');
        // Two uppercase hex digits per byte, without separators. An empty array gives an empty
        // string, so it stays distinct from null.
        m_out.append(v.toByteArray().toHex().toUpper());
        m_out.append('"');
        return;
    case FieldKind::Guid: {
        QUuid id =
            v.metaType() == QMetaType::fromType<QUuid>() ? v.toUuid() : QUuid::fromString(v.toString());
        // A null id can mean unreadable text or the nil GUID itself, so the text is compared to
        // tell them apart. Readable GUIDs are written in uppercase with braces, and unreadable
        // text is passed on unchanged.
        if (!id.isNull() || v.toString() == QUuid().toString())
            AppendPayloadString(m_out, id.toString(QUuid::WithBraces).toUpper());
        else
            AppendPayloadString(m_out, v.toString());
        return;
    }
    default:
        // The remaining kinds travel as strings, escaped by AppendPayloadString.
        AppendPayloadString(m_out, v.toString());
        return;
    }
}

// Closes the row list, the table and the outer objects, and returns the bytes still in the buffer.
// If takeWritten was used, that is only the tail, to be joined after the earlier pieces. The
// writer then counts as not begun, so a later addRow opens a new document.
QByteArray DataSetPayloadWriter::finishDocument()
{
    if (!m_begun)
        begin({});
    // In order, this closes RowList, the table and TableList, adds an empty RelationList, and then
    // closes Manager, FDBS and the root.
    m_out.append(R"(]}],"RelationList":[]}}})");
    m_begun = false;
    m_rowCount = 0;
    QByteArray out;
    out.swap(m_out);
    return out;
}

// Hands over the bytes written so far without ending the document, so a large table need not be
// held in memory whole. Row count and column order stay, and the next addRow continues where this
// piece stops. A piece is not valid JSON by itself.
QByteArray DataSetPayloadWriter::takeWritten()
{
    QByteArray out;
    out.swap(m_out);
    return out;
}

// Encodes only what is still in the buffer, so it gives the whole payload only if takeWritten has
// taken nothing from this document.
QByteArray DataSetPayloadWriter::finish()
{
    return finishDocument().toBase64();
}

QByteArray DataSetPayloadWriter::WriteDocument(const MemTable &table)
{
    DataSetPayloadWriter writer(table.tableName());
    writer.begin(table.fields());
    QVariantList values;
    for (int row = 0; row < table.rowCount(); ++row) {
        // The list is refilled for each row with one entry per field, nulls included, because
        // addRow finds a value by its column index.
        values.clear();
        for (int col = 0; col < table.fieldCount(); ++col)
            values.append(table.value(row, col));
        writer.addRow(values);
    }
    return writer.finishDocument();
}

// Encodes the finished document in one go, so the JSON and its Base64 text, a third longer, are in
// memory together for a moment.
QByteArray DataSetPayloadWriter::WritePayload(const MemTable &table)
{
    return WriteDocument(table).toBase64();
}

} // namespace core
