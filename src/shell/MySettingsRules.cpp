/*
 * Cleans the typed idle minutes and builds the field text that a save sends, so both rules stand
 * apart from the dialog.
 */
#include "MySettingsRules.h"

#include <QRegularExpression>

namespace shell {

QString NormalizeIdleMinutes(const QString &text)
{
    static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    if (!whole.match(text).hasMatch())
        return QStringLiteral("0");
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // A number too large for int passes the pattern but fails toInt, so "99999999999" also becomes
    // "0", while "+07" becomes "7".
    if (!ok || value < 0)
        return QStringLiteral("0");
    return QString::number(value);
}

QString MySettingsFieldContent(int idleMinutes, qint64 printwayId)
{
    return QStringLiteral("idlemin=") + QString::number(qMax(0, idleMinutes)) + QStringLiteral(",") +
           (printwayId == 0 ? QStringLiteral("printwayid=null") : QStringLiteral("printwayid=") + QString::number(printwayId));
}

} // namespace shell
