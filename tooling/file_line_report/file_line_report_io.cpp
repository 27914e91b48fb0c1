#include "file_line_report_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvanta::file_line_report::detail {

ReadableFile::ReadableFile(const char* path, const struct stat* known) {
  struct stat st {};
  if (known) {
    st = *known;
  } else if (::stat(path, &st) != 0) {
    return;
  }
  if (!S_ISREG(st.st_mode)) return;
  // O_NONBLOCK keeps open() from waiting should the name have been swapped
  // for a pipe since the status was taken; the check below catches that.
  fd_ = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) return;
  struct stat opened {};
  if (::fstat(fd_, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd_);
    fd_ = -1;
  }
}

ReadableFile::~ReadableFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::size_t> ReadableFile::read_full(char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd_, buffer + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::int64_t count_lf(const char* data, std::size_t size) {
  // Eight bytes at a time: a byte of x is zero exactly where the input held
  // LF, and the high bit of t is clear exactly for the zero bytes of x. Hits
  // are summed per byte lane for up to 255 words before the lanes are added.
  constexpr std::uint64_t LF = 0x0A0A0A0A0A0A0A0AULL;
  constexpr std::uint64_t LOW7 = 0x7F7F7F7F7F7F7F7FULL;
  constexpr std::uint64_t HIGH = 0x8080808080808080ULL;
  constexpr std::uint64_t EVEN_BYTES = 0x00FF00FF00FF00FFULL;
  std::int64_t count = 0;
  std::size_t i = 0;
  while (size - i >= 8) {
    const std::size_t words = std::min<std::size_t>((size - i) / 8, 255);
    std::uint64_t lanes = 0;
    for (std::size_t k = 0; k < words; ++k, i += 8) {
      std::uint64_t w;
      std::memcpy(&w, data + i, 8);
      const std::uint64_t x = w ^ LF;
      const std::uint64_t t = ((x & LOW7) + LOW7) | x;
      lanes += (~t & HIGH) >> 7;
    }
    const std::uint64_t pairs = (lanes & EVEN_BYTES) + ((lanes >> 8) & EVEN_BYTES);
    count += static_cast<std::int64_t>((pairs * 0x0001000100010001ULL) >> 48);
  }
  for (; i < size; ++i) count += data[i] == '\n';
  return count;
}

void LineCounter::feed(const char* data, std::size_t size) {
  if (size == 0) return;
  lf_ += count_lf(data, size);
  seen_any_ = true;
  last_ = data[size - 1];
}

}  // namespace orvanta::file_line_report::detail
