// Extension keys, binary judgement, line counts, the walk and the scopes.

#include <algorithm>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "file_line_report_fixture.h"
#include "support/temp_home.h"

namespace orvanta::file_line_report {

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// ExtStats; failed comparisons then show named counters.
void PrintTo(const ExtStats& s, std::ostream* os) {
  *os << "{files=" << s.files << " text=" << s.text_files << " binary=" << s.binary_files
      << " lines=" << s.total_lines << " bytes=" << s.total_bytes << "}";
}

}  // namespace orvanta::file_line_report

namespace orvanta::test {
namespace {

namespace flr = orvanta::file_line_report;
using flr::ExtStats;

using PlainExtMap = std::map<std::string, ExtStats>;
using PlainDirMap = std::map<std::string, PlainExtMap>;

// Copying into a std::map drops the first-seen order, so comparisons depend on keys and counters
// alone. Tests about order walk entries() themselves.
PlainExtMap plain(const flr::ExtMap& m) {
  PlainExtMap out;
  for (const auto& [k, v] : m.entries()) out[k] = v;
  return out;
}

PlainDirMap plain(const flr::DirMap& m) {
  PlainDirMap out;
  // A folder without files keeps its key with an empty map, so it stays distinct from a folder
  // that is absent from the report.
  for (const auto& [k, v] : m.entries()) out[k] = plain(v);
  return out;
}

// The fields are files, text, binary, lines, bytes: text_stats(2, 2, 4) gives {2, 2, 0, 2, 4}.
ExtStats text_stats(std::int64_t files, std::int64_t lines, std::int64_t bytes) {
  return ExtStats{files, files, 0, lines, bytes};
}

// Binary files add bytes but no lines, so binary_stats(1, 3) gives {1, 0, 1, 0, 3}.
ExtStats binary_stats(std::int64_t files, std::int64_t bytes) { return ExtStats{files, 0, files, 0, bytes}; }

// options is a copy whose root is overwritten here, so a caller can reuse its object for several
// scans, and a root set there has no effect. Tests that need another root call build_report
// directly.
flr::Report scan(const TempTree& tree, flr::Options options = {}, unsigned threads = 0) {
  options.root = tree.str();
  return flr::build_report(options, threads);
}

std::set<std::string> folder_keys(const flr::Report& r) {
  std::set<std::string> keys;
  for (const auto& [k, v] : r.per_directory.entries()) keys.insert(k);
  return keys;
}

// ---------------------------------------------------------------------------

TEST(FileLineReportExtension, KeysOfNames) {
  struct Case {
    const char* name;
    const char* key;
  };
  // A leading dot alone does not start an extension, and neither does a final dot with nothing
  // after it. The double archive keys apply only at the end of a name, so notes.tar.gz.txt is just
  // .txt. Lower-casing reaches beyond ASCII. The last literal is split because "\xFFABC" would
  // read A, B and C as more hex digits.
  const Case cases[] = {
      {"archive.TAR.GZ", ".tar.gz"},
      {"backup.tar.bz2", ".tar.bz2"},
      {"Dump.Tar.Xz", ".tar.xz"},
      {"plain.tar", ".tar"},
      {"x.tgz", ".tgz"},
      {"Makefile", "<no_ext>"},
      {".bashrc", "<no_ext>"},
      {"trailing.", "<no_ext>"},
      {"README.TXT", ".txt"},
      {"a.b.c", ".c"},
      {"..hidden", ".hidden"},
      {"notes.tar.gz.txt", ".txt"},
      {"Photo.JPEG", ".jpeg"},
      {"r\xC3\xA9sum\xC3\xA9.\xC3\x84\xC3\x96", ".\xC3\xA4\xC3\xB6"},       // .ÄÖ -> .äö
      {"daten.\xD0\x94\xD0\x90\xD0\x9D", ".\xD0\xB4\xD0\xB0\xD0\xBD"},     // Cyrillic upper -> lower
      {"odd.\xFF" "ABC", ".\xFF" "abc"},                                   // non-UTF-8 byte kept
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(flr::normalize_ext(c.name), c.key);
  }
}

TEST(FileLineReportExtension, BinaryExtensionList) {
  // The size is pinned, so adding or removing an extension means changing this number as well, and
  // a new entry has to go in at its sorted place.
  EXPECT_EQ(flr::BINARY_EXTS.size(), 63u);
  EXPECT_TRUE(std::is_sorted(flr::BINARY_EXTS.begin(), flr::BINARY_EXTS.end()));
  for (const char* key : {".png", ".so", ".sqlite3", ".woff2", ".3gp", ".zip", ".a", ".o"}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(flr::is_binary_ext(key));
  }
  // Whole archive keys are judged by their bytes.
  for (const char* key : {".tar.gz", ".tar.bz2", ".tar.xz", ".txt", "<no_ext>", ".PNG"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(flr::is_binary_ext(key));
  }
}

// ---------------------------------------------------------------------------

std::string bytes_of(std::initializer_list<int> values) {
  // Built byte by byte because a C string would end at its first zero, and several cases need
  // zeros or values above 127.
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST(FileLineReportSniff, JudgementOnBytes) {
  struct Case {
    const char* name;
    std::string data;
    bool binary;
  };
  const std::string esc = "\x1b";
  // Three rules meet here. A byte-order mark makes the data text even when zeros follow, otherwise
  // a zero byte makes it binary, otherwise more than 30% of control bytes does. Only the first
  // 8192 bytes count: in the last case 9000 of 17192 bytes are controls, about 52%, yet the
  // sniffed part holds none.
  const Case cases[] = {
      {"empty is text", "", false},
      {"plain text", "hello\nworld\n", false},
      {"4 of 10 ESC is above 30%", "abcdef" + std::string(4, '\x1b'), true},
      {"3 of 10 ESC is exactly 30%", "abcdefg" + std::string(3, '\x1b'), false},
      {"vertical tab counts", "abcdef" + std::string(4, '\x0b'), true},
      {"tabs, BS, FF, CR, LF do not count", bytes_of({8, 9, 10, 12, 13, 8, 9, 10, 12, 13}), false},
      {"DEL does not count", std::string(10, '\x7f'), false},
      {"zero byte", std::string("ab\0cd", 5), true},
      {"UTF-8 mark then zero", bytes_of({0xEF, 0xBB, 0xBF, 'x', 0, 'y'}), false},
      {"UTF-16 LE mark", bytes_of({0xFF, 0xFE, 'a', 0, '\n', 0}), false},
      {"UTF-16 BE mark", bytes_of({0xFE, 0xFF, 0, 'a', 0, '\n'}), false},
      {"UTF-32 LE mark", bytes_of({0xFF, 0xFE, 0, 0, 'a', 0, 0, 0}), false},
      {"UTF-32 BE mark", bytes_of({0, 0, 0xFE, 0xFF, 0, 0, 0, 'a'}), false},
      {"half a UTF-32 BE mark", bytes_of({0, 0, 0xFE, 'a'}), true},
      {"zero only after the sniffed bytes", std::string(8192, 'a') + std::string(1, '\0'), false},
      {"controls only after the sniffed bytes", std::string(8192, 'a') + std::string(9000, '\x01'), false},
  };
  TempTree tree;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same bytes are judged once in memory and once from a file, and both ways must agree.
    EXPECT_EQ(flr::looks_binary(c.data), c.binary);
    const auto file = tree.write("s" + std::to_string(n++) + ".txt", c.data);
    EXPECT_EQ(flr::looks_binary_by_sniffing(file), c.binary);
  }
}

TEST(FileLineReportSniff, UnreadableIsBinary) {
  TempTree tree;
  EXPECT_TRUE(flr::looks_binary_by_sniffing(tree.at("missing.txt")));
  EXPECT_TRUE(flr::looks_binary_by_sniffing(tree.mkdir("folder.txt")));
  // The pipe has no writer, so a plain blocking open for reading would hang the test instead of
  // failing it.
  EXPECT_TRUE(flr::looks_binary_by_sniffing(tree.fifo("pipe.txt")));
  EXPECT_FALSE(flr::count_lines_fast(tree.at("missing.txt"), std::nullopt).has_value());
  // The folder was made by the mkdir call above. The size passed is not zero, because a zero size
  // is answered with 0 lines before any reading.
  EXPECT_FALSE(flr::count_lines_fast(tree.at("folder.txt"), std::uint64_t{4096}).has_value());
}

// Content with LF bytes placed on both sides of every read boundary.
std::string boundary_text(std::size_t size) {
  std::string s(size, 'x');
  // An LF ends every 100 bytes, at 99, 199 and so on, so that each chunk holds many of them.
  for (std::size_t i = 99; i < size; i += 100) s[i] = '\n';
  // Each pair is the last byte before a boundary and the first byte after it; a counter that loses
  // or repeats a byte there gets a wrong total. Positions past the end are skipped: a text of two
  // whole chunks has no byte at 2 * COUNT_CHUNK_BYTES.
  for (std::size_t at : {std::size_t{8191}, std::size_t{8192}, flr::COUNT_CHUNK_BYTES - 1, flr::COUNT_CHUNK_BYTES,
                         2 * flr::COUNT_CHUNK_BYTES - 1, 2 * flr::COUNT_CHUNK_BYTES})
    if (at < size) s[at] = '\n';
  return s;
}

TEST(FileLineReportCount, LinesOfTextFiles) {
  struct Case {
    const char* name;
    std::string data;
    std::int64_t lines;
  };
  const std::string big = boundary_text(3 * flr::COUNT_CHUNK_BYTES + 17);
  const std::string exact = boundary_text(2 * flr::COUNT_CHUNK_BYTES) + "";
  // The count is the number of LF bytes, plus one if the last byte is not an LF: "a\nb" gives 1 +
  // 1 = 2 and "a\n" gives 1 + 0 = 1. An empty file has no last byte and gives 0. The two large
  // cases work out their expected value by the same rule, since their LFs are placed by a loop.
  const Case cases[] = {
      {"letter LF letter", "a\nb", 2},
      {"letter LF", "a\n", 1},
      {"empty", "", 0},
      {"LF alone", "\n", 1},
      {"two LFs", "\n\n", 2},
      {"nothing but LFs", std::string(20000, '\n'), 20000},
      {"CRLF lines", "a\r\nb\r\n", 2},
      {"CR is no line end", "a\rb\rc", 1},
      {"UTF-16 counts 0x0A bytes", bytes_of({0xFF, 0xFE, 'a', 0, '\n', 0, 'b', 0}), 2},
      {"sniff-sized, ends with LF", std::string(8191, 'a') + "\n", 1},
      {"sniff-sized plus one", std::string(8192, 'a') + "b", 1},
      {"three chunks and a bit",
       big, static_cast<std::int64_t>(std::count(big.begin(), big.end(), '\n')) + (big.back() == '\n' ? 0 : 1)},
      {"two whole chunks",
       exact, static_cast<std::int64_t>(std::count(exact.begin(), exact.end(), '\n')) + (exact.back() == '\n' ? 0 : 1)},
  };
  TempTree tree;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string name = "c" + std::to_string(i) + ".txt";
    const auto file = tree.write(name, c.data);
    // The count must be the same whether or not the caller already knows the size.
    EXPECT_EQ(flr::count_lines_fast(file, c.data.size()), c.lines);
    EXPECT_EQ(flr::count_lines_fast(file, std::nullopt), c.lines);
  }
  // The walk reads each file once for both judgements; it must agree.
  flr::WalkOptions walk;
  const auto folders = flr::walk_tree(tree.path(), walk);
  // These stop the test on a wrong count, because the code below indexes folders[0].
  ASSERT_EQ(folders.size(), 1u);
  ASSERT_EQ(folders[0].files.size(), std::size(cases));
  for (const auto& f : folders[0].files) {
    // The walk's file order is not assumed, so the case number is read back from the name:
    // "c12.txt" without its first letter is "12.txt", and stoul stops at the dot with 12.
    const std::size_t i = std::stoul(f.name.substr(1));
    SCOPED_TRACE(cases[i].name);
    EXPECT_FALSE(f.binary);
    EXPECT_EQ(f.lines, cases[i].lines);
    EXPECT_EQ(f.size, cases[i].data.size());
  }
}

TEST(FileLineReportCount, SizeZeroByStatusMeansNoLines) {
  TempTree tree;
  // The status size decides emptiness; the file is not read for it.
  const auto file = tree.write("grown.txt", "a\nb\n");
  // The file holds two lines, but the size passed in is zero, so the answer is 0.
  EXPECT_EQ(flr::count_lines_fast(file, std::uint64_t{0}), 0);
  // With size zero even a missing file gives 0 rather than no value, unlike the same call with an
  // unknown size.
  EXPECT_EQ(flr::count_lines_fast(tree.at("missing.txt"), std::uint64_t{0}), 0);
}

// ---------------------------------------------------------------------------

TEST(FileLineReportWalk, FileKindsAndCounters) {
  TempTree tree;
  tree.write("notes.txt", "one\ntwo\nthree");                     // text, 3 lines, 13 bytes
  tree.write("picture.png", "looks like text\n");                 // binary by extension
  tree.write("Archive.TAR.GZ", "plain words\n");                  // judged by bytes: text
  tree.write("blob.bin", std::string("\0\1\2\3", 4));             // binary by bytes
  tree.write("empty.cfg", "");                                    // text, 0 lines
  tree.symlink("notes.txt", "alias.txt");                         // link to a file: the file's size
  tree.symlink("nowhere.txt", "dangling.txt");                    // no status: no bytes, unreadable
  tree.symlink("nowhere.png", "dangling.png");
  tree.fifo("pipe.log");                                          // never read: the walk does not block
  const auto r = scan(tree);

  // For .txt, notes.txt and alias.txt each give 3 lines and 13 bytes, hence 6 and 26. dangling.txt
  // counts as a binary file with neither, which makes 3 files, 2 of them text.
  const PlainExtMap expected = {
      {".txt", ExtStats{3, 2, 1, 6, 26}},
      {".png", binary_stats(2, 16)},
      {".tar.gz", text_stats(1, 1, 12)},
      {".bin", binary_stats(1, 4)},
      {".cfg", text_stats(1, 0, 0)},
      {".log", binary_stats(1, 0)},
  };
  EXPECT_EQ(plain(r.overall), expected);
  // Files, text, binary, lines: 4 + 5 = 9 files, and 6 lines from .txt plus 1 from .tar.gz make 7.
  EXPECT_EQ(r.totals, (flr::Totals{9, 4, 5, 7}));
  EXPECT_EQ(plain(r.per_directory), (PlainDirMap{{".", expected}}));
}

TEST(FileLineReportWalk, MissingRootOrFileRootGivesNothing) {
  TempTree tree;
  const auto file = tree.write("file.txt", "x\n");
  // Neither root can be listed as a folder. The result is an empty report that still names the
  // root, not an exception.
  for (const std::string& root : {tree.at("missing").string(), file.string()}) {
    SCOPED_TRACE(root);
    flr::Options o;
    o.root = root;
    const auto r = flr::build_report(o);
    EXPECT_TRUE(r.overall.empty());
    EXPECT_TRUE(r.per_directory.empty());
    EXPECT_EQ(r.totals, flr::Totals{});
    EXPECT_EQ(r.root, root);
  }
}

// A tree whose folders hold files at several depths.
void make_scope_tree(const TempTree& tree) {
  // "docs" has only a subfolder, "src" has both files and a subfolder, and "empty" has nothing, so
  // the two scopes differ in a visible way.
  tree.write("top.txt", "1\n2\n");        // 4 bytes, 2 lines
  tree.write("docs/guide/g.md", "x\n");   // 2 bytes, 1 line
  tree.write("docs/guide/h.md", "yy");    // 2 bytes, 1 line
  tree.write("src/m.cpp", "a\nb\nc\n");   // 6 bytes, 3 lines
  tree.write("src/m.h", "h\n");           // 2 bytes, 1 line
  tree.write("src/img/i.png", "PNG");     // 3 bytes, binary
  tree.mkdir("empty");
}

TEST(FileLineReportWalk, ScopesDirectAndRecursive) {
  TempTree tree;
  make_scope_tree(tree);
  flr::Options o;
  o.scope = flr::DirScope::direct;
  const auto direct = scan(tree, o);
  // In the direct scope a folder answers only for its own files, so "docs" is listed with no
  // extensions although "docs/guide" has two files.
  const PlainDirMap expected_direct = {
      {".", {{".txt", text_stats(1, 2, 4)}}},
      {"docs", {}},
      {"docs/guide", {{".md", text_stats(2, 2, 4)}}},
      {"src", {{".cpp", text_stats(1, 3, 6)}, {".h", text_stats(1, 1, 2)}}},
      {"src/img", {{".png", binary_stats(1, 3)}}},
      {"empty", {}},
  };
  EXPECT_EQ(plain(direct.per_directory), expected_direct);

  o.scope = flr::DirScope::recursive;
  const auto rec = scan(tree, o);
  // Now each folder also takes in what lies below it: "docs" gains the .md files of "docs/guide",
  // and "src" gains the .png of "src/img".
  const PlainDirMap expected_recursive = {
      {".",
       {{".txt", text_stats(1, 2, 4)},
        {".md", text_stats(2, 2, 4)},
        {".cpp", text_stats(1, 3, 6)},
        {".h", text_stats(1, 1, 2)},
        {".png", binary_stats(1, 3)}}},
      {"docs", {{".md", text_stats(2, 2, 4)}}},
      {"docs/guide", {{".md", text_stats(2, 2, 4)}}},
      {"src", {{".cpp", text_stats(1, 3, 6)}, {".h", text_stats(1, 1, 2)}, {".png", binary_stats(1, 3)}}},
      {"src/img", {{".png", binary_stats(1, 3)}}},
      {"empty", {}},
  };
  EXPECT_EQ(plain(rec.per_directory), expected_recursive);
  // The root of the recursive scope holds the overall counters.
  EXPECT_EQ(plain(*rec.per_directory.find(".")), plain(rec.overall));
  // Totals count a file once, even though g.md now shows up under "docs/guide", "docs" and ".".
  // Lines are 2 + 1 + 1 + 3 + 1 = 8.
  EXPECT_EQ(rec.totals, (flr::Totals{6, 5, 1, 8}));
}

TEST(FileLineReportWalk, RecursiveFoldKeepsFirstSeenOrderAndCreatesMissingParents) {
  // Built by hand so that the order of the maps is known.
  flr::DirMap direct;
  // get_or_create hands back the stored entry, so these chained calls fill the map in exactly this
  // order.
  direct.get_or_create(".").get_or_create(".x").files = 1;
  direct.get_or_create("a").get_or_create(".y").files = 2;
  direct.get_or_create("a/b").get_or_create(".z").files = 3;
  direct.get_or_create("a/b").get_or_create(".y").files = 4;
  direct.get_or_create("c/d").get_or_create(".w").files = 5;  // "c" itself was never reached
  const auto rec = flr::scoped_per_directory(direct, flr::DirScope::recursive);

  // Returns a vector in entry order, so comparing two results checks the order as well as the
  // counts.
  auto keys_of = [](const flr::ExtMap& m) {
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const auto& [k, v] : m.entries()) out.emplace_back(k, v.files);
    return out;
  };
  using V = std::vector<std::pair<std::string, std::int64_t>>;
  // The .y of "a" and the .y of "a/b" add up to 2 + 4 = 6 and keep the place where .y first
  // appeared, ahead of .z.
  EXPECT_EQ(keys_of(*rec.find(".")), (V{{".x", 1}, {".y", 6}, {".z", 3}, {".w", 5}}));
  EXPECT_EQ(keys_of(*rec.find("a")), (V{{".y", 6}, {".z", 3}}));
  // "c" has no entry in the direct map; the fold creates it to pass on the files of "c/d".
  EXPECT_EQ(keys_of(*rec.find("c")), (V{{".w", 5}}));
  // The direct map is left as it was.
  EXPECT_EQ(keys_of(*direct.find("a")), (V{{".y", 2}}));
  // The direct scope adds no parents, so "c" stays absent.
  const auto same = flr::scoped_per_directory(direct, flr::DirScope::direct);
  EXPECT_EQ(same.find("c"), nullptr);
}

TEST(FileLineReportWalk, TallyKeepsFirstSeenOrder) {
  // Each file is given as name, key, size, binary flag and line count. The last one has no known
  // size.
  std::vector<flr::FolderRecord> folders = {
      {".", {{"1.b", ".b", 1, false, 1}, {"2.a", ".a", 2, true, 0}}},
      {"sub", {{"3.c", ".c", 3, false, 5}, {"4.a", ".a", std::nullopt, false, 2}}},
  };
  const auto t = flr::tally(folders);
  std::vector<std::string> order;
  for (const auto& [k, v] : t.overall.entries()) order.push_back(k);
  EXPECT_EQ(order, (std::vector<std::string>{".b", ".a", ".c"}));
  // The unknown size adds no bytes, so .a has 2 bytes from 2.a alone, and its 2 lines come from
  // 4.a alone.
  EXPECT_EQ(*t.overall.find(".a"), (ExtStats{2, 1, 1, 2, 2}));
  EXPECT_EQ(t.totals, (flr::Totals{4, 3, 1, 8}));
}

// ---------------------------------------------------------------------------

TEST(FileLineReportWalk, IgnoreOptions) {
  TempTree tree;
  tree.write("keep/k.txt", "k\n");
  tree.write(".git/HEAD", "ref\n");
  tree.write("node_modules/m.js", "m\n");
  tree.write("build/out.txt", "o\n");
  tree.write("keep/deep/build/x.txt", "x\n");
  tree.write(".idea/ws.xml", "<x/>\n");
  // Ignoring applies to folders only. With the default names .git/HEAD is skipped, so this file is
  // the only one left with the key <no_ext>.
  tree.write("venv", "a file named like an ignored folder\n");

  struct Case {
    const char* name;
    std::vector<std::string> ignore;
    bool no_defaults;
    std::set<std::string> folders;
    std::vector<std::string> ignored;
  };
  const std::vector<std::string> defaults = {".git", ".hg", ".mypy_cache", ".pytest_cache", ".svn", ".venv",
                                             "__pycache__", "build", "dist", "node_modules", "venv"};
  std::vector<std::string> defaults_and_idea = defaults;
  // The reported list is sorted, so .idea belongs at index 2, between .hg and .mypy_cache.
  defaults_and_idea.insert(defaults_and_idea.begin() + 2, ".idea");
  // Names are matched at any depth: ignoring "build" also drops keep/deep/build. The name .idea is
  // passed twice in the second case but reported once.
  const Case cases[] = {
      {"defaults", {}, false, {".", "keep", "keep/deep", ".idea"}, defaults},
      {"defaults and an extra name", {".idea", ".idea"}, false, {".", "keep", "keep/deep"}, defaults_and_idea},
      {"no defaults",
       {},
       true,
       {".", "keep", "keep/deep", "keep/deep/build", ".git", "node_modules", "build", ".idea"},
       {}},
      {"only build", {"build"}, true, {".", "keep", "keep/deep", ".git", "node_modules", ".idea"}, {"build"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    flr::Options o;
    o.ignore_dirs = c.ignore;
    o.no_default_ignores = c.no_defaults;
    const auto r = scan(tree, o);
    EXPECT_EQ(folder_keys(r), c.folders);
    EXPECT_EQ(r.ignored_dirs, c.ignored);
    // A file is never dropped for its name.
    EXPECT_NE(r.overall.find("<no_ext>"), nullptr);
  }
}

// The ignore list applies to folders met below the root, not to the root itself, so "build" can be
// scanned when asked for by name.
TEST(FileLineReportWalk, RootWithAnIgnoredNameIsScanned) {
  TempTree tree;
  tree.write("build/a.txt", "a\n");
  flr::Options o;
  o.root = tree.at("build").string();
  const auto r = flr::build_report(o);
  EXPECT_EQ(r.totals.files, 1);
}

TEST(FileLineReportWalk, SymlinkedFolders) {
  // A second tree, so that one link leads out of the scanned root.
  TempTree outside;
  outside.write("o1.txt", "1\n");
  outside.write("o2.txt", "2\n");
  TempTree tree;
  tree.write("real/r.txt", "r\n");
  tree.symlink(outside.str(), "linked");
  tree.symlink("..", "real/up");  // leads back to the root: a cycle when followed
  tree.symlink("real", "again");  // a second way into a folder of the tree

  const auto plain_run = scan(tree);
  // Without following, linked folders are neither entered nor listed.
  EXPECT_EQ(folder_keys(plain_run), (std::set<std::string>{".", "real"}));
  // Links to folders are not files either.
  EXPECT_EQ(plain_run.totals.files, 1);

  flr::Options o;
  o.follow_symlinks = true;
  const auto followed = scan(tree, o);
  // "real/up" leads back to the root and is not entered; "again" is walked
  // like any folder, and "again/up" leads back to the root too.
  EXPECT_EQ(folder_keys(followed), (std::set<std::string>{".", "real", "linked", "again"}));
  // r.txt is counted under both "real" and "again", and o1.txt and o2.txt under "linked": 2 + 2 =
  // 4.
  EXPECT_EQ(followed.totals.files, 4);
}

TEST(FileLineReportWalk, ThreadCountDoesNotChangeTheReport) {
  TempTree tree;
  // Enough folders and files that several threads interleave.
  const char* exts[] = {".c", ".h", ".txt", ".md", ".png", "", ".json", ".py"};
  for (int d = 0; d < 24; ++d) {
    // Gives 24 leaf folders, four under each of six parents, so the recursive scope has counters
    // to merge.
    const std::string dir = "d" + std::to_string(d % 6) + "/s" + std::to_string(d);
    for (int f = 0; f < 40; ++f) {
      // Everything is computed from d and f, so each run builds the same 960 files. For d = 1 and
      // f = 2 this is 13 % 8 = 5, the empty extension.
      const int e = (d * 7 + f * 3) % 8;
      std::string content(static_cast<std::size_t>((d * 31 + f * 17) % 300), 'x');
      for (std::size_t i = 5; i < content.size(); i += (d + f) % 11 + 3) content[i] = '\n';
      // The zero byte makes some files binary by content whatever their extension says, so both
      // judgements take part.
      if ((d + f) % 13 == 0) content += std::string(1, '\0');
      tree.write(dir + "/f" + std::to_string(f) + exts[e], content);
    }
  }
  for (auto scope : {flr::DirScope::direct, flr::DirScope::recursive}) {
    flr::Options o;
    o.scope = scope;
    const auto one = scan(tree, o, 1);
    // Whole rendered reports are compared, so a changed order of entries fails the test just as a
    // wrong count does.
    const std::string text_one = flr::render_report_text(one, 12, 1);
    const std::string json_one = flr::render_report_json(one);
    for (unsigned threads : {2u, 8u}) {
      SCOPED_TRACE(threads);
      const auto many = scan(tree, o, threads);
      EXPECT_EQ(flr::render_report_text(many, 12, 1), text_one);
      EXPECT_EQ(flr::render_report_json(many), json_one);
    }
  }
}

// ---------------------------------------------------------------------------

TEST(FileLineReportRoot, ResolvedLikeAPath) {
  TempTree tree;
  tree.mkdir("real/inner");
  tree.symlink("real", "link");
  // The "~" cases expand through HOME, so it is pointed at the tree to give them a known result.
  ScopedEnv home("HOME", QByteArray::fromStdString(tree.str()));
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    std::string given;
    std::string expected;
  };
  // Links are resolved as far as the path exists and the rest is kept as given: link/not/there
  // becomes real/not/there. A final slash is dropped, and relative or empty input starts from the
  // current folder.
  const Case cases[] = {
      {"~", tree.str()},
      {"~/real", tree.str() + "/real"},
      {tree.str() + "/link/inner/", tree.str() + "/real/inner"},
      {tree.str() + "/link/../real/./inner", tree.str() + "/real/inner"},
      {tree.str() + "/link/not/there", tree.str() + "/real/not/there"},
      {"relative/part", cwd + "/relative/part"},
      {"", cwd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(flr::resolve_root(c.given).string(), c.expected);
  }
}

TEST(FileLineReportRoot, DefaultIsTheToolSourceFolder) {
  const std::filesystem::path source(flr::FILE_LINE_REPORT_SOURCE_FILE);
  EXPECT_TRUE(source.is_absolute());
  EXPECT_EQ(source.filename(), "file_line_report.cpp");
  // The source tree has to be present where the test runs, since the default root is the folder of
  // this file.
  EXPECT_TRUE(std::filesystem::is_regular_file(source));
  EXPECT_EQ(flr::default_root(), std::filesystem::canonical(source.parent_path()));
  // No root is passed, so the run falls back to the default one.
  const auto r = run_tool({"--top-ext-per-dir", "0"});
  EXPECT_EQ(r.code, 0);
  // at(0) throws when there is no output, so the test fails cleanly instead of reading past an
  // empty vector.
  EXPECT_EQ(lines_of(r.out).at(0), "Root: " + flr::default_root().string());
}

}  // namespace
}  // namespace orvanta::test
