#pragma once

#include <QString>

namespace orvanta {

// The app-state key/value table as the layers below the store see it.
// CandleStore implements it; tests may use a small in-memory fake.
// Both calls may throw orvanta::StoreError.
class StateStore {
 public:
  virtual ~StateStore() = default;
  virtual QString get_state(const QString& key, const QString& default_value = QString()) = 0;
  virtual void set_state(const QString& key, const QString& value) = 0;
  // For a secret: the value it replaces must not stay readable in the file.
  virtual void set_secret_state(const QString& key, const QString& value) { set_state(key, value); }
};

}  // namespace orvanta
