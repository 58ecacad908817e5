#pragma once

#include <QByteArray>
#include <QString>

namespace shell {

// The update program is only trusted when a detached Ed25519 signature over
// its bytes verifies against the publisher's public key, which is a setting
// (32 bytes, written as Base64 or hexadecimal).
class UpdateSignature
{
public:
    // The key as configured; an invalid key verifies nothing.
    static QByteArray decodePublicKey(const QString &text);

    // True when `signature` (64 raw bytes, or their Base64 / hex text) signs
    // `data` for `publicKey` (32 raw bytes).
    static bool verify(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey,
                       QString *error = nullptr);

    // Verifies the file against its signature file.
    static bool verifyFile(const QString &path, const QString &signaturePath, const QByteArray &publicKey,
                           QString *error = nullptr);

    // The signature that travels beside a file: the same name + ".sig".
    static QString signaturePathFor(const QString &path) { return path + QStringLiteral(".sig"); }
};

} // namespace shell
