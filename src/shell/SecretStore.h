#pragma once

#include <QString>

namespace shell {

// The protected form of the secrets the client remembers (the server's
// verification code in srvcfg, the remembered password in config.ini).
//
// A secret is sealed with libsodium's secretbox under a random 32-byte key
// kept in the user's configuration folder in a file only the user can read
// (mode 0600). The stored text is "v1:" + Base64(nonce + ciphertext). No key is
// built into the program, and the clear text is never written anywhere.
class SecretStore
{
public:
    // The folder of the key file; by default the user's configuration folder
    // of this program. Tests point it at a temporary folder.
    static QString keyFolder();
    static void setKeyFolder(const QString &folder);
    static QString keyFilePath();

    // The stored form of a secret; an empty secret stays empty. Empty as well
    // when no key can be made or read (nothing is then remembered).
    static QString Protect(const QString &secret);
    // The secret of a stored form; empty (ok false) for a form that does not
    // open with this user's key, is damaged, or is not a protected form.
    static QString Unprotect(const QString &stored, bool *ok = nullptr);
};

} // namespace shell
