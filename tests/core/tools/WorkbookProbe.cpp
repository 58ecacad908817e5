// Opens a workbook and reads every sheet of it, for tests that give the read
// limits of time and memory of its own process. Prints "sheet <rows>
// <headings> <cells of the last row>" for each sheet read, or "error <text>";
// exits 0 when all was read, 2 on an error.
//   workbook_probe <path> [--max-part N] [--max-ratio N] [--max-cells N] [--max-strings N]

#include "core/WorkbookReader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 64;
    core::WorkbookLimits limits;
    for (int i = 2; i + 1 < argc; i += 2) {
        const long long value = std::atoll(argv[i + 1]);
        if (std::strcmp(argv[i], "--max-part") == 0)
            limits.maxPartBytes = value;
        else if (std::strcmp(argv[i], "--max-ratio") == 0)
            limits.maxRatio = value;
        else if (std::strcmp(argv[i], "--max-cells") == 0)
            limits.maxCells = value;
        else if (std::strcmp(argv[i], "--max-strings") == 0)
            limits.maxSharedStringBytes = value;
        else
            return 64;
    }
    QString error;
    const auto reader = core::WorkbookReader::open(QString::fromLocal8Bit(argv[1]), &error, limits);
    const auto failed = [&error] {
        std::printf("error %s\n", error.toUtf8().constData());
        return 2;
    };
    if (!reader)
        return failed();
    for (int i = 0; i < reader->sheetNames().size(); ++i) {
        core::WorksheetData sheet;
        if (!reader->readSheet(i, &sheet, &error))
            return failed();
        std::printf("sheet %lld %lld %lld\n", static_cast<long long>(sheet.rows.size()),
                    static_cast<long long>(sheet.headings.size()),
                    static_cast<long long>(sheet.rows.isEmpty() ? 0 : sheet.rows.rowSize(sheet.rows.size() - 1)));
    }
    return 0;
}
