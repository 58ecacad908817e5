#pragma once

#include <QString>

namespace core {

// The text hook every message-box title and many captions and messages pass
// through; the seam for translations. Returns its argument unchanged.
QString TransText(const QString &text);

// The same for a UTF-8 literal: the short form windows use for their captions
// and messages (`using core::T;`).
inline QString T(const char *text) { return TransText(QString::fromUtf8(text)); }

} // namespace core
