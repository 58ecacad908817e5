#pragma once

#include <QString>

namespace core {

// What the client tells the server about itself at log-in and log-out
// ("loginclt" and "loginmachine").

// MD5 (32 upper-case hex digits) of the first network adapter's hardware
// address written as upper-case hex pairs joined by "-"; empty when there is
// no adapter with a hardware address.
QString GetMacAddress();
// The fingerprint of one hardware address text ("00-1A-2B-3C-4D-5E").
QString MacFingerprint(const QString &hyphenatedAddress);

// The computer's host name (at most 63 characters).
QString GetHostNameText();

// The first IPv4 address the host name resolves to, or empty.
QString GetLocalIp();

// The local address, followed by "[" + the public address + "]" when the
// public-address lookup found one.
QString GetClientAddress();
// The same from given parts: a public address that is empty or the lookup's
// failure text is left out.
QString ComposeClientAddress(const QString &localIp, const QString &publicIp);

// The program's file version as a.b.c.dddd (the build part at least 4 digits),
// from the application version; "()" when the program carries none.
QString GetFileVersionText();
// The same from a version text ("8.2.0.7" gives "8.2.0.0007"); "()" for an
// empty text, "1.0.0.0" for one that cannot be read.
QString FormatFileVersion(const QString &version);

// "@" + host + "@" + adapter fingerprint + "@" + operating system + "@" +
// file version + "(Build" + BuildNumber + ")".
QString GetClientDescription();

} // namespace core
