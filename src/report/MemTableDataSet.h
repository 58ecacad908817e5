#pragma once

#include "ReportDataSet.h"

namespace core {
class MemTable;
}

namespace report {

// A print data set read straight from a memory table (the five print
// tables of the bill printing). The table must not change while a report is
// prepared from it.
class MemTableDataSet : public ReportDataSet
{
public:
    explicit MemTableDataSet(const core::MemTable *table = nullptr) : m_table(table) {}
    void setTable(const core::MemTable *table) { m_table = table; }
    const core::MemTable *table() const { return m_table; }

    bool isOpen() const override;
    QStringList fieldNames() const override;
    int fieldIndex(const QString &name) const override;
    int rowCount() const override;
    QVariant value(int row, int field) const override;

private:
    const core::MemTable *m_table;
};

} // namespace report
