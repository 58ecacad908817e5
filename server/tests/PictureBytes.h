#pragma once

// Small pictures made in a test, as the bytes of a PNG file.

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <string>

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

} // namespace servertest
