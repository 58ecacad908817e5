#pragma once

#include "printing/PrintTemplateStore.h"

#include "core/JsonBody.h"

#include <QByteArray>
#include <QString>

namespace core {
class HttpClient;
}

namespace printing {

// The body of PR_File after the common head: the row's texts, its numbers as
// decimal strings, the default flag as "-1"/"0", the file in MIME Base64 and
// the session's operator name.
core::JsonBody PrintFileRequestBody(const PrintTemplate &t, const QByteArray &fileBytes);

// The outcome of one upload.
struct TemplateUploadResult {
    bool ok = false;
    QString message;      // empty on success; otherwise what the operator is shown
    QString postDateTime; // the server's time of the upload
    QString storedName;   // the file name the server keeps the template under
};

// Uploads the template of row `t` (PR_File) with the caller's client and, on
// success, records the upload in the local row: postop, postdatetime and, when
// the server stored the file under another name, that name for the row and
// the local file (so other clients' templates never share a name with it).
// The file is checked by the report engine first. Runs on a worker thread.
TemplateUploadResult PostPrintFile(core::HttpClient &client, const PrintTemplate &t);

} // namespace printing
