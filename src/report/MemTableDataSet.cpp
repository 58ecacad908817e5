/*
 * Reads a report data set through a borrowed memory table, and answers as an empty set while no
 * table is set.
 */
#include "MemTableDataSet.h"

#include "core/MemTable.h"

namespace report {

bool MemTableDataSet::isOpen() const
{
    return m_table && m_table->isOpen();
}

QStringList MemTableDataSet::fieldNames() const
{
    QStringList names;
    if (!m_table)
        return names;
    for (const auto &f : m_table->fields())
        names << f.name;
    return names;
}

int MemTableDataSet::fieldIndex(const QString &name) const
{
    return m_table ? m_table->fieldIndex(name) : -1;
}

int MemTableDataSet::rowCount() const
{
    return isOpen() ? m_table->rowCount() : 0;
}

QVariant MemTableDataSet::value(int row, int field) const
{
    // Checks both indexes first, so the -1 that fieldIndex gives without a table yields an invalid
    // QVariant instead of reaching the table.
    if (!isOpen() || row < 0 || row >= m_table->rowCount() || field < 0 || field >= m_table->fieldCount())
        return QVariant();
    return m_table->value(row, field);
}

} // namespace report
