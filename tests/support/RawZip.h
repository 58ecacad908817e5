#pragma once

#include <QByteArray>
#include <QList>

#include <functional>

namespace testsupport {

// One entry of a zip archive written byte by byte, for tests that need an
// archive no zip library would write: sizes its directory misstates, or a
// part far larger unpacked than packed.
struct RawZipEntry
{
    QByteArray name;
    QByteArray packed;  // the entry's bytes in the archive (raw deflate when deflated)
    bool deflated = true;
    quint32 crc = 0;
    quint64 size = 0;   // the unpacked size the archive claims
    bool encrypted = false; // flagged as encrypted (its bytes are left as they are)
};

// A deflated entry of the given text.
RawZipEntry DeflatedEntry(const QByteArray &name, const QByteArray &text);
// A deflated entry of `head`, then `count` copies of `fill`, then `tail`,
// packed as it streams: gigabytes unpacked from a few megabytes, never held.
RawZipEntry RepeatedEntry(const QByteArray &name, const QByteArray &head, const QByteArray &fill, qint64 count,
                          const QByteArray &tail);
// The archive of the entries, in order.
QByteArray RawZip(const QList<RawZipEntry> &entries);

} // namespace testsupport
