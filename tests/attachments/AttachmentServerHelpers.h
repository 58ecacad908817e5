#pragma once

// Attachments placed on the reference server as the editor uploads them.

#include "attachments/AttachmentRecord.h"
#include "attachments/AttachmentRequests.h"

#include "core/HttpClient.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>

#include <sqlite3.h>

#include <string>
#include <vector>

namespace attachmentstest {

// Rows of a database, read outside the server, every value as text.
inline std::vector<std::vector<std::string>> QueryRows(const std::string &database, const std::string &sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *s = nullptr;
    std::vector<std::vector<std::string>> out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK)
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                const unsigned char *t = sqlite3_column_text(s, i);
                row.push_back(t ? reinterpret_cast<const char *>(t) : "<null>");
            }
            out.push_back(row);
        }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

// A change made directly in a database, as a set-up; true when it ran.
inline bool ExecuteSql(const std::string &database, const std::string &sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 5000);
    const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

inline QByteArray PngBytes(int w, int h, Qt::GlobalColor colour = Qt::red)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    image.setPixel(0, 0, qRgb(1, 2, 3)); // a corner that shows a rotation
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Uploads bytes as an attachment of a product (or of a staff member) and
// returns its row (with the id the server gave, 0 when refused).
inline attachments::AttachmentRow UploadAttachment(const QByteArray &bytes, const QString &name, qint64 product = 1,
                                                   bool secret = false, int ownerKind = attachments::ProductOwner)
{
    attachments::AttachmentRow row;
    const QString extension = attachments::FileExtension(name);
    row.username = name;
    row.filename = attachments::NewStoredFileName(extension);
    row.filetype = extension.toLower();
    row.showflag = attachments::IsPictureExtension(extension) ? 1 : 0;
    row.defaultflag = false;
    row.bm = secret;
    row.filesize = attachments::SizeText(bytes.size());
    row.filepath = name;
    row.referbilltype = ownerKind;
    row.refermasterid = row.referdetailid = product;
    core::HttpClient client;
    const auto answer = attachments::PostAttachmentFile(
        client,
        attachments::AttachmentInsertBody(row, {ownerKind, product, product}, 1,
                                          QDateTime::currentDateTime(), attachments::MimeBase64(bytes)),
        true);
    row.picfileid = answer.accepted() ? answer.tbid : 0;
    return row;
}

} // namespace attachmentstest
