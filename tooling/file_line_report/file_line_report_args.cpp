// Command line: long options with "--name value" or "--name=value", unique
// prefixes of the long names, "-h"/"--help"; errors name the option and end
// the run with the usage text and status 2.

#include <cctype>
#include <limits>

#include "file_line_report.h"

namespace orvanta::file_line_report {

namespace {

// Usage parts and the description wrap at this column. Option help gets what remains to the right
// of HELP_POSITION, 78 - 24 = 54 characters.
constexpr std::size_t TEXT_WIDTH = 78;
constexpr std::size_t HELP_POSITION = 24;

constexpr std::string_view DESCRIPTION =
    "Recursive file report: overall + per-folder (direct/recursive) by extension, with line counts for "
    "text/code.";

enum class Kind { help, value, flag };

// `name` carries its leading dashes because it is compared directly with the typed text. `metavar`
// is the placeholder shown for a value and stays empty for options that take none.
struct OptionSpec {
  std::string_view name;
  std::string_view metavar;
  Kind kind;
  std::string_view help;
};

// Order matters: parse_arguments maps "-h" to entry 0, so help must stay first, and the usage and
// help texts list the options in this order. A new entry also needs its own branch in
// parse_arguments, because the last `else` there takes every unmatched flag as
// --no-default-ignores and every unmatched value as the JSON path. Each `help` must hold at least
// one word, since help_text reads its first wrapped line unconditionally.
const OptionSpec OPTIONS[] = {
    {"--help", "", Kind::help, "show this help message and exit"},
    {"--root", "ROOT", Kind::value,
     "Root directory to scan. Default: directory where this script is located."},
    {"--dir-scope", "{direct,recursive}", Kind::value,
     "Folder report scope: direct files only, or recursive (include all subfolders). Default: recursive."},
    {"--top-ext-per-dir", "TOP_EXT_PER_DIR", Kind::value,
     "How many top extensions to show per directory (by file count). Use 0 to hide extension tables. "
     "Default: 12."},
    {"--min-files-per-dir", "MIN_FILES_PER_DIR", Kind::value,
     "Only print directories that have at least this many files (in chosen scope). Default: 1."},
    {"--follow-symlinks", "", Kind::flag, "Follow symlink directories (default: off)."},
    {"--no-default-ignores", "", Kind::flag,
     "Do not ignore common directories like .git, node_modules, venv, ..."},
    {"--ignore-dir", "IGNORE_DIR", Kind::value,
     "Extra directory name to ignore (can be used multiple times). Example: --ignore-dir .idea"},
    {"--json", "JSON", Kind::value, "Write full report to a JSON file path."},
};

// Form used in error messages; invocation builds the one for the help listing, which adds the
// metavar.
std::string display_name(const OptionSpec& spec) {
  return spec.kind == Kind::help ? "-h/--help" : std::string(spec.name);
}

std::string invocation(const OptionSpec& spec) {
  if (spec.kind == Kind::help) return "-h, --help";
  if (spec.kind == Kind::flag) return std::string(spec.name);
  return std::string(spec.name) + " " + std::string(spec.metavar);
}

// Greedy fill: a word goes on the current line if it fits with one joining space, else it starts a
// new one. Runs of spaces collapse to one, a word longer than `width` stays whole on its own line,
// and blank text yields an empty vector.
std::vector<std::string> wrap_words(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::string current;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    // Only trailing spaces were left, so there is no word to add.
    if (start == i) break;
    const std::string_view word = text.substr(start, i - start);
    if (!current.empty() && current.size() + 1 + word.size() > width) {
      lines.push_back(current);
      current.clear();
    }
    if (!current.empty()) current.push_back(' ');
    current.append(word);
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

// Accepts "-5", "-1.5" and "-.5"; rejects "-", "-5." and "-1e3", since a dot needs a digit after
// it and nothing may follow the digits.
bool is_negative_number(std::string_view s) {
  if (s.size() < 2 || s[0] != '-') return false;
  std::size_t i = 1;
  std::size_t digits_before = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits_before;
  if (i == s.size()) return digits_before > 0;
  if (s[i] != '.') return false;
  ++i;
  std::size_t digits_after = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits_after;
  return i == s.size() && digits_after > 0;
}

// Whether an argument reads as an option rather than a value.
bool looks_like_option(std::string_view arg) {
  // An empty string and a lone "-" count as values.
  if (arg.size() < 2 || arg[0] != '-') return false;
  // Lets "--min-files-per-dir -1" take "-1" as its value instead of failing with a missing
  // argument.
  if (is_negative_number(arg)) return false;
  return true;
}

// Decimal integer: surrounding blanks, a sign, single "_" between digits.
// Values beyond the 64-bit range are held at its ends.
std::optional<std::int64_t> parse_int(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Requiring a digit at both ends rejects "_1" and "1_", and a second sign as in "+-1". It also
  // means "_" can't be at index 0, which keeps the `s[i - 1]` look-back in the loop within bounds.
  if (s.empty() || !std::isdigit(static_cast<unsigned char>(s.front())) ||
      !std::isdigit(static_cast<unsigned char>(s.back())))
    return std::nullopt;
  constexpr std::uint64_t LIMIT = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::uint64_t value = 0;
  bool saturated = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '_') {
      // "1_000" reads as 1000, while "1__0" is refused.
      if (s[i - 1] == '_') return std::nullopt;
      continue;
    }
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    if (!saturated) {
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      if (value > LIMIT) saturated = true;
    }
  }
  if (saturated) return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  const auto v = static_cast<std::int64_t>(value);
  return negative ? -v : v;
}

std::string in_quotes(std::string_view s) { return "'" + std::string(s) + "'"; }

// Builds a fresh result, so options parsed before the error are dropped and `options` holds its
// defaults.
ParseResult error(std::string message) {
  ParseResult r;
  r.kind = ParseResult::Kind::error;
  r.message = std::move(message);
  return r;
}

}  // namespace

std::string usage_text(std::string_view prog) {
  std::vector<std::string> parts;
  for (const auto& spec : OPTIONS) {
    if (spec.kind == Kind::help) parts.push_back("[-h]");
    else if (spec.kind == Kind::flag) parts.push_back("[" + std::string(spec.name) + "]");
    else parts.push_back("[" + std::string(spec.name) + " " + std::string(spec.metavar) + "]");
  }
  const std::string prefix = "usage: " + std::string(prog);
  std::string out = prefix;
  std::size_t line_len = prefix.size();
  // One wider than the prefix, so continuation lines start under the first bracket.
  const std::string indent(prefix.size() + 1, ' ');
  for (const auto& part : parts) {
    // The second test is false only for the first part, which therefore stays beside the program
    // name however long that is. With "file_line_report" the prefix is 23 wide; "[-h]", the root
    // and the scope parts bring the line to 28, 42 and 75, and the next part wraps.
    if (line_len + 1 + part.size() > TEXT_WIDTH && line_len > indent.size()) {
      out += "\n" + indent + part;
      line_len = indent.size() + part.size();
    } else {
      out += " " + part;
      line_len += 1 + part.size();
    }
  }
  return out + "\n";
}

std::string help_text(std::string_view prog) {
  std::string out = usage_text(prog);
  out += "\n";
  for (const auto& l : wrap_words(DESCRIPTION, TEXT_WIDTH)) out += l + "\n";
  out += "\noptions:\n";
  for (const auto& spec : OPTIONS) {
    const std::string inv = "  " + invocation(spec);
    const auto help_lines = wrap_words(spec.help, TEXT_WIDTH - HELP_POSITION);
    std::size_t first = 0;
    // At least two spaces must separate the option from its help. "  --root ROOT" is 13 wide and
    // is padded by 11; "  --dir-scope {direct,recursive}" is 32 wide, so its help starts on the
    // next line.
    if (inv.size() + 2 <= HELP_POSITION) {
      out += inv + std::string(HELP_POSITION - inv.size(), ' ') + help_lines[0] + "\n";
      first = 1;
    } else {
      out += inv + "\n";
    }
    for (std::size_t i = first; i < help_lines.size(); ++i)
      out += std::string(HELP_POSITION, ' ') + help_lines[i] + "\n";
  }
  return out;
}

ParseResult parse_arguments(const std::vector<std::string>& args) {
  ParseResult result;
  Options& o = result.options;
  // Unrecognized arguments are gathered and reported only after the loop, so a later --help or a
  // more specific error takes precedence over them.
  std::vector<std::string> unknown;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      // No positional arguments exist, so whatever follows "--" is unrecognized; a trailing "--"
      // alone is accepted.
      unknown.insert(unknown.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (!looks_like_option(arg)) {
      unknown.push_back(arg);
      continue;
    }
    std::string_view name = arg;
    std::optional<std::string> explicit_value;
    const OptionSpec* spec = nullptr;
    if (arg == "-h") {
      spec = &OPTIONS[0];
    } else if (arg.rfind("--", 0) == 0) {
      // Splits at the first "=", so "--json=a=b" gives the value "a=b", and "--json=" gives an
      // empty value rather than none.
      if (const auto eq = arg.find('='); eq != std::string::npos) {
        name = std::string_view(arg).substr(0, eq);
        explicit_value = arg.substr(eq + 1);
      }
      std::vector<const OptionSpec*> prefixed;
      for (const auto& s : OPTIONS) {
        // An exact name wins at once, even if it were also the prefix of a longer one.
        if (s.name == name) {
          spec = &s;
          break;
        }
        if (s.name.substr(0, name.size()) == name) prefixed.push_back(&s);
      }
      // "--r" resolves to --root. Adding an option that shares a prefix with an existing one can
      // turn abbreviations that worked into ambiguity errors.
      if (!spec && prefixed.size() == 1) spec = prefixed[0];
      if (!spec && prefixed.size() > 1) {
        std::string names;
        for (const auto* s : prefixed) names += (names.empty() ? "" : ", ") + std::string(s->name);
        return error("ambiguous option: " + std::string(name) + " could match " + names);
      }
    }
    if (!spec) {
      unknown.push_back(arg);
      continue;
    }
    if (spec->kind != Kind::value) {
      if (explicit_value) return error("argument " + display_name(*spec) + ": ignored explicit argument " + in_quotes(*explicit_value));
      if (spec->kind == Kind::help) {
        // Returns at once: arguments after the help option are not examined.
        result.kind = ParseResult::Kind::help;
        return result;
      }
      if (spec->name == "--follow-symlinks") o.follow_symlinks = true;
      else o.no_default_ignores = true;
      continue;
    }
    std::string value;
    if (explicit_value) {
      value = *explicit_value;
    } else if (i + 1 < args.size() && args[i + 1] != "--" && !looks_like_option(args[i + 1])) {
      // Advances `i` so the loop doesn't read the value again as an argument. A value that looks
      // like an option needs the "=" form, as in "--ignore-dir=-x".
      value = args[++i];
    } else {
      return error("argument " + display_name(*spec) + ": expected one argument");
    }
    if (spec->name == "--root") {
      // On repetition the last value wins, as for the other value options except --ignore-dir,
      // which accumulates.
      o.root = value;
    } else if (spec->name == "--dir-scope") {
      if (value == "direct") o.scope = DirScope::direct;
      else if (value == "recursive") o.scope = DirScope::recursive;
      else return error("argument --dir-scope: invalid choice: " + in_quotes(value) + " (choose from 'direct', 'recursive')");
    } else if (spec->name == "--top-ext-per-dir" || spec->name == "--min-files-per-dir") {
      const auto n = parse_int(value);
      if (!n) return error("argument " + std::string(spec->name) + ": invalid int value: " + in_quotes(value));
      (spec->name == "--top-ext-per-dir" ? o.top_ext_per_dir : o.min_files_per_dir) = *n;
    } else if (spec->name == "--ignore-dir") {
      o.ignore_dirs.push_back(value);
    } else {
      o.json_path = value;
    }
  }
  if (!unknown.empty()) {
    std::string joined;
    for (const auto& u : unknown) joined += (joined.empty() ? "" : " ") + u;
    return error("unrecognized arguments: " + joined);
  }
  return result;
}

}  // namespace orvanta::file_line_report
