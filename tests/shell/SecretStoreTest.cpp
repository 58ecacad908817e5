/*
 * Exercises the sealing of short secrets: Protect turns clear text into a "v1:" form and Unprotect
 * turns it back, reporting success through an optional flag. Both depend on a key file in a folder
 * that is set statically, so the fixture gives each test a folder of its own and resets it
 * afterwards. The tests cover the round trip, the key file's permissions and lifetime, and input
 * that must yield nothing.
 */
#include "shell/SecretStore.h"

#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

using shell::SecretStore;

namespace {

// The "config" subfolder is not made here, so the first Protect in a test also has to cope with a
// folder that does not exist yet.
class SecretStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { SecretStore::setKeyFolder(m_dir.filePath(QStringLiteral("config"))); }
    void TearDown() override { SecretStore::setKeyFolder({}); }
    testsupport::TempDir m_dir;
};

TEST_F(SecretStoreTest, RoundTripsAndNeverHoldsTheClearText)
{
    const QString secret = QStringLiteral("pa55wörd-验证码");
    const QString stored = SecretStore::Protect(secret);
    ASSERT_TRUE(stored.startsWith(QStringLiteral("v1:")));
    EXPECT_FALSE(stored.contains(QStringLiteral("pa55")));
    // Skips the three characters of "v1:" and decodes the rest, since text that was only
    // base64-encoded would pass the check above.
    EXPECT_FALSE(QByteArray::fromBase64(stored.mid(3).toLatin1()).contains("pa55"));
    // Starts at the opposite of the expected result, so the check below proves that the call wrote
    // it.
    bool ok = false;
    EXPECT_EQ(SecretStore::Unprotect(stored, &ok), secret);
    EXPECT_TRUE(ok);
    // A fresh nonce each time.
    EXPECT_NE(SecretStore::Protect(secret), stored);
}

TEST_F(SecretStoreTest, KeyFileIsPrivateAndRandom)
{
    ASSERT_FALSE(SecretStore::Protect(QStringLiteral("x")).isEmpty());
    const QString path = SecretStore::keyFilePath();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file-type bits of st_mode and leaves the permissions, which must be read
    // and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(QFileInfo(path).size(), 32);

    // A second user folder gets a different key, so its sealed texts do not open here.
    testsupport::TempDir other;
    SecretStore::setKeyFolder(other.path());
    const QString foreign = SecretStore::Protect(QStringLiteral("x"));
    // The folder is shared static state: switching back makes the foreign text meet this folder's
    // own key.
    SecretStore::setKeyFolder(m_dir.filePath(QStringLiteral("config")));
    EXPECT_NE(testsupport::TempDir::read(path), testsupport::TempDir::read(SecretStore::keyFilePath().replace(
                                                      m_dir.filePath(QStringLiteral("config")), other.path())));
    bool ok = true;
    EXPECT_EQ(SecretStore::Unprotect(foreign, &ok), QString());
    EXPECT_FALSE(ok);
}

TEST_F(SecretStoreTest, WidenedKeyFileIsTakenBack)
{
    ASSERT_FALSE(SecretStore::Protect(QStringLiteral("x")).isEmpty());
    const QByteArray path = QFile::encodeName(SecretStore::keyFilePath());
    // Opens the file to group and others; the next Protect must narrow it again and still produce
    // text that opens.
    ASSERT_EQ(::chmod(path.constData(), 0644), 0);
    const QString stored = SecretStore::Protect(QStringLiteral("y"));
    EXPECT_EQ(SecretStore::Unprotect(stored), QStringLiteral("y"));
    struct stat info {};
    ASSERT_EQ(::stat(path.constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SecretStoreTest, DamagedOrClearFormsGiveNothing)
{
    const QString stored = SecretStore::Protect(QStringLiteral("secret"));
    // One character inside the sealed text (not in the padding bits at its end).
    QString tampered = stored;
    // Lands in the middle of the part after the prefix: a text of 43 characters gives 3 + 40 / 2 =
    // 23. Swapping A for B, or anything else for A, guarantees a different character.
    const qsizetype at = 3 + (tampered.size() - 3) / 2;
    tampered[at] = tampered.at(at) == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    bool ok = true;
    EXPECT_EQ(SecretStore::Unprotect(tampered, &ok), QString());
    EXPECT_FALSE(ok);
    EXPECT_EQ(SecretStore::Unprotect(QStringLiteral("secret"), &ok), QString());
    EXPECT_FALSE(ok);
    EXPECT_EQ(SecretStore::Unprotect(QStringLiteral("v1:!!!"), &ok), QString());
    EXPECT_EQ(SecretStore::Unprotect(QStringLiteral("v1:AAAA"), &ok), QString());
    EXPECT_FALSE(ok);
}

TEST_F(SecretStoreTest, EmptySecretStaysEmptyWithoutAKey)
{
    EXPECT_EQ(SecretStore::Protect(QString()), QString());
    // Sealing an empty secret must not create a key file as a side effect.
    EXPECT_FALSE(QFileInfo::exists(SecretStore::keyFilePath()));
    bool ok = false;
    EXPECT_EQ(SecretStore::Unprotect(QString(), &ok), QString());
    // Empty input counts as success, unlike damaged input, which also returns an empty string but
    // clears the flag.
    EXPECT_TRUE(ok);
}

TEST_F(SecretStoreTest, KeyIsNeverMadeWhileReading)
{
    const QString stored = SecretStore::Protect(QStringLiteral("secret"));
    // With the key gone the text cannot be opened, and a new key would not help, so reading must
    // leave the folder without one.
    QFile::remove(SecretStore::keyFilePath());
    EXPECT_EQ(SecretStore::Unprotect(stored), QString());
    EXPECT_FALSE(QFileInfo::exists(SecretStore::keyFilePath()));
}

} // namespace
