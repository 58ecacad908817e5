/*
 * Finds a field by a linear search that ignores case; the first match wins.
 */
#include "ReportDataSet.h"

namespace report {

int ReportDataSet::fieldIndex(const QString &name) const
{
    const QStringList fields = fieldNames();
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace report
