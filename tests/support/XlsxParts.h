#pragma once

#include "support/TempDir.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace testsupport {

// An .xlsx assembled from its parts (part name -> XML text) below the folder,
// for tests that need a workbook made to measure. Returns its path.
QString WriteXlsx(const TempDir &dir, const QString &name, const QList<std::pair<QString, QByteArray>> &parts);

} // namespace testsupport
