/*
 * Each call looks its value up in config.ini through a short-lived QSettings object, then cleans
 * or decodes it.
 */
#include "ShellSettings.h"

#include "UpdateSignature.h"
#include "core/ClientSession.h"

#include <QSettings>

namespace shell {

namespace {
QVariant ConfigValue(const QString &key)
{
    QSettings ini(core::Session().AppPath(QStringLiteral("config.ini")), QSettings::IniFormat);
    return ini.value(key);
}
} // namespace

QString TimeServerHostSetting()
{
    // A missing key, or one that holds only spaces, trims to empty and gives the default host.
    const QString host = ConfigValue(QStringLiteral("Clock/TimeServerHost")).toString().trimmed();
    return host.isEmpty() ? QString::fromLatin1(DefaultTimeServerHost) : host;
}

QByteArray UpdatePublicKeySetting()
{
    return UpdateSignature::decodePublicKey(ConfigValue(QStringLiteral("Update/PublicKey")).toString());
}

} // namespace shell
