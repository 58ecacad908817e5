/*
 * Builds zip archives in memory field by field, so that an entry can claim a size, checksum or
 * flag its bytes do not match. Text goes through a raw deflate stream that tracks checksum and
 * unpacked size on the way, and comes out as an entry the caller may still alter. The archive
 * writer takes the entries' fields as given: it puts each local header and its bytes into the
 * output, gathers the directory records beside it, and appends them with the closing record at the
 * end.
 */
#include "support/RawZip.h"

#include <QtEndian>

#include <zlib.h>

#include <stdexcept>

namespace testsupport {

namespace {

void PutU16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void PutU32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// Raw deflate fed piece by piece.
class Deflater
{
public:
    Deflater()
    {
        // Window bits of -15 leave out the zlib header and trailer: a zip entry holds bare deflate
        // data, with its checksum in the zip headers.
        if (deflateInit2(&m_stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2");
    }
    ~Deflater() { deflateEnd(&m_stream); }
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;

    void add(const QByteArray &bytes, bool last)
    {
        m_crc = crc32(m_crc, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size()));
        m_size += quint64(bytes.size());
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
        m_stream.avail_in = uInt(bytes.size());
        char out[1 << 16];
        int result = Z_OK;
        // Output may exceed one 64 KB buffer, so the loop goes on until the input is used up and,
        // for the last piece, until the end of the stream is written.
        do {
            m_stream.next_out = reinterpret_cast<Bytef *>(out);
            m_stream.avail_out = sizeof out;
            result = deflate(&m_stream, last ? Z_FINISH : Z_NO_FLUSH);
            m_packed.append(out, qsizetype(sizeof out - m_stream.avail_out));
        } while (m_stream.avail_in > 0 || (last && result != Z_STREAM_END));
    }

    // Complete only after an add() with last set; before that the stream has no end marker.
    RawZipEntry entry(const QByteArray &name) const
    {
        RawZipEntry e;
        e.name = name;
        e.packed = m_packed;
        e.crc = quint32(m_crc);
        e.size = m_size;
        return e;
    }

private:
    z_stream m_stream{};
    QByteArray m_packed;
    uLong m_crc = crc32(0, nullptr, 0);
    quint64 m_size = 0;
};

} // namespace

RawZipEntry DeflatedEntry(const QByteArray &name, const QByteArray &text)
{
    Deflater d;
    d.add(text, true);
    return d.entry(name);
}

RawZipEntry RepeatedEntry(const QByteArray &name, const QByteArray &head, const QByteArray &fill, qint64 count,
                          const QByteArray &tail)
{
    Deflater d;
    d.add(head, false);
    // The fill goes in blocks of about a megabyte.
    const qint64 perBlock = std::max<qint64>(1, (1 << 20) / std::max<qsizetype>(fill.size(), 1));
    // With a fill of 1024 bytes perBlock is 1024, so a count of 2500 gives two blocks and a rest
    // of 452 copies. An empty fill counts as one byte to avoid dividing by zero.
    const QByteArray block = fill.repeated(qsizetype(perBlock));
    qint64 left = count;
    for (; left >= perBlock; left -= perBlock)
        d.add(block, false);
    d.add(fill.repeated(qsizetype(left)), false);
    d.add(tail, true);
    return d.entry(name);
}

QByteArray RawZip(const QList<RawZipEntry> &entries)
{
    QByteArray out, directory;
    for (const RawZipEntry &e : entries) {
        // Taken before the local header is written, because the directory record must point at
        // that header.
        const quint32 offset = quint32(out.size());
        const auto header = [&](QByteArray &to, bool central) {
            PutU32(to, central ? 0x02014b50 : 0x04034b50);
            if (central)
                PutU16(to, 20); // made by
            PutU16(to, 20);     // needed
            PutU16(to, quint16(0x0800 | (e.encrypted ? 0x0001 : 0))); // UTF-8 names, encrypted
            PutU16(to, e.deflated ? 8 : 0);
            PutU16(to, 0);
            PutU16(to, 0x21); // 1980-01-01
            PutU32(to, e.crc);
            PutU32(to, quint32(e.packed.size()));
            PutU32(to, quint32(e.size));
            PutU16(to, quint16(e.name.size()));
            PutU16(to, 0);
            if (central) {
                PutU16(to, 0); // comment
                PutU16(to, 0); // disk
                PutU16(to, 0); // internal attributes
                PutU32(to, 0); // external attributes
                PutU32(to, offset);
            }
            to.append(e.name);
        };
        header(out, false);
        out.append(e.packed);
        header(directory, true);
    }
    const quint32 directoryOffset = quint32(out.size());
    out.append(directory);
    PutU32(out, 0x06054b50);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, quint16(entries.size()));
    PutU16(out, quint16(entries.size()));
    PutU32(out, quint32(directory.size()));
    PutU32(out, directoryOffset);
    PutU16(out, 0);
    return out;
}

} // namespace testsupport
