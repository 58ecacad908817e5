/*
 * Seals short texts with libsodium's secretbox under a key kept in a file, and opens them again.
 * Protect and Unprotect both get the key from LoadKey, but only Protect lets it create a missing
 * one, so opening a stored text never leaves a new key behind. The key is read from disk for each
 * call and wiped after the cipher has run. The folder is the setting shared between calls; it has
 * to be the same for sealing and opening, since a text opens only under the key that sealed it.
 */
#include "SecretStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <sodium.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {

namespace {

// Marks the format of a stored text. Unprotect refuses a text without it, so a plain text found in
// a setting is not taken for a sealed one.
const QString kPrefix = QStringLiteral("v1:");
const QString kKeyFileName = QStringLiteral("secret.key");

// Guards g_keyFolder only; it is not held while the key file is read or written.
QMutex g_mutex;
QString g_keyFolder; // empty: the default folder

bool SodiumReady()
{
    // sodium_init gives 0 the first time, 1 when the library is already set up and -1 on failure.
    // The static keeps the answer, so a failure lasts as long as the process.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Repeats a read or a write until all `size` bytes have gone through; a
// signal only interrupts it, an error or the end of the file ends it.
template <typename Transfer> bool TransferAll(std::size_t size, Transfer transfer)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = transfer(done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // A short transfer is normal: with 32 bytes wanted and 20 moved, the next call starts at
        // offset 20 and asks for 12.
        done += std::size_t(n);
    }
    return true;
}

bool ReadAll(int fd, unsigned char *buffer, std::size_t size)
{
    return TransferAll(size, [&](std::size_t done) { return ::read(fd, buffer + done, size - done); });
}

bool WriteAll(int fd, const unsigned char *buffer, std::size_t size)
{
    return TransferAll(size, [&](std::size_t done) { return ::write(fd, buffer + done, size - done); });
}

// Reads the key, making it first when there is none. The file is created with
// O_EXCL and mode 0600 so that it is never readable by others, not even for a
// moment, and two processes starting together agree on one key.
bool LoadKey(unsigned char key[crypto_secretbox_KEYBYTES], bool create)
{
    const QString path = SecretStore::keyFilePath();
    const QByteArray native = QFile::encodeName(path);
    // The second round is reached only when another process created the file between the two opens
    // below.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            struct stat info {};
            // Checked on the open descriptor, not on the path, so the file examined is the file
            // read. One of the wrong length is refused and left in place.
            bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                      info.st_size == crypto_secretbox_KEYBYTES;
            if (ok && (info.st_mode & 077) != 0)
                ok = ::fchmod(fd, 0600) == 0; // someone widened it: take it back
            ok = ok && ReadAll(fd, key, crypto_secretbox_KEYBYTES);
            ::close(fd);
            return ok;
        }
        // Only a missing file may lead to a new key: replacing one that exists but cannot be read
        // would make all texts sealed under it useless.
        if (errno != ENOENT || !create)
            return false;
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return false;
        const int out = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (out < 0) {
            if (errno == EEXIST)
                continue; // another process made it meanwhile: read that one
            return false;
        }
        randombytes_buf(key, crypto_secretbox_KEYBYTES);
        // The key has to be on the disk before Protect returns a text that depends on it.
        const bool written = WriteAll(out, key, crypto_secretbox_KEYBYTES) && ::fsync(out) == 0;
        ::close(out);
        // A partly written file would fail the size check on later calls, so it is removed and the
        // next Protect can start afresh.
        if (!written) {
            QFile::remove(path);
            sodium_memzero(key, crypto_secretbox_KEYBYTES);
        }
        return written;
    }
    return false;
}

} // namespace

QString SecretStore::keyFolder()
{
    QMutexLocker lock(&g_mutex);
    if (!g_keyFolder.isEmpty())
        return g_keyFolder;
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

void SecretStore::setKeyFolder(const QString &folder)
{
    QMutexLocker lock(&g_mutex);
    g_keyFolder = folder;
}

QString SecretStore::keyFilePath()
{
    // keyFolder takes g_mutex itself and the mutex is not recursive, so this must not be called
    // with the lock held.
    return QDir(keyFolder()).filePath(kKeyFileName);
}

QString SecretStore::Protect(const QString &secret)
{
    if (secret.isEmpty() || !SodiumReady())
        return {};
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!LoadKey(key, true))
        return {};
    const QByteArray plain = secret.toUtf8();
    // The nonce (24 bytes) and the tag (16) come before the ciphertext, which is as long as the
    // UTF-8 text: a 5-byte secret gives 45 bytes, or 60 Base64 characters.
    QByteArray sealed(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    // A nonce must not repeat under one key. A fresh random one also makes two sealings of the
    // same secret differ.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), nonce, key);
    sodium_memzero(key, sizeof key);
    return kPrefix + QString::fromLatin1(sealed.toBase64());
}

QString SecretStore::Unprotect(const QString &stored, bool *ok)
{
    if (ok)
        *ok = false;
    // Protect turns an empty secret into an empty text, so this is a success; `ok` tells it from
    // the failures, which return an empty text too.
    if (stored.isEmpty()) {
        if (ok)
            *ok = true;
        return {};
    }
    if (!stored.startsWith(kPrefix) || !SodiumReady())
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(kPrefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    const QByteArray &sealed = *decoded;
    const int overhead = int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    // Keeps the size of `plain` below from going negative. Exactly 40 bytes pass and stand for an
    // empty text.
    if (sealed.size() < overhead)
        return {};
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!LoadKey(key, false))
        return {};
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    QByteArray plain(sealed.size() - overhead, '\0');
    // The tag is checked first: a changed byte or another key gives a non-zero result, and `plain`
    // is then dropped.
    const int result = crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                                  nonce + crypto_secretbox_NONCEBYTES,
                                                  static_cast<unsigned long long>(sealed.size()) -
                                                      crypto_secretbox_NONCEBYTES,
                                                  nonce, key);
    sodium_memzero(key, sizeof key);
    if (result != 0)
        return {};
    if (ok)
        *ok = true;
    return QString::fromUtf8(plain);
}

} // namespace shell
