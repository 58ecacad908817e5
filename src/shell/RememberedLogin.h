#pragma once

#include <QString>

namespace shell {

// The remembered log-in of config.ini, section "Other": dbid, dbname, myid,
// myname and mypwd (the password in its protected form only).
struct RememberedLogin {
    int accountId = 0;
    QString accountName;
    int operatorId = 0;
    QString operatorName;
    QString password; // in the clear while in memory; sealed in the file

    // Reads config.ini in the folder; the password opened from its protected
    // form (a form that does not open gives an empty password).
    static RememberedLogin read(const QString &appDir);
    // Writes all five keys; an empty password is written empty.
    bool write(const QString &appDir) const;
};

QString ConfigIniPath(const QString &appDir);

} // namespace shell
