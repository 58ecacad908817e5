/*
 * Looks up a named entry by going from the end record to the central directory and from there to
 * the entry's local header, then returns its bytes, inflated by zlib unless they are stored. The
 * result is empty when the file does not open, no end record is found or no entry has the name.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <zlib.h>

namespace coreuitest
{

// Reads one entry of a zip file (stored or deflated) through its central
// directory. Enough to look inside the .xlsx files the tests write.
inline QByteArray ZipEntry(const QString &path, const QString &entryName)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray zip = file.readAll();
    // Zip numbers are little-endian: the bytes 2A 01 read as 0x012A, or 298.
    auto u16 = [&](qsizetype at) { return quint16(quint8(zip[at]) | quint8(zip[at + 1]) << 8); };
    auto u32 = [&](qsizetype at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    const qsizetype eocd = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (eocd < 0)
        return {};
    const int entries = u16(eocd + 10);
    qsizetype at = u32(eocd + 16);
    const QByteArray wanted = entryName.toUtf8();
    for (int i = 0; i < entries; ++i) {
        const int method = u16(at + 10);
        const quint32 compressed = u32(at + 20);
        const quint32 size = u32(at + 24);
        const int nameLen = u16(at + 28), extraLen = u16(at + 30), commentLen = u16(at + 32);
        const quint32 local = u32(at + 42);
        const QByteArray name = zip.mid(at + 46, nameLen);
        // Moved on before the name is compared, so that continue lands on the next record.
        at += 46 + nameLen + extraLen + commentLen;
        if (name != wanted)
            continue;
        // The local header's own lengths are used, as its extra field may differ in size from the
        // central one.
        const qsizetype data = local + 30 + u16(local + 26) + u16(local + 28);
        const QByteArray raw = zip.mid(data, compressed);
        if (method == 0)
            return raw;
        QByteArray out(int(size), '\0');
        z_stream s{};
        s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(raw.data()));
        s.avail_in = uInt(raw.size());
        s.next_out = reinterpret_cast<Bytef *>(out.data());
        s.avail_out = uInt(out.size());
        // Negative window bits mean raw deflate data without a zlib header, which is what zip
        // holds.
        if (inflateInit2(&s, -MAX_WBITS) != Z_OK)
            return {};
        inflate(&s, Z_FINISH);
        inflateEnd(&s);
        return out;
    }
    return {};
}

} // namespace coreuitest
