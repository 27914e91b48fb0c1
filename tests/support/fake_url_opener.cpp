/*
 * Swaps in a recording opener whose lambda captures this, so the destructor has to put the
 * previous opener back before the members go.
 */
#include "support/fake_url_opener.h"

namespace orvanta::test {

FakeUrlOpener::FakeUrlOpener(bool answer) : answer_(answer) {
  previous_ = set_url_opener([this](const QUrl& url) {
    std::lock_guard lock(mutex_);
    opened_.append(url);
    return answer_;
  });
}

FakeUrlOpener::~FakeUrlOpener() { set_url_opener(std::move(previous_)); }

QList<QUrl> FakeUrlOpener::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

}  // namespace orvanta::test
