#pragma once

#include <QByteArray>
#include <QString>

namespace shell {

// Settings of the shell that live in config.ini of the program folder:
// [Clock] TimeServerHost ("host" or "host:port") and [Update] PublicKey (the
// update publisher's Ed25519 key, Base64 or hex).
QString TimeServerHostSetting();
QByteArray UpdatePublicKeySetting();

inline constexpr auto DefaultTimeServerHost = "ntp.aliyun.com";

} // namespace shell
