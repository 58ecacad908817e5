#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace core {

// One worksheet as the imports read it: the headings (the first non-empty
// row) and the rows below them up to the last non-empty row, empty rows in
// between kept. Columns run from the first to the last non-empty column;
// every cell is text.
struct WorksheetData
{
    QStringList headings;
    QList<QStringList> rows;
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
    // "文件错误" or why (a password-protected .xls is refused too).
    static std::unique_ptr<WorkbookReader> open(const QString &path, QString *error = nullptr);

    // The worksheets in workbook order, hidden ones included (chart sheets and
    // named ranges are no worksheets).
    virtual QStringList sheetNames() const = 0;
    virtual bool readSheet(int index, WorksheetData *out, QString *error = nullptr) = 0;
    bool readSheet(const QString &name, WorksheetData *out, QString *error = nullptr);
};

// The text of a number cell by the rule above.
QString WorkbookNumberText(double value);
// The text of a date serial (days since the workbook's epoch, the fraction the time).
QString WorkbookDateText(double serial, bool date1904);
// Shapes a sheet's cells (row by row, each row its cells from column 0) into
// headings and rows by the rules above.
WorksheetData ShapeWorksheet(QList<QStringList> cells);
// Whether an .xlsx number format code shows a date or time (y, m, d, h or s
// outside quotes, brackets and escapes).
bool IsDateFormatCode(const QString &code);

} // namespace core
