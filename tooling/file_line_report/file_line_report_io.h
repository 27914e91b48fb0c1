#pragma once

// Raw file reading for the sniff and the line count.

#include <cstddef>
#include <cstdint>
#include <optional>

struct stat;

namespace orvanta::file_line_report::detail {

// A regular file opened for reading. Anything else (missing file, folder,
// pipe, socket, device) is never read: a pipe with no writer would block
// the walk for good, a device may have no end or side effects.
class ReadableFile {
 public:
  // `known`: the file's status when the caller already has it.
  explicit ReadableFile(const char* path, const struct stat* known = nullptr);
  ~ReadableFile();
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  // Reads up to `size` bytes; fewer only at the end of the file. nullopt on
  // a read failure.
  std::optional<std::size_t> read_full(char* buffer, std::size_t size);

 private:
  int fd_ = -1;
};

// Counts LF bytes over consecutive pieces of a file; a last line without LF
// counts as a line.
class LineCounter {
 public:
  void feed(const char* data, std::size_t size);
  std::int64_t lines() const { return lf_ + (seen_any_ && last_ != '\n' ? 1 : 0); }

 private:
  std::int64_t lf_ = 0;
  bool seen_any_ = false;
  char last_ = 0;
};

std::int64_t count_lf(const char* data, std::size_t size);

}  // namespace orvanta::file_line_report::detail
