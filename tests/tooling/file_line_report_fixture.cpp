/*
 * Sets up what the tool's tests run on and collects what the tool answers. A test fills a TempTree
 * with files, folders, links or pipes, then runs the tool either inside the test process on string
 * streams or as a separate process whose output goes to files. Both ways end in the same ToolRun,
 * so the same checks fit either one, and lines_of splits the captured text.
 */
#include "file_line_report_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvanta::test {

namespace fs = std::filesystem;

TempTree::TempTree() {
  std::string pattern = (fs::temp_directory_path() / "flr-XXXXXX").string();
  // mkdtemp overwrites the six X in place, so it needs the string's own writable buffer;
  // afterwards pattern holds the real name.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  // Canonical, so that it matches the root the tool resolves.
  root_ = fs::canonical(pattern);
}

TempTree::~TempTree() {
  // With an error_code a failed removal is not thrown, which would end the process from a
  // destructor.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

fs::path TempTree::write(std::string_view rel, std::string_view bytes) const {
  const fs::path p = at(rel);
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + p.string());
  return p;
}

fs::path TempTree::mkdir(std::string_view rel) const {
  const fs::path p = at(rel);
  fs::create_directories(p);
  return p;
}

fs::path TempTree::symlink(std::string_view target, std::string_view rel) const {
  const fs::path p = at(rel);
  fs::create_directories(p.parent_path());
  // A relative target is resolved from the link's own folder and need not exist.
  fs::create_symlink(fs::path(target), p);
  return p;
}

fs::path TempTree::fifo(std::string_view rel) const {
  const fs::path p = at(rel);
  fs::create_directories(p.parent_path());
  if (::mkfifo(p.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
  return p;
}

ToolRun run_tool(const std::vector<std::string>& args, unsigned threads) {
  std::ostringstream out, err;
  ToolRun r;
  r.code = file_line_report::run(args, out, err, "file_line_report", threads);
  r.out = out.str();
  r.err = err.str();
  return r;
}

namespace {

std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    // A quote cannot be escaped inside single quotes, so it closes, adds \' and reopens: it's
    // becomes 'it'\''s'.
    if (c == '\'') q += "'\\''";
    else q.push_back(c);
  }
  return q + "'";
}

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

ToolRun run_executable(const std::vector<std::string>& args) {
  TempTree capture;
  std::string cmd = shell_quote(FILE_LINE_REPORT_EXE);
  for (const auto& a : args) cmd += " " + shell_quote(a);
  cmd += " >" + shell_quote((capture.path() / "out").string()) + " 2>" +
         shell_quote((capture.path() / "err").string()) + " </dev/null";
  const int status = std::system(cmd.c_str());
  ToolRun r;
  // -1 stands for a shell that could not be started or did not exit normally.
  r.code = (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  r.out = slurp(capture.path() / "out");
  r.err = slurp(capture.path() / "err");
  return r;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // "a\nb" and "a\nb\n" both give two lines, "\n" gives one empty line and "" gives none.
  while (start < text.size()) {
    const auto nl = text.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

}  // namespace orvanta::test
