#pragma once

#include <QImage>
#include <QString>

class QIODevice;

namespace report {

// Writes one image as a GIF (256 colours) with giflib; Qt has no GIF writer.
bool WriteGif(const QImage &image, QIODevice *device, QString *error);

} // namespace report
