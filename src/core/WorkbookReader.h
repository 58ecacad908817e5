#pragma once

#include "core/WorksheetRows.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace core {

// One worksheet as the imports read it: the headings (the first non-empty
// row) and the rows below them up to the last non-empty row, empty rows in
// between kept. Columns run from the first to the last non-empty column;
// every cell is text. A row ends with its own last non-empty cell, so rows
// may be shorter than the headings: a cell past a row's end is empty.
struct WorksheetData
{
    QStringList headings;
    WorksheetRows rows;
};

// The largest sheet the format allows.
constexpr int kWorkbookMaxRows = 1048576;
constexpr int kWorkbookMaxColumns = 16384; // column XFD

// Bounds on what reading a workbook may take, far above any real workbook: a
// file beyond them is refused as broken rather than read at any cost.
struct WorkbookLimits
{
    // The unpacked bytes of any one part of an .xlsx...
    qint64 maxPartBytes = qint64(2) << 30;
    // ...and their ratio to its packed bytes, once it is past ratioFreeBytes.
    // In a worksheet the ratio counts only the bytes outside its cells and
    // the texts it keeps: its cells are bounded by maxCells, so a legal sheet
    // of repeated cells that packs far beyond the ratio is read.
    qint64 maxRatio = 100;
    qint64 ratioFreeBytes = qint64(16) << 20;
    // The memory the shared strings of an .xlsx may take.
    qint64 maxSharedStringBytes = qint64(512) << 20;
    // The cells a sheet's rows hold, each row counted from column A to its
    // last cell.
    qint64 maxCells = 32'000'000;
};

// A workbook opened for reading (.xlsx or .xls, told apart by content).
// Cells become text: numbers with at most 15 significant digits, without an
// exponent below 1e15 and without ".0"; date cells "yyyy-MM-dd", with
// " hh:mm:ss" when they hold a time; booleans "True"/"False"; errors empty.
// An empty heading is named F<n> (n its column in the range), a repeated one
// gets a number appended.
class WorkbookReader
{
public:
    virtual ~WorkbookReader() = default;

    // Nothing when the file cannot be read as a workbook; error then holds
    // "文件错误" and why (a password-protected workbook is refused too). The
    // workbook's parts are read here, the shared strings among them: this
    // may take as long as reading a sheet. A broken, hostile or too large
    // file, and running out of memory on it, give an error, never a crash.
    static std::unique_ptr<WorkbookReader> open(const QString &path, QString *error = nullptr,
                                                const WorkbookLimits &limits = WorkbookLimits());

    // The worksheets in workbook order, hidden ones included (chart sheets and
    // named ranges are no worksheets).
    virtual QStringList sheetNames() const = 0;
    // False with "文件错误" and why in *error when the sheet cannot be read
    // whole: a part of it is never given as the sheet.
    virtual bool readSheet(int index, WorksheetData *out, QString *error = nullptr) = 0;
    bool readSheet(const QString &name, WorksheetData *out, QString *error = nullptr);
};

// The text of a number cell by the rule above.
QString WorkbookNumberText(double value);
// The text of a date serial (days since the workbook's epoch, the fraction the time).
QString WorkbookDateText(double serial, bool date1904);
// Whether an .xlsx number format code shows a date or time (y, m, d, h or s
// outside quotes, brackets and escapes).
bool IsDateFormatCode(const QString &code);

} // namespace core
