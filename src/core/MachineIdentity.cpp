/*
 * Collects what identifies this computer and program and joins it into the texts sent to the
 * server. Small lookups each yield one part and, where they find nothing, an empty or fixed text
 * instead of an error. GetClientAddress and GetClientDescription combine these parts, while
 * ComposeClientAddress, FormatFileVersion and MacFingerprint work on their arguments and read
 * nothing from the machine.
 */
#include "core/MachineIdentity.h"

#include "core/ClientSession.h"
#include "core/WebService.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QSysInfo>

namespace core {

// The text itself is hashed, so letter case and separator matter: GetMacAddress must bring the
// address into this form first, or the same adapter gets another fingerprint.
QString MacFingerprint(const QString &hyphenatedAddress)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(hyphenatedAddress.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

QString GetMacAddress()
{
    try {
        // The first adapter in the system's order that has a hardware address
        // (the loopback has none).
        const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
        for (const QNetworkInterface &adapter : interfaces) {
            if (adapter.flags().testFlag(QNetworkInterface::IsLoopBack))
                continue;
            QString address = adapter.hardwareAddress();
            // Virtual adapters may report no address or one of zeros, which would not tell
            // machines apart.
            if (address.isEmpty() || address == QLatin1String("00:00:00:00:00:00"))
                continue;
            address.replace(QLatin1Char(':'), QLatin1Char('-'));
            return MacFingerprint(address.toUpper());
        }
    } catch (...) {
    }
    // Reached when no adapter qualifies or the lookup threw.
    return {};
}

QString GetHostNameText()
{
    return QHostInfo::localHostName().left(63);
}

QString GetLocalIp()
{
    // This lookup blocks until the resolver answers, so the call can take a while.
    const QHostInfo info = QHostInfo::fromName(QHostInfo::localHostName());
    if (info.error() != QHostInfo::NoError)
        return {};
    for (const QHostAddress &address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address.toString();
    }
    return {};
}

QString ComposeClientAddress(const QString &localIp, const QString &publicIp)
{
    if (publicIp.isEmpty() || publicIp == PublicIpFailureText())
        return localIp;
    return localIp + QLatin1Char('[') + publicIp + QLatin1Char(']');
}

QString GetClientAddress()
{
    return ComposeClientAddress(GetLocalIp(), GetPublicIp());
}

QString FormatFileVersion(const QString &version)
{
    if (version.trimmed().isEmpty())
        return QStringLiteral("()");
    const QStringList parts = version.trimmed().split(QLatin1Char('.'));
    // Must come before the loop, since numbers has room for four parts.
    if (parts.size() > 4)
        return QStringLiteral("1.0.0.0");
    // Parts left out stay zero: "8.2" gives "8.2.0.0000".
    int numbers[4] = {0, 0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        numbers[i] = parts.at(i).toInt(&ok);
        if (!ok || numbers[i] < 0)
            return QStringLiteral("1.0.0.0");
    }
    // Four is a least width, so a build part of 12345 is kept whole.
    return QStringLiteral("%1.%2.%3.%4")
        .arg(numbers[0])
        .arg(numbers[1])
        .arg(numbers[2])
        .arg(numbers[3], 4, 10, QLatin1Char('0'));
}

QString GetFileVersionText()
{
    return FormatFileVersion(QCoreApplication::applicationVersion());
}

// An empty fingerprint leaves two "@" side by side, so the later parts keep their place.
QString GetClientDescription()
{
    return QLatin1Char('@') + GetHostNameText() + QLatin1Char('@') + GetMacAddress() + QLatin1Char('@')
        + QSysInfo::prettyProductName() + QLatin1Char('@') + GetFileVersionText()
        + QStringLiteral("(Build") + QString::number(Session().BuildNumber) + QLatin1Char(')');
}

} // namespace core
