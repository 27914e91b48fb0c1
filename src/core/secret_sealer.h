#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace orvanta {

// Seals every secret the program keeps at rest (desktop token, account
// passwords, proxy session ids). A sealed value is text that starts with
// SEALED_MARKER; a value without the marker is a plain value written by an
// earlier version and reads unchanged. A marked value that fails to unseal
// reads as empty text.
class SecretSealer {
 public:
  static constexpr const char* SEALED_MARKER = "sealed:v1:";

  virtual ~SecretSealer() = default;

  virtual QString seal(const QString& plain) = 0;
  virtual QString unseal(const QString& stored) = 0;

  static bool is_sealed(const QString& stored) { return stored.startsWith(QLatin1String(SEALED_MARKER)); }

  // The process-wide sealer (created on first use from the per-user key).
  static SecretSealer& instance();
  // Tests inject a sealer with a fixed key; nullptr restores the default.
  static void set_instance_for_tests(std::shared_ptr<SecretSealer> sealer);
};

// libsodium secretbox under one or more 32-byte keys: the first key seals,
// every key is tried when unsealing (a value sealed under a key kept in an
// earlier place still opens). Sealed text is SEALED_MARKER followed by
// base64(nonce | ciphertext). Sealing empty text gives empty text.
class SodiumSecretSealer : public SecretSealer {
 public:
  static constexpr int KEY_BYTES = 32;

  // Keys of the wrong length are dropped. With no usable key, seal() gives
  // empty text (a secret is never stored in the clear) and every marked value
  // unseals to empty text.
  explicit SodiumSecretSealer(std::vector<QByteArray> keys);
  ~SodiumSecretSealer() override;

  QString seal(const QString& plain) override;
  QString unseal(const QString& stored) override;

  bool has_key() const { return !keys_.empty(); }

 private:
  std::vector<QByteArray> keys_;
};

// A sealer with a fixed key for tests; the default key is the same in every
// test so values sealed by one fixture open in another.
class FixedKeySecretSealer : public SodiumSecretSealer {
 public:
  FixedKeySecretSealer();
  explicit FixedKeySecretSealer(const QByteArray& key);
  static QByteArray default_test_key();
};

// Where the per-user key is kept: the platform's secret store through
// QtKeychain when it answers within keychain_timeout_ms, else a key file
// readable by the user alone (mode 0600).
struct PlatformKeyOptions {
  QString key_file;             // empty: "sealer.key" in the data folder
  bool use_keychain = true;
  int keychain_timeout_ms = 2500;
};

// Builds a sealer over the per-user key, creating the key on first use. When
// neither place can keep a key, the key lives for this process only.
std::shared_ptr<SodiumSecretSealer> make_platform_secret_sealer(const PlatformKeyOptions& options = {});

}  // namespace orvanta
