#pragma once

// A URL opener for tests: installs itself for its lifetime and records every
// link instead of opening it.

#include <QList>
#include <QUrl>

#include <mutex>

#include "widgets/url_opener.h"

namespace orvanta::test {

class FakeUrlOpener {
 public:
  explicit FakeUrlOpener(bool answer = true);
  ~FakeUrlOpener();
  FakeUrlOpener(const FakeUrlOpener&) = delete;
  FakeUrlOpener& operator=(const FakeUrlOpener&) = delete;

  QList<QUrl> opened() const;

 private:
  mutable std::mutex mutex_;
  QList<QUrl> opened_;
  bool answer_ = true;
  UrlOpener previous_;
};

}  // namespace orvanta::test
