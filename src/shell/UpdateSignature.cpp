/*
 * Checks detached Ed25519 signatures with libsodium over data held in memory. verifyFile reads a
 * file and its signature file and hands both to verify, which brings the signature to 64 raw bytes
 * through DecodeBytes, the helper decodePublicKey also uses for the 32-byte key. A failed check
 * returns false and, when the caller passed an error string, leaves a reason in it.
 */
#include "UpdateSignature.h"

#include <QFile>

#include <sodium.h>

namespace shell {

namespace {

bool EnsureSodium()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Raw bytes of the expected size, or the same bytes written as Base64 or hex.
QByteArray DecodeBytes(const QByteArray &input, int size)
{
    // Raw input is tested before trimming, since a raw signature may begin or end with a byte that
    // counts as whitespace.
    if (input.size() == size)
        return input;
    const QByteArray text = input.trimmed();
    // fromHex skips characters that are not hex digits, so the text length is checked too: a
    // 32-byte key needs exactly 64 digits, while its padded Base64 form has 44 characters and
    // falls through to the next attempt.
    const QByteArray hex = QByteArray::fromHex(text);
    if (hex.size() == size && text.size() == size * 2)
        return hex;
    const auto base64 = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (base64 && base64.decoded.size() == size)
        return base64.decoded;
    // An empty array means no form fitted; callers detect it by its size.
    return {};
}

} // namespace

QByteArray UpdateSignature::decodePublicKey(const QString &text)
{
    return DecodeBytes(text.trimmed().toLatin1(), crypto_sign_PUBLICKEYBYTES);
}

bool UpdateSignature::verify(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey,
                             QString *error)
{
    auto fail = [error](const char *why) {
        if (error)
            *error = QString::fromLatin1(why);
        return false;
    };
    if (!EnsureSodium())
        return fail("libsodium could not start");
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return fail("no valid public key is configured");
    const QByteArray sig = DecodeBytes(signature, crypto_sign_BYTES);
    if (sig.size() != crypto_sign_BYTES)
        return fail("the signature is missing or malformed");
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(sig.constData()),
                                    reinterpret_cast<const unsigned char *>(data.constData()),
                                    static_cast<unsigned long long>(data.size()),
                                    reinterpret_cast<const unsigned char *>(publicKey.constData())) != 0)
        return fail("the signature does not match");
    return true;
}

bool UpdateSignature::verifyFile(const QString &path, const QString &signaturePath, const QByteArray &publicKey,
                                 QString *error)
{
    QFile file(path);
    QFile sigFile(signaturePath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (!sigFile.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("the signature is missing");
        return false;
    }
    return verify(file.readAll(), sigFile.read(4096), publicKey, error);
}

} // namespace shell
