// libFuzzer harness for the data-set payload reader: any bytes must load or fail
// cleanly; a failed load leaves the table closed; what loads writes and reads back;
// and reading the Base64 form through a small moving window gives exactly what
// reading the whole document gives.
#include "core/DataSetPayload.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    core::MemTable whole(QStringLiteral("T"));
    core::PayloadError wholeError;
    const bool ok = core::LoadDataSetDocument(bytes, whole, &wholeError);
    QByteArray written;
    if (ok) {
        if (whole.isOpen()) {
            written = core::DataSetPayloadWriter::WriteDocument(whole);
            core::MemTable copy;
            if (!core::LoadDataSetDocument(written, copy) ||
                core::DataSetPayloadWriter::WriteDocument(copy) != written)
                std::abort();
        }
    } else if (whole.isOpen() || whole.fieldCount() != 0 || whole.rowCount() != 0 || wholeError.code == 0) {
        std::abort();
    }

    const QByteArray base64 = bytes.toBase64();
    for (std::size_t window : {std::size_t(24), std::size_t(256)}) {
        core::MemTable t(QStringLiteral("T"));
        core::PayloadError e;
        if (core::detail::LoadDataSetPayloadWindowed(base64, t, &e, window, nullptr) != ok)
            std::abort();
        if (ok && t.isOpen() != whole.isOpen())
            std::abort();
        if (ok && t.isOpen() && core::DataSetPayloadWriter::WriteDocument(t) != written)
            std::abort();
        if (!ok && (e.message != wholeError.message || t.isOpen()))
            std::abort();
    }

    // The raw bytes taken as Base64 text, noise and all.
    core::MemTable fromText;
    core::LoadDataSetPayload(bytes, fromText, &wholeError);
    return 0;
}
