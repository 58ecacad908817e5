/*
 * Turns Base64 text or a decoded JSON document into a memory table. Base64Stream hands bytes to
 * PayloadReader, which parses them by recursive descent through a window, or straight from the
 * caller's bytes, and stores the values through a MemTableFiller. Keys are expected in a fixed
 * order: an absent one gives its default, and one that nobody asked for stays unread until
 * endObject fails on it. Failures travel as ReadFailure exceptions to the load functions at the
 * end. The caller's table is touched only once the whole document has been read, or to close it
 * after a failure.
 */
#include "core/ByteWords.h"
#include "core/DataSetPayload.h"
#include "core/DataSetPayloadFormat.h"

#include "core/MemTableFiller.h"
#include "core/TextHelpers.h"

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

// The reader of the data-set payload: Base64 decoded as a stream, the JSON
// document read in one pass straight into a memory table.

namespace core
{

using namespace payload;

namespace
{

// --- Base64 --------------------------------------------------------------------

constexpr std::array<qint8, 256> MakeBase64Table()
{
    // A to Z give 0 to 25, a to z 26 to 51, the digits 52 to 61. Everything else stays at -1,
    // whose sign bit lets the decoder test four characters at once.
    std::array<qint8, 256> t{};
    for (auto &v : t)
        v = -1;
    for (int i = 0; i < 26; ++i) {
        t['A' + i] = qint8(i);
        t['a' + i] = qint8(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        t['0' + i] = qint8(52 + i);
    t['+'] = 62;
    t['/'] = 63;
    return t;
}
constexpr std::array<qint8, 256> Base64Table = MakeBase64Table();

// Base64 text decoded a piece at a time; characters outside the alphabet (line
// breaks, "=" padding) are skipped.
class Base64Stream
{
  public:
    explicit Base64Stream(QByteArrayView text)
        : m_p(reinterpret_cast<const unsigned char *>(text.data())), m_end(m_p + text.size())
    {
    }
    // Text that arrives in pieces: a group of four characters may be split
    // between two of them.
    explicit Base64Stream(detail::Base64Pieces *pieces) : m_pieces(pieces) {}

    // Decodes up to `max` bytes into `out`; 0 at the end of the text.
    std::size_t read(char *out, std::size_t max)
    {
        // For "TWFu" the table gives 19, 22, 5 and 46, which together make 0x4D616E, the bytes of
        // "Man". The result is less than `max` only where the text ends.
        const qint8 *table = Base64Table.data();
        char *o = out;
        char *const oEnd = out + max;
        while (o < oEnd) {
            if (m_p == m_end && !nextPiece())
                break;
            // With bits pending, the next character is not the first of a group, and decoding four
            // at once would shift every following byte. The slow path below runs until the bits
            // are used up, then whole groups are taken again.
            if (m_bits == 0) {
                // Whole groups of four alphabet characters, the usual case, without
                // further checks until a character outside the alphabet turns up.
                std::size_t groups = std::min(std::size_t(m_end - m_p) / 4, std::size_t(oEnd - o) / 3);
                const unsigned char *p = m_p;
                for (; groups > 0; --groups) {
                    const int a = table[p[0]], b = table[p[1]], c = table[p[2]], d = table[p[3]];
                    // -1 has all its bits set, so the OR is negative as soon as one of the four is
                    // outside the alphabet. The group is then left for the slow path.
                    if ((a | b | c | d) < 0)
                        break;
                    const quint32 v =
                        (quint32(a) << 18) | (quint32(b) << 12) | (quint32(c) << 6) | quint32(d);
                    o[0] = char(v >> 16);
                    o[1] = char(v >> 8);
                    o[2] = char(v);
                    o += 3;
                    p += 4;
                }
                m_p = p;
                // Back to the loop condition, which fetches the next piece or ends the read; the
                // slow path below needs a character to read and room for a byte.
                if (m_p == m_end || o == oEnd)
                    continue;
            }
            const int v = table[*m_p++];
            if (v < 0)
                continue; // line breaks, padding and other noise
            // One character at a time: the pending bits go 6, 4, 2, 0 over a group, and the last
            // three characters each complete a byte. Bits left over at the end of the text are
            // dropped.
            m_acc = (m_acc << 6) | quint32(v);
            m_bits += 6;
            if (m_bits >= 8) {
                m_bits -= 8;
                *o++ = char(m_acc >> m_bits);
                // Keeps just the bits not yet written, so that old ones cannot reach a later byte.
                m_acc &= (1u << m_bits) - 1;
            }
        }
        return std::size_t(o - out);
    }
    // Decoded bytes still to come, at most.
    std::size_t remainingBound() const
    {
        // Rounded up by a group to cover a partial one and the pending bits: 7 characters give 7 /
        // 4 * 3 + 3 = 6 bytes at most. Buffers are sized by this, so it must not fall below the
        // true count.
        return (std::size_t(m_end - m_p) + (m_pieces ? m_pieces->remainingBound() : 0)) / 4 * 3 + 3;
    }
    bool arrivesInPieces() const { return m_pieces != nullptr; }

  private:
    bool nextPiece()
    {
        if (!m_pieces)
            return false;
        // An empty piece means the end of the text. A refill reads on until it gets 0 bytes, so
        // next() can be called again after that and must keep returning an empty piece.
        const QByteArrayView piece = m_pieces->next();
        m_p = reinterpret_cast<const unsigned char *>(piece.data());
        m_end = m_p + piece.size();
        return !piece.isEmpty();
    }

    detail::Base64Pieces *m_pieces = nullptr;
    const unsigned char *m_p = nullptr;
    const unsigned char *m_end = nullptr;
    quint32 m_acc = 0;
    int m_bits = 0;
};

// --- Reader --------------------------------------------------------------------

struct ReadFailure {
    // Thrown from any depth of the reader; unwinding frees the tables built so far, and the load
    // functions turn the failure into a PayloadError.
    int code;
    QString message;
};

QString FailureText(int code, const QString &message)
{
    return QStringLiteral("[FireDAC][Stan]-") + QString::number(code) + QStringLiteral(". ") + message;
}

// A key the reader expects: its UTF-8 bytes and, for a column, its name as text
// for the slow comparison (a literal of the storage form is made into text only then).
struct KeyName {
    // A view: the bytes must outlive the KeyName. For columns, readTable holds them until the last
    // row is read.
    std::string_view utf8;
    QString text;
    // True by default for the literals; readTable clears it for a column name with other
    // characters.
    bool ascii = true;

    static KeyName Of(const char *literal)
    {
        // `text` stays null, which keyMatches takes as the sign to build it from `utf8`.
        KeyName k;
        k.utf8 = literal;
        return k;
    }
};

inline bool IsWs(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Tells which characters belong to a run, not whether the run is a number: "1-2" passes here, and
// std::from_chars refuses it later.
inline bool IsNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

// What a row's state comes down to when it is stored; readRowState maps every other known state
// name to Unchanged.
enum class LoadedState { Unchanged, Inserted, Modified, Deleted };

struct ColumnInfo {
    // Position in the table's field list. The vector of ColumnInfo itself follows the order from
    // ValueOrder, so the two positions can differ.
    int index = 0;
    FieldKind kind = FieldKind::None;
    KeyName key;
    bool plainKey = false; // the name needs no escape in JSON: raw bytes can be compared
};

// Good for one read(). m_p lies between m_begin and m_end, and a refill moves the bytes it keeps
// to the front of the window, so no pointer or view into the window may be held across nextItem or
// a step of skipList. extend() adds bytes behind m_end and keeps all addresses valid.
class PayloadReader
{
  public:
    // Reads a whole decoded document.
    PayloadReader(const char *data, qsizetype size) : m_begin(data), m_p(data), m_end(data + size) {}
    // Reads the document as it is decoded from Base64, through a window that moves
    // on between list items, so that the decoded document is never held whole.
    // Any failure in this mode is confirmed by reading the whole document again.
    // Text that arrives in pieces cannot be read again: there the window grows
    // in place when a token runs past its end (its buffer has the address room
    // of the whole document, of which only what is written takes memory).
    PayloadReader(Base64Stream *stream, std::size_t windowSize)
        : m_stream(stream), m_windowSize(std::min(windowSize, stream->remainingBound())),
          m_ahead(std::max<std::size_t>(windowSize / 8, 1))
    {
        // No bigger than the whole document: a small reply takes a small buffer.
        m_capacity = std::max<std::size_t>(stream->arrivesInPieces() ? stream->remainingBound() : m_windowSize, 1);
        // The characters are left uninitialized; nothing beyond m_end may be read.
        m_window.reset(new char[m_capacity]);
        m_begin = m_p = m_end = m_window.get();
        // Forced, because isEmpty() and the byte-order mark test in read() look at the window
        // before any list item would cause a refill.
        refill(true);
    }

    // Meaningful before read(): true when the first fill brought no byte.
    bool isEmpty() const { return m_begin == m_end && m_base == 0; }

    // Reads the document; returns the table chosen for `wanted`.
    std::unique_ptr<MemTable> read(const QString &wanted);

  private:
    [[noreturn]] void failFormat(const char *at) const
    {
        // `at` must point into the present window. With m_base at 1000 and `at` 20 bytes into the
        // window, the position told is 1020.
        throw ReadFailure{PayloadInvalidFormat,
                          FailureText(PayloadInvalidFormat,
                                      QStringLiteral("Invalid JSON storage format. Position [") +
                                          QString::number(m_base + (at - m_begin)) + QStringLiteral("]"))};
    }
    [[noreturn]] void failObject(const QString &name) const
    {
        throw ReadFailure{PayloadCannotReadObject,
                          FailureText(PayloadCannotReadObject,
                                      QStringLiteral("Cannot read [") + name + QStringLiteral("] object"))};
    }
    [[noreturn]] void failClass(const QString &name) const
    {
        throw ReadFailure{PayloadClassNotRegistered,
                          FailureText(PayloadClassNotRegistered, QStringLiteral("Class [") + name +
                                                                     QStringLiteral("] is not registered"))};
    }

    // Returns m_end only when no more bytes can be had, so callers compare with m_end before they
    // read through the result.
    const char *skipWs(const char *p)
    {
        for (;;) {
            while (p < m_end && IsWs(*p))
                ++p;
            if (p < m_end || !extend())
                return p;
        }
    }
    char peekChar()
    {
        // Leaves the reading position on the character it returns. The end of the document gives
        // '\0', which none of the callers accept as the start of anything.
        m_p = skipWs(m_p);
        return m_p < m_end ? *m_p : '\0';
    }
    void expectChar(char c)
    {
        if (peekChar() != c)
            failFormat(m_p);
        ++m_p;
    }

    // Strings.
    const char *scanStringEnd(const char *contentStart);
    std::size_t decodeString(const char *s, const char *e, char16_t *out) const;
    QString readStringToken();
    void skipStringToken();

    // Keys.
    bool nextKeyIs(const KeyName &name);
    bool nextKeyIs(const char *literal) { return nextKeyIs(KeyName::Of(literal)); }
    bool keyMatches(const KeyName &name) const;

    // Scalars by kind.
    void expectLiteral(const char *word);
    std::string_view numberRun();
    bool readBool(const char *key, bool def);
    qint64 readInt(const char *key, qint64 def);
    QString readText(const char *key, const QString &def);
    DataType readTypeName(const char *key, DataType def);
    LoadedState readRowState(const char *key, LoadedState def);

    // Structure.
    void beginObject(const char *name);
    void beginList(const char *name);
    bool nextItem(); // false at "]", which it consumes
    void endObject();
    void skipValue();
    void skipList(const char *name);
    QString readItemClass(const char *expected);

    void readManager(const QString &wanted);
    struct LoadedTable {
        std::unique_ptr<MemTable> table;
        bool nested = false;
    };
    LoadedTable readTable(bool registry);
    FieldDef readColumn();
    void readRow(MemTableFiller &filler, const std::vector<ColumnInfo> &order);
    void readValues(MemTableFiller &filler, quint32 slot, const std::vector<ColumnInfo> &order);
    void readValue(MemTableFiller &filler, quint32 slot, const ColumnInfo &col);
    void readJournal(bool inManager);

    // Streaming: keep at least m_ahead bytes decoded beyond the reading position.
    void refill(bool force = false);
    // Text in pieces: decodes more after the window's end, moving nothing;
    // false at the end of the document (and always for text held whole).
    bool extend();
    // Bytes of the document from the reading position to its end (an estimate while streaming).
    std::size_t remaining() const
    {
        // Only used to estimate how many rows follow. In the streamed case it is an upper bound,
        // as line breaks and padding are counted as data.
        return std::size_t(m_end - m_p) + (m_stream && !m_streamDone ? m_stream->remainingBound() : 0);
    }
    qint64 position() const { return m_base + (m_p - m_begin); }

    Base64Stream *m_stream = nullptr;
    std::unique_ptr<char[]> m_window;
    std::size_t m_windowSize = 0;
    // For text in pieces, room for the whole document, so that extend() never has to move the
    // buffer under live pointers; otherwise the window size.
    std::size_t m_capacity = 0;
    std::size_t m_ahead = 0;
    // Set once the stream gives nothing more; refill and extend then return at once.
    bool m_streamDone = false;
    qint64 m_base = 0; // document position of m_begin

    const char *m_begin;
    const char *m_p;
    const char *m_end;
    // Replaced by the document's own version before the manager is read, as it decides which keys
    // are asked for and under what names.
    int m_version = CurrentVersion;

    // Look-ahead of the next key: where it was taken, the key, where its value starts.
    const char *m_peekAt = nullptr;
    // False when no key with a colon after it stands at m_peekAt; that answer is remembered too.
    bool m_peekIsKey = false;
    // The key's bytes between its quotes, pointing into the window.
    std::string_view m_peekRaw;
    bool m_peekPlain = true; // no escapes, ASCII only
    // The decoded key, filled only when m_peekPlain is false.
    QString m_peekText;
    const char *m_peekValue = nullptr;

    std::unique_ptr<MemTable> m_chosen;
    bool m_chosenByName = false;
};

void PayloadReader::refill(bool force)
{
    // Does nothing while an eighth of the requested window is still unread: with a window of 1
    // MiB, 128 KiB. An item that runs past the window after that fails for text held whole, which
    // LoadDataSetPayloadWindowed answers with a full read, and extends the window for text in
    // pieces.
    if (!m_stream || m_streamDone || (!force && std::size_t(m_end - m_p) >= m_ahead))
        return;
    char *window = m_window.get();
    const std::size_t kept = std::size_t(m_end - m_p);
    // The kept bytes may overlap their new place, hence memmove.
    std::memmove(window, m_p, kept);
    // Has to come before m_begin and m_p are reset: with 900000 bytes read, the window's first
    // byte is now byte 900000 of the document, and reported positions stay exact.
    m_base += m_p - m_begin;
    m_begin = m_p = window;
    std::size_t filled = kept;
    while (filled < m_windowSize) {
        // A read that stops short has met the end of the text; the next one gives 0 and marks the
        // stream as done.
        const std::size_t n = m_stream->read(window + filled, m_windowSize - filled);
        if (n == 0) {
            m_streamDone = true;
            break;
        }
        filled += n;
    }
    m_end = window + filled;
    m_peekAt = nullptr; // the look-ahead pointed into the old window
}

bool PayloadReader::extend()
{
    // For Base64 text held whole the answer is false, and the reader fails at the window's end as
    // if the document stopped there. The whole document is then decoded and read again.
    if (!m_stream || m_streamDone || !m_stream->arrivesInPieces())
        return false;
    char *end = m_window.get() + (m_end - m_begin);
    const std::size_t room = m_capacity - std::size_t(m_end - m_begin);
    // At most one window's worth at a time, so the buffer's memory is touched only as far as a
    // token needs it. A full buffer counts as the end, since it has room for the whole document.
    const std::size_t n = room > 0 ? m_stream->read(end, std::min(room, m_windowSize)) : 0;
    if (n == 0) {
        m_streamDone = true;
        return false;
    }
    m_end += n;
    return true;
}

const char *PayloadReader::scanStringEnd(const char *s)
{
    // Texts of a row are short: a plain loop beats two library scans, and
    // a word without a quote or a backslash is passed over whole.
    const char *p = s;
    for (;;) {
        // A loop, because a backslash as the last byte puts `p` one past m_end, and one extension
        // may bring too few bytes to catch up. A string with no closing quote fails at the end of
        // the document.
        while (p >= m_end) {
            if (!extend())
                failFormat(m_end);
        }
        while (m_end - p >= 8) {
            const std::uint64_t w = bytewords::Load(p);
            // A word with either character is left to the single steps below, which find out where
            // it stands and whether the quote is escaped.
            if (bytewords::HasByte(w, '"') | bytewords::HasByte(w, '\\'))
                break;
            p += 8;
        }
        if (p >= m_end)
            continue;
        if (*p == '"')
            return p;
        if (*p == '\\')
            ++p; // the escaped character cannot end the string
        ++p;
    }
}

// Decodes the content of a string token (between its quotes) to UTF-16; `out`
// has room for (e - s) units, which is always enough.
std::size_t PayloadReader::decodeString(const char *s, const char *e, char16_t *out) const
{
    char16_t *o = out;
    const char *p = s;
    while (p < e) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            if (c != '\\') {
                *o++ = c;
                ++p;
                // ASCII runs (codes, numbers, keys) a word at a time.
                while (e - p >= 8) {
                    const std::uint64_t w = bytewords::Load(p);
                    // Any byte of 0x80 or more, or a backslash, ends the run, and the outer loop
                    // takes over at this word.
                    if (bytewords::HasHigh(w) | bytewords::HasByte(w, '\\'))
                        break;
                    for (int i = 0; i < 8; ++i)
                        o[i] = static_cast<unsigned char>(p[i]);
                    o += 8;
                    p += 8;
                }
                continue;
            }
            if (p + 1 >= e)
                failFormat(p);
            const char x = p[1];
            switch (x) {
            case '"':
                *o++ = u'"';
                break;
            case '\\':
                *o++ = u'\\';
                break;
            case '/':
                *o++ = u'/';
                break;
            case 'b':
                *o++ = 8;
                break;
            case 't':
                *o++ = 9;
                break;
            case 'n':
                *o++ = 10;
                break;
            case 'f':
                *o++ = 12;
                break;
            case 'r':
                *o++ = 13;
                break;
            case 'u': {
                if (e - p < 6)
                    failFormat(p);
                int v = 0;
                for (int i = 2; i < 6; ++i) {
                    const int h = HexDigitValue(p[i]);
                    if (h < 0)
                        failFormat(p + i);
                    v = v * 16 + h;
                }
                *o++ = char16_t(v);
                p += 6;
                // Past the common step of two below, as this escape has already moved on by six.
                continue;
            }
            default:
                failFormat(p + 1);
            }
            p += 2;
            continue;
        }
        // The low six bits of the i-th byte after the first. A byte that is not a continuation
        // byte fails at its own position, a sequence cut short at the end of the string.
        auto cont = [&](int i) -> char32_t {
            if (p + i >= e || (static_cast<unsigned char>(p[i]) & 0xC0) != 0x80)
                failFormat(p + i < e ? p + i : e);
            return static_cast<unsigned char>(p[i]) & 0x3F;
        };
        if (c >= 0xC0 && c < 0xE0) {
            *o++ = char16_t(((c & 0x1F) << 6) | cont(1));
            // Example: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
            p += 2;
        } else if (c >= 0xE0 && c < 0xF0) {
            *o++ = char16_t(((c & 0x0F) << 12) | (cont(1) << 6) | cont(2));
            // Surrogate halves pass unchanged, which joins the storage form's halves: ED A0 BD
            // gives D83D and ED B8 80 gives DE00, together U+1F600.
            p += 3;
        } else if (c >= 0xF0 && c < 0xF8) {
            // Four-byte sequences: standard UTF-8 for characters outside the basic plane.
            const char32_t cp = ((c & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
            // Within this range the subtraction below cannot wrap and both halves stay in the
            // surrogate range. F0 9F 98 80 is 0x1F600; less 0x10000 that is 0xF600, which splits
            // into D83D and DE00.
            if (cp > 0x10FFFF || cp < 0x10000)
                failFormat(p);
            *o++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            *o++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            p += 4;
        } else {
            // A continuation byte where a character should start, or a byte from F8 up.
            failFormat(p);
        }
    }
    return std::size_t(o - out);
}

QString PayloadReader::readStringToken()
{
    // Expects m_p on the opening quote. The text is made as long as the token has bytes, decoded
    // in place and then cut to the units really written.
    const char *s = m_p + 1;
    const char *e = scanStringEnd(s);
    QString text(qsizetype(e - s), Qt::Uninitialized);
    const std::size_t n = decodeString(s, e, reinterpret_cast<char16_t *>(text.data()));
    text.truncate(qsizetype(n));
    m_p = e + 1;
    return text;
}

void PayloadReader::skipStringToken()
{
    const char *s = m_p + 1;
    const char *e = scanStringEnd(s);
    // Validate the content as a reader would when storing it.
    std::vector<char16_t> scratch(std::size_t(e - s));
    // The units are thrown away; the call is made for the failure it throws on a bad escape or bad
    // UTF-8.
    decodeString(s, e, scratch.data());
    m_p = e + 1;
}

bool PayloadReader::keyMatches(const KeyName &name) const
{
    if (m_peekPlain && name.ascii) {
        if (m_peekRaw.size() != name.utf8.size())
            return false;
        for (std::size_t i = 0; i < m_peekRaw.size(); ++i) {
            char a = m_peekRaw[i], b = name.utf8[i];
            if (a == b)
                continue;
            if (a >= 'A' && a <= 'Z')
                a = char(a + 32);
            if (b >= 'A' && b <= 'Z')
                b = char(b + 32);
            if (a != b)
                return false;
        }
        return true;
    }
    if (m_peekPlain && m_peekRaw == name.utf8)
        return true;
    const QString key =
        m_peekPlain ? QString::fromLatin1(m_peekRaw.data(), qsizetype(m_peekRaw.size())) : m_peekText;
    const QString expected =
        name.text.isNull() ? QString::fromUtf8(name.utf8.data(), qsizetype(name.utf8.size())) : name.text;
    return key.compare(expected, Qt::CaseInsensitive) == 0;
}

// The look-ahead of the reading rules: one comma before a key is skipped, and a
// key that is not the expected one leaves the document where it is.
bool PayloadReader::nextKeyIs(const KeyName &name)
{
    // A key is scanned once and then compared with every name asked for at the same place, which
    // keeps a long row of absent optional keys cheap. Any move of m_p makes the look-ahead stale,
    // and a refill clears it.
    if (m_peekAt != m_p) {
        m_peekAt = m_p;
        m_peekIsKey = false;
        const char *q = skipWs(m_p);
        if (q < m_end && *q == ',')
            q = skipWs(q + 1);
        if (q < m_end && *q == '"') {
            const char *s = q + 1;
            const char *e = scanStringEnd(s);
            m_peekRaw = std::string_view(s, std::size_t(e - s));
            m_peekPlain = true;
            for (const char *c = s; c < e; ++c) {
                if (*c == '\\' || static_cast<unsigned char>(*c) >= 0x80) {
                    m_peekPlain = false;
                    break;
                }
            }
            if (!m_peekPlain) {
                m_peekText = QString(qsizetype(e - s), Qt::Uninitialized);
                m_peekText.truncate(
                    qsizetype(decodeString(s, e, reinterpret_cast<char16_t *>(m_peekText.data()))));
            }
            const char *colon = skipWs(e + 1);
            if (colon < m_end && *colon == ':') {
                m_peekIsKey = true;
                m_peekValue = colon + 1;
            }
        }
    }
    if (!m_peekIsKey || !keyMatches(name))
        return false;
    // On a match the position goes behind the colon while m_peekAt stays before the key, which
    // lets a caller step back to it. On a mismatch not even white space or the comma is consumed.
    m_p = m_peekValue;
    return true;
}

void PayloadReader::expectLiteral(const char *word)
{
    const std::size_t n = std::strlen(word);
    for (std::size_t i = 0; i < n; ++i) {
        // Waits for the next piece when a word such as "null" is split between two.
        while (m_p + i >= m_end && extend()) {
        }
        if (m_p + i >= m_end || m_p[i] != word[i])
            failFormat(m_p + i < m_end ? m_p + i : m_end);
    }
    m_p += n;
}

std::string_view PayloadReader::numberRun()
{
    // The view returned points into the window, so it has to be converted before the next item.
    // `s` stays valid while the window is extended.
    const char *s = m_p;
    for (;;) {
        while (m_p < m_end && IsNumberChar(*m_p))
            ++m_p;
        if (m_p < m_end || !extend())
            break;
    }
    return std::string_view(s, std::size_t(m_p - s));
}

bool PayloadReader::readBool(const char *key, bool def)
{
    // The pattern of all keyed reads: an absent key or a null gives the default, and a value of
    // the wrong type fails at its position.
    if (!nextKeyIs(key))
        return def;
    switch (peekChar()) {
    case 't':
        expectLiteral("true");
        return true;
    case 'f':
        expectLiteral("false");
        return false;
    case 'n':
        expectLiteral("null");
        return def;
    default:
        failFormat(m_p);
    }
}

qint64 PayloadReader::readInt(const char *key, qint64 def)
{
    if (!nextKeyIs(key))
        return def;
    const char c = peekChar();
    if (c == 'n') {
        expectLiteral("null");
        return def;
    }
    if (!IsNumberChar(c) || c == 'e' || c == 'E')
        failFormat(m_p);
    const char *at = m_p;
    const std::string_view run = numberRun();
    qint64 v = 0;
    const auto r = std::from_chars(run.data(), run.data() + run.size(), v);
    // The whole run must be one integer in range: "1.5", "12e3" and "+5" fail here, since
    // std::from_chars stops at the point or the e and takes no plus sign.
    if (r.ec != std::errc() || r.ptr != run.data() + run.size())
        failFormat(at);
    return v;
}

QString PayloadReader::readText(const char *key, const QString &def)
{
    if (!nextKeyIs(key))
        return def;
    const char c = peekChar();
    if (c == 'n') {
        expectLiteral("null");
        return def;
    }
    if (c != '"')
        failFormat(m_p);
    return readStringToken();
}

DataType PayloadReader::readTypeName(const char *key, DataType def)
{
    if (!nextKeyIs(key))
        return def;
    const char c = peekChar();
    if (c == 'n') {
        expectLiteral("null");
        return def;
    }
    if (c != '"')
        failFormat(m_p);
    // Kept because reading the token moves m_p; an unknown type name is reported at its opening
    // quote.
    const char *at = m_p;
    DataType t;
    if (!DataTypeFromName(readStringToken(), &t))
        failFormat(at);
    return t;
}

LoadedState PayloadReader::readRowState(const char *key, LoadedState def)
{
    static const char *const Names[] = {
        "Initializing", "Detached",        "Inserted",          "Deleted",          "Modified",
        "Unchanged",    "Editing",         "Calculating",       "Checking",         "Destroying",
        "ForceWrite",   "ImportingCurent", "ImportingOriginal", "ImportingProposed"};
    const QString text = readText(key, QString());
    if (text.isNull())
        return def;
    for (const char *n : Names) {
        if (text.compare(QLatin1StringView(n), Qt::CaseInsensitive) != 0)
            continue;
        if (std::strcmp(n, "Inserted") == 0)
            return LoadedState::Inserted;
        if (std::strcmp(n, "Deleted") == 0)
            return LoadedState::Deleted;
        if (std::strcmp(n, "Modified") == 0)
            return LoadedState::Modified;
        // The known states without a meaning of their own in a loaded table count as unchanged; a
        // name outside the list fails below.
        return LoadedState::Unchanged;
    }
    // m_p stands behind the token, so this is the closing quote of the name.
    failFormat(m_p - 1);
}

void PayloadReader::beginObject(const char *name)
{
    // An absent key and a value that does not open with a brace give the same failure, which names
    // the object instead of a position.
    if (!nextKeyIs(name) || peekChar() != '{')
        failObject(QString::fromLatin1(name));
    ++m_p;
}

void PayloadReader::beginList(const char *name)
{
    if (!nextKeyIs(name) || peekChar() != '[')
        failObject(QString::fromLatin1(name));
    ++m_p;
}

bool PayloadReader::nextItem()
{
    // Between items nothing points into the window, so it may move here. Each item gets the full
    // look-ahead before its first character is read.
    refill();
    char c = peekChar();
    if (c == ',') {
        ++m_p;
        c = peekChar();
    }
    // Also taken after a comma, so a list may end in one. At an item, the opening brace is
    // consumed below, and the caller must finish with endObject.
    if (c == ']') {
        ++m_p;
        return false;
    }
    if (c != '{')
        failFormat(m_p);
    ++m_p;
    return true;
}

void PayloadReader::endObject()
{
    char c = peekChar();
    if (c == ',') {
        const char *after = skipWs(m_p + 1);
        if (after < m_end && *after == '}') {
            m_p = after + 1;
            return;
        }
        c = after < m_end ? *after : '\0';
        // Keys are asked for in document order, so an unknown key, a misplaced one or one from a
        // later version than the document states is still unread here and fails the load.
        if (c == '"')
            failObject(QStringLiteral("<unknown>")); // a key nobody expected here
        failFormat(after);
    }
    if (c == '}') {
        ++m_p;
        return;
    }
    if (c == '"')
        failObject(QStringLiteral("<unknown>"));
    failFormat(m_p);
}

// Steps over one value of any shape, keeping its strings and literals checked.
void PayloadReader::skipValue()
{
    // Counts braces and brackets together: {"a":[1]} goes 1, 2, 1, 0 and ends. A scalar at depth 0
    // ends the loop after one round. Nothing refills in between, so for text held whole the value
    // has to fit the window.
    int depth = 0;
    do {
        const char c = peekChar();
        switch (c) {
        case '{':
        case '[':
            ++depth;
            ++m_p;
            break;
        case '}':
        case ']':
            // A closing character or, below, a separator cannot stand where a value should begin.
            if (depth == 0)
                failFormat(m_p);
            --depth;
            ++m_p;
            break;
        case ',':
        case ':':
            if (depth == 0)
                failFormat(m_p);
            ++m_p;
            break;
        case '"':
            skipStringToken();
            break;
        case 't':
            expectLiteral("true");
            break;
        case 'f':
            expectLiteral("false");
            break;
        case 'n':
            expectLiteral("null");
            break;
        default:
            if (!IsNumberChar(c) || c == 'e' || c == 'E')
                failFormat(m_p);
            numberRun();
            break;
        }
    } while (depth > 0);
}

void PayloadReader::skipList(const char *name)
{
    beginList(name);
    // An older document may open the constraints with their "Enforce" switch.
    if (m_version < 12 && std::strcmp(name, "ConstraintList") == 0)
        readBool("Enforce", true);
    for (;;) {
        // Moves the window between values, so the list as a whole may be longer than it. At the
        // end of the document skipValue fails, which ends the loop.
        refill();
        char c = peekChar();
        if (c == ',') {
            ++m_p;
            c = peekChar();
        }
        if (c == ']') {
            ++m_p;
            return;
        }
        skipValue();
    }
}

// The "class" of a typed-list item, checked against the kind the list holds.
QString PayloadReader::readItemClass(const char *expected)
{
    const QString cls = readText("class", QString());
    // Three cases: no class, or a known class that does not belong in this list, fails as an
    // unreadable object of the expected kind; a class not known at all fails as unregistered.
    if (cls.isNull())
        failObject(QString::fromLatin1(expected));
    if (cls.compare(QLatin1StringView(expected), Qt::CaseInsensitive) == 0)
        return cls;
    static const char *const Registered[] = {"Table", "Column"};
    for (const char *r : Registered) {
        if (cls.compare(QLatin1StringView(r), Qt::CaseInsensitive) == 0)
            failObject(QString::fromLatin1(expected));
    }
    failClass(cls);
}

std::unique_ptr<MemTable> PayloadReader::read(const QString &wanted)
{
    // Skips the UTF-8 byte-order mark, EF BB BF.
    if (m_end - m_p >= 3 && static_cast<unsigned char>(m_p[0]) == 0xEF &&
        static_cast<unsigned char>(m_p[1]) == 0xBB && static_cast<unsigned char>(m_p[2]) == 0xBF)
        m_p += 3;
    expectChar('{');
    // The "FDBS" object around the document is optional; when present, one more closing brace is
    // due at the end.
    const bool wrapped = nextKeyIs("FDBS");
    if (wrapped)
        expectChar('{');
    m_version = int(readInt("Version", CurrentVersion));
    readManager(wanted);
    if (wrapped)
        endObject();
    endObject();
    // Reached when the list was empty or held nothing but nested tables of another name.
    if (!m_chosen)
        failObject(QStringLiteral("Table"));
    return std::move(m_chosen);
}

void PayloadReader::readManager(const QString &wanted)
{
    beginObject("Manager");
    // Most of these results are dropped, but the calls consume the keys. Without one of them its
    // key would stay in front, all later keys would read as absent, and the next required object
    // or the closing brace would fail.
    readText("Name", QString());
    readBool("CaseSensitive", true);
    readBool("EnforceConstraints", true);
    readInt("Locale", 1024);
    // Decides where the journal of changes is looked for: true in the manager, false in each
    // table.
    const bool registry = readBool("UpdatesRegistry", false);
    readBool("Round2Scale", false);
    // Version-bound keys are asked for only from their version on; in an older document they count
    // as unknown.
    if (m_version >= 14)
        readBool("CheckPrecision", false);
    if (m_version >= 7)
        readBool("StrsTrim2Len", false);
    readBool("CheckNotNull", true);
    if (m_version >= 6)
        readBool("CheckReadOnly", true);

    beginList("TableList");
    while (nextItem()) {
        readItemClass("Table");
        LoadedTable loaded = readTable(registry);
        std::unique_ptr<MemTable> &table = loaded.table;
        const bool nested = loaded.nested;
        // The first table with the wanted name wins, nested or not, and replaces one taken earlier
        // as a fallback. With no match, the first table that is not nested is used: tables A and B
        // with "b" wanted give first A, then B. Tables not chosen are still read in full, as there
        // is no other way past them.
        const bool byName = !wanted.isEmpty() && table->tableName().compare(wanted, Qt::CaseInsensitive) == 0;
        if (byName && !m_chosenByName) {
            m_chosen = std::move(table);
            m_chosenByName = true;
        } else if (!m_chosen && !nested) {
            m_chosen = std::move(table);
        }
    }
    skipList("RelationList");
    if (registry && nextKeyIs("UpdatesJournal")) {
        // The look-ahead taken at m_peekAt is still valid, so the second request for the key is
        // answered without a new scan.
        m_p = m_peekAt; // let readJournal take the key itself
        readJournal(true);
    }
    endObject();
}

PayloadReader::LoadedTable PayloadReader::readTable(bool registry)
{
    const QString name = readText("Name", QString());
    readText("SourceName", QString());
    readInt("SourceID", 0);
    readInt("TabID", -1);
    readBool("CaseSensitive", true);
    readBool("EnforceConstraints", true);
    readInt("Locale", 1024);
    readInt("MinimumCapacity", 0);
    const bool nested = readBool("Nested", false);
    readBool("Round2Scale", false);
    if (m_version >= 14)
        readBool("CheckPrecision", false);
    if (m_version >= 7)
        readBool("StrsTrim2Len", false);
    readBool("CheckNotNull", true);
    if (m_version >= 6)
        readBool("CheckReadOnly", true);
    if (m_version >= 12)
        readInt("InlineDataSize", 1000);

    QList<FieldDef> fields;
    beginList("ColumnList");
    // Before version 12 this key stands inside the list, ahead of the first column, and must be
    // consumed before nextItem expects a brace.
    if (m_version < 12)
        readInt("InlineDataSize", 1000);
    while (nextItem()) {
        readItemClass("Column");
        fields.append(readColumn());
    }
    skipList("ConstraintList");
    skipList("ViewList");

    auto table = std::make_unique<MemTable>(name);
    // The columns have to exist before the filler stores values by column index.
    table->create(fields);
    MemTableFiller filler(*table);
    std::vector<ColumnInfo> order;
    for (int col : ValueOrder(fields, m_version)) {
        ColumnInfo info;
        info.index = col;
        info.kind = fields[col].kind;
        info.key.text = fields[col].name;
        order.push_back(std::move(info));
    }
    // Keep the UTF-8 of the names alive beside the views into them.
    std::vector<QByteArray> names;
    names.reserve(order.size());
    for (ColumnInfo &info : order) {
        names.push_back(info.key.text.toUtf8());
        info.key.utf8 = std::string_view(names.back().constData(), std::size_t(names.back().size()));
        info.key.ascii = true;
        // Quotes, backslashes and control characters are escaped in JSON, so such a name's raw
        // bytes cannot match the document; those columns go through nextKeyIs. An empty name does
        // too.
        info.plainKey = !names.back().isEmpty();
        for (char c : names.back()) {
            if (static_cast<unsigned char>(c) >= 0x80)
                info.key.ascii = false;
            if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
                info.plainKey = false;
        }
    }

    beginList(m_version >= 10 ? "RowList" : "TableRowList");
    // A position in the document, not a pointer, so it outlasts the refills between rows.
    const qint64 rowsStart = position();
    std::size_t rows = 0;
    while (nextItem()) {
        readRow(filler, order);
        // Once the first rows show their size, reserve room for the rest.
        if (++rows == 256) {
            // 256 rows in 25,600 bytes make 100 bytes each; with 1,000,000 bytes left that gives
            // 10,500 more rows, 5 % included.
            const double bytesPerRow = double(position() - rowsStart) / double(rows);
            const double perRowStorage = double(fields.size()) * 16 + 16;
            double estimate = double(remaining()) / bytesPerRow * 1.05;
            // Keeps the reserve in proportion to the document, counting 16 per field and 16 per
            // row: with 20 fields that is 336, so the 10,500 of the example become 2,000,000 /
            // 336, about 5,952. Short rows of a wide table would otherwise reserve far more than
            // the text can fill.
            estimate = std::min(estimate, 2 * double(remaining()) / perRowStorage);
            filler.reserve(rows + std::size_t(estimate));
        }
    }
    filler.finish();

    // When the manager keeps the journal, this key is not expected in a table, and endObject fails
    // on it.
    if (!registry && nextKeyIs("UpdatesJournal")) {
        m_p = m_peekAt;
        readJournal(false);
    }
    endObject();
    return {std::move(table), nested};
}

FieldDef PayloadReader::readColumn()
{
    FieldDef f;
    f.name = readText("Name", QString());
    f.sourceName = readText("SourceName", QString());
    f.sourceId = int(readInt("SourceID", 0));
    f.dataType = readTypeName("DataType", DataType::Unknown);
    f.precision = int(readInt("Precision", 0));
    f.scale = int(readInt("Scale", 0));
    f.size = int(readInt("Size", 0));
    struct Flag {
        const char *key;
        quint32 bit;
        // The first version whose documents have the key.
        int since;
    };
    static constexpr Flag Flags[] = {
        {"Searchable", FieldAttr::Searchable, 0},
        {"AllowNull", FieldAttr::AllowNull, 0},
        {"FixedLen", FieldAttr::FixedLen, 0},
        {"BlobData", FieldAttr::BlobData, 0},
        {"ReadOnly", FieldAttr::ReadOnly, 0},
        {"AutoInc", FieldAttr::AutoInc, 0},
        {"ROWID", FieldAttr::RowId, 0},
        {"Default", FieldAttr::Default, 0},
        {"RowVersion", FieldAttr::RowVersion, 0},
        {"Internal", FieldAttr::Internal, 0},
        {"Calculated", FieldAttr::Calculated, 0},
        {"Volatile", FieldAttr::Volatile, 0},
        {"Unnamed", FieldAttr::Unnamed, 0},
        {"Virtual", FieldAttr::Virtual, 0},
        {"Base", FieldAttr::Base, 7},
        {"Expr", FieldAttr::Expr, 7},
    };
    for (const Flag &flag : Flags) {
        if (m_version >= flag.since && readBool(flag.key, false))
            f.attributes |= flag.bit;
    }
    const bool autoInc = f.attributes & FieldAttr::AutoInc;
    const bool autoIncrement = readBool("AutoIncrement", autoInc);
    // -1 means that the setting follows the AutoInc attribute, which is also the default when the
    // key is absent. AutoInc true with AutoIncrement false gives 0, the reverse gives 1.
    f.autoIncrement = autoIncrement == autoInc ? qint8(-1) : qint8(autoIncrement ? 1 : 0);
    f.autoIncrementSeed = int(readInt("AutoIncrementSeed", 1));
    f.autoIncrementStep = int(readInt("AutoIncrementStep", 1));
    const QString caption = readText("Caption", QString());
    // A caption equal to the name is stored as empty.
    f.caption = caption == f.name ? QString() : caption;
    f.expression = readText("Expression", QString());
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
    for (const auto &[key, bit] : Options) {
        if (readBool(key, false))
            f.options |= bit;
    }
    if (m_version >= 2) {
        // From version 2 the origin has a table and a column name; before, one name, kept as the
        // column's.
        f.originTabName = readText("OriginTabName", QString());
        f.originColName = readText("OriginColName", QString());
    } else {
        f.originColName = readText("OriginName", QString());
    }
    f.sourceDataType = readTypeName("SourceDataType", DataType::Unknown);
    f.sourcePrecision = int(readInt("SourcePrecision", 0));
    f.sourceScale = int(readInt("SourceScale", 0));
    f.sourceSize = int(readInt("SourceSize", 0));
    f.sourceDataTypeName = readText("SourceDataTypeName", QString());
    // Shares the field with the type name: when this key is present it replaces the value just
    // read, otherwise that value comes back as the default.
    f.sourceDataTypeName = readText("SourceDirectory", f.sourceDataTypeName);
    f.sourceGenerator = readText("SourceGenerator", QString());
    endObject();
    // Comes last, as it needs the type, size, attributes and precision read above.
    f.kind = KindForDataType(f.dataType, f.size, f.attributes, f.precision);
    return f;
}

void PayloadReader::readRow(MemTableFiller &filler, const std::vector<ColumnInfo> &order)
{
    readInt("RowID", 4294967295LL);
    const LoadedState state = readRowState("RowState", LoadedState::Unchanged);
    readRowState("RowPriorState", LoadedState::Unchanged);
    if (nextKeyIs("Exception")) {
        if (peekChar() != '{')
            failObject(QStringLiteral("Exception"));
        skipValue();
    }
    // NoSlot marks a version of the row that the document does not have.
    quint32 original = MemTableFiller::NoSlot;
    quint32 current = MemTableFiller::NoSlot;
    if (nextKeyIs("Original")) {
        if (peekChar() != '{')
            failObject(QStringLiteral("Original"));
        ++m_p;
        original = filler.newSlot();
        readValues(filler, original, order);
    }
    if (nextKeyIs("Current")) {
        if (peekChar() != '{')
            failObject(QStringLiteral("Current"));
        ++m_p;
        current = filler.newSlot();
        readValues(filler, current, order);
    }
    if (nextKeyIs("Proposed")) {
        if (peekChar() != '{')
            failObject(QStringLiteral("Proposed"));
        ++m_p;
        const quint32 proposed = filler.newSlot();
        // The values are read to get past them with the same checks as any others; the slot is
        // then dropped and the row does not use it.
        readValues(filler, proposed, order);
        filler.dropSlot(proposed);
    }
    // The row is added only after its object has ended properly.
    endObject();

    // Takes the first of two versions that exists. A row with neither gets a fresh slot, so it
    // still appears in the table.
    auto either = [&](quint32 a, quint32 b) {
        if (a != MemTableFiller::NoSlot)
            return a;
        return b != MemTableFiller::NoSlot ? b : filler.newSlot();
    };
    switch (state) {
    case LoadedState::Unchanged: {
        // Prefers the original values, and drops the current ones when both are given. addRow
        // takes the current slot first and the original one second.
        const quint32 slot = either(original, current);
        if (slot != original && original != MemTableFiller::NoSlot)
            filler.dropSlot(original);
        if (slot != current && current != MemTableFiller::NoSlot)
            filler.dropSlot(current);
        filler.addRow(MemTable::RowState::Unchanged, slot, MemTableFiller::NoSlot);
        break;
    }
    case LoadedState::Inserted: {
        // An inserted row has nothing to go back to: the current values are preferred, and no
        // original is passed on.
        const quint32 slot = either(current, original);
        if (slot != original && original != MemTableFiller::NoSlot)
            filler.dropSlot(original);
        filler.addRow(MemTable::RowState::Inserted, slot, MemTableFiller::NoSlot);
        break;
    }
    case LoadedState::Modified:
        // A modified row without its old values is set against a slot into which nothing was read.
        if (original == MemTableFiller::NoSlot)
            original = filler.newSlot();
        if (current == MemTableFiller::NoSlot)
            current = original; // nothing to compare against: unchanged after all
        filler.addRow(current == original ? MemTable::RowState::Unchanged : MemTable::RowState::Modified,
                      current, original);
        break;
    case LoadedState::Deleted: {
        // A deleted row has no current slot; its last known values are kept as the original, from
        // "Current" if "Original" is missing.
        const quint32 slot = either(original, current);
        if (slot != current && current != MemTableFiller::NoSlot)
            filler.dropSlot(current);
        filler.addRow(MemTable::RowState::Deleted, MemTableFiller::NoSlot, slot);
        break;
    }
    }
}

void PayloadReader::readValues(MemTableFiller &filler, quint32 slot, const std::vector<ColumnInfo> &order)
{
    // Columns absent from the object are passed over: with ID and Name in the order and
    // {"Name":"x"} in the document, ID misses, the position stays, and Name matches.
    for (const ColumnInfo &col : order) {
        // The usual case first: the key exactly as a writer writes it.
        const std::size_t n = col.key.utf8.size();
        const char *q = m_p;
        if (q < m_end && *q == ',')
            ++q;
        // Needs the name, both quotes and one byte more inside the window before comparing.
        // Another case, an escape, white space before the key or the window's end leads to the
        // slower nextKeyIs below.
        if (col.plainKey && std::size_t(m_end - q) > n + 2 && *q == '"' && q[n + 1] == '"' &&
            std::memcmp(q + 1, col.key.utf8.data(), n) == 0) {
            const char *colon = skipWs(q + n + 2);
            if (colon < m_end && *colon == ':') {
                m_p = colon + 1;
                readValue(filler, slot, col);
                continue;
            }
        }
        if (nextKeyIs(col.key))
            readValue(filler, slot, col);
    }
    endObject();
}

void PayloadReader::readValue(MemTableFiller &filler, quint32 slot, const ColumnInfo &col)
{
    const char c = peekChar();
    if (c == 'n') {
        expectLiteral("null");
        // Nothing is stored, so the slot keeps for this column what newSlot gave it.
        return;
    }
    const char *at = m_p;
    const FieldKind kind = col.kind;

    if (kind == FieldKind::Boolean) {
        // Only the literal true is true; any other value reads as false.
        if (c == 't') {
            expectLiteral("true");
            filler.setScalar(slot, col.index, 1);
            return;
        }
        skipValue();
        filler.setScalar(slot, col.index, 0);
        return;
    }

    if (IsIntegerKind(kind) || IsFloatKind(kind)) {
        std::string_view run;
        // Numbers may stand in quotes; the content is then taken raw, without resolving escapes.
        if (c == '"') {
            const char *s = m_p + 1;
            const char *e = scanStringEnd(s);
            run = std::string_view(s, std::size_t(e - s));
            m_p = e + 1;
        } else if (IsNumberChar(c) && c != 'e' && c != 'E') {
            run = numberRun();
        } else {
            failFormat(at);
        }
        const char *rs = run.data();
        const char *re = rs + run.size();
        // std::from_chars takes a minus sign but no plus.
        if (rs < re && *rs == '+')
            ++rs;
        if (IsIntegerKind(kind)) {
            qint64 v = 0;
            auto r = std::from_chars(rs, re, v);
            // Values above the signed range are parsed again unsigned and kept as the same 64
            // bits: 18446744073709551615 becomes -1 here and turns back into all ones when stored.
            if (r.ec == std::errc::result_out_of_range && kind == FieldKind::UInt64) {
                quint64 u = 0;
                r = std::from_chars(rs, re, u);
                v = qint64(u);
            }
            if (r.ec != std::errc() || r.ptr != re)
                failFormat(at);
            filler.setScalar(slot, col.index, quint64(v));
        } else {
            double v = 0;
            const auto r = std::from_chars(rs, re, v);
            if (r.ec != std::errc() || r.ptr != re)
                failFormat(at);
            if (kind == FieldKind::Single)
                v = double(float(v)); // a four-byte column holds what a float holds
            // The slot keeps the double's bit pattern, not a converted integer.
            filler.setScalar(slot, col.index, std::bit_cast<quint64>(v));
        }
        return;
    }

    // Every kind left is written as a string.
    if (c != '"')
        failFormat(at);
    const char *s = m_p + 1;
    const char *e = scanStringEnd(s);
    m_p = e + 1;

    if (IsTextKind(kind) || kind == FieldKind::Guid || kind == FieldKind::Interval) {
        // Decodes straight into the table's storage: room for one unit per byte is reserved, and
        // only the length really decoded is committed. A failure in between commits nothing.
        char16_t *out = filler.reserveText(col.index, std::size_t(e - s));
        filler.commitText(slot, col.index, decodeString(s, e, out));
        return;
    }
    if (IsBytesKind(kind)) {
        // Two hex digits make a byte, so "4A6F" gives 4A and 6F. An odd count fails at the closing
        // quote.
        if ((e - s) % 2 != 0)
            failFormat(e);
        char *out = filler.reserveBytes(col.index, std::size_t(e - s) / 2);
        for (const char *p = s; p < e; p += 2) {
            const int hi = HexDigitValue(p[0]);
            const int lo = HexDigitValue(p[1]);
            if (hi < 0 || lo < 0)
                failFormat(hi < 0 ? p : p + 1);
            *out++ = char((hi << 4) | lo);
        }
        filler.commitBytes(slot, col.index, std::size_t(e - s) / 2);
        return;
    }

    // Dates and times: digits at fixed places.
    const char *p = s;
    // Reads exactly n digits and moves `p` behind them; the calls below rely on being made in the
    // order of the text.
    auto digits = [&](int n) {
        int v = 0;
        for (int i = 0; i < n; ++i) {
            if (p >= e || *p < '0' || *p > '9')
                failFormat(p < e ? p : e);
            v = v * 10 + (*p++ - '0');
        }
        return v;
    };
    auto fraction = [&]() {
        if (p >= e || *p != '.')
            return 0;
        ++p;
        int ms = 0, n = 0;
        while (p < e && *p >= '0' && *p <= '9') {
            // Three digits are kept and further ones are cut off, not rounded: ".1239" gives 123.
            // The loop below fills up short fractions, so ".5" gives 500.
            if (n < 3) {
                ms = ms * 10 + (*p - '0');
                ++n;
            }
            ++p;
        }
        if (n == 0)
            failFormat(p);
        while (n++ < 3)
            ms *= 10;
        return ms;
    };
    auto timeOfDay = [&]() -> qint64 {
        // Hours, minutes and seconds without separators: "235959.250" gives 86399250 milliseconds.
        // The hours are not limited here; for a date with a time, the check against MSecsPerDay
        // does that.
        const int h = digits(2), mi = digits(2), sec = digits(2);
        if (mi > 59 || sec > 59)
            failFormat(p - 1);
        const int ms = fraction();
        return ((qint64(h) * 60 + mi) * 60 + sec) * 1000 + ms;
    };

    if (kind == FieldKind::Time) {
        const bool negative = p < e && *p == '-';
        if (negative)
            ++p;
        const qint64 ms = timeOfDay();
        if (p != e)
            failFormat(p);
        filler.setScalar(slot, col.index, quint64(negative ? -ms : ms));
        return;
    }
    // Year, month and day without separators. A date the calendar does not have fails at the start
    // of the text.
    const int y = digits(4), mo = digits(2), d = digits(2);
    const QDate date(y, mo, d);
    if (!date.isValid())
        failFormat(s);
    if (kind == FieldKind::Date) {
        if (p != e)
            failFormat(p);
        // Stored as the Julian day number: 20240229 is 2460370.
        filler.setScalar(slot, col.index, quint64(date.toJulianDay()));
        return;
    }
    // The time part is optional; a date alone means midnight.
    qint64 ms = 0;
    if (p < e) {
        if (*p != 'T')
            failFormat(p);
        ++p;
        ms = timeOfDay();
        // Keeps the time from running into the next day: "240000" is refused.
        if (ms >= MSecsPerDay)
            failFormat(s);
    }
    if (p != e)
        failFormat(p);
    // Julian day times 86400000 plus the milliseconds, so noon adds 43200000 to the day's product.
    filler.setScalar(slot, col.index, quint64(date.toJulianDay() * MSecsPerDay + ms));
}

void PayloadReader::readJournal(bool inManager)
{
    beginObject("UpdatesJournal");
    readInt("SavePoint", 0);
    // Called with the opening brace already consumed, and consumes the closing one. The numbers
    // are checked and dropped: pending changes come from the state of each row. Only a journal in
    // the manager names the table of a change.
    auto readChange = [&]() {
        if (inManager)
            readInt("TabID", -1);
        readInt("RowID", 0);
        readInt("ChangeNumber", 0);
        endObject();
    };
    if (m_version >= 11) {
        beginList("Changes");
        while (nextItem())
            readChange();
    } else {
        // Older journals hold their changes directly.
        for (;;) {
            char c = peekChar();
            if (c == ',') {
                const char *after = skipWs(m_p + 1);
                // A comma not followed by an object is left in place for endObject, which knows
                // what may follow it.
                if (after >= m_end || *after != '{')
                    break;
                m_p = after;
                c = '{';
            }
            if (c != '{')
                break;
            ++m_p;
            readChange();
        }
    }
    endObject();
}

} // namespace

// ---------------------------------------------------------------------------------

QByteArray DecodePayloadBase64(QByteArrayView text)
{
    QByteArray out;
    // The upper bound from Base64Stream::remainingBound, so one read takes the whole text; the
    // surplus is cut off afterwards.
    out.resize(text.size() / 4 * 3 + 3);
    Base64Stream stream(text);
    out.truncate(qsizetype(stream.read(out.data(), std::size_t(out.size()))));
    return out;
}

namespace
{

void TakeLoaded(MemTable &table, MemTable &loaded)
{
    // Saved before the takeover, because a table that has a name keeps it across the load. A table
    // without one takes the loaded name.
    const QString name = table.tableName();
    table.takeOver(loaded);
    table.setTableName(name.isEmpty() ? loaded.tableName() : name);
}

// Takes the rows `readRows` reads (none: the table stays as it is); on a failure
// the table is closed and the failure said in `error`.
template <typename ReadRows>
bool LoadOrClose(MemTable &table, PayloadError *error, ReadRows readRows)
{
    try {
        // The table is changed only after reading has ended without a failure.
        if (std::unique_ptr<MemTable> loaded = readRows())
            TakeLoaded(table, *loaded);
        return true;
    } catch (const ReadFailure &failure) {
        table.close();
        if (error)
            *error = {failure.code, failure.message};
    } catch (const std::bad_alloc &) {
        table.close();
        // Running out of memory is reported under the format code, told apart by its text.
        if (error)
            *error = {PayloadInvalidFormat, FailureText(PayloadInvalidFormat, QStringLiteral("Out of memory"))};
    }
    return false;
}

} // namespace

namespace detail
{

bool LoadDataSetPayloadWindowed(QByteArrayView base64Text, MemTable &table, PayloadError *error,
                                std::size_t windowSize, bool *streamed)
{
    if (error)
        *error = {};
    if (streamed)
        *streamed = false;
    try {
        Base64Stream stream(base64Text);
        PayloadReader reader(&stream, windowSize);
        // Must be asked before read(), which would fail on an empty document.
        if (reader.isEmpty())
            return true; // no data set: the table stays as it is
        std::unique_ptr<MemTable> loaded = reader.read(table.tableName());
        TakeLoaded(table, *loaded);
        if (streamed)
            *streamed = true;
        return true;
    } catch (const ReadFailure &) {
        // Read the whole document for the failure and its exact position (or for a
        // token longer than the window).
    } catch (const std::bad_alloc &) {
    }
    // The table has not been touched so far, so this second read starts from the same state, name
    // included, and its outcome is the one returned. `streamed` stays false even if it succeeds.
    return LoadDataSetDocument(DecodePayloadBase64(base64Text), table, error);
}

bool LoadDataSetPayloadPieces(Base64Pieces &pieces, MemTable &table, PayloadError *error, std::size_t windowSize)
{
    if (error)
        *error = {};
    // Pieces are gone once read, so the first failure is final. Its position is still exact, since
    // the window grows instead of cutting a token off.
    return LoadOrClose(table, error, [&]() -> std::unique_ptr<MemTable> {
        Base64Stream stream(&pieces);
        PayloadReader reader(&stream, windowSize);
        if (reader.isEmpty())
            return nullptr; // no data set: the table stays as it is
        return reader.read(table.tableName());
    });
}

} // namespace detail

bool LoadDataSetPayload(QByteArrayView base64Text, MemTable &table, PayloadError *error)
{
    // A window of 1 MiB: decoded bytes are read while they are still in the cache,
    // and the decoded document is never held whole.
    return detail::LoadDataSetPayloadWindowed(base64Text, table, error, std::size_t(1) << 20, nullptr);
}

bool LoadDataSetPayload(QByteArrayView base64Text, MemTable &table, QString *error)
{
    // `e` starts empty and is cleared again by the load, so a success leaves the caller's string
    // empty.
    PayloadError e;
    const bool ok = LoadDataSetPayload(base64Text, table, &e);
    if (error)
        *error = e.message;
    return ok;
}

bool LoadDataSetDocument(QByteArrayView json, MemTable &table, PayloadError *error)
{
    if (error)
        *error = {};
    if (json.isEmpty())
        return true;
    return LoadOrClose(table, error, [&] {
        // Without a stream, refill and extend do nothing: the reader works on the caller's bytes,
        // which must stay in place during the call.
        PayloadReader reader(json.data(), json.size());
        return reader.read(table.tableName());
    });
}

} // namespace core
