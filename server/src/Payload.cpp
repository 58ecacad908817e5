#include "Payload.h"
#include "AsciiText.h"

#include "MethodError.h"
#include "QueryBudget.h"
#include "SqlFunctions.h"

#include "core/ByteWords.h"
#include "core/DataSetPayload.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace server {

namespace {

// The room the request's reply has left for a document text, which grows by
// a third in Base64. Rows are checked as they are added, so that a read that
// would pass the limit stops before its memory is taken.
size_t documentRoom()
{
    const QueryBudget *b = QueryBudget::current();
    return b ? b->replyRoom() / 4 * 3 : std::numeric_limits<size_t>::max();
}

[[noreturn]] void refuseReply()
{
    const QueryBudget *b = QueryBudget::current();
    throw MethodError(b ? b->replyRefusal() : std::string("返回的数据过大！"));
}

// Precision and scale, or the length, from "decimal(18,2)" / "nvarchar(50)".
void sizeOf(const std::string &decl, int &a, int &b)
{
    a = b = 0;
    const auto open = decl.find('(');
    if (open == std::string::npos)
        return;
    std::sscanf(decl.c_str() + open + 1, "%d,%d", &a, &b);
}

core::FieldDef fieldFor(const std::string &name, const std::string &declared)
{
    core::FieldDef f;
    f.name = QString::fromStdString(name);
    f.attributes = core::FieldAttr::AllowNull;
    const std::string decl = lower(declared);
    int a = 0, b = 0;
    sizeOf(decl, a, b);
    auto starts = [&decl](const char *p) { return decl.rfind(p, 0) == 0; };
    if (starts("bigint")) {
        f.dataType = core::DataType::Int64;
    } else if (starts("int") || starts("smallint") || starts("tinyint")) {
        f.dataType = core::DataType::Int32;
    } else if (starts("bit") || starts("bool")) {
        f.dataType = core::DataType::Boolean;
    } else if (starts("float") || starts("real") || starts("double")) {
        f.dataType = core::DataType::Double;
    } else if (starts("decimal") || starts("numeric")) {
        f.dataType = core::DataType::FmtBCD;
        f.precision = a > 0 ? a : 18;
        f.scale = b;
    } else if (starts("money")) {
        f.dataType = core::DataType::Currency;
    } else if (starts("datetime")) {
        f.dataType = core::DataType::DateTime;
    } else if (starts("date")) {
        f.dataType = core::DataType::Date;
    } else if (starts("time")) {
        f.dataType = core::DataType::Time;
    } else if (starts("ntext") || starts("text")) {
        f.dataType = core::DataType::WideMemo;
    } else if (starts("blob") || starts("image") || starts("varbinary")) {
        f.dataType = core::DataType::Blob;
    } else {
        f.dataType = core::DataType::WideString;
        f.size = a > 0 ? a : 255;
    }
    f.kind = core::KindForDataType(f.dataType, f.size, f.attributes);
    return f;
}

QVariant rawValue(sqlite3_stmt *s, int col)
{
    switch (sqlite3_column_type(s, col)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(s, col)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(s, col));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(s, col)), sqlite3_column_bytes(s, col)));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, col)),
                                          sqlite3_column_bytes(s, col)));
    default:
        return QVariant();
    }
}

// A stored value in the form the payload writer takes for the column's type.
QVariant typedValue(const core::FieldDef &f, QVariant v)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (f.dataType) {
    case core::DataType::Boolean:
        if (v.typeId() == QMetaType::QString) {
            const QString t = v.toString().trimmed().toLower();
            return QVariant(!(t.isEmpty() || t == QLatin1String("0") || t == QLatin1String("false")));
        }
        return QVariant(v.toDouble() != 0.0);
    case core::DataType::Int32:
    case core::DataType::Int64: {
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        return ok ? QVariant(n) : QVariant();
    }
    case core::DataType::Double:
    case core::DataType::FmtBCD:
    case core::DataType::Currency: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? QVariant(d) : QVariant();
    }
    case core::DataType::Date:
    case core::DataType::DateTime: {
        const auto dt = SqlFunctions::parse(v.toString().toStdString());
        if (!dt)
            return QVariant();
        const QDate date(dt->year, dt->month, dt->day);
        if (f.dataType == core::DataType::Date)
            return QVariant(date);
        return QVariant(QDateTime(date, QTime(dt->hour, dt->minute, dt->second)));
    }
    case core::DataType::Time: {
        const QTime t = QTime::fromString(v.toString(), Qt::ISODate);
        return t.isValid() ? QVariant(t) : QVariant();
    }
    case core::DataType::Blob:
        return v.typeId() == QMetaType::QByteArray ? v : QVariant(v.toString().toUtf8());
    default:
        return v.typeId() == QMetaType::QString ? v : QVariant(v.toString());
    }
}


// --- The fast row writer -----------------------------------------------------
// The rows of a large read are written straight from SQLite's values into the
// document text, in exactly the form of core's DataSetPayloadWriter (a test
// compares the two byte for byte); the document's head and tail come from that
// writer itself. Used when every column has one of the schema's types.

bool fastType(core::DataType t)
{
    switch (t) {
    case core::DataType::Int32:
    case core::DataType::Int64:
    case core::DataType::Boolean:
    case core::DataType::Double:
    case core::DataType::FmtBCD:
    case core::DataType::Date:
    case core::DataType::DateTime:
    case core::DataType::WideString:
    case core::DataType::WideMemo:
    case core::DataType::Blob:
        return true;
    default:
        return false;
    }
}

bool largeObject(core::DataType t)
{
    return t == core::DataType::WideMemo || t == core::DataType::Blob;
}

void appendHex4(std::string &out, unsigned u)
{
    static const char hex[] = "0123456789ABCDEF";
    out += "\\u";
    out += hex[(u >> 12) & 0xF];
    out += hex[(u >> 8) & 0xF];
    out += hex[(u >> 4) & 0xF];
    out += hex[u & 0xF];
}

// A JSON string of UTF-8 text with the storage form's escapes; characters
// outside the basic plane as \u escapes of their two halves.
void appendString(std::string &out, const unsigned char *p, size_t n)
{
    namespace bw = core::bytewords;
    // Bytes that go out as they stand: printable ASCII but the quote, the
    // backslash and the slash, and the bytes of two- and three-byte sequences.
    auto plain = [](unsigned char c) { return c >= 0x20 && c < 0xF0 && c != '"' && c != '\\' && c != '/'; };
    out += '"';
    const unsigned char *end = p + n;
    while (p < end) {
        const unsigned char *run = p;
        while (end - p >= 8) {
            const std::uint64_t w = bw::Load(p);
            if (bw::HasBelow(w, 0x20) | bw::HasFourByteLead(w) | bw::HasByte(w, '"') | bw::HasByte(w, '\\')
                | bw::HasByte(w, '/'))
                break;
            p += 8;
        }
        while (p < end && plain(*p))
            ++p;
        out.append(reinterpret_cast<const char *>(run), static_cast<size_t>(p - run));
        if (p == end)
            break;
        const unsigned char c = *p;
        if (c >= 0x20 && c < 0x80) {
            out += '\\';
            out += static_cast<char>(c);
            ++p;
        } else if (c < 0x20) {
            switch (c) {
            case 8: out += "\\b"; break;
            case 9: out += "\\t"; break;
            case 10: out += "\\n"; break;
            case 12: out += "\\f"; break;
            case 13: out += "\\r"; break;
            default: appendHex4(out, c);
            }
            ++p;
        } else if (p + 4 <= end) {
            const unsigned cp = ((c & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
            const unsigned v = cp - 0x10000;
            appendHex4(out, 0xD800 + (v >> 10));
            appendHex4(out, 0xDC00 + (v & 0x3FF));
            p += 4;
        } else {
            // A four-byte lead cut off at the end stays as it stands.
            out.append(reinterpret_cast<const char *>(p), static_cast<size_t>(end - p));
            p = end;
        }
    }
    out += '"';
}

void appendPadded(std::string &out, long long v, int width)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    for (long long k = r.ptr - buf; k < width; ++k)
        out += '0';
    out.append(buf, r.ptr);
}

void appendDecimal(std::string &out, double d)
{
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    std::string_view in(buf, static_cast<size_t>(r.ptr - buf));
    bool negative = false;
    if (!in.empty() && in.front() == '-') {
        negative = true;
        in.remove_prefix(1);
    }
    const auto dot = in.find('.');
    std::string_view ip = in.substr(0, dot), fp = dot == std::string_view::npos ? std::string_view() : in.substr(dot + 1);
    while (!ip.empty() && ip.front() == '0')
        ip.remove_prefix(1);
    while (!fp.empty() && fp.back() == '0')
        fp.remove_suffix(1);
    if (negative && !(ip.empty() && fp.empty()))
        out += '-';
    if (ip.empty())
        out += '0';
    else
        out.append(ip);
    if (!fp.empty()) {
        out += '.';
        out.append(fp);
    }
}

std::optional<double> numberOf(sqlite3_stmt *s, int col, int type)
{
    switch (type) {
    case SQLITE_INTEGER:
        return static_cast<double>(sqlite3_column_int64(s, col));
    case SQLITE_FLOAT:
        return sqlite3_column_double(s, col);
    case SQLITE_TEXT: {
        bool ok = false;
        const double d = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, col)),
                                           sqlite3_column_bytes(s, col)).toDouble(&ok);
        return ok ? std::optional<double>(d) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Appends the value of one column, of storage class `type` (not null); false
// when it is written as null (left out).
bool appendValue(std::string &out, const core::FieldDef &f, sqlite3_stmt *s, int col, int type)
{
    switch (f.dataType) {
    case core::DataType::Boolean: {
        bool on = false;
        if (type == SQLITE_TEXT) {
            const QString t = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, col)),
                                                sqlite3_column_bytes(s, col)).trimmed().toLower();
            on = !(t.isEmpty() || t == QLatin1String("0") || t == QLatin1String("false"));
        } else {
            on = sqlite3_column_double(s, col) != 0.0;
        }
        out += on ? "true" : "false";
        return true;
    }
    case core::DataType::Int32:
    case core::DataType::Int64: {
        long long n = 0;
        if (type == SQLITE_INTEGER) {
            n = sqlite3_column_int64(s, col);
        } else {
            bool ok = false;
            n = rawValue(s, col).toLongLong(&ok);
            if (!ok)
                return false;
        }
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, n);
        out.append(buf, r.ptr);
        return true;
    }
    case core::DataType::Double: {
        const auto d = numberOf(s, col, type);
        if (!d || !std::isfinite(*d))
            return false;
        char buf[40];
        const auto r = std::to_chars(buf, buf + sizeof buf, *d);
        for (char *p = buf; p < r.ptr; ++p)
            out += *p == 'e' ? 'E' : *p;
        return true;
    }
    case core::DataType::FmtBCD: {
        const auto d = numberOf(s, col, type);
        if (!d || !std::isfinite(*d))
            return false;
        appendDecimal(out, *d);
        return true;
    }
    case core::DataType::Date:
    case core::DataType::DateTime: {
        const auto dt = SqlFunctions::parse(std::string_view(reinterpret_cast<const char *>(sqlite3_column_text(s, col)),
                                                             static_cast<size_t>(sqlite3_column_bytes(s, col))));
        if (!dt || !QDate(dt->year, dt->month, dt->day).isValid())
            return false;
        out += '"';
        appendPadded(out, dt->year, 4);
        appendPadded(out, dt->month, 2);
        appendPadded(out, dt->day, 2);
        if (f.dataType == core::DataType::DateTime) {
            // A time the clock has no place for stands at midnight, as in a
            // QDateTime made of it; a date column has no time to judge.
            const bool clock = QTime(dt->hour, dt->minute, dt->second).isValid();
            out += 'T';
            appendPadded(out, clock ? dt->hour : 0, 2);
            appendPadded(out, clock ? dt->minute : 0, 2);
            appendPadded(out, clock ? dt->second : 0, 2);
            out += ".000";
        }
        out += '"';
        return true;
    }
    case core::DataType::Blob: {
        static const char hex[] = "0123456789ABCDEF";
        const auto *p = static_cast<const unsigned char *>(type == SQLITE_BLOB ? sqlite3_column_blob(s, col)
                                                                              : sqlite3_column_text(s, col));
        const int n = sqlite3_column_bytes(s, col);
        out += '"';
        for (int i = 0; i < n; ++i) {
            out += hex[p[i] >> 4];
            out += hex[p[i] & 0xF];
        }
        out += '"';
        return true;
    }
    default: {
        const unsigned char *t = sqlite3_column_text(s, col);
        appendString(out, t, static_cast<size_t>(sqlite3_column_bytes(s, col)));
        return true;
    }
    }
}

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two Base64 characters of each twelve-bit value, so that a group of three
// bytes takes two look-ups instead of four.
struct Base64Pairs {
    char pair[4096][2];
    constexpr Base64Pairs() : pair{}
    {
        for (int v = 0; v < 4096; ++v) {
            pair[v][0] = kBase64Alphabet[v >> 6];
            pair[v][1] = kBase64Alphabet[v & 63];
        }
    }
};
constexpr Base64Pairs kBase64Pairs;

// Writes the Base64 of whole groups of three bytes (and, when `last`, of the
// one or two bytes left over) straight into the text's blocks; returns how many
// input bytes were taken.
size_t appendBase64(BlockText &out, const char *in, size_t n, bool last)
{
    const char *table = kBase64Alphabet;
    const size_t whole = n / 3 * 3;
    const auto *p = reinterpret_cast<const unsigned char *>(in);
    size_t i = 0;
    while (i < whole) {
        size_t available = 0;
        char *o = out.room(4, available);
        const size_t end = i + std::min(whole - i, available / 4 * 3);
        char *const start = o;
        for (; i < end; i += 3) {
            const unsigned v = (unsigned(p[i]) << 16) | (unsigned(p[i + 1]) << 8) | p[i + 2];
            std::memcpy(o, kBase64Pairs.pair[v >> 12], 2);
            std::memcpy(o + 2, kBase64Pairs.pair[v & 0xFFF], 2);
            o += 4;
        }
        out.commit(static_cast<size_t>(o - start));
    }
    if (!last || i == n)
        return whole;
    unsigned v = unsigned(p[i]) << 16;
    if (i + 1 < n)
        v |= unsigned(p[i + 1]) << 8;
    size_t available = 0;
    char *o = out.room(4, available);
    o[0] = table[v >> 18];
    o[1] = table[(v >> 12) & 63];
    o[2] = i + 1 < n ? table[(v >> 6) & 63] : '=';
    o[3] = '=';
    out.commit(4);
    return n;
}

// The document text of a data set on its way into the reply's Base64: it goes
// through a small buffer that is encoded whenever it fills, so a large read
// writes each byte of its reply once, into blocks that are never moved; a
// reply past the request's spool threshold goes on into its spool file.
class Base64Document
{
public:
    static constexpr size_t kBuffer = 48 * 1024; // a multiple of three

    Base64Document() : m_room(documentRoom())
    {
        if (const QueryBudget *b = QueryBudget::current(); b && !b->spoolFolder().empty())
            m_out.spoolAbove(b->spoolThreshold(), b->spoolFolder());
        m_doc.reserve(kBuffer + 16 * 1024);
    }

    std::string &text() { return m_doc; }
    // Refuses a document that has passed the reply's room (when a limit is set).
    void check() const
    {
        if (m_encoded + m_doc.size() > m_room)
            refuseReply();
    }
    void flushWhenFull()
    {
        if (m_doc.size() >= kBuffer)
            flush(false);
    }
    BlockText finish()
    {
        flush(true);
        return std::move(m_out);
    }

private:
    void flush(bool last)
    {
        const size_t taken = appendBase64(m_out, m_doc.data(), m_doc.size(), last);
        m_encoded += taken;
        m_doc.erase(0, taken);
    }

    const size_t m_room;
    std::string m_doc;
    BlockText m_out;
    size_t m_encoded = 0; // document bytes already in m_out
};

// What the fast row writer needs of a set of columns besides their values:
// the document's head and tail (from core's writer, so both stay in step),
// each column's key as written, and the order of the columns (large objects
// last, as core's writer puts them).
struct FastShape
{
    QList<core::FieldDef> fields;
    std::string head, tail;
    std::vector<std::string> keys;
    std::vector<int> order;
};

std::shared_ptr<const FastShape> fastShapeOf(QList<core::FieldDef> fields)
{
    auto shape = std::make_shared<FastShape>();
    core::DataSetPayloadWriter writer(QStringLiteral("T"));
    writer.begin(fields);
    const QByteArray empty = writer.finishDocument();
    const qsizetype cut = empty.indexOf("\"RowList\":[") + 11;
    shape->head.assign(empty.constData(), static_cast<size_t>(cut));
    shape->tail.assign(empty.constData() + cut, static_cast<size_t>(empty.size() - cut));
    for (int i = 0; i < fields.size(); ++i)
        if (!largeObject(fields[i].dataType))
            shape->order.push_back(i);
    for (int i = 0; i < fields.size(); ++i)
        if (largeObject(fields[i].dataType))
            shape->order.push_back(i);
    for (const core::FieldDef &f : fields) {
        const QByteArray name = f.name.toUtf8();
        std::string key;
        appendString(key, reinterpret_cast<const unsigned char *>(name.constData()), static_cast<size_t>(name.size()));
        shape->keys.push_back(key + ':');
    }
    shape->fields = std::move(fields);
    return shape;
}

// The document of the rows in Base64, written by the fast row writer.
BlockText fastDocument(Statement &s, const FastShape &shape, int &rows)
{
    const QList<core::FieldDef> &fields = shape.fields;
    const std::vector<std::string> &keys = shape.keys;
    Base64Document out;
    std::string &doc = out.text();
    doc = shape.head;
    sqlite3_stmt *st = s.get();
    rows = 0;
    while (s.step()) {
        if (rows > 0)
            doc += ',';
        doc += "{\"RowID\":";
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, rows);
        doc.append(buf, r.ptr);
        doc += ",\"Original\":{";
        bool first = true;
        for (int col : shape.order) {
            const int type = sqlite3_column_type(st, col);
            if (type == SQLITE_NULL)
                continue; // a null is left out
            const size_t mark = doc.size();
            if (!first)
                doc += ',';
            doc += keys[static_cast<size_t>(col)];
            if (appendValue(doc, fields[col], st, col, type))
                first = false;
            else
                doc.resize(mark); // a value its type cannot read: null too
            out.check();
        }
        doc += "}}";
        ++rows;
        out.flushWhenFull();
    }
    doc += shape.tail;
    return out.finish();
}

// The declared type of a computed column, from the values it holds, seen one
// after another (the order decides between int and float as it came).
class InferredType
{
public:
    void see(sqlite3_stmt *s, int col)
    {
        switch (sqlite3_column_type(s, col)) {
        case SQLITE_NULL:
            break;
        case SQLITE_INTEGER:
            if (m_type.empty())
                m_type = "int";
            break;
        case SQLITE_FLOAT:
            if (m_type.empty() || m_type == "int")
                m_type = "float";
            break;
        case SQLITE_BLOB:
            m_type = "blob";
            break;
        default:
            m_type = "nvarchar";
            m_longest = std::max(m_longest, static_cast<int>(rawValue(s, col).toString().size()));
        }
    }
    std::string declared() const
    {
        if (m_type == "nvarchar" || m_type.empty())
            return "nvarchar(" + std::to_string(std::max(255, m_longest)) + ")";
        return m_type;
    }

private:
    std::string m_type;
    int m_longest = 0;
};

// Counts a finished data set against the reply's limit.
BlockText charged(BlockText &&payload)
{
    if (QueryBudget *b = QueryBudget::current()) {
        if (payload.size() > b->replyRoom())
            refuseReply();
        b->charge(payload.size());
    }
    return std::move(payload);
}

} // namespace

BlockText Payload::fromStatement(Statement &s, int *rowCount, const Hints &hints)
{
    return build(s, rowCount, hints, true);
}

std::string Payload::fromStatementByCoreWriter(Statement &s, int *rowCount, const Hints &hints)
{
    return build(s, rowCount, hints, false).joined();
}

BlockText Payload::build(Statement &s, int *rowCount, const Hints &hints, bool fast)
{
    sqlite3_stmt *st = s.get();
    const int n = sqlite3_column_count(st);
    std::vector<std::string> names(n), decls(n);
    bool allTyped = true;
    for (int i = 0; i < n; ++i) {
        names[i] = sqlite3_column_name(st, i);
        const char *d = sqlite3_column_decltype(st, i);
        if (d) {
            decls[i] = d;
        } else if (auto it = hints.find(lower(names[i])); it != hints.end()) {
            decls[i] = it->second;
        } else {
            allTyped = false;
        }
    }
    // Computed columns without a declared type: their values decide, in a
    // first pass over the rows that keeps none of them (the statement then
    // runs again for the document; a value that changes between the passes,
    // such as the time, keeps its type).
    if (!allTyped) {
        std::vector<InferredType> inferred(static_cast<size_t>(n));
        while (s.step())
            for (int i = 0; i < n; ++i)
                if (decls[i].empty())
                    inferred[static_cast<size_t>(i)].see(st, i);
        sqlite3_reset(st);
        for (int i = 0; i < n; ++i)
            if (decls[i].empty())
                decls[i] = inferred[static_cast<size_t>(i)].declared();
    }
    int rows = 0;
    if (fast && allTyped) {
        // The shape of a set of columns follows from their names and declared
        // types alone; the same read asked for again (the pages of a list)
        // finds it made. Each thread keeps its own, a bounded few.
        std::string shapeKey;
        for (int i = 0; i < n; ++i) {
            shapeKey += names[i];
            shapeKey += '\0';
            shapeKey += decls[i];
            shapeKey += '\0';
        }
        thread_local std::unordered_map<std::string, std::shared_ptr<const FastShape>> shapes;
        auto found = shapes.find(shapeKey);
        if (found == shapes.end()) {
            QList<core::FieldDef> fields;
            for (int i = 0; i < n; ++i)
                fields.push_back(fieldFor(names[i], decls[i]));
            std::shared_ptr<const FastShape> shape;
            if (std::all_of(fields.begin(), fields.end(), [](const core::FieldDef &f) { return fastType(f.dataType); }))
                shape = fastShapeOf(std::move(fields));
            if (shapes.size() >= 64)
                shapes.clear();
            found = shapes.emplace(std::move(shapeKey), std::move(shape)).first;
        }
        if (const std::shared_ptr<const FastShape> shape = found->second) {
            BlockText payload = fastDocument(s, *shape, rows);
            if (rowCount)
                *rowCount = rows;
            return charged(std::move(payload));
        }
    }
    QList<core::FieldDef> fields;
    for (int i = 0; i < n; ++i)
        fields.push_back(fieldFor(names[i], decls[i]));
    // Through core's writer, whose document is taken from it piece by piece.
    core::DataSetPayloadWriter writer(QStringLiteral("T"));
    writer.begin(fields);
    Base64Document out;
    auto take = [&out](const QByteArray &part) {
        out.text().append(part.constData(), static_cast<size_t>(part.size()));
        out.check();
        out.flushWhenFull();
    };
    QVariantList row;
    row.resize(n);
    while (s.step()) {
        for (int i = 0; i < n; ++i)
            row[i] = typedValue(fields[i], rawValue(st, i));
        writer.addRow(row);
        ++rows;
        if (writer.pendingBytes() >= static_cast<qsizetype>(Base64Document::kBuffer))
            take(writer.takeWritten());
    }
    if (rowCount)
        *rowCount = rows;
    take(writer.finishDocument());
    return charged(out.finish());
}

} // namespace server
