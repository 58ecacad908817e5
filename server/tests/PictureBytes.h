#pragma once

// Small pictures made in a test, as the bytes of a PNG file.

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <string>

#include <zlib.h>

namespace servertest {

inline std::string PngBytes(int w, int h, Qt::GlobalColor colour = Qt::darkCyan)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A large RGB picture (one colour) as a PNG file, written row by row so that
// the test never holds the whole picture: its decoded size, not its file,
// is what is large.
inline std::string LargeRgbPngBytes(int w, int h)
{
    const auto be32 = [](std::string &out, quint32 v) {
        for (int shift : {24, 16, 8, 0})
            out.push_back(char((v >> shift) & 0xFF));
    };
    const auto chunk = [&](std::string &out, const char *type, const std::string &data) {
        be32(out, quint32(data.size()));
        const std::string typed = std::string(type, 4) + data;
        out += typed;
        be32(out, quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.data()), uInt(typed.size()))));
    };
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    be32(header, quint32(w));
    be32(header, quint32(h));
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, no interlace
    chunk(png, "IHDR", header);
    // Each row: filter byte 0, then the colour of every pixel.
    std::string row(1 + 3 * std::size_t(w), '\0');
    for (int x = 0; x < w; ++x)
        row.replace(1 + 3 * std::size_t(x), 3, "\x20\x80\xc0", 3);
    z_stream z{};
    deflateInit(&z, Z_BEST_SPEED);
    std::string compressed;
    char out[65536];
    for (int y = 0; y < h; ++y) {
        z.next_in = reinterpret_cast<Bytef *>(row.data());
        z.avail_in = uInt(row.size());
        const int flush = y + 1 == h ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef *>(out);
            z.avail_out = sizeof out;
            deflate(&z, flush);
            compressed.append(out, sizeof out - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    chunk(png, "IDAT", compressed);
    chunk(png, "IEND", {});
    return png;
}

} // namespace servertest
