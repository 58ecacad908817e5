#pragma once

#include "core/DataSetPayload.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>
#include <thread>

namespace core {

class PackDataPieces;

// The reply of a read of rows, taken as it arrives. The Base64 text of its
// data set ("datacontent") is decoded into a table on a thread of its own
// while the rest of the reply still comes, and never held whole; the envelope
// around it is kept and read at the end. The outcome is that of reading the
// whole reply (ParseReplyEnvelope, then LoadTableFromReplyKey): a reply that
// is not the envelope, a data set that does not load and a text where the
// data set is not read at once all end as they would there.
class PackDataStream
{
public:
    // Replies announced shorter than this are kept whole and read at the end.
    static constexpr qint64 kStreamFrom = qint64(1) << 20;
    static constexpr std::size_t kWindow = std::size_t(1) << 20;
    // The text goes to its reader in pieces of this many characters.
    static constexpr std::size_t kPiece = 256 * 1024;

    // `tableName`: the name of the table that will take the rows (it chooses
    // among the tables of a document).
    explicit PackDataStream(const QString &tableName, qint64 streamFrom = kStreamFrom,
                            std::size_t window = kWindow, std::size_t pieceSize = kPiece);
    ~PackDataStream();
    PackDataStream(const PackDataStream &) = delete;
    PackDataStream &operator=(const PackDataStream &) = delete;

    // Before the first bytes: the length the reply announced, -1 when none.
    void start(qint64 announcedLength);
    // The next bytes of the reply.
    void take(const char *data, qsizetype size);

    // After the whole reply arrived: the reply read through the envelope.
    ServerReply finish();
    // Then the table loaded as LoadTableFromReplyKey(target, reply.Result,
    // "datacontent", error) would.
    bool loadInto(MemTable &target, const ReplyResult &result, QString *error);

private:
    enum class Scan { Outside, InString, Escaped, AfterKey, AfterColon, Content };
    enum class Escape { None, Start, Hex, LowBackslash, LowU };

    const char *scanEnvelope(const char *p, const char *end);
    const char *takeContent(const char *p, const char *end);
    bool contentByte(unsigned char c); // false when the byte ends the text
    void beginContent();
    void endContent();
    void markInvalid();

    QString m_tableName;
    qint64 m_streamFrom;
    std::size_t m_window;
    std::size_t m_pieceSize;
    qint64 m_announced = -1;
    bool m_scanning = false;
    QByteArray m_kept; // the reply but the streamed text
    Scan m_scan = Scan::Outside;
    qsizetype m_stringStart = 0;

    // The streamed text: where its stand-in goes, how its characters stand.
    bool m_streamed = false;
    bool m_invalid = false; // it breaks the rules of a JSON string
    qsizetype m_standInAt = -1;
    QByteArray m_standIn;
    Escape m_escape = Escape::None;
    int m_hexDigits = 0;
    unsigned m_code = 0;
    bool m_highSurrogate = false;
    int m_utf8Need = 0;
    unsigned char m_utf8Low = 0x80;
    unsigned char m_utf8High = 0xBF;

    // Its reading.
    std::unique_ptr<PackDataPieces> m_pieces;
    std::thread m_reader;
    MemTable m_loaded;
    bool m_loadOk = false;
    PayloadError m_loadError;
};

} // namespace core
