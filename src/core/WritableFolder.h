#pragma once

#include <QString>

namespace core {

// Where the client writes its own files (camera pictures, logs): inside the
// program folder when that is writable, else in the user's data folder for
// this program (an installed program folder is read-only).
QString WritableAppPath(const QString &relativeName);

} // namespace core
