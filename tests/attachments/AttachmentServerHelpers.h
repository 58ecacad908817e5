#pragma once

// Attachments placed on the reference server as the editor uploads them.

#include "attachments/AttachmentRecord.h"
#include "attachments/AttachmentRequests.h"

#include "core/HttpClient.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>

namespace attachmentstest {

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

// Uploads bytes as an attachment of a product and returns its row (with the
// id the server gave, 0 when refused).
inline attachments::AttachmentRow UploadAttachment(const QByteArray &bytes, const QString &name, qint64 product = 1,
                                                   bool secret = false)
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
    row.referbilltype = attachments::ProductOwner;
    row.refermasterid = row.referdetailid = product;
    core::HttpClient client;
    const auto answer = attachments::PostAttachmentFile(
        client,
        attachments::AttachmentInsertBody(row, {attachments::ProductOwner, product, product}, 1,
                                          QDateTime::currentDateTime(), attachments::MimeBase64(bytes)),
        true);
    row.picfileid = answer.accepted() ? answer.tbid : 0;
    return row;
}

} // namespace attachmentstest
