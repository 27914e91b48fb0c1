/*
 * Counts files, lines and bytes per file extension under a root folder and writes the result as
 * text and, on request, as JSON. run() parses the arguments and calls build_report(), which
 * resolves the root, lets walk_tree() gather folder records, sums them in tally() and, for the
 * recursive scope, folds each folder into its parent. The finished Report is then only read by the
 * two renderers. Folder keys tie the steps together: "." is the root and "/" separates the parts
 * of deeper folders.
 */
#include "file_line_report.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <set>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_line_report_io.h"

#ifndef ORVANTA_FILE_LINE_REPORT_SOURCE
#error "ORVANTA_FILE_LINE_REPORT_SOURCE must name this file"
#endif

namespace orvanta::file_line_report {

void ExtStats::add(const ExtStats& other) {
  files += other.files;
  text_files += other.text_files;
  binary_files += other.binary_files;
  total_lines += other.total_lines;
  total_bytes += other.total_bytes;
}

// Must stay sorted by byte value, because is_binary_ext() uses a binary search; an entry out of
// place may not be found. Entries are in lower case with the dot, the form normalize_ext()
// returns.
const std::vector<std::string_view> BINARY_EXTS = {
    ".3gp",  ".7z",   ".a",    ".aac",   ".avi",     ".avif", ".bmp",  ".bz2",  ".class", ".db",
    ".dll",  ".doc",  ".docx", ".dylib", ".exe",     ".flac", ".flv",  ".gif",  ".gz",    ".heic",
    ".ico",  ".jar",  ".jpeg", ".jpg",   ".m4a",     ".m4v",  ".mkv",  ".mov",  ".mp3",   ".mp4",
    ".mpeg", ".mpg",  ".o",    ".ogg",   ".otf",     ".pdf",  ".png",  ".ppt",  ".pptx",  ".psd",
    ".pyc",  ".rar",  ".raw",  ".so",    ".sqlite",  ".sqlite3", ".tar", ".tbz2", ".tgz", ".tif",
    ".tiff", ".ttf",  ".wav",  ".webm",  ".webp",    ".wma",  ".wmv",  ".woff", ".woff2", ".xls",
    ".xlsx", ".xz",   ".zip",
};

// The order is free here, as ignored_dir_names() puts the names into a set.
const std::vector<std::string_view> DEFAULT_IGNORED_DIRS = {
    ".hg", ".git", ".svn", ".venv", ".mypy_cache", ".pytest_cache",
    "dist", "venv", "build", "__pycache__", "node_modules",
};

// Expects a key as made by normalize_ext(): ".png" is found, "png" and ".PNG" are not.
bool is_binary_ext(std::string_view key) {
  return std::binary_search(BINARY_EXTS.begin(), BINARY_EXTS.end(), key);
}

std::string_view scope_name(DirScope scope) {
  return scope == DirScope::direct ? "direct" : "recursive";
}

// ---------------------------------------------------------------------------
// Extension keys

namespace {

// Decodes one UTF-8 sequence; nullopt (and one byte consumed) when invalid.
std::optional<char32_t> next_code_point(std::string_view s, std::size_t& i) {
  // The caller must make sure that i is below s.size(). At least one byte is consumed in every
  // case, so loops over a text come to an end.
  const auto c = static_cast<unsigned char>(s[i]);
  // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes. A stray continuation
  // byte matches no pattern and gets 0.
  const int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
    ++i;
    return std::nullopt;
  }
  char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (int k = 1; k < len; ++k) {
    const auto cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    // Only the lead byte is skipped on failure, so the byte that broke the sequence is tried as a
    // new start.
    if ((cc >> 6) != 0x2) {
      ++i;
      return std::nullopt;
    }
    // Each continuation byte adds six bits: 0xC3 0xA9 gives 3, then (3 << 6) | 0x29 = 0xE9.
    cp = (cp << 6) | (cc & 0x3F);
  }
  i += static_cast<std::size_t>(len);
  return cp;
}

// The reverse of next_code_point(): 0xE9 becomes 0xC3 0xA9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Lower case of the letters of the Latin, Greek and Cyrillic blocks that have
// a one-to-one lower-case form; other code points are kept.
char32_t lower_code_point(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  // 0xD7 is the multiplication sign, which sits among the capitals but has no lower case.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  // Capitals and small letters alternate from here on. Capitals are even in this range and odd in
  // the next, which is why the parity test changes between the lines.
  if (c >= 0x100 && c <= 0x137 && c != 0x130) return (c % 2 == 0) ? c + 1 : c;
  if (c >= 0x139 && c <= 0x148) return (c % 2 == 1) ? c + 1 : c;
  if (c >= 0x14A && c <= 0x177) return (c % 2 == 0) ? c + 1 : c;
  if (c == 0x178) return 0xFF;
  if (c >= 0x179 && c <= 0x17E) return (c % 2 == 1) ? c + 1 : c;
  if (c == 0x386) return 0x3AC;
  // The accented Greek capitals lie at uneven distances from their small forms: 0x388 + 37 is
  // 0x3AD, and 0x38E + 63 is 0x3CD.
  if (c >= 0x388 && c <= 0x38A) return c + 37;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 63;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  // The two Cyrillic groups have different offsets: 0x400 goes to 0x450, but 0x410 to 0x430.
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;
  return c;
}

// Lowers ASCII directly and decodes only the rest. The result can differ in length from the input,
// so positions in one do not fit the other.
std::string lower_text(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : static_cast<char>(c));
      ++i;
      continue;
    }
    const std::size_t start = i;
    const auto cp = next_code_point(s, i);
    if (!cp) {
      out.append(s.substr(start, i - start));  // bytes that are no UTF-8 stay as they are
    } else if (*cp == 0x130) {
      out += "i\xCC\x87";  // capital I with dot: i and a combining dot above
    } else {
      append_utf8(out, lower_code_point(*cp));
    }
  }
  return out;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

// Returns the key under which a file is counted. The whole name is lowered first, so "A.PNG" and
// "b.png" share one key.
std::string normalize_ext(std::string_view file_name) {
  const std::string lower = lower_text(file_name);
  // Tested before the last-dot rule, which would turn "x.tar.gz" into plain ".gz".
  for (std::string_view whole : {".tar.gz", ".tar.bz2", ".tar.xz"})
    if (ends_with(lower, whole)) return std::string(whole);
  // A suffix needs a dot that is neither the first nor the last character.
  const auto dot = lower.rfind('.');
  // So "Makefile", ".bashrc" and "name." all get the key for no extension, while ".config.json"
  // gives ".json".
  if (dot == std::string::npos || dot == 0 || dot + 1 >= lower.size()) return std::string(NO_EXT_KEY);
  return lower.substr(dot);
}

// ---------------------------------------------------------------------------
// Binary judgement and line count

bool looks_binary(std::string_view head) {
  // Judges at most the first SNIFF_BYTES bytes, however much the caller passes.
  head = head.substr(0, std::min(head.size(), SNIFF_BYTES));
  if (head.empty()) return false;
  auto starts = [&](std::string_view mark) { return head.substr(0, mark.size()) == mark; };
  using namespace std::string_view_literals;
  // The byte order marks come before the NUL test, because UTF-16 and UTF-32 text is full of NUL
  // bytes. The sv suffix keeps the length of the last mark, which starts with NULs and would be
  // empty as a C string.
  if (starts("\xEF\xBB\xBF"sv) || starts("\xFF\xFE"sv) || starts("\xFE\xFF"sv) ||
      starts("\x00\x00\xFE\xFF"sv))
    return false;
  if (std::memchr(head.data(), 0, head.size())) return true;
  // Bytes below 32 other than BS, TAB, LF, FF and CR; branch-free per byte.
  constexpr std::uint32_t ALLOWED = (1u << 8) | (1u << 9) | (1u << 10) | (1u << 12) | (1u << 13);
  std::size_t control = 0;
  for (const char ch : head) {
    const auto b = static_cast<unsigned char>(ch);
    // Adds 1 for a control byte that is not allowed: TAB (9) finds its bit set and adds 0, byte 1
    // finds none and adds 1. The & 31 keeps the shift in range for larger bytes, which b < 32 has
    // already ruled out.
    control += (b < 32) & ~(ALLOWED >> (b & 31)) & 1u;
  }
  // The share must exceed the limit; a head exactly at it still counts as text.
  return static_cast<double>(control) / static_cast<double>(head.size()) > CONTROL_BYTE_RATIO_LIMIT;
}

bool looks_binary_by_sniffing(const std::filesystem::path& file) {
  detail::ReadableFile f(file.c_str());
  // A file that cannot be opened or read counts as binary, in line with the "Binary/unreadable"
  // total.
  if (!f.ok()) return true;
  std::string head(SNIFF_BYTES, '\0');
  const auto got = f.read_full(head.data(), head.size());
  if (!got) return true;
  // Cuts off the unused zero fill of a short file, which would otherwise look like NUL bytes and
  // make it binary.
  head.resize(*got);
  return looks_binary(head);
}

// Returns nullopt when the file cannot be opened or read, which the caller can tell apart from a
// count of 0.
std::optional<std::int64_t> count_lines_fast(const std::filesystem::path& file,
                                             std::optional<std::uint64_t> size) {
  // A size known to be 0 saves opening the file; an unknown size goes through the normal read.
  if (size && *size == 0) return 0;
  detail::ReadableFile f(file.c_str());
  if (!f.ok()) return std::nullopt;
  detail::LineCounter counter;
  std::vector<char> chunk(COUNT_CHUNK_BYTES);
  for (;;) {
    const auto got = f.read_full(chunk.data(), chunk.size());
    if (!got) return std::nullopt;
    if (*got == 0) break;
    counter.feed(chunk.data(), *got);
    // A chunk that was not filled is taken as the end, which saves one more read.
    if (*got < chunk.size()) break;
  }
  return counter.lines();
}

// ---------------------------------------------------------------------------
// Tally and scope

Tally tally(const std::vector<FolderRecord>& folders) {
  Tally t;
  for (const FolderRecord& folder : folders) {
    // Done before the file loop, so a folder without files still gets an entry.
    ExtMap& dir = t.per_directory.get_or_create(folder.key);
    for (const FileRecord& file : folder.files) {
      ExtStats& overall = t.overall.get_or_create(file.ext);
      ExtStats& local = dir.get_or_create(file.ext);
      // The same file goes into the whole-tree entry and into its folder's entry. The two
      // references come from different maps, so creating the second entry does not disturb the
      // first.
      for (ExtStats* s : {&overall, &local}) {
        ++s->files;
        // A file of unknown size is still counted but adds no bytes.
        if (file.size) s->total_bytes += static_cast<std::int64_t>(*file.size);
        if (file.binary) {
          ++s->binary_files;
        } else {
          ++s->text_files;
          s->total_lines += file.lines;
        }
      }
      // Outside the loop over the two entries, or each file would be counted twice.
      ++t.totals.files;
      if (file.binary) {
        ++t.totals.binary_or_unreadable;
      } else {
        ++t.totals.text_files;
        t.totals.lines += file.lines;
      }
    }
  }
  return t;
}

namespace {

// Depth below the root: "." is 0, "a" is 1 and "a/b" is 2. It sets both the folding order and the
// indent in the text report.
std::size_t key_depth(std::string_view key) {
  if (key == ".") return 0;
  return static_cast<std::size_t>(std::count(key.begin(), key.end(), '/')) + 1;
}

// "a/b/c" gives "a/b", and a key without a slash gives ".". The root must not be passed, as it
// would be its own parent.
std::string parent_key(std::string_view key) {
  const auto slash = key.rfind('/');
  return slash == std::string_view::npos ? std::string(".") : std::string(key.substr(0, slash));
}

}  // namespace

DirMap scoped_per_directory(const DirMap& direct, DirScope scope) {
  // Works on a copy, so the direct counts of the caller stay as they are.
  DirMap scoped = direct;
  if (scope == DirScope::direct) return scoped;
  // Folders by depth, each depth in map order; deepest first.
  std::vector<std::vector<std::size_t>> by_depth;
  auto place = [&](std::size_t i) {
    const std::size_t d = key_depth(scoped.entries()[i].first);
    // The root has no parent to fold into, so it is never queued.
    if (d == 0) return;
    if (by_depth.size() <= d) by_depth.resize(d + 1);
    by_depth[d].push_back(i);
  };
  for (std::size_t i = 0; i < scoped.size(); ++i) place(i);
  // Runs from the greatest depth down to 1, for example 3, 2, 1 when by_depth has four slots. A
  // folder has thus received all its children before it is added to its own parent.
  for (std::size_t d = by_depth.size(); d-- > 1;) {
    for (std::size_t k = 0; k < by_depth[d].size(); ++k) {
      const std::size_t i = by_depth[d][k];
      const std::string parent = parent_key(scoped.entries()[i].first);
      // A parent the walk never reached is created, and folds on in turn.
      const bool known = scoped.index_of(parent).has_value();
      ExtMap& target = scoped.get_or_create(parent);
      // A new entry is the last one in the map. Its depth is d - 1, so it is queued for the next
      // round and not for the list being walked now.
      if (!known) place(scoped.size() - 1);
      // Read the child only now: creating the parent may have moved the entries.
      const ExtMap& child = scoped.entries()[i].second;
      // With 2 files in "a/b" and 1 in "a", "a" ends up with 3, and those 3 are later added to
      // ".".
      for (const auto& [ext, stats] : child.entries()) target.get_or_create(ext).add(stats);
    }
  }
  return scoped;
}

// ---------------------------------------------------------------------------
// Root and ignored names

std::filesystem::path default_root() {
  // Without a given root, the report covers the folder that holds the source file named by the
  // macro at build time.
  const std::filesystem::path source(ORVANTA_FILE_LINE_REPORT_SOURCE);
  return resolve_root(source.parent_path().string());
}

namespace {

// Replaces a leading "~" or "~name" by that user's home folder. If no home is found, the text
// comes back unchanged and is treated as an ordinary path.
std::string expand_user(std::string_view given) {
  if (given.empty() || given[0] != '~') return std::string(given);
  const auto slash = given.find('/');
  // For "~ann/x" the slash is at 4, so three characters from position 1 give "ann" and the rest is
  // "/x".
  const std::string_view user = given.substr(1, slash == std::string_view::npos ? given.npos : slash - 1);
  const std::string_view rest = slash == std::string_view::npos ? std::string_view() : given.substr(slash);
  std::string home;
  if (user.empty()) {
    // An empty HOME counts as unset, and the user database is asked instead.
    if (const char* h = std::getenv("HOME"); h && *h) {
      home = h;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
      home = pw->pw_dir;
    } else {
      return std::string(given);
    }
  } else {
    const passwd* pw = getpwnam(std::string(user).c_str());
    if (!pw || !pw->pw_dir) return std::string(given);
    home = pw->pw_dir;
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  // Avoids a double slash: with "/" as home, "~/x" becomes "/x".
  if (home == "/" && !rest.empty()) return std::string(rest);
  return home + std::string(rest);
}

}  // namespace

std::filesystem::path resolve_root(std::string_view given) {
  namespace fs = std::filesystem;
  std::string text = expand_user(given);
  // An empty path means the current folder.
  if (text.empty()) text = ".";
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(text), ec);
  if (ec) absolute = fs::path(text);
  // Resolves links in the part that exists and accepts a missing tail, so a root that does not
  // exist still gives a usable path. On an error the path is only tidied as text.
  fs::path resolved = fs::weakly_canonical(absolute, ec);
  if (ec) resolved = absolute.lexically_normal();
  // Trailing slashes are dropped below, except that "/" itself is kept.
  std::string out = resolved.string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return fs::path(out);
}

std::vector<std::string> ignored_dir_names(const Options& options) {
  // The set removes duplicates between the user's names and the defaults and gives the sorted
  // order shown in the report.
  std::set<std::string> names(options.ignore_dirs.begin(), options.ignore_dirs.end());
  if (!options.no_default_ignores)
    for (const auto name : DEFAULT_IGNORED_DIRS) names.emplace(name);
  return {names.begin(), names.end()};
}

Report build_report(const Options& options, unsigned threads) {
  Report report;
  const std::filesystem::path root = options.root ? resolve_root(*options.root) : default_root();
  report.root = root.string();
  report.ignored_dirs = ignored_dir_names(options);
  report.scope = options.scope;
  WalkOptions walk;
  walk.follow_symlinks = options.follow_symlinks;
  // The walk uses the same list that the report prints, so the two cannot disagree.
  walk.ignored_dirs = report.ignored_dirs;
  walk.threads = threads;
  Tally t = tally(walk_tree(root, walk));
  report.overall = std::move(t.overall);
  // Only the per-folder map depends on the scope. The totals come from the direct tally, since
  // summing recursive folders would count a deep file once per level.
  report.per_directory = scoped_per_directory(t.per_directory, options.scope);
  report.totals = t.totals;
  return report;
}

// ---------------------------------------------------------------------------
// Report text

namespace {

// Counts code points, with an invalid byte as one. std::string::size() would count bytes and
// misalign names with non-ASCII letters.
std::size_t display_width(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    next_code_point(s, i);
    ++n;
  }
  return n;
}

// Text longer than the width is not cut; it pushes the later columns to the right.
void pad_left(std::string& out, std::string_view s, std::size_t width) {
  const std::size_t w = display_width(s);
  if (w < width) out.append(width - w, ' ');
  out.append(s);
}

void pad_right(std::string& out, std::string_view s, std::size_t width) {
  const std::size_t w = display_width(s);
  out.append(s);
  if (w < width) out.append(width - w, ' ');
}

std::string row(std::string_view ext, std::string_view files, std::string_view text, std::string_view binary,
                std::string_view lines, std::string_view bytes, std::size_t lines_width) {
  std::string out;
  pad_right(out, ext, 12);
  out += " | ";
  pad_left(out, files, 7);
  out += " | ";
  pad_left(out, text, 7);
  out += " | ";
  pad_left(out, binary, 7);
  out += " | ";
  pad_left(out, lines, lines_width);
  out += " | ";
  pad_left(out, bytes, 11);
  return out;
}

std::string stats_row(std::string_view ext, const ExtStats& s, std::size_t lines_width) {
  return row(ext, std::to_string(s.files), std::to_string(s.text_files), std::to_string(s.binary_files),
             s.text_files > 0 ? std::to_string(s.total_lines) : std::string("-"),
             std::to_string(s.total_bytes), lines_width);
}

// Entries by file count, most first; equal counts keep first-seen order.
std::vector<const ExtMap::Entry*> by_file_count(const ExtMap& map) {
  // Holds pointers into the map, so the map must outlive the result and must not be changed while
  // it is used.
  std::vector<const ExtMap::Entry*> rows;
  rows.reserve(map.size());
  for (const auto& e : map.entries()) rows.push_back(&e);
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ExtMap::Entry* a, const ExtMap::Entry* b) { return a->second.files > b->second.files; });
  return rows;
}

void line(std::string& out, std::string_view text) {
  out.append(text);
  out.push_back('\n');
}

std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out.append(sep);
    out.append(items[i]);
  }
  return out;
}

}  // namespace

std::string render_report_text(const Report& report, std::int64_t top_ext_per_dir,
                               std::int64_t min_files_per_dir) {
  std::string out;
  line(out, "Root: " + report.root);
  if (!report.ignored_dirs.empty()) line(out, "Ignored dirs: " + join(report.ignored_dirs, ", "));
  line(out, "");
  line(out, "=== Overall (by extension) ===");
  // 17 is the length of the heading "TOTAL_LINES(text)"; the folder tables use 11 for the shorter
  // "LINES(text)". Headings and rows must be given the same width to line up.
  const std::string header = row("EXT", "FILES", "TEXT", "BINARY", "TOTAL_LINES(text)", "TOTAL_BYTES", 17);
  line(out, header);
  line(out, std::string(header.size(), '-'));
  for (const auto* e : by_file_count(report.overall)) line(out, stats_row(e->first, e->second, 17));

  line(out, "");
  line(out, "Overall:");
  line(out, "  Total files       : " + std::to_string(report.totals.files));
  line(out, "  Text/code files   : " + std::to_string(report.totals.text_files));
  line(out, "  Binary/unreadable : " + std::to_string(report.totals.binary_or_unreadable));
  line(out, "  Total lines (text): " + std::to_string(report.totals.lines));

  line(out, "");
  line(out, "=== Per-directory report (scope: " + std::string(scope_name(report.scope)) + ") ===");

  std::vector<const DirMap::Entry*> dirs;
  const DirMap::Entry* root_entry = nullptr;
  for (const auto& e : report.per_directory.entries()) {
    if (e.first == ".") root_entry = &e;
    else dirs.push_back(&e);
  }
  // Byte order puts a folder before its subfolders, though "a-b" falls between "a" and "a/b". The
  // root is taken out of the sort and put in front, whatever the other names are.
  std::sort(dirs.begin(), dirs.end(), [](const DirMap::Entry* a, const DirMap::Entry* b) { return a->first < b->first; });
  if (root_entry) dirs.insert(dirs.begin(), root_entry);

  for (const auto* d : dirs) {
    ExtStats sum;
    for (const auto& [ext, stats] : d->second.entries()) sum.add(stats);
    // Any limit of 1 or more also hides folders without files.
    if (sum.files < min_files_per_dir) continue;
    const std::string indent(2 * key_depth(d->first), ' ');
    const std::string prefix = indent + "  ";
    line(out, "");
    line(out, indent + "[DIR] " + d->first);
    line(out, prefix + "files=" + std::to_string(sum.files) + ", text=" + std::to_string(sum.text_files) +
                  ", binary=" + std::to_string(sum.binary_files) + ", lines(text)=" +
                  std::to_string(sum.total_lines) + ", bytes=" + std::to_string(sum.total_bytes));
    // Zero or less leaves just the summary line. It also makes sure that the cast to an unsigned
    // type below gets a positive number.
    if (top_ext_per_dir <= 0) continue;
    const std::string dir_header = row("EXT", "FILES", "TEXT", "BINARY", "LINES(text)", "BYTES", 11);
    line(out, prefix + dir_header);
    line(out, prefix + std::string(dir_header.size(), '-'));
    const auto rows = by_file_count(d->second);
    const std::size_t shown = std::min<std::size_t>(rows.size(), static_cast<std::size_t>(top_ext_per_dir));
    for (std::size_t i = 0; i < shown; ++i) line(out, prefix + stats_row(rows[i]->first, rows[i]->second, 11));
    // With 5 groups and a limit of 3, the last line speaks of 2 more groups and the sum of their
    // files.
    if (shown < rows.size()) {
      std::int64_t left_files = 0;
      for (std::size_t i = shown; i < rows.size(); ++i) left_files += rows[i]->second.files;
      line(out, prefix + "... (" + std::to_string(rows.size() - shown) + " more ext groups, " +
                    std::to_string(left_files) + " files)");
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// JSON report: 2-space indent, ", " / ": " separators, non-ASCII kept.

namespace {

// Appends a quoted JSON string. Valid UTF-8 is copied as it is, and quotes, backslashes and
// control characters are escaped.
void json_string(std::string& out, std::string_view s) {
  out.push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
          if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    const std::size_t start = i;
    // One replacement character stands for each bad byte, as the decoder moves on by a single byte
    // on failure.
    if (next_code_point(s, i)) out.append(s.substr(start, i - start));
    else out += "\xEF\xBF\xBD";  // a byte that is no UTF-8: the replacement character
  }
  out.push_back('"');
}

void json_indent(std::string& out, int level) {
  out.push_back('\n');
  out.append(static_cast<std::size_t>(2 * level), ' ');
}

// level is the depth of the line that holds the opening brace; fields go one deeper and the
// closing brace returns to level.
void json_stats(std::string& out, const ExtStats& s, int level) {
  const std::pair<const char*, std::int64_t> fields[] = {
      {"files", s.files},           {"text_files", s.text_files},   {"binary_files", s.binary_files},
      {"total_lines", s.total_lines}, {"total_bytes", s.total_bytes},
  };
  out.push_back('{');
  bool first = true;
  for (const auto& [key, value] : fields) {
    // The comma goes in front of every field but the first, so none is left before the closing
    // brace.
    if (!first) out.push_back(',');
    first = false;
    json_indent(out, level + 1);
    json_string(out, key);
    out += ": " + std::to_string(value);
  }
  json_indent(out, level);
  out.push_back('}');
}

void json_ext_map(std::string& out, const ExtMap& map, int level) {
  if (map.empty()) {
    out += "{}";
    return;
  }
  out.push_back('{');
  bool first = true;
  for (const auto& [ext, stats] : map.entries()) {
    if (!first) out.push_back(',');
    first = false;
    json_indent(out, level + 1);
    json_string(out, ext);
    out += ": ";
    json_stats(out, stats, level + 1);
  }
  json_indent(out, level);
  out.push_back('}');
}

}  // namespace

// Writes the object by hand in a fixed key order. Map entries keep their stored order here, unlike
// in the text report, which sorts them.
std::string render_report_json(const Report& report) {
  std::string out = "{";
  json_indent(out, 1);
  out += "\"root\": ";
  json_string(out, report.root);
  out += ",";
  json_indent(out, 1);
  out += "\"ignored_dirs\": ";
  // An empty list is written as "[]" on one line, without the line breaks of a filled one.
  if (report.ignored_dirs.empty()) {
    out += "[]";
  } else {
    out += "[";
    for (std::size_t i = 0; i < report.ignored_dirs.size(); ++i) {
      if (i) out += ",";
      json_indent(out, 2);
      json_string(out, report.ignored_dirs[i]);
    }
    json_indent(out, 1);
    out += "]";
  }
  out += ",";
  json_indent(out, 1);
  out += "\"scope\": ";
  json_string(out, scope_name(report.scope));
  out += ",";
  json_indent(out, 1);
  out += "\"overall_by_extension\": ";
  json_ext_map(out, report.overall, 1);
  out += ",";
  json_indent(out, 1);
  out += "\"per_directory_by_extension\": ";
  if (report.per_directory.empty()) {
    out += "{}";
  } else {
    out += "{";
    bool first = true;
    for (const auto& [key, map] : report.per_directory.entries()) {
      if (!first) out += ",";
      first = false;
      json_indent(out, 2);
      json_string(out, key);
      out += ": ";
      json_ext_map(out, map, 2);
    }
    json_indent(out, 1);
    out += "}";
  }
  out += ",";
  json_indent(out, 1);
  out += "\"overall\": {";
  const std::pair<const char*, std::int64_t> totals[] = {
      {"total_files", report.totals.files},
      {"total_text_files", report.totals.text_files},
      {"total_binary_or_unreadable", report.totals.binary_or_unreadable},
      {"total_lines_text", report.totals.lines},
  };
  for (std::size_t i = 0; i < std::size(totals); ++i) {
    if (i) out += ",";
    json_indent(out, 2);
    json_string(out, totals[i].first);
    out += ": " + std::to_string(totals[i].second);
  }
  json_indent(out, 1);
  out += "}";
  // Level 0 gives just a line break, so the last brace stands at the left edge.
  json_indent(out, 0);
  out += "}\n";
  return out;
}

// Returns nullopt on success, otherwise the path and the system's error text.
std::optional<std::string> write_text_file(const std::string& path, const std::string& text) {
  auto failure = [&](int code) { return path + ": " + std::strerror(code); };
  // An existing file is emptied at once, so its old content is gone even if a write fails later.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return failure(errno);
  std::size_t done = 0;
  while (done < text.size()) {
    // write() may take only part of the text; done keeps the place from which the next round goes
    // on.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close() may overwrite errno.
      const int code = errno;
      ::close(fd);
      return failure(code);
    }
    done += static_cast<std::size_t>(n);
  }
  // Some errors, for example on network file systems, only show up at close, so its result counts
  // too.
  if (::close(fd) != 0) return failure(errno);
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Program

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, std::string_view prog,
        unsigned threads) {
  const ParseResult parsed = parse_arguments(args);
  if (parsed.kind == ParseResult::Kind::help) {
    out << help_text(prog);
    out.flush();
    return 0;
  }
  // Bad arguments give exit code 2, with usage and message on the error stream and nothing on the
  // normal output.
  if (parsed.kind == ParseResult::Kind::error) {
    err << usage_text(prog) << prog << ": error: " << parsed.message << '\n';
    err.flush();
    return 2;
  }
  const Options& options = parsed.options;
  const Report report = build_report(options, threads);
  // The report goes out before the JSON file is written (the file may be a
  // terminal or a pipe too).
  out << render_report_text(report, options.top_ext_per_dir, options.min_files_per_dir);
  out.flush();
  if (options.json_path) {
    // A failed JSON write is reported on the normal output and leaves the exit code at 0, since
    // the text report has already been delivered.
    if (auto failure = write_text_file(*options.json_path, render_report_json(report))) {
      out << "\nCould not write JSON report: " << *failure << "\n";
    } else {
      out << "\nJSON report written to: " << *options.json_path << "\n";
    }
    out.flush();
  }
  return 0;
}

}  // namespace orvanta::file_line_report
