#pragma once

#include <QString>

namespace core {

// The plain GET under the maker's web-service helpers: a private client with a
// 3000 ms connection and 10000 ms response time-out, redirects followed and
// cookies kept. The status code is not examined; the body is read as UTF-8.
// A failure is written to the error log ("W_10001") and gives an empty text.
QString HttpGetText(const QString &url);

// The address after the first "ip:" of a public-address answer, or empty.
QString IpAfterMarker(const QString &answer);

// The caller's public address from MakerSiteUrl + "/testip.html", or empty.
QString GetPublicIpFromTestPage();

// The public address: the caller's own, or with ServerAccountName set, the one
// registered for that account name. Never empty: on failure "获取外网IP失败".
QString GetPublicIp();

// The failure text of GetPublicIp.
QString PublicIpFailureText();

// Reads the update information at UpdateInfoUrl into UpdateVersion,
// UpdateTitle and UpdateContent. 0 no usable information, 1 up to date,
// 2 a newer update exists (UpdateNumber below the version).
int CheckUpdateInfo();

// Percent-encoding for a URL path: "%" with two hex digits passes; printable
// ASCII passes except * < > # % " { } | \ ^ [ ] ` +; every other character is
// "%" + two upper-case hex digits per byte of its UTF-8 form.
QString UrlPathEncode(const QString &text);

} // namespace core
