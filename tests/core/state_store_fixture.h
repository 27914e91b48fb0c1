#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <ostream>

#include "support/qt_printers.h"
#include "core/secret_sealer.h"
#include "core/state_store.h"
#include "core/store_error.h"
#include "support/temp_home.h"

// QString printing comes from support/qt_printers.h.

namespace orvanta::test {

// App state in memory. With fail_reads / fail_writes set every call throws
// StoreError, like a locked or broken database.
class MemoryStateStore : public StateStore {
 public:
  QString get_state(const QString& key, const QString& default_value = QString()) override {
    if (fail_reads) throw StoreError("read failed");
    const auto it = values.constFind(key);
    return it == values.constEnd() ? default_value : it.value();
  }
  void set_state(const QString& key, const QString& value) override {
    if (fail_writes) throw StoreError("write failed");
    values.insert(key, value);
  }

  QHash<QString, QString> values;
  bool fail_reads = false;
  bool fail_writes = false;
};

// A fresh HOME, an in-memory store and a sealer with the fixed test key.
class SettingsTest : public TempHomeTest {
 protected:
  void SetUp() override { SecretSealer::set_instance_for_tests(std::make_shared<FixedKeySecretSealer>()); }
  void TearDown() override { SecretSealer::set_instance_for_tests(nullptr); }

  MemoryStateStore store_;
};

}  // namespace orvanta::test
