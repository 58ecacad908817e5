/*
 * Keeps the last log-in in the program folder's config.ini, with the password passing through
 * SecretStore on the way in and out. Reading and writing use the same section and key names, so a
 * change to one side must be made on the other.
 */
#include "RememberedLogin.h"

#include "SecretStore.h"

#include <QDir>
#include <QSettings>

namespace shell {

QString ConfigIniPath(const QString &appDir)
{
    return QDir(appDir).filePath(QStringLiteral("config.ini"));
}

RememberedLogin RememberedLogin::read(const QString &appDir)
{
    RememberedLogin login;
    QSettings ini(ConfigIniPath(appDir), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Other"));
    login.accountId = ini.value(QStringLiteral("dbid"), 0).toInt();
    login.accountName = ini.value(QStringLiteral("dbname")).toString();
    login.operatorId = ini.value(QStringLiteral("myid"), 0).toInt();
    login.operatorName = ini.value(QStringLiteral("myname")).toString();
    login.password = SecretStore::Unprotect(ini.value(QStringLiteral("mypwd")).toString());
    ini.endGroup();
    return login;
}

bool RememberedLogin::write(const QString &appDir) const
{
    QString sealed;
    // An empty password skips sealing, so an empty result from Protect can only mean that sealing
    // failed. The file is not opened until this is settled, and a failure leaves the old entries
    // as they were.
    if (!password.isEmpty()) {
        sealed = SecretStore::Protect(password);
        if (sealed.isEmpty())
            return false; // no key: remember nothing rather than the clear text
    }
    QSettings ini(ConfigIniPath(appDir), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Other"));
    ini.setValue(QStringLiteral("dbid"), accountId);
    ini.setValue(QStringLiteral("dbname"), accountName);
    ini.setValue(QStringLiteral("myid"), operatorId);
    ini.setValue(QStringLiteral("myname"), operatorName);
    ini.setValue(QStringLiteral("mypwd"), sealed);
    ini.endGroup();
    // QSettings may delay its writing; sync forces it now, so that the status below covers the
    // file access too.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

} // namespace shell
