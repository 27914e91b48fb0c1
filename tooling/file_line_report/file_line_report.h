#pragma once

// file_line_report: walks a folder tree and reports, overall and per folder,
// file counts by extension (text / binary), byte sizes and line counts of the
// text files. Standard library only; the tool stands apart from the program.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvanta::file_line_report {

// Counters of one extension in one scope.
struct ExtStats {
  std::int64_t files = 0;
  std::int64_t text_files = 0;
  std::int64_t binary_files = 0;
  std::int64_t total_lines = 0;  // lines of the text files only
  std::int64_t total_bytes = 0;

  void add(const ExtStats& other);
  friend bool operator==(const ExtStats&, const ExtStats&) = default;
};

// A map that keeps its keys in the order they were first added. Small maps
// (one folder's extensions) search linearly; a hash index is built once the
// map grows.
template <class V>
class OrderedMap {
 public:
  using Entry = std::pair<std::string, V>;

  V& get_or_create(std::string_view key) {
    if (auto i = index_of(key)) return entries_[*i].second;
    entries_.emplace_back(std::string(key), V{});
    if (index_) {
      index_->emplace(entries_.back().first, entries_.size() - 1);
    } else if (entries_.size() > LINEAR_LIMIT) {
      index_ = std::make_unique<std::unordered_map<std::string, std::size_t>>();
      for (std::size_t k = 0; k < entries_.size(); ++k) index_->emplace(entries_[k].first, k);
    }
    return entries_.back().second;
  }

  const V* find(std::string_view key) const {
    auto i = index_of(key);
    return i ? &entries_[*i].second : nullptr;
  }

  std::optional<std::size_t> index_of(std::string_view key) const {
    if (index_) {
      auto it = index_->find(std::string(key));
      if (it == index_->end()) return std::nullopt;
      return it->second;
    }
    for (std::size_t k = 0; k < entries_.size(); ++k)
      if (entries_[k].first == key) return k;
    return std::nullopt;
  }

  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<Entry>& entries() { return entries_; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  OrderedMap() = default;
  OrderedMap(const OrderedMap& other) : entries_(other.entries_) {
    if (other.index_) index_ = std::make_unique<std::unordered_map<std::string, std::size_t>>(*other.index_);
  }
  OrderedMap& operator=(const OrderedMap& other) {
    if (this != &other) *this = OrderedMap(other);
    return *this;
  }
  OrderedMap(OrderedMap&&) noexcept = default;
  OrderedMap& operator=(OrderedMap&&) noexcept = default;

 private:
  static constexpr std::size_t LINEAR_LIMIT = 16;
  std::vector<Entry> entries_;
  std::unique_ptr<std::unordered_map<std::string, std::size_t>> index_;
};

using ExtMap = OrderedMap<ExtStats>;  // extension -> counters
using DirMap = OrderedMap<ExtMap>;    // folder key -> (extension -> counters)

inline constexpr std::string_view NO_EXT_KEY = "<no_ext>";
inline constexpr std::size_t SNIFF_BYTES = 8192;
inline constexpr std::size_t COUNT_CHUNK_BYTES = 1048576;
inline constexpr double CONTROL_BYTE_RATIO_LIMIT = 0.3;

// Extensions counted as binary without opening the file (sorted).
extern const std::vector<std::string_view> BINARY_EXTS;
// Folder names skipped unless --no-default-ignores is given.
extern const std::vector<std::string_view> DEFAULT_IGNORED_DIRS;

bool is_binary_ext(std::string_view key);

// Extension key of a file name: ".tar.gz", ".tar.bz2" and ".tar.xz" whole,
// else the lower-cased last suffix with its dot, else "<no_ext>".
std::string normalize_ext(std::string_view file_name);

// Judgement on the first bytes of a file (at most SNIFF_BYTES are looked at).
bool looks_binary(std::string_view head);
// Reads at most SNIFF_BYTES; a file that cannot be opened or read is binary.
bool looks_binary_by_sniffing(const std::filesystem::path& file);
// Counts LF bytes in 1 MiB chunks; a last line without LF counts too. `size`
// is the size from the file's status (0 means empty: no read). nullopt when
// the file cannot be read.
std::optional<std::int64_t> count_lines_fast(const std::filesystem::path& file,
                                             std::optional<std::uint64_t> size);

enum class DirScope { direct, recursive };
std::string_view scope_name(DirScope scope);

// One file as the walk saw it.
struct FileRecord {
  std::string name;
  std::string ext;
  std::optional<std::uint64_t> size;  // none when the status could not be read
  bool binary = false;                // binary or unreadable
  std::int64_t lines = 0;             // text files only
};

// One folder reached by the walk: "." for the root, else the path relative to
// the root with "/" separators.
struct FolderRecord {
  std::string key;
  std::vector<FileRecord> files;
};

struct WalkOptions {
  bool follow_symlinks = false;
  std::vector<std::string> ignored_dirs;
  unsigned threads = 0;  // 0: one per hardware thread
};

// Top-down walk, folders in the order a sequential walk reaches them and files
// in listing order, whatever the number of threads that did the work.
std::vector<FolderRecord> walk_tree(const std::filesystem::path& root, const WalkOptions& options);

struct Totals {
  std::int64_t files = 0;
  std::int64_t text_files = 0;
  std::int64_t binary_or_unreadable = 0;
  std::int64_t lines = 0;
  friend bool operator==(const Totals&, const Totals&) = default;
};

struct Tally {
  ExtMap overall;
  DirMap per_directory;  // direct files of every folder
  Totals totals;
};

Tally tally(const std::vector<FolderRecord>& folders);

// "direct" keeps each folder's own files; "recursive" folds every folder into
// its parent, deepest first, so every folder holds its whole subtree.
DirMap scoped_per_directory(const DirMap& direct, DirScope scope);

struct Options {
  std::optional<std::string> root;  // as given on the command line
  DirScope scope = DirScope::recursive;
  std::int64_t top_ext_per_dir = 12;
  std::int64_t min_files_per_dir = 1;
  bool follow_symlinks = false;
  bool no_default_ignores = false;
  std::vector<std::string> ignore_dirs;
  std::optional<std::string> json_path;
};

struct Report {
  std::string root;
  std::vector<std::string> ignored_dirs;  // sorted, no repeats
  DirScope scope = DirScope::recursive;
  ExtMap overall;
  DirMap per_directory;  // in the chosen scope, folders in walk order
  Totals totals;
};

// The folder that holds the tool's source file.
std::filesystem::path default_root();
// "~" expanded, made absolute, links resolved as far as the path exists.
std::filesystem::path resolve_root(std::string_view given);
std::vector<std::string> ignored_dir_names(const Options& options);

Report build_report(const Options& options, unsigned threads = 0);
std::string render_report_text(const Report& report, std::int64_t top_ext_per_dir,
                               std::int64_t min_files_per_dir);
std::string render_report_json(const Report& report);
// Writes the whole text; the failure's text when that fails.
std::optional<std::string> write_text_file(const std::string& path, const std::string& text);

struct ParseResult {
  enum class Kind { run, help, error };
  Kind kind = Kind::run;
  Options options;
  std::string message;  // the error for Kind::error
};

ParseResult parse_arguments(const std::vector<std::string>& args);
std::string usage_text(std::string_view prog);
std::string help_text(std::string_view prog);

// The whole program: arguments without the program name. 0 after a report or
// the help, 2 on a usage error.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        std::string_view prog = "file_line_report", unsigned threads = 0);

}  // namespace orvanta::file_line_report
