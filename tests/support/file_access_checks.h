#pragma once

namespace orvanta::test {

// Makes file permissions bind the calling thread even when the tests run as
// root: drops CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH and CAP_FOWNER from its
// effective capabilities until destruction. Threads started meanwhile
// inherit the reduced set, so a writer thread started inside the scope
// meets a read-only folder as an ordinary user does.
class ScopedFileAccessChecks {
 public:
  ScopedFileAccessChecks();
  ~ScopedFileAccessChecks();
  ScopedFileAccessChecks(const ScopedFileAccessChecks&) = delete;
  ScopedFileAccessChecks& operator=(const ScopedFileAccessChecks&) = delete;

  // False when the capabilities could not be read or changed.
  bool active() const { return active_; }

 private:
  bool active_ = false;
  unsigned saved_effective_[2] = {0, 0};
};

}  // namespace orvanta::test
