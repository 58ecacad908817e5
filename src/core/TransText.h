#pragma once

#include <QString>

namespace core {

// The text hook every message-box title and many captions and messages pass
// through; the seam for translations. Returns its argument unchanged.
QString TransText(const QString &text);

} // namespace core
