#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <iterator>
#include <memory>

namespace core
{

struct WorksheetData;

// The rows of a worksheet below its headings, held compactly: every cell is
// one 64-bit slot holding a number, a date or the index of its text, and
// each distinct text is held once. A row ends with its own last cell: a cell
// past it is empty. Copies share the cells; texts are made as they are asked
// for.
class WorksheetRows
{
  public:
    WorksheetRows();
    // Rows made in memory, each kept as it is (empty cells included).
    WorksheetRows(const QList<QStringList> &rows);
    WorksheetRows(std::initializer_list<QStringList> rows);

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    // The cells of a row, up to its last one.
    qsizetype rowSize(qsizetype row) const;
    QString cell(qsizetype row, qsizetype column) const;
    QStringList at(qsizetype row) const;
    // Every row as texts: for small sheets.
    QList<QStringList> toList() const;

    // Rows one by one as texts, each made as it is reached.
    class const_iterator
    {
      public:
        using iterator_category = std::input_iterator_tag;
        using value_type = QStringList;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = QStringList;

        const_iterator() = default;
        QStringList operator*() const { return m_rows->at(m_row); }
        const_iterator &operator++()
        {
            ++m_row;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++m_row;
            return was;
        }
        bool operator==(const const_iterator &other) const { return m_row == other.m_row; }

      private:
        friend class WorksheetRows;
        const_iterator(const WorksheetRows *rows, qsizetype row) : m_rows(rows), m_row(row) {}
        const WorksheetRows *m_rows = nullptr;
        qsizetype m_row = 0;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

  private:
    friend class WorksheetBuilder;
    struct Data;
    std::shared_ptr<const Data> d;
};

// Collects a sheet's cells as the reader finds them, in any order, and
// shapes them into headings and rows. The cells the rows hold (each row
// counted from column A to its last cell) are counted as each cell arrives:
// the one that passes the cap is refused before anything is made for it.
// Empty cells are not kept: they neither extend a row nor replace a cell.
class WorksheetBuilder
{
  public:
    WorksheetBuilder(qint64 maxCells, const QStringList &sharedStrings = {}, bool date1904 = false);
    ~WorksheetBuilder();
    WorksheetBuilder(const WorksheetBuilder &) = delete;
    WorksheetBuilder &operator=(const WorksheetBuilder &) = delete;

    // Each returns false, with why in *reason, once the cap is passed.
    bool addNumber(int row, int column, double value, QString *reason);
    // A number shown as a date: its text is made by the date rule.
    bool addDate(int row, int column, double serial, QString *reason);
    // A string of the workbook's shared strings, by its index (within them).
    bool addSharedString(int row, int column, qsizetype index, QString *reason);
    // A text given as UTF-8; false for bytes that are no UTF-8 too.
    bool addText(int row, int column, QByteArrayView utf8, QString *reason);
    bool addText(int row, int column, const QString &text, QString *reason);

    // The bytes of the distinct texts held so far.
    qint64 textBytes() const;
    // The headings (the first non-empty row, empty ones named F<n>, repeated
    // ones numbered) and the rows below them up to the last non-empty one,
    // from the first to the last non-empty column. Leaves the builder empty.
    WorksheetData finish();

  private:
    bool put(int row, int column, quint64 cell, QString *reason);
    void keepCurrentRow();

    struct Parts;
    std::unique_ptr<Parts> m;
};

} // namespace core
