/*
 * Packs the given parts into a new zip archive with libzip; a failed open or close is a non-fatal
 * test failure, so the path is returned either way.
 */
#include "support/XlsxParts.h"

#include <QFile>

#include <cstdlib>
#include <cstring>

#include <zip.h>

#include <gtest/gtest.h>

namespace testsupport {

QString WriteXlsx(const TempDir &dir, const QString &name, const QList<std::pair<QString, QByteArray>> &parts)
{
    const QString path = dir.filePath(name);
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    EXPECT_NE(zip, nullptr);
    if (!zip)
        return path;
    for (const auto &[part, xml] : parts) {
        // libzip keeps the buffer until the archive is written: one copy each.
        auto *copy = static_cast<char *>(malloc(size_t(xml.size())));
        memcpy(copy, xml.constData(), size_t(xml.size()));
        // The final 1 makes libzip free the copy itself, so it must come from malloc.
        zip_source_t *source = zip_source_buffer(zip, copy, zip_uint64_t(xml.size()), 1);
        // A repeated part name replaces the earlier entry.
        zip_file_add(zip, part.toUtf8().constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    }
    EXPECT_EQ(zip_close(zip), 0);
    return path;
}

} // namespace testsupport
