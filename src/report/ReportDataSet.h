#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace report {

// What the report reads of one data set. A closed data set (not fetched) is
// distinct from an open one without rows: its bands print nothing, its fields
// are empty, and the designer still knows the fields of an open empty one.
class ReportDataSet
{
public:
    virtual ~ReportDataSet() = default;
    virtual bool isOpen() const = 0;
    virtual QStringList fieldNames() const = 0;
    virtual int rowCount() const = 0;
    // Field lookup ignores case; -1 when there is no such field.
    virtual int fieldIndex(const QString &name) const;
    virtual QVariant value(int row, int field) const = 0;
};

// A data set held in memory: used by tests, the benchmark and the designer's
// preview when no server data is at hand.
class TableDataSet : public ReportDataSet
{
public:
    TableDataSet() = default;
    explicit TableDataSet(const QStringList &fields) : m_fields(fields), m_open(true) {}

    void setFields(const QStringList &fields)
    {
        m_fields = fields;
        m_open = true;
    }
    void addRow(const QVariantList &row) { m_rows.append(row); }
    void clear() { m_rows.clear(); }
    void close()
    {
        m_rows.clear();
        m_fields.clear();
        m_open = false;
    }

    bool isOpen() const override { return m_open; }
    QStringList fieldNames() const override { return m_fields; }
    int rowCount() const override { return int(m_rows.size()); }
    QVariant value(int row, int field) const override
    {
        if (row < 0 || row >= m_rows.size())
            return QVariant();
        return m_rows.at(row).value(field);
    }

private:
    QStringList m_fields;
    QList<QVariantList> m_rows;
    bool m_open = false;
};

} // namespace report
