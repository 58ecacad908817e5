#pragma once

#include "PreparedReport.h"

#include <QStringList>

namespace report {

// Encodes `data` with libzint into bars and texts (never a file).
std::shared_ptr<const BarcodeShape> MakeBarcode(const QString &type, const QString &data, bool showText);

// The symbologies a template may name.
QStringList BarcodeTypes();

} // namespace report
