/*
 * Clears three effective capabilities of the calling thread on construction and restores the saved
 * effective set on destruction, through raw capget and capset calls. Capabilities belong to a
 * thread, so the object must be destroyed on the thread that created it.
 */
#include "support/file_access_checks.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvanta::test {

namespace {

bool read_caps(__user_cap_header_struct& header, __user_cap_data_struct (&data)[2]) {
  header.version = _LINUX_CAPABILITY_VERSION_3;
  header.pid = 0;  // the calling thread
  return syscall(SYS_capget, &header, data) == 0;
}

// Each element holds 32 capabilities: number 33 would be bit 1 of data[1].
void clear_cap(__user_cap_data_struct (&data)[2], int cap) { data[cap / 32].effective &= ~(1u << (cap % 32)); }

}  // namespace

ScopedFileAccessChecks::ScopedFileAccessChecks() {
  __user_cap_header_struct header{};
  __user_cap_data_struct data[2]{};
  if (!read_caps(header, data)) return;
  saved_effective_[0] = data[0].effective;
  saved_effective_[1] = data[1].effective;
  clear_cap(data, CAP_DAC_OVERRIDE);
  clear_cap(data, CAP_DAC_READ_SEARCH);
  clear_cap(data, CAP_FOWNER);
  active_ = syscall(SYS_capset, &header, data) == 0;
}

ScopedFileAccessChecks::~ScopedFileAccessChecks() {
  if (!active_) return;
  __user_cap_header_struct header{};
  __user_cap_data_struct data[2]{};
  if (!read_caps(header, data)) return;
  // The permitted set was left alone, which is what allows these bits to be raised again.
  data[0].effective = saved_effective_[0];
  data[1].effective = saved_effective_[1];
  syscall(SYS_capset, &header, data);
}

}  // namespace orvanta::test
