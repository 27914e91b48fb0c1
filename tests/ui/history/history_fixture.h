#pragma once

#include <cstdint>
#include <map>

#include <QString>

#include "core/json_text.h"
#include "core/state_store.h"

namespace orvanta::test {

// App state in memory, counting reads and writes; it can be told to fail.
class CountingStateStore : public StateStore {
 public:
  QString get_state(const QString& key, const QString& default_value = QString()) override;
  void set_state(const QString& key, const QString& value) override;

  std::map<QString, QString> values;
  int reads = 0;
  int writes = 0;
  bool fail_reads = false;
  bool fail_writes = false;
};

// A deal as the proxy's deals history lists it.
struct DealSpec {
  std::int64_t ticket = 0;
  std::int64_t position = 0;
  int type = 0;   // 0 buy, 1 sell
  int entry = 0;  // 0 in, 1 out, 2 in/out, 3 out by; -1 leaves it out
  double volume = 1.0;
  double price = 0.0;
  std::int64_t time = 0;  // epoch seconds
  double commission = 0.0;
  double profit = 0.0;
  int reason = -1;  // -1 leaves it out
  const char* symbol = "EURUSD";
};

Json deal(const DealSpec& spec);

}  // namespace orvanta::test
