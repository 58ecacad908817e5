// libFuzzer harness for the data-set payload reader: any bytes, as a decoded
// document and as Base64 text, must load or fail cleanly, and a failed load must
// leave the table closed.
#include "core/DataSetPayload.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    core::MemTable table(QStringLiteral("T"));
    core::PayloadError error;
    if (core::LoadDataSetDocument(bytes, table, &error)) {
        // What loaded must write and read back.
        if (table.isOpen()) {
            const QByteArray again = core::DataSetPayloadWriter::WriteDocument(table);
            core::MemTable copy;
            if (!core::LoadDataSetDocument(again, copy) || copy.rowCount() != table.rowCount() ||
                copy.fieldCount() != table.fieldCount())
                std::abort();
        }
    } else if (table.isOpen() || table.fieldCount() != 0 || table.rowCount() != 0 || error.code == 0) {
        std::abort();
    }

    core::MemTable fromBase64;
    core::LoadDataSetPayload(bytes, fromBase64, &error);
    return 0;
}
