#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace core
{

// A small writer of Excel 97-2003 workbooks (.xls, BIFF8 inside an OLE2
// compound file): one or more sheets of text and number cells. Texts go into
// the shared string table as Unicode, so Chinese texts survive any locale.
// Not thread-safe; one writer per export.
class XlsWriter
{
  public:
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxColumns = 256;
    static constexpr int kMaxTextLength = 32767;
    static constexpr int kMaxSheetNameLength = 31;

    // Adds a sheet and returns its index. The name is made valid for a sheet
    // tab: the characters []:*?/\ (and an apostrophe at either end) become
    // "_", at most 31 characters, unique.
    int addSheet(const QString &name);
    int sheetCount() const { return static_cast<int>(m_sheets.size()); }
    QString sheetName(int sheet) const;

    // Cells outside the sheet's limits, or of an unknown sheet, are refused
    // with false. A cell written twice keeps its last value. An empty text is
    // written as a blank cell (as Excel does). Texts longer than
    // a cell holds are cut at 32767 characters; a number that is not finite is
    // written as an empty cell.
    bool writeText(int sheet, int row, int column, const QString &text);
    bool writeNumber(int sheet, int row, int column, double value);
    // A date cell ("yyyy-mm-dd"), or with `withTime` a date-and-time cell
    // ("yyyy-mm-dd hh:mm:ss"): a day number with a date format, as Excel
    // keeps dates. A day before 1900 has no day number and is written as
    // text; an invalid moment gives an empty cell.
    bool writeDateTime(int sheet, int row, int column, const QDateTime &when, bool withTime);

    // The workbook as the bytes of a compound file.
    QByteArray toBytes() const;
    // Writes the workbook to `path` through a temporary file renamed when
    // complete. On failure returns false and sets *error.
    bool save(const QString &path, QString *error = nullptr) const;

  private:
    struct Cell {
        int row;
        int column;
        enum Kind : quint8 { Text, Number, Blank } kind;
        double number;
        int stringIndex;
        qint64 order;
        quint16 xf; // the cell format record
    };
    struct Sheet {
        QString name;
        std::vector<Cell> cells;
    };

    bool validCell(int sheet, int row, int column) const;
    int internString(const QString &text);
    QByteArray workbookStream() const;

    std::vector<Sheet> m_sheets;
    QStringList m_strings;
    QHash<QString, int> m_stringIndex;
    qint64 m_nextOrder = 0;
};

// A workbook stream (its BIFF8 records) in a compound file, laid out as
// XlsWriter::toBytes() lays out its own.
QByteArray XlsCompoundFile(const QByteArray &workbookStream);

} // namespace core
