#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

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

}  // namespace orvanta
