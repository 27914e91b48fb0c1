/*
 * Checks sealing of secrets into marked text and opening them again. The first tests give the
 * sealer its keys directly; the platform tests let make_platform_secret_sealer create, protect and
 * reload a key file in a temporary home. Throughout, a sealed value that cannot be opened reads as
 * empty text, and a sealer without a key gives empty text instead of the plain secret. The last
 * test swaps the shared instance and has to put it back.
 */
#include "core/secret_sealer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace orvanta {
namespace {

// Only the owner may read or write the file.
bool owner_only(const QString& path) {
  const auto perms = QFile::permissions(path);
  // The mask also holds the owner's execute bit, so together with the two required bits only mode
  // 0600 passes.
  const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther |
                      QFileDevice::ExeOwner;
  return (perms & others) == 0 && (perms & QFileDevice::ReadOwner) && (perms & QFileDevice::WriteOwner);
}

// The key has exactly the length the sealer requires, so it is accepted; different fill characters
// give different keys.
QByteArray key_of(char fill) { return QByteArray(SodiumSecretSealer::KEY_BYTES, fill); }

// Changes one bit of the decoded bytes and encodes them again. The result is still well-formed
// base64 of the right length, so only the authentication check can reject it.
QString flip_one_ciphertext_byte(const QString& sealed) {
  QByteArray box = QByteArray::fromBase64(sealed.mid(qstrlen(SecretSealer::SEALED_MARKER)).toLatin1());
  box[box.size() - 1] = static_cast<char>(box[box.size() - 1] ^ 0x01);
  return QString::fromLatin1(SecretSealer::SEALED_MARKER) + QString::fromLatin1(box.toBase64());
}

TEST(SodiumSecretSealer, SealsAndUnsealsSecrets) {
  FixedKeySecretSealer sealer;
  for (const QString& plain : {QStringLiteral("token"), QStringLiteral("pässwörd ✓ 密码"), QString(500, 'x')}) {
    SCOPED_TRACE(plain.left(20).toStdString());
    const QString sealed = sealer.seal(plain);
    EXPECT_TRUE(SecretSealer::is_sealed(sealed));
    EXPECT_FALSE(sealed.contains(plain));
    EXPECT_EQ(sealer.unseal(sealed), plain);
    // A fresh nonce every time: equal secrets do not give equal texts.
    EXPECT_NE(sealer.seal(plain), sealed);
  }
  // An empty secret stays empty and gets no marker.
  EXPECT_EQ(sealer.seal(QString()), QString());
}

TEST(SodiumSecretSealer, StoredFormsThatDoNotOpenReadAsEmpty) {
  FixedKeySecretSealer sealer;
  const QString good = sealer.seal(QStringLiteral("s3cret"));
  struct Case {
    const char* name;
    QString stored;
    QString expected;
  };
  // A value without the marker is returned as it is, so settings stored in plain text keep
  // working. With the marker, each failure ends in empty text: the 20 bytes decode properly but
  // are too few for nonce and tag, and the last two cases fail on the key check.
  const Case cases[] = {
      {"plain legacy value", QStringLiteral("plain-value"), QStringLiteral("plain-value")},
      {"empty", QString(), QString()},
      {"marker alone", QStringLiteral("sealed:v1:"), QString()},
      {"not base64", QStringLiteral("sealed:v1:***"), QString()},
      {"shorter than nonce and tag", QStringLiteral("sealed:v1:") + QString::fromLatin1(QByteArray(20, 'a').toBase64()),
       QString()},
      {"tampered ciphertext", flip_one_ciphertext_byte(good), QString()},
      {"sealed under another key", FixedKeySecretSealer(key_of('z')).seal(QStringLiteral("s3cret")), QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sealer.unseal(c.stored), c.expected);
  }
}

TEST(SodiumSecretSealer, OlderKeysStillOpenButNewestSeals) {
  SodiumSecretSealer old_sealer({key_of('o')});
  const QString sealed_by_old = old_sealer.seal(QStringLiteral("kept"));
  // The first key seals, and the later ones are there to open older values. The entry of the wrong
  // length is passed over without spoiling the others.
  SodiumSecretSealer both({key_of('n'), key_of('o'), QByteArray("short")});
  EXPECT_EQ(both.unseal(sealed_by_old), "kept");
  const QString sealed_by_new = both.seal(QStringLiteral("fresh"));
  EXPECT_EQ(SodiumSecretSealer({key_of('n')}).unseal(sealed_by_new), "fresh");
  // The old key cannot open it, which shows that the new key did the sealing.
  EXPECT_EQ(old_sealer.unseal(sealed_by_new), "");

  SodiumSecretSealer keyless({QByteArray("too short")});
  EXPECT_FALSE(keyless.has_key());
  // Without a usable key the secret is dropped, not stored readable.
  EXPECT_EQ(keyless.seal(QStringLiteral("never in the clear")), "");
}

class PlatformSealerTest : public test::TempHomeTest {};

TEST_F(PlatformSealerTest, KeyFileIsCreatedPrivateAndReused) {
  PlatformKeyOptions options;
  // With the keychain off the key goes to a file, so the test leaves the keychain of the machine
  // alone.
  options.use_keychain = false;
  auto first = make_platform_secret_sealer(options);
  ASSERT_TRUE(first->has_key());
  const QString key_file = QDir(temp_home_.data_dir()).filePath(QStringLiteral("sealer.key"));
  ASSERT_TRUE(QFileInfo::exists(key_file));
  EXPECT_TRUE(owner_only(key_file));

  const QString sealed = first->seal(QStringLiteral("desktop-token"));
  QFile file(key_file);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(QString::fromLatin1(file.readAll()).contains(QStringLiteral("desktop-token")));
  file.close();

  // A later start finds the same key, and a loosened mode is tightened.
  QFile::setPermissions(key_file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
  auto second = make_platform_secret_sealer(options);
  EXPECT_EQ(second->unseal(sealed), "desktop-token");
  EXPECT_TRUE(owner_only(key_file));
}

TEST_F(PlatformSealerTest, DamagedKeyFileIsReplaced) {
  const QString key_file = QDir(temp_home_.home()).filePath(QStringLiteral("keys/sealer.key"));
  // Opening a file for writing does not create its parent folders.
  QDir().mkpath(QFileInfo(key_file).absolutePath());
  QFile file(key_file);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a key\n");
  file.close();

  PlatformKeyOptions options;
  options.use_keychain = false;
  options.key_file = key_file;
  auto sealer = make_platform_secret_sealer(options);
  const QString sealed = sealer->seal(QStringLiteral("v"));
  // A second sealer built from the same path opens the text, so the replacement key was written to
  // disk and not just held in memory.
  EXPECT_EQ(make_platform_secret_sealer(options)->unseal(sealed), "v");
}

TEST(SecretSealerInstance, TestsInjectAFixedKeySealer) {
  SecretSealer::set_instance_for_tests(std::make_shared<FixedKeySecretSealer>());
  const QString sealed = SecretSealer::instance().seal(QStringLiteral("abc"));
  // A separately built sealer opens the text because the default fixed key is the same for each
  // instance.
  EXPECT_EQ(FixedKeySecretSealer().unseal(sealed), "abc");
  // The instance is shared by the whole process, so the injected sealer is removed before other
  // tests run.
  SecretSealer::set_instance_for_tests(nullptr);
}

}  // namespace
}  // namespace orvanta
