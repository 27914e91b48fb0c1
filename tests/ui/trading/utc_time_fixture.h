#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

namespace orvanta::test {

// The computer's local time pinned to UTC while it lives, so local date and
// time texts can be compared.
class UtcTime {
 public:
  UtcTime() : had_(qEnvironmentVariableIsSet("TZ")), saved_(qgetenv("TZ")) {
    qputenv("TZ", "UTC");
    tzset();
  }
  ~UtcTime() {
    if (had_) qputenv("TZ", saved_);
    else qunsetenv("TZ");
    tzset();
  }
  UtcTime(const UtcTime&) = delete;
  UtcTime& operator=(const UtcTime&) = delete;

 private:
  bool had_;
  QByteArray saved_;
};

}  // namespace orvanta::test
