#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace report {

// Number patterns as templates write them: "0.00", "#,##0.00", "0.00;-0.00;''".
// Rounds half away from zero.
QString FormatFloat(const QString &pattern, double value);

// Date patterns as templates write them: "yyyy-mm-dd hh:nn:ss", "yyyy年m月d日".
// "mm" right after an hour means minutes.
QString FormatDateTime(const QString &pattern, const QDateTime &value);

// A value read as a date-time: QDateTime, QDate or ISO-like text; invalid otherwise.
QDateTime ValueToDateTime(const QVariant &value);

} // namespace report
