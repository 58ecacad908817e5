/*
 * Reads a JSON reply as it arrives and decodes its large "datacontent" text on a second thread
 * while the rest is still coming. The calls go start, take for each chunk, finish, then loadInto.
 * take copies the envelope to m_kept and passes the text through a small ring of buffers to the
 * reader, which fills m_loaded. finish joins the reader and parses the envelope with filler in
 * place of the text; loadInto recognises that filler and hands over the loaded table. Short
 * replies, or those of unknown length, are kept whole and parsed at the end.
 */
#include "core/PackDataStream.h"

#include "core/ByteWords.h"
#include "core/TextHelpers.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace core {

// The streamed text on its way from the thread that receives the reply to the
// one that reads the data set: a few buffers go round between the two, so the
// text in flight stays small whatever the reply's length.
class PackDataPieces : public detail::Base64Pieces
{
public:
    // Limits the memory in flight: with pieces of 64 KiB, at most 512 KiB. When all eight are in
    // use, the receiving thread waits for the reader.
    static constexpr int kMostPieces = 8;

    PackDataPieces(std::size_t bound, std::size_t pieceSize) : m_bound(bound), m_pieceSize(std::max<std::size_t>(pieceSize, 1)) {}

    // Receiving side.
    void append(const char *data, std::size_t size)
    {
        while (size > 0) {
            // takeFree may block until the reader gives a piece back, which slows the receiving to
            // the reader's pace.
            if (!m_filling.data && !takeFree())
                return; // the reader has stopped: the rest is not wanted
            const std::size_t n = std::min(size, m_pieceSize - m_filling.size);
            std::memcpy(m_filling.data.get() + m_filling.size, data, n);
            m_filling.size += n;
            data += n;
            size -= n;
            if (m_filling.size == m_pieceSize)
                handOver();
        }
    }
    void append(char c) { append(&c, 1); }
    // The end of the text (or of the reply).
    void close()
    {
        // The last piece is mostly part full and would be lost without this. Closing again is
        // harmless: no piece is being filled then, and the flag is just set once more.
        if (m_filling.data && m_filling.size > 0)
            handOver();
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }

    // Reading side.
    QByteArrayView next() override
    {
        std::unique_lock lock(m_mutex);
        // Asking for the next piece gives back the last one, so the view returned before must no
        // longer be used. Its size is cleared here because append goes on from that size.
        if (m_reading.data) {
            m_reading.size = 0;
            m_free.push_back(std::move(m_reading));
            m_changed.notify_all();
        }
        m_changed.wait(lock, [this] { return !m_full.empty() || m_closed; });
        // Pieces still queued are given out before the close counts; an empty view is the end of
        // the text.
        if (m_full.empty())
            return {};
        m_reading = std::move(m_full.front());
        m_full.pop_front();
        m_given += m_reading.size;
        return QByteArrayView(m_reading.data.get(), static_cast<qsizetype>(m_reading.size));
    }
    // The bound is the announced length of the whole reply, so it is at least what the text can
    // still bring if that length is right. It stops at 0 instead of wrapping round.
    std::size_t remainingBound() const override { return m_bound > m_given ? m_bound - m_given : 0; }
    // The reader is done: what still arrives is dropped.
    void stopReading()
    {
        std::lock_guard lock(m_mutex);
        // Also wakes a receiver waiting in takeFree, which would otherwise wait for a piece that
        // no one returns.
        m_stopped = true;
        m_changed.notify_all();
    }

private:
    struct Piece
    {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
    };

    bool takeFree()
    {
        std::unique_lock lock(m_mutex);
        if (m_free.empty() && m_made < kMostPieces && !m_stopped) {
            ++m_made;
            // The piece is counted under the lock but allocated outside it, so the reader is not
            // held up by the allocation.
            lock.unlock();
            m_filling.data.reset(new char[m_pieceSize]);
            return true;
        }
        m_changed.wait(lock, [this] { return !m_free.empty() || m_stopped; });
        if (m_stopped)
            return false;
        m_filling = std::move(m_free.back());
        m_free.pop_back();
        return true;
    }
    void handOver()
    {
        std::lock_guard lock(m_mutex);
        m_full.push_back(std::move(m_filling));
        // Moving a Piece empties its pointer but leaves its size, so it has to be reset; a new
        // buffer would otherwise seem full from the start.
        m_filling = Piece();
        m_changed.notify_all();
    }

    const std::size_t m_bound;
    const std::size_t m_pieceSize;
    std::size_t m_given = 0; // reading side only
    Piece m_filling;         // receiving side only
    Piece m_reading;         // reading side only
    // Guards m_full, m_free, m_made, m_closed and m_stopped, which both threads use. A change that
    // a waiting thread tests for is followed by notify_all.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Piece> m_full;
    std::vector<Piece> m_free;
    int m_made = 0;
    bool m_closed = false;
    bool m_stopped = false;
};

namespace {

// Characters a JSON string holds as they stand: printable ASCII but the quote
// and the backslash (all of Base64 text).
constexpr std::array<bool, 256> StreamPlainBytes()
{
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7F; ++c)
        plain[static_cast<size_t>(c)] = c != '"' && c != '\\';
    return plain;
}
constexpr std::array<bool, 256> kStreamPlain = StreamPlainBytes();

bool IsJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

PackDataStream::PackDataStream(const QString &tableName, qint64 streamFrom, std::size_t window,
                               std::size_t pieceSize)
    : m_tableName(tableName), m_streamFrom(streamFrom), m_window(window), m_pieceSize(pieceSize)
{
}

PackDataStream::~PackDataStream()
{
    // Closing must come before the join: a reader waiting for more text would otherwise not end.
    if (m_pieces)
        m_pieces->close();
    if (m_reader.joinable())
        m_reader.join();
}

void PackDataStream::start(qint64 announcedLength)
{
    // Only a reply whose length is known is read as it comes: the reader's
    // window may then grow to the whole document without moving.
    m_announced = announcedLength;
    // A negative length means unknown. With m_streamFrom at 1000, an announced 999 is kept whole
    // and 1000 is scanned.
    m_scanning = announcedLength >= 0 && announcedLength >= m_streamFrom;
    if (announcedLength > 0 && !m_scanning)
        m_kept.reserve(static_cast<qsizetype>(std::min<qint64>(announcedLength, m_streamFrom)));
}

void PackDataStream::take(const char *data, qsizetype size)
{
    if (!m_scanning) {
        m_kept.append(data, size);
        return;
    }
    const char *p = data;
    const char *const end = data + size;
    // A chunk may end anywhere, even within an escape or a character. The whole state is in
    // members, so the next call goes on at the same point.
    while (p < end)
        p = m_scan == Scan::Content ? takeContent(p, end) : scanEnvelope(p, end);
}

// The envelope is kept as it stands; the first string value under the key
// "datacontent" (written without escapes) is the text to stream.
const char *PackDataStream::scanEnvelope(const char *p, const char *end)
{
    // Marks the first byte of this chunk not yet copied to m_kept; the bytes are copied in runs,
    // not singly.
    const char *from = p;
    while (p < end) {
        const char c = *p;
        switch (m_scan) {
        case Scan::Outside: {
            const void *quote = std::memchr(p, '"', static_cast<size_t>(end - p));
            if (!quote) {
                p = end;
                break;
            }
            p = static_cast<const char *>(quote) + 1;
            // The position the string will have in m_kept, counting the bytes still to be copied.
            // It stays right when the string goes on in the next chunk.
            m_stringStart = m_kept.size() + (p - from);
            m_scan = Scan::InString;
            break;
        }
        case Scan::InString:
            while (p < end && *p != '"' && *p != '\\')
                ++p;
            if (p == end)
                break;
            // The byte after a backslash is passed over unread, so an escaped quote does not end
            // the string.
            if (*p == '\\') {
                m_scan = Scan::Escaped;
                ++p;
                break;
            }
            // Copied now so that the whole string is in m_kept for the comparison, even if it came
            // in several chunks. In {"datacontent" the string starts at 2 and the kept size is 13,
            // which gives the 11 characters asked for.
            m_kept.append(from, p - from);
            from = p;
            ++p;
            m_scan = !m_streamed && m_kept.size() - m_stringStart == 11 &&
                             std::memcmp(m_kept.constData() + m_stringStart, "datacontent", 11) == 0
                         ? Scan::AfterKey
                         : Scan::Outside;
            break;
        case Scan::Escaped:
            ++p;
            m_scan = Scan::InString;
            break;
        case Scan::AfterKey:
            if (IsJsonSpace(c)) {
                ++p;
            } else if (c == ':') {
                ++p;
                m_scan = Scan::AfterColon;
            } else {
                // The byte is not consumed, because it may itself be a quote that Outside has to
                // see. A string value that reads "datacontent" also ends up here, as no colon
                // follows it.
                m_scan = Scan::Outside;
            }
            break;
        case Scan::AfterColon:
            if (IsJsonSpace(c)) {
                ++p;
            } else if (c == '"') {
                ++p;
                // The opening quote goes to the envelope too, so the text's place is right behind
                // it.
                m_kept.append(from, p - from);
                beginContent();
                return p;
            } else {
                // A value that is no string, such as null, stays in the envelope, and a later key
                // of the same name can still be streamed.
                m_scan = Scan::Outside;
            }
            break;
        case Scan::Content:
            m_kept.append(from, p - from);
            return p;
        }
    }
    m_kept.append(from, p - from);
    return p;
}

void PackDataStream::beginContent()
{
    m_streamed = true;
    m_scan = Scan::Content;
    m_standInAt = m_kept.size();
    m_pieces = std::make_unique<PackDataPieces>(static_cast<std::size_t>(std::max<qint64>(m_announced, 0)),
                                                m_pieceSize);
    // Set before the thread starts. From then until the join, m_loaded, m_loadOk and m_loadError
    // belong to the reader.
    m_loaded.setTableName(m_tableName);
    m_reader = std::thread([this] {
        try {
            m_loadOk = detail::LoadDataSetPayloadPieces(*m_pieces, m_loaded, &m_loadError, m_window);
        } catch (...) {
            // An exception that left the thread function would end the program, so it becomes a
            // failed load.
            m_loadOk = false;
            m_loadError = {PayloadInvalidFormat, QStringLiteral("The data set could not be read")};
        }
        // Runs on success, failure and exception alike, so the receiver does not block on a reader
        // that has gone.
        m_pieces->stopReading();
    });
}

void PackDataStream::endContent()
{
    m_scan = Scan::Outside;
    // takeContent has consumed the closing quote; put back here, it leaves an empty string in the
    // envelope.
    m_kept.append('"');
    m_pieces->close();
}

void PackDataStream::markInvalid()
{
    // The reply is no JSON whatever follows; the reader ends with the text.
    m_invalid = true;
    // m_scan stays at Content, so later chunks come to takeContent and are passed over there.
    m_pieces->close();
}

const char *PackDataStream::takeContent(const char *p, const char *end)
{
    while (p < end) {
        if (m_invalid) {
            // Nothing more of the reply matters.
            return end;
        }
        // Runs may be skipped only between characters: inside an escape or a UTF-8 sequence each
        // byte has to go through contentByte.
        if (m_escape == Escape::None && m_utf8Need == 0) {
            const char *run = p;
            while (end - p >= 8 && !bytewords::HasJsonSpecial(bytewords::Load(p)))
                p += 8;
            // Goes on byte by byte to the exact end of the run, and takes the last bytes when
            // fewer than eight are left.
            while (p < end && kStreamPlain[static_cast<unsigned char>(*p)])
                ++p;
            if (p > run)
                m_pieces->append(run, static_cast<std::size_t>(p - run));
            if (p == end)
                break;
        }
        // False means the closing quote; the scan of the envelope goes on with the byte after it.
        if (!contentByte(static_cast<unsigned char>(*p++))) {
            endContent();
            return p;
        }
    }
    return p;
}

bool PackDataStream::contentByte(unsigned char c)
{
    // The rules of a JSON string as the reply's parser applies them; the
    // characters of the text go to the reader (only those of the Base64
    // alphabet count there).
    if (m_utf8Need > 0) {
        // Bytes of characters beyond ASCII are checked but not passed on. The narrowed range holds
        // only for the first byte after the lead, so it is widened again below: E0 A0 80 passes,
        // E0 80 80 is refused.
        if (c < m_utf8Low || c > m_utf8High) {
            markInvalid();
            return true;
        }
        m_utf8Low = 0x80;
        m_utf8High = 0xBF;
        --m_utf8Need;
        return true;
    }
    switch (m_escape) {
    case Escape::None:
        if (c == '"')
            return false;
        if (c == '\\') {
            m_escape = Escape::Start;
        } else if (c < 0x20) {
            markInvalid();
        } else if (c < 0x80) {
            m_pieces->append(static_cast<char>(c));
        } else if (c >= 0xC2 && c <= 0xDF) {
            m_utf8Need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            m_utf8Need = 2;
            // E0 and F0 raise the lower limit against overlong forms. ED lowers the upper one to
            // keep out surrogates, and F4 to stay within U+10FFFF.
            if (c == 0xE0)
                m_utf8Low = 0xA0;
            else if (c == 0xED)
                m_utf8High = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            m_utf8Need = 3;
            if (c == 0xF0)
                m_utf8Low = 0x90;
            else if (c == 0xF4)
                m_utf8High = 0x8F;
        } else {
            markInvalid();
        }
        return true;
    case Escape::Start:
        m_escape = Escape::None;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            m_pieces->append(static_cast<char>(c));
            break;
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            break; // white space: no Base64 character
        case 'u':
            m_escape = Escape::Hex;
            m_hexDigits = 0;
            m_code = 0;
            break;
        default:
            markInvalid();
        }
        return true;
    case Escape::Hex: {
        const int digit = HexDigitValue(static_cast<char>(c));
        if (digit < 0) {
            markInvalid();
            return true;
        }
        m_code = m_code * 16 + static_cast<unsigned>(digit);
        if (++m_hexDigits < 4)
            return true;
        m_escape = Escape::None;
        if (m_highSurrogate) {
            m_highSurrogate = false;
            if (m_code < 0xDC00 || m_code > 0xDFFF)
                markInvalid();
        } else if (m_code >= 0xD800 && m_code <= 0xDBFF) {
            m_highSurrogate = true;
            m_escape = Escape::LowBackslash;
        } else if (m_code >= 0xDC00 && m_code <= 0xDFFF) {
            markInvalid();
        } else if (m_code < 0x80) {
            // Higher codes are valid JSON but no Base64 characters, so they are dropped without an
            // error.
            m_pieces->append(static_cast<char>(m_code));
        }
        return true;
    }
    case Escape::LowBackslash:
        m_escape = Escape::LowU;
        if (c != '\\')
            markInvalid();
        return true;
    case Escape::LowU:
        m_escape = Escape::Hex;
        m_hexDigits = 0;
        m_code = 0;
        if (c != 'u')
            markInvalid();
        return true;
    }
    return true;
}

ServerReply PackDataStream::finish()
{
    // The reply may have broken off inside the text; closing lets the reader finish so that the
    // join returns. The envelope then lacks its closing quote and does not parse as JSON.
    if (m_pieces)
        m_pieces->close();
    if (m_reader.joinable())
        m_reader.join();
    // Nothing was streamed, so m_kept is the whole reply.
    if (!m_streamed || m_standInAt < 0)
        return ParseReplyEnvelope(m_kept);
    if (m_invalid) {
        ServerReply reply;
        reply.Error = QStringLiteral("The reply is not JSON");
        return reply;
    }
    // The streamed text stands in the envelope as a string no other string of
    // the reply can equal: longer than all the rest of it.
    m_standIn = QByteArray(m_kept.size() + 1, 'x');
    QByteArray text;
    text.reserve(m_kept.size() + m_standIn.size());
    text.append(m_kept.constData(), m_standInAt).append(m_standIn).append(m_kept.constData() + m_standInAt,
                                                                       m_kept.size() - m_standInAt);
    m_kept = QByteArray();
    return ParseReplyEnvelope(text);
}

bool PackDataStream::loadInto(MemTable &target, const ReplyResult &result, QString *error)
{
    const std::optional<QByteArrayView> text = result.stringBytes("datacontent");
    // Only the filler from finish shows that this result's text was the one streamed. Otherwise
    // the text itself is in the result and is loaded from there.
    if (!text || m_standIn.isEmpty() || *text != QByteArrayView(m_standIn))
        return LoadTableFromReplyKey(target, result, "datacontent", error);
    // The streamed text: as LoadTableFromReplyKey with what its reading gave.
    target.close();
    // The target is closed by now, so after a failure it does not go on showing its former rows.
    // The reader's message is passed on if the caller wants it.
    if (!m_loadOk) {
        if (error)
            *error = m_loadError.message;
        return false;
    }
    if (!m_loaded.isOpen())
        return false;
    target.takeOver(m_loaded);
    target.first();
    return target.isOpen();
}

} // namespace core
