// The report text, the JSON report and the command line.

#include <fstream>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/json_text.h"
#include "file_line_report_fixture.h"

namespace orvanta::test {
namespace {

namespace flr = orvanta::file_line_report;

// Opened in binary mode so that the bytes compared are those on disk, without newline conversion.
// A file that cannot be opened gives an empty string and no error.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The lines of one folder's section: from its "[DIR]" line up to the next
// blank line.
std::vector<std::string> section(const std::string& report, const std::string& dir_line) {
  const auto lines = lines_of(report);
  std::vector<std::string> out;
  bool in = false;
  for (const auto& l : lines) {
    // The order of these checks decides what is returned: the heading is included because the flag
    // is set before the push, and the closing blank line is not because the loop ends first. The
    // whole line must match, indent included, so "  [DIR] five" needs its two blanks. A folder
    // that is not in the report gives an empty list.
    if (l == dir_line) in = true;
    else if (in && l.empty()) break;
    if (in) out.push_back(l);
  }
  return out;
}

// Small tree with distinct file counts wherever the report orders by count.
void make_golden_tree(const TempTree& t) {
  t.write("a.cpp", "int a;\n");
  t.write("b.cpp", "int b;\nint c;\n");
  // The last line has no newline and still counts, so this file has 3 lines. With 1 and 2 from the
  // files above it makes the 6 lines reported for .cpp.
  t.write("c.cpp", "// c\n\nint d;");
  t.write("README.md", "# Demo\n\nText.\n");
  t.write("CHANGES.md", "- one\n- two\n");
  t.write("Makefile", "all:\n\ttrue\n");
  t.write("lib/x.h", "#pragma once\n");
  // An empty file counts as text with 0 lines and 0 bytes, which is why five .h files add up to 5
  // lines although w.h alone has two.
  t.write("lib/y.h", "");
  t.write("lib/z.h", "int z();\n");
  t.write("lib/w.h", "int w();\nint v();\n");
  // A UTF-8 byte order mark does not turn a file into a binary one, but its 3 bytes are part of
  // the size: 3 + 7 = 10.
  t.write("lib/v.h", "\xEF\xBB\xBF// bom\n");
  t.write("lib/logo.png", "\x89PNG");
  // The content is plain letters, so the extension alone makes this one binary.
  t.write("lib/icon.png", "ic");
  // The length is passed because the text starts with a NUL, at which a plain C string would end.
  // That NUL makes the file binary despite its source extension, so .cpp shows 4 files, 3 of them
  // text, and the 5 bytes count while no lines do.
  t.write("lib/core.cpp", std::string("\0core", 5));
  t.write("lib/docs/api.md", "api\n");
  // Holds no files, so the default minimum of one file per folder keeps it out of the text report.
  t.mkdir("empty");
  // Sits in a folder ignored by default. If it were counted, <no_ext> would show 2 files instead
  // of the Makefile alone.
  t.write(".git/config", "[core]\n");
}

TEST(FileLineReportText, GoldenReport) {
  TempTree tree;
  make_golden_tree(tree);
  // The JSON file goes to a tree of its own, so it can never be counted as part of the scanned
  // one.
  TempTree out_dir;
  const std::string json = (out_dir.path() / "report.json").string();
  const auto r = run_tool({"--root", tree.str(), "--top-ext-per-dir", "3", "--json", json});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The root and the JSON path differ on each run and are spliced in; the rest must match byte for
  // byte. The root's table stops after 3 extensions, leaving .png with 2 files and <no_ext> with
  // 1, hence "2 more ext groups, 3 files". The lib totals include lib/docs: 5 + 2 + 1 + 1 = 9
  // files. A group without text files prints "-" for its lines.
  const std::string expected = "Root: " + tree.str() + "\n" + R"(Ignored dirs: .git, .hg, .mypy_cache, .pytest_cache, .svn, .venv, __pycache__, build, dist, node_modules, venv

=== Overall (by extension) ===
EXT          |   FILES |    TEXT |  BINARY | TOTAL_LINES(text) | TOTAL_BYTES
----------------------------------------------------------------------------
.h           |       5 |       5 |       0 |                 5 |          50
.cpp         |       4 |       3 |       1 |                 6 |          38
.md          |       3 |       3 |       0 |                 6 |          30
.png         |       2 |       0 |       2 |                 - |           6
<no_ext>     |       1 |       1 |       0 |                 2 |          11

Overall:
  Total files       : 15
  Text/code files   : 12
  Binary/unreadable : 3
  Total lines (text): 19

=== Per-directory report (scope: recursive) ===

[DIR] .
  files=15, text=12, binary=3, lines(text)=19, bytes=135
  EXT          |   FILES |    TEXT |  BINARY | LINES(text) |       BYTES
  ----------------------------------------------------------------------
  .h           |       5 |       5 |       0 |           5 |          50
  .cpp         |       4 |       3 |       1 |           6 |          38
  .md          |       3 |       3 |       0 |           6 |          30
  ... (2 more ext groups, 3 files)

  [DIR] lib
    files=9, text=6, binary=3, lines(text)=6, bytes=65
    EXT          |   FILES |    TEXT |  BINARY | LINES(text) |       BYTES
    ----------------------------------------------------------------------
    .h           |       5 |       5 |       0 |           5 |          50
    .png         |       2 |       0 |       2 |           - |           6
    .cpp         |       1 |       0 |       1 |           - |           5
    ... (1 more ext groups, 1 files)

    [DIR] lib/docs
      files=1, text=1, binary=0, lines(text)=1, bytes=4
      EXT          |   FILES |    TEXT |  BINARY | LINES(text) |       BYTES
      ----------------------------------------------------------------------
      .md          |       1 |       1 |       0 |           1 |           4

JSON report written to: )" + json + "\n";
  EXPECT_EQ(r.out, expected);
}

TEST(FileLineReportText, MissingRoot) {
  TempTree tree;
  const std::string root = tree.str() + "/not-here";
  // Dropping the default ignores leaves the list empty, and then the "Ignored dirs" line is left
  // out altogether.
  const auto r = run_tool({"--root", root, "--no-default-ignores", "--dir-scope", "direct"});
  // A root that does not exist is no error: the report has its usual frame, zero totals and no
  // folder sections.
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "Root: " + root + "\n" + R"(
=== Overall (by extension) ===
EXT          |   FILES |    TEXT |  BINARY | TOTAL_LINES(text) | TOTAL_BYTES
----------------------------------------------------------------------------

Overall:
  Total files       : 0
  Text/code files   : 0
  Binary/unreadable : 0
  Total lines (text): 0

=== Per-directory report (scope: direct) ===
)");
}

// One folder with five extensions of 5, 4, 3, 2 and 1 files.
void make_five_ext_tree(const TempTree& t) {
  // The counts are all different, so the order by file count has no ties to settle.
  const std::pair<const char*, int> groups[] = {{".k", 5}, {".l", 4}, {".m", 3}, {".n", 2}, {".q", 1}};
  for (const auto& [ext, n] : groups)
    for (int i = 0; i < n; ++i) t.write("five/f" + std::to_string(i) + ext, "l\n");
}

TEST(FileLineReportText, TopExtensionsPerFolder) {
  TempTree tree;
  make_five_ext_tree(tree);
  struct Case {
    const char* top;
    std::vector<std::string> lines;
  };
  // All 15 files hold "l\n", so there are 15 lines and 30 bytes. The indent is two blanks for the
  // depth of the folder and two more for the body of its section.
  const std::string totals = "    files=15, text=15, binary=0, lines(text)=15, bytes=30";
  const std::string header = "    EXT          |   FILES |    TEXT |  BINARY | LINES(text) |       BYTES";
  const std::string rule = "    " + std::string(70, '-');
  // Zero and negative limits hide the table and the note about further groups, but keep the
  // totals. With a limit of 2 the groups of 3, 2 and 1 files remain, so the note says 3 groups and
  // 6 files. A limit equal to the number of groups prints no note.
  const Case cases[] = {
      {"0", {"  [DIR] five", totals}},
      {"-3", {"  [DIR] five", totals}},
      {"2",
       {"  [DIR] five", totals, header, rule,
        "    .k           |       5 |       5 |       0 |           5 |          10",
        "    .l           |       4 |       4 |       0 |           4 |           8",
        "    ... (3 more ext groups, 6 files)"}},
      {"5",
       {"  [DIR] five", totals, header, rule,
        "    .k           |       5 |       5 |       0 |           5 |          10",
        "    .l           |       4 |       4 |       0 |           4 |           8",
        "    .m           |       3 |       3 |       0 |           3 |           6",
        "    .n           |       2 |       2 |       0 |           2 |           4",
        "    .q           |       1 |       1 |       0 |           1 |           2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.top);
    const auto r = run_tool({"--root", tree.str(), "--top-ext-per-dir", c.top});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(section(r.out, "  [DIR] five"), c.lines);
  }
}

TEST(FileLineReportText, MinimumFilesAndScopes) {
  TempTree tree;
  tree.write("one/a.txt", "a\n");
  tree.write("three/a.txt", "a\n");
  tree.write("three/b.txt", "b\n");
  tree.write("three/c.txt", "c\n");
  tree.write("only_subs/inner/x.txt", "x\n");
  tree.write("only_subs/inner/y.txt", "y\n");
  tree.mkdir("empty");
  struct Case {
    const char* scope;
    const char* min;
    std::vector<std::string> dirs;
  };
  // Recursive counts are 6 for the root, 3 for three, 2 for only_subs and for its inner folder, 1
  // for one and 0 for empty. The minimum is inclusive and applies to the root as well, so 7 prints
  // no folder at all and 0 brings in the empty one. In the direct scope a subfolder is still
  // printed, with its usual indent, when its parent is left out.
  const Case cases[] = {
      {"recursive", "1", {"[DIR] .", "  [DIR] one", "  [DIR] only_subs", "    [DIR] only_subs/inner", "  [DIR] three"}},
      {"recursive", "2", {"[DIR] .", "  [DIR] only_subs", "    [DIR] only_subs/inner", "  [DIR] three"}},
      {"recursive", "3", {"[DIR] .", "  [DIR] three"}},
      {"recursive", "7", {}},
      {"recursive", "0", {"[DIR] .", "  [DIR] empty", "  [DIR] one", "  [DIR] only_subs", "    [DIR] only_subs/inner",
                          "  [DIR] three"}},
      // The root holds no files of its own, nor does only_subs.
      {"direct", "1", {"  [DIR] one", "    [DIR] only_subs/inner", "  [DIR] three"}},
      {"direct", "3", {"  [DIR] three"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.scope) + " min " + c.min);
    const auto r = run_tool({"--root", tree.str(), "--dir-scope", c.scope, "--min-files-per-dir", c.min});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> dirs;
    // Collects the headings in printed order with their indent, so the comparison covers sorting
    // and nesting as well as filtering.
    for (const auto& l : lines_of(r.out))
      if (l.find("[DIR] ") != std::string::npos) dirs.push_back(l);
    EXPECT_EQ(dirs, c.dirs);
  }
  // In the recursive scope the root's totals are the overall totals.
  const auto r = run_tool({"--root", tree.str()});
  const auto root = section(r.out, "[DIR] .");
  // Protects the access to root[1]: section() returns an empty list if the heading was not found.
  ASSERT_GE(root.size(), 2u);
  EXPECT_EQ(root[1], "  files=6, text=6, binary=0, lines(text)=6, bytes=12");
  EXPECT_NE(r.out.find("  Total files       : 6\n"), std::string::npos);
}

TEST(FileLineReportText, WideAndNonAsciiValues) {
  // Built by hand and passed straight to the renderer, since a line count of 18 digits cannot come
  // from real files in a test.
  flr::Report report;
  report.root = "/r";
  report.overall.get_or_create(".averyverylongext") = flr::ExtStats{1, 1, 0, 123456789012345678, 9};
  report.overall.get_or_create(".\xC3\xA4\xC3\xB6") = flr::ExtStats{1, 1, 0, 1, 2};
  report.totals = {2, 2, 0, 123456789012345679};
  const auto lines = lines_of(flr::render_report_text(report, 12, 1));
  // The first row is at index 5, after the root line, a blank line, the title, the header and the
  // rule. There is no line for ignored folders because that list is empty.
  ASSERT_GE(lines.size(), 7u);
  // A value wider than its column widens the row; padding counts characters.
  EXPECT_EQ(lines[5], ".averyverylongext |       1 |       1 |       0 | 123456789012345678 |           9");
  // The extension has 3 characters but 5 bytes. Padding it to 12 columns takes 9 blanks, and one
  // more comes before the bar; padding by bytes would give 7 and shift the row.
  EXPECT_EQ(lines[6], ".\xC3\xA4\xC3\xB6          |       1 |       1 |       0 |                 1 |           2");
}

// ---------------------------------------------------------------------------

TEST(FileLineReportJson, MembersInOrderAndNonAsciiKept) {
  TempTree tree;
  tree.write("top.txt", "1\n2\n");
  // The literal is split after \xA9 because a hex escape takes in as many hex digits as follow.
  // Without the split the "e" of "es" would become part of the escape.
  tree.write("donn\xC3\xA9" "es/r\xC3\xA9sum\xC3\xA9.txt", "x\n");
  tree.write("donn\xC3\xA9" "es/pic.png", "PNG");
  tree.mkdir("empty");
  TempTree out_dir;
  const auto json_path = out_dir.path() / "r.json";
  // Both scopes write to the same path, so the second run also shows that an existing report is
  // replaced and not appended to.
  for (const char* scope : {"recursive", "direct"}) {
    SCOPED_TRACE(scope);
    const auto r = run_tool({"--root", tree.str(), "--dir-scope", scope, "--ignore-dir", "zeta", "--json",
                             json_path.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string text = read_file(json_path);
    const auto parsed = json_parse(text);
    // Stops here on unreadable JSON, since the checks below dereference the parsed value.
    ASSERT_TRUE(parsed.has_value()) << text;
    // The house form for files: 2-space indent, non-ASCII kept.
    EXPECT_EQ(text, json_indented(*parsed) + "\n");
    EXPECT_NE(text.find("\"donn\xC3\xA9" "es\""), std::string::npos);

    // Member order is checked on this parsed value, which keeps the order of the text. The
    // comparison of whole values further down cannot do it.
    std::vector<std::string> keys;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"root", "ignored_dirs", "scope", "overall_by_extension",
                                              "per_directory_by_extension", "overall"}));
    std::vector<std::string> stat_keys;
    const auto& txt = (*parsed)["overall_by_extension"][".txt"];
    for (auto it = txt.begin(); it != txt.end(); ++it) stat_keys.push_back(it.key());
    EXPECT_EQ(stat_keys, (std::vector<std::string>{"files", "text_files", "binary_files", "total_lines", "total_bytes"}));
    std::vector<std::string> total_keys;
    for (auto it = (*parsed)["overall"].begin(); it != (*parsed)["overall"].end(); ++it) total_keys.push_back(it.key());
    EXPECT_EQ(total_keys, (std::vector<std::string>{"total_files", "total_text_files", "total_binary_or_unreadable",
                                                    "total_lines_text"}));
    // The root is always the first folder of the walk.
    EXPECT_EQ((*parsed)["per_directory_by_extension"].begin().key(), ".");

    const bool recursive = std::string(scope) == "recursive";
    // Parsed a second time into nlohmann::json, whose objects are sorted by key. Equality
    // therefore ignores the order of members, and the expected text can be laid out freely.
    const auto value = nlohmann::json::parse(text);
    // The scope changes just the entry for the root: recursive adds the files of the subfolder, 2
    // + 1 = 3 lines and 4 + 2 = 6 bytes for .txt, while direct lists top.txt alone. The empty
    // folder is present as {} although the text report leaves it out, binary files have 0 lines
    // here instead of "-", and the extra ignored name is listed with the defaults.
    const auto expected = nlohmann::json::parse(std::string(R"({
      "root": ")") + tree.str() + R"(",
      "ignored_dirs": [".git", ".hg", ".mypy_cache", ".pytest_cache", ".svn", ".venv", "__pycache__",
                       "build", "dist", "node_modules", "venv", "zeta"],
      "scope": ")" + scope + R"(",
      "overall_by_extension": {
        ".txt": {"files": 2, "text_files": 2, "binary_files": 0, "total_lines": 3, "total_bytes": 6},
        ".png": {"files": 1, "text_files": 0, "binary_files": 1, "total_lines": 0, "total_bytes": 3}
      },
      "per_directory_by_extension": {
        ".": )" + (recursive ? R"({
          ".txt": {"files": 2, "text_files": 2, "binary_files": 0, "total_lines": 3, "total_bytes": 6},
          ".png": {"files": 1, "text_files": 0, "binary_files": 1, "total_lines": 0, "total_bytes": 3}})"
                             : R"({
          ".txt": {"files": 1, "text_files": 1, "binary_files": 0, "total_lines": 2, "total_bytes": 4}})") + R"(,
        "données": {
          ".txt": {"files": 1, "text_files": 1, "binary_files": 0, "total_lines": 1, "total_bytes": 2},
          ".png": {"files": 1, "text_files": 0, "binary_files": 1, "total_lines": 0, "total_bytes": 3}
        },
        "empty": {}
      },
      "overall": {"total_files": 3, "total_text_files": 2, "total_binary_or_unreadable": 1, "total_lines_text": 3}
    })");
    EXPECT_EQ(value, expected);
    EXPECT_EQ(lines_of(r.out).back(), "JSON report written to: " + json_path.string());
  }
}

TEST(FileLineReportJson, EscapesAndEmptyLists) {
  flr::Report report;
  report.root = "/r/\"q\"\\\t\x01";
  // Creates the folder entry without any extension, which has to come out as {} and not be
  // dropped.
  report.per_directory.get_or_create(".");
  const std::string text = flr::render_report_json(report);
  EXPECT_EQ(text, R"({
  "root": "/r/\"q\"\\\t\u0001",
  "ignored_dirs": [],
  "scope": "recursive",
  "overall_by_extension": {},
  "per_directory_by_extension": {
    ".": {}
  },
  "overall": {
    "total_files": 0,
    "total_text_files": 0,
    "total_binary_or_unreadable": 0,
    "total_lines_text": 0
  }
}
)");
}

TEST(FileLineReportJson, UnwritablePathIsReportedAndExitsZero) {
  TempTree tree;
  tree.write("a.txt", "a\n");
  TempTree out_dir;
  struct Case {
    std::string path;
    std::string reason;
  };
  // Two ways for the write to fail: a parent folder that does not exist, which the tool does not
  // create, and a path that is itself a folder. The reasons are the system's own error texts.
  const Case cases[] = {
      {(out_dir.path() / "no/such/folder/r.json").string(), "No such file or directory"},
      {out_dir.str(), "Is a directory"},
  };
  // A run without --json is the reference. It shows that a failed write changes nothing in the
  // report before it and just adds one message, on standard output and with exit code 0.
  const auto plain = run_tool({"--root", tree.str()});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto r = run_tool({"--root", tree.str(), "--json", c.path});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, plain.out + "\nCould not write JSON report: " + c.path + ": " + c.reason + "\n");
  }
}

// ---------------------------------------------------------------------------

TEST(FileLineReportArgs, UsageErrorsExitTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Unknown arguments are gathered into one message, so "--bogus x" names both. After "--" even a
  // known option counts as a stray argument. A following option, or "--" itself, is not accepted
  // as a value, and flags refuse one given with "=". Choices are case-sensitive. Underscores may
  // stand singly between digits, so "1__0" is refused while the accepted forms below include
  // "1_000".
  const Case cases[] = {
      {{"--bogus"}, "unrecognized arguments: --bogus"},
      {{"stray"}, "unrecognized arguments: stray"},
      {{"--top-ext-per-dir", "3", "--bogus", "x"}, "unrecognized arguments: --bogus x"},
      {{"-x"}, "unrecognized arguments: -x"},
      {{"--", "--root"}, "unrecognized arguments: --root"},
      {{"--dir-scope", "flat"}, "argument --dir-scope: invalid choice: 'flat' (choose from 'direct', 'recursive')"},
      {{"--dir-scope", "Direct"}, "argument --dir-scope: invalid choice: 'Direct' (choose from 'direct', 'recursive')"},
      {{"--top-ext-per-dir", "many"}, "argument --top-ext-per-dir: invalid int value: 'many'"},
      {{"--min-files-per-dir", "1.5"}, "argument --min-files-per-dir: invalid int value: '1.5'"},
      {{"--min-files-per-dir="}, "argument --min-files-per-dir: invalid int value: ''"},
      {{"--top-ext-per-dir", "1__0"}, "argument --top-ext-per-dir: invalid int value: '1__0'"},
      {{"--root"}, "argument --root: expected one argument"},
      {{"--json", "--follow-symlinks"}, "argument --json: expected one argument"},
      {{"--ignore-dir", "--"}, "argument --ignore-dir: expected one argument"},
      {{"--follow-symlinks=yes"}, "argument --follow-symlinks: ignored explicit argument 'yes'"},
      {{"--help=1"}, "argument -h/--help: ignored explicit argument '1'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const auto r = run_tool(c.args);
    EXPECT_EQ(r.code, 2);
    // Standard output has to stay empty on a usage error; the usage text and the message both go
    // to the error stream.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, flr::usage_text("file_line_report") + "file_line_report: error: " + c.message + "\n");
  }
}

TEST(FileLineReportArgs, AcceptedForms) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // A plain function pointer is enough because none of the lambdas below captures anything.
    void (*check)(const flr::Options&);
  };
  const Case cases[] = {
      {"defaults", {}, [](const flr::Options& o) {
         // With no --root the option stays unset instead of being filled with a default, so code
         // using the options can tell the two cases apart.
         EXPECT_FALSE(o.root.has_value());
         EXPECT_EQ(o.scope, flr::DirScope::recursive);
         EXPECT_EQ(o.top_ext_per_dir, 12);
         EXPECT_EQ(o.min_files_per_dir, 1);
         EXPECT_FALSE(o.follow_symlinks);
         EXPECT_FALSE(o.no_default_ignores);
         EXPECT_TRUE(o.ignore_dirs.empty());
         EXPECT_FALSE(o.json_path.has_value());
       }},
      {"equals form", {"--top-ext-per-dir=3", "--root=~/x"}, [](const flr::Options& o) {
         EXPECT_EQ(o.top_ext_per_dir, 3);
         // The tilde is passed on unchanged; parsing does not expand it. Note that the comparison
         // also fails if the option is unset.
         EXPECT_EQ(o.root, "~/x");
       }},
      {"negative count", {"--top-ext-per-dir", "-1"}, [](const flr::Options& o) { EXPECT_EQ(o.top_ext_per_dir, -1); }},
      {"blanks, sign, underscores", {"--min-files-per-dir", " +1_000 "},
       [](const flr::Options& o) { EXPECT_EQ(o.min_files_per_dir, 1000); }},
      {"huge count", {"--min-files-per-dir", "99999999999999999999999"},
       [](const flr::Options& o) { EXPECT_EQ(o.min_files_per_dir, std::numeric_limits<std::int64_t>::max()); }},
      {"unique prefixes", {"--dir=direct", "--top", "4", "--no", "--f"}, [](const flr::Options& o) {
         // Long options may be shortened as long as the beginning fits one option alone, with "="
         // or with a separate value. The remaining cases in this table show that "-1" and "-" are
         // taken as values despite the dash, and that a count too large for 64 bits becomes the
         // largest one instead of an error.
         EXPECT_EQ(o.scope, flr::DirScope::direct);
         EXPECT_EQ(o.top_ext_per_dir, 4);
         EXPECT_TRUE(o.no_default_ignores);
         EXPECT_TRUE(o.follow_symlinks);
       }},
      {"repeated names", {"--ignore-dir", "a", "--ignore-dir=b", "--ignore-dir", "a"},
       [](const flr::Options& o) { EXPECT_EQ(o.ignore_dirs, (std::vector<std::string>{"a", "b", "a"})); }},
      {"last value wins", {"--dir-scope", "direct", "--dir-scope", "recursive", "--json", "a", "--json", "b"},
       [](const flr::Options& o) {
         // Repeating a single-valued option replaces the earlier value, whereas --ignore-dir
         // collects its values in order and keeps duplicates.
         EXPECT_EQ(o.scope, flr::DirScope::recursive);
         EXPECT_EQ(o.json_path, "b");
       }},
      {"lone dash is a value", {"--root", "-"}, [](const flr::Options& o) { EXPECT_EQ(o.root, "-"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = flr::parse_arguments(c.args);
    // Checked first and fatally, because the options are meaningful only if parsing ended in a
    // run; the parser's message is printed if it did not.
    ASSERT_EQ(p.kind, flr::ParseResult::Kind::run) << p.message;
    c.check(p.options);
  }
}

TEST(FileLineReportArgs, HelpExitsZero) {
  // Help is honoured after other arguments too, and an unknown option before it does not turn the
  // run into a usage error. "--he" is accepted as a shortened --help.
  const std::vector<std::vector<std::string>> cases = {{"-h"}, {"--help"}, {"--he"}, {"--bogus", "--help"}, {"--root", "x", "-h"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.front());
    const auto r = run_tool(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, flr::help_text("file_line_report"));
    EXPECT_EQ(r.err, "");
  }
  // The help texts, whatever the wrapping.
  std::string flat;
  // Strips the indent of each line and joins the lines with single blanks. A sentence wrapped over
  // several lines can then be found as one piece, and a new wrapping width does not break the
  // search.
  for (const auto& l : lines_of(flr::help_text("file_line_report"))) {
    const auto first = l.find_first_not_of(' ');
    // A blank line has no first character; passing npos to substr would throw.
    if (first == std::string::npos) continue;
    flat += " " + l.substr(first);
  }
  for (const char* text : {
           "Recursive file report: overall + per-folder (direct/recursive) by extension, with line counts for text/code.",
           "Root directory to scan. Default: directory where this script is located.",
           "Folder report scope: direct files only, or recursive (include all subfolders). Default: recursive.",
           "How many top extensions to show per directory (by file count). Use 0 to hide extension tables. Default: 12.",
           "Only print directories that have at least this many files (in chosen scope). Default: 1.",
           "Follow symlink directories (default: off).",
           "Do not ignore common directories like .git, node_modules, venv, ...",
           "Extra directory name to ignore (can be used multiple times). Example: --ignore-dir .idea",
           "Write full report to a JSON file path.",
       }) {
    EXPECT_NE(flat.find(text), std::string::npos) << text;
  }
  // Keeps the wrapped help within 78 columns. The unit is bytes, which equals characters as long
  // as the help text is ASCII.
  for (const auto& l : lines_of(flr::help_text("file_line_report"))) EXPECT_LE(l.size(), 78u) << l;
}

// ---------------------------------------------------------------------------

TEST(FileLineReportProgram, ExecutableExitStatusAndOutput) {
  TempTree tree;
  make_golden_tree(tree);
  // The other tests go through run_tool, so this one covers the program as started by
  // run_executable: its exit status and both of its output streams.
  const auto report = run_executable({"--root", tree.str(), "--dir-scope", "direct"});
  EXPECT_EQ(report.code, 0);
  // The same tree and arguments are used for both calls, so the text, including the root path,
  // must be identical. The tree must not change between them.
  EXPECT_EQ(report.out, run_tool({"--root", tree.str(), "--dir-scope", "direct"}).out);
  EXPECT_EQ(report.err, "");

  const auto help = run_executable({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out, flr::help_text("file_line_report"));

  const auto bad = run_executable({"--dir-scope", "sideways"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_EQ(bad.out, "");
  // rfind with position 0 can match just at the start, so this asks whether the error text begins
  // with the usage line.
  EXPECT_EQ(bad.err.rfind("usage: file_line_report ", 0), 0u) << bad.err;
  // The exact wording is covered by the usage error table; here it is enough that the message
  // reaches the error stream of the real program.
  EXPECT_NE(bad.err.find("file_line_report: error: argument --dir-scope: invalid choice: 'sideways'"),
            std::string::npos);
}

}  // namespace
}  // namespace orvanta::test
