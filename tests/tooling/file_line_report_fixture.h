#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "file_line_report.h"

namespace orvanta::test {

// A fresh folder under the system's temporary folder, removed with the
// object. Paths given to its helpers are relative to it.
class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& path() const { return root_; }
  std::string str() const { return root_.string(); }
  std::filesystem::path at(std::string_view rel) const { return root_ / std::filesystem::path(rel); }

  // Creates the parent folders as needed.
  std::filesystem::path write(std::string_view rel, std::string_view bytes) const;
  std::filesystem::path mkdir(std::string_view rel) const;
  std::filesystem::path symlink(std::string_view target, std::string_view rel) const;
  std::filesystem::path fifo(std::string_view rel) const;

 private:
  std::filesystem::path root_;
};

struct ToolRun {
  int code = -1;
  std::string out;
  std::string err;
};

// The tool's whole program, in this process.
ToolRun run_tool(const std::vector<std::string>& args, unsigned threads = 0);
// The built executable, through a shell with stdout and stderr captured.
ToolRun run_executable(const std::vector<std::string>& args);

// Lines of a text, without their line breaks.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace orvanta::test
