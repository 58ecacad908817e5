#pragma once

#include <QString>

namespace shell {

// The idle minutes as the box keeps them when it is left: a text that is not a
// whole number, or a negative one, becomes "0".
QString NormalizeIdleMinutes(const QString &text);

// The "fldcontent" of the save: idle minutes and the print channel (id 0
// clears it: "printwayid=null").
QString MySettingsFieldContent(int idleMinutes, qint64 printwayId);

} // namespace shell
