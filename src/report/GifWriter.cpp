/*
 * Reduces an image to at most 256 indexed colours and streams it through giflib into a QIODevice.
 * The steps run in the order giflib demands: open, screen descriptor, image descriptor, rows,
 * close. A failure stops the remaining rows, but the handle is still closed and the message set.
 */
#include "GifWriter.h"

#include <QIODevice>
#include <gif_lib.h>
#include <vector>

namespace report {

namespace {

// giflib calls this for its output; UserData is the device given to EGifOpen.
int writeToDevice(GifFileType *gif, const GifByteType *data, int length)
{
    auto *device = static_cast<QIODevice *>(gif->UserData);
    return int(device->write(reinterpret_cast<const char *>(data), length));
}

} // namespace

bool WriteGif(const QImage &source, QIODevice *device, QString *error)
{
    // Receipts are mostly black on white: Qt's own palette reduction keeps
    // those colours exact and dithers the rest.
    QImage img = source.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    QList<QRgb> table = img.colorTable();
    int bits = 1;
    // giflib takes only colour maps whose size is a power of two. Five colours give bits = 3 and a
    // map of 8, the last three entries staying black.
    while ((1 << bits) < table.size())
        ++bits;
    const int colors = 1 << bits;
    std::vector<GifColorType> palette(size_t(colors), GifColorType{0, 0, 0});
    for (int i = 0; i < table.size(); ++i)
        palette[size_t(i)] = GifColorType{GifByteType(qRed(table[i])), GifByteType(qGreen(table[i])),
                                          GifByteType(qBlue(table[i]))};
    int err = 0;
    GifFileType *gif = EGifOpen(device, writeToDevice, &err);
    if (!gif) {
        *error = QStringLiteral("GIF 写入失败：%1").arg(QString::fromLatin1(GifErrorString(err)));
        return false;
    }
    ColorMapObject *map = GifMakeMapObject(colors, palette.data());
    bool ok = map && EGifPutScreenDesc(gif, img.width(), img.height(), bits, 0, map) == GIF_OK
              && EGifPutImageDesc(gif, 0, 0, img.width(), img.height(), false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < img.height(); ++y)
        ok = EGifPutLine(gif, const_cast<GifPixelType *>(img.constScanLine(y)), img.width()) == GIF_OK;
    if (map)
        GifFreeMapObject(map);
    // Read before closing, since EGifCloseFile frees the handle.
    const int lastError = gif->Error;
    if (EGifCloseFile(gif, &err) != GIF_OK)
        ok = false;
    if (!ok)
        *error = QStringLiteral("GIF 写入失败：%1").arg(QString::fromLatin1(GifErrorString(lastError ? lastError : err)));
    return ok;
}

} // namespace report
