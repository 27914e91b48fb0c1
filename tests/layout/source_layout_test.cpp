// The layers of src/, kept by the include prefixes each folder may not use,
// and the scanner that reads them.

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "layout_scan.h"
#include "support/temp_home.h"

namespace orvanta::test::layout {
namespace {

// Lowest first, as ../shared/CONVENTIONS.md and src/CMakeLists.txt give them:
//   core <- storage, theming <- widgets <- auth, servers, update, desktop_api,
//   sounds <- charting/*, feeds, trading <- ui/panel, ui/symbols
//   <- ui/<feature> <- ui/window <- bootstrap,
// and inside charting canvas <- view <- drawing_tools <- trading <- native,
// the drawing model (no widgets) under view, drawing_tools and trading.
// A row covers its folder and every folder below it that has no row of its
// own; src/ui and src/charting have none, so a new folder there needs one.
// Folders of one layer may include each other unless a row says otherwise.
const std::vector<LayoutRule>& layout_rules() {
  // Built once, on the first call, by a lambda that is called on the spot; later calls return the
  // same vector, so references and pointers to its rows stay valid for the whole run.
  static const std::vector<LayoutRule> rules = [] {
    const QStringList above_ui = {"bootstrap"};
    // These lists grow from the top layer down, each one taking in the one before it, so their
    // order matters. domain_up, for example, ends up as charting, feeds, trading, ui, bootstrap. A
    // folder added to one list is thereby forbidden to the rows that use any list built on it.
    const QStringList ui_up = QStringList{"ui"} + above_ui;
    const QStringList domain_up = QStringList{"charting", "feeds", "trading"} + ui_up;
    const QStringList services_up = QStringList{"auth", "servers", "update", "desktop_api", "sounds"} + domain_up;
    const QStringList widgets_up = QStringList{"widgets"} + services_up;
    const QStringList core_up = QStringList{"storage", "theming"} + widgets_up;
    const QStringList no_widgets = {"widgets", QT_WIDGETS};
    const QStringList chart_companions = {"charting/drawing_tools", "charting/trading", "charting/native"};
    // Naming ui/window rather than ui leaves the feature folders free to include each other,
    // ui/panel and ui/symbols.
    const QStringList ui_feature_up = QStringList{"ui/window"} + above_ui;
    // ui/panel and ui/symbols: all of ui/ is above them but each other.
    const QStringList ui_base_allowed = {"ui/panel", "ui/symbols"};
    // Adds up to widgets, QtWidgets, ui and bootstrap. The four trading rows all include it,
    // because a subfolder with a row of its own takes nothing from the row of trading.
    const QStringList trading_up = no_widgets + ui_up;

    // Columns are folder, forbidden, allowed. The most specific row replaces its parent's row and
    // is not merged with it, so a new row for a subfolder has to repeat the parent's entries that
    // should still hold there.
    return std::vector<LayoutRule>{
        {"core", core_up, {}},
        {"storage", widgets_up, {}},
        {"theming", widgets_up, {}},
        {"widgets", services_up, {}},
        {"auth", domain_up, {}},
        {"servers", domain_up, {}},
        {"update", domain_up, {}},
        {"desktop_api", domain_up, {}},
        {"sounds", domain_up, {}},
        {"charting/canvas", QStringList{"charting/view"} + chart_companions + ui_up, {}},
        {"charting/drawings", QStringList{"charting/canvas", "charting/view"} + chart_companions + no_widgets + ui_up, {}},
        {"charting/view", chart_companions + ui_up, {}},
        {"charting/drawing_tools", QStringList{"charting/trading", "charting/native"} + ui_up, {}},
        {"charting/trading", QStringList{"charting/native"} + ui_up, {}},
        {"charting/native", ui_up, {}},
        {"feeds", ui_up, {}},
        // Trading holds no widgets; the demo broker sits under the proxy client.
        {"trading", QStringList{"trading/backends", "trading/demo", "trading/proxy"} + trading_up, {}},
        {"trading/backends", trading_up, {}},
        {"trading/demo", QStringList{"trading/proxy"} + trading_up, {}},
        {"trading/proxy", trading_up, {}},
        {"ui/panel", ui_up, ui_base_allowed},
        {"ui/symbols", ui_up, ui_base_allowed},
        {"ui/alerts", ui_feature_up, {}},
        {"ui/settings", ui_feature_up, {}},
        {"ui/trading", ui_feature_up, {}},
        {"ui/history", ui_feature_up, {}},
        {"ui/update", ui_feature_up, {}},
        {"ui/window", above_ui, {}},
        {"bootstrap", {}, {}},
    };
  }();
  return rules;
}

const QString& source_root() {
  // QStringLiteral works on a literal only, so the build has to define ORVANTA_SOURCE_DIR as a
  // quoted string.
  static const QString root = QStringLiteral(ORVANTA_SOURCE_DIR);
  return root;
}

const QSet<QString>& qt_widget_headers() {
  // This set is how a bare <QWidget> is told from a header of another Qt module. If the folder
  // were wrong and the set empty, such includes would pass unnoticed, which is why
  // NoForbiddenInclude first asserts that it holds something.
  static const QSet<QString> names = header_names(QStringLiteral(ORVANTA_QT_WIDGETS_INCLUDE_DIR));
  return names;
}

// One scan of src/ for all rows.
const std::vector<IncludeViolation>& source_violations() {
  // Kept for the whole process: the instances of NoForbiddenInclude filter this one result by row
  // instead of walking the tree again for each row.
  static const std::vector<IncludeViolation> found = scan_layout(source_root(), layout_rules(), qt_widget_headers());
  return found;
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique. "ui/panel" becomes "ui_panel", so two rows that differ only in "/" against "_" would
// clash.
std::string row_name(const ::testing::TestParamInfo<LayoutRule>& info) {
  QString name = info.param.folder;
  return name.replace('/', '_').toStdString();
}

// ---------------------------------------------------------------------------
// src/ against the table

class SourceLayoutTest : public ::testing::TestWithParam<LayoutRule> {};

TEST_P(SourceLayoutTest, NoForbiddenInclude) {
  ASSERT_FALSE(qt_widget_headers().isEmpty()) << "no headers in " << ORVANTA_QT_WIDGETS_INCLUDE_DIR;
  const LayoutRule& row = GetParam();
  for (const auto& v : source_violations()) {
    // A violation carries the folder of the row that judged it, so a file in a subfolder without a
    // row is reported under the row of its ancestor.
    if (v.rule != row.folder) continue;
    const std::string file = QDir(source_root()).filePath(v.file).toStdString();
    // The failure is placed at the offending include itself and does not end the test, so one run
    // lists the row's violations together.
    ADD_FAILURE_AT(file.c_str(), v.line) << "src/" << v;
  }
}

TEST_P(SourceLayoutTest, FolderHoldsSources) {
  const LayoutRule& row = GetParam();
  bool found = false;
  // Sources in a subfolder are enough, since path_within accepts a folder or anything below it. A
  // row left behind after its folder was renamed or emptied fails here.
  for (const QString& f : source_folders(source_root())) found = found || path_within(f, row.folder);
  EXPECT_TRUE(found) << "the row of " << row.folder.toStdString() << " names no folder with sources under src/";
}

// A misspelt entry would match nothing and keep nothing out.
TEST_P(SourceLayoutTest, EveryEntryNamesAFolderOfSrc) {
  const LayoutRule& row = GetParam();
  for (const QString& e : row.forbidden + row.allowed) {
    // QT_WIDGETS stands for a Qt module and has no directory under src/, so the check below would
    // reject it wrongly.
    if (e == QT_WIDGETS) continue;
    EXPECT_TRUE(QFileInfo(QDir(source_root()).filePath(e)).isDir())
        << "row " << row.folder.toStdString() << ": entry " << e.toStdString() << " is no folder of src/";
  }
}

// The header need not exist, because forbidding_entry judges the path as text. The test matters
// most for ui/panel and ui/symbols: their rows forbid the whole of ui, and without the more
// specific allowed entries they would reject their own headers.
TEST_P(SourceLayoutTest, OwnFolderStaysIncludable) {
  const LayoutRule& row = GetParam();
  EXPECT_TRUE(forbidding_entry(row, row.folder + "/any.h").isNull())
      << "row " << row.folder.toStdString() << " forbids its own headers through "
      << forbidding_entry(row, row.folder + "/any.h").toStdString();
}

// Makes one instance of each SourceLayoutTest case per row, with the row's folder at the end of
// the test name, such as ui_panel.
INSTANTIATE_TEST_SUITE_P(Rows, SourceLayoutTest, ::testing::ValuesIn(layout_rules()), row_name);

// The counterpart of FolderHoldsSources: there a row must have sources, here sources must have a
// row. Since ui has no row, a new ui/<feature> folder shows up here until the table gets one.
TEST(SourceLayout, EverySourceFolderHasARow) {
  const QStringList uncovered = uncovered_folders(source_root(), layout_rules());
  EXPECT_TRUE(uncovered.isEmpty()) << "folders of src/ without a row in the layout table: "
                                   << uncovered.join(", ").toStdString();
}

// The layer edges that must never be dropped from the table, planted one at a
// time into a tree of their own and judged by the real rows.
TEST(SourceLayout, TableRejectsTheLayerBreaks) {
  struct Case {
    QString folder;
    QString include;
    QString entry;
  };
  // The third column is the entry that decides, not the folder included. The same main_window.h is
  // caught by "ui" from widgets, whose row forbids all of ui, but by "ui/window" from ui/settings,
  // whose row names just that folder.
  const std::vector<Case> cases = {
      {"widgets", "\"ui/window/main_window.h\"", "ui"},
      {"ui/panel", "\"ui/window/main_window.h\"", "ui"},
      {"ui/symbols", "\"ui/window/main_window.h\"", "ui"},
      {"ui/panel", "\"ui/alerts/alert_editor.h\"", "ui"},
      {"ui/settings", "\"ui/window/main_window.h\"", "ui/window"},
      {"ui/window", "\"bootstrap/startup.h\"", "bootstrap"},
      {"ui/history", "\"bootstrap/startup.h\"", "bootstrap"},
      {"core", "\"storage/candle_store.h\"", "storage"},
      {"storage", "\"widgets/combo.h\"", "widgets"},
      {"feeds", "\"ui/panel/chart_panel.h\"", "ui"},
      {"auth", "\"feeds/feed.h\"", "feeds"},
      {"charting/canvas", "\"charting/view/native_chart_view.h\"", "charting/view"},
      {"charting/view", "\"charting/drawing_tools/chart_drawing_tools.h\"", "charting/drawing_tools"},
      {"charting/view", "\"charting/trading/chart_trading.h\"", "charting/trading"},
      {"charting/drawing_tools", "\"charting/trading/chart_trading.h\"", "charting/trading"},
      {"charting/trading", "\"charting/native/chart_factory.h\"", "charting/native"},
      {"charting/native", "\"ui/panel/chart_panel.h\"", "ui"},
      {"charting/drawings", "\"widgets/combo.h\"", "widgets"},
      {"charting/drawings", "\"charting/canvas/plot_item.h\"", "charting/canvas"},
      {"charting/drawings", "<QWidget>", QT_WIDGETS},
      {"trading/demo", "\"trading/proxy/proxy_client.h\"", "trading/proxy"},
      {"trading/backends", "<QtWidgets/QDialog>", QT_WIDGETS},
  };
  // A fixed set keeps these cases independent of the Qt installation that the real scan reads.
  const QSet<QString> widget_headers = {"QWidget", "QDialog"};
  for (const auto& c : cases) {
    SCOPED_TRACE((c.folder + " including " + c.include).toStdString());
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    const QString file = c.folder + "/planted.cpp";
    // The included file is not created, so nothing is found beside the source and the path is
    // judged as written, from the root. The harmless first line makes the expected line number 2,
    // which shows that lines are counted and not just includes that match.
    write_test_file(tree.filePath(file), ("#include <vector>\n#include " + c.include + "\n").toUtf8());
    const auto found = scan_layout(tree.path(), layout_rules(), widget_headers);
    ASSERT_EQ(found.size(), 1u) << describe(found);
    EXPECT_EQ(found[0].file, file);
    EXPECT_EQ(found[0].line, 2);
    EXPECT_EQ(found[0].include, c.include);
    EXPECT_EQ(found[0].rule, c.folder);
    EXPECT_EQ(found[0].entry, c.entry);
  }
}

// ---------------------------------------------------------------------------
// The scanner on trees of its own

struct TreeFile {
  QString path;
  QByteArray text;
};

// The tree is deleted on return; the result outlives it because it holds text and line numbers,
// not open files. The check of the tree uses EXPECT_TRUE since GoogleTest's ASSERT macros cannot
// be used in a function that returns a value.
std::vector<IncludeViolation> scan_tree(const std::vector<TreeFile>& files, const std::vector<LayoutRule>& rules,
                                        const QSet<QString>& widget_headers = {}) {
  QTemporaryDir tree;
  EXPECT_TRUE(tree.isValid());
  for (const auto& f : files) write_test_file(tree.filePath(f.path), f.text);
  return scan_layout(tree.path(), rules, widget_headers);
}

TEST(IncludeScan, ReportsThePlantedIncludeAndNothingThatOnlyLooksLikeOne) {
  const std::vector<LayoutRule> rules = {{"low", {"high"}, {}}, {"high", {}, {}}};
  const QByteArray text =
      "// #include \"high/top.h\"\n"
      "/* #include \"high/top.h\" */\n"
      "#include \"low/base.h\"\n"
      "const char* a = \"#include \\\"high/top.h\\\"\";\n"
      "const char* b =\n"
      "    \"#include <high/top.h>\";\n"
      "  #include \"high/top.h\"  // planted\n"
      "#include \"highway/road.h\"\n";
  const auto found = scan_tree({{"low/base.h", "#pragma once\n"}, {"low/user.cpp", text}}, rules);
  const std::vector<IncludeViolation> expected = {
      {"low/user.cpp", 7, "\"high/top.h\"", "high/top.h", "low", "high"}};
  EXPECT_EQ(found, expected) << describe(found);
}

TEST(IncludeScan, JudgesEachIncludeByTheMostSpecificRowAndEntry) {
  // The gate row nests three levels: zone is forbidden, zone/open allowed, zone/open/shut
  // forbidden again. All three contain zone/open/shut/s.h, and the longest one decides.
  const std::vector<LayoutRule> rules = {
      {"app", {"top"}, {}},
      {"app/free", {}, {}},
      {"gate", {"zone", "zone/open/shut"}, {"zone/open"}},
      {"top", {}, {}},
      {"zone", {}, {}},
  };
  struct Case {
    const char* name;
    QString file;
    QByteArray line;
    QString entry;  // null: no violation
  };
  const std::vector<Case> cases = {
      {"row of the folder", "app/a.cpp", "#include \"top/t.h\"", "top"},
      {"subfolder takes its parent's row", "app/deep/er/a.cpp", "#include \"top/t.h\"", "top"},
      {"own row of a subfolder wins", "app/free/a.cpp", "#include \"top/t.h\"", {}},
      {"prefix stops at a folder boundary", "app/a.cpp", "#include \"topping/t.h\"", {}},
      {"a file, not a folder, of the same name", "app/a.cpp", "#include \"top.h\"", {}},
      {"allowed inside forbidden", "gate/g.cpp", "#include \"zone/open/o.h\"", {}},
      {"forbidden inside allowed", "gate/g.cpp", "#include \"zone/open/shut/s.h\"", "zone/open/shut"},
      {"rest of a forbidden folder", "gate/g.cpp", "#include \"zone/other/o.h\"", "zone"},
      {"angle brackets count", "app/a.cpp", "#include <top/t.h>", "top"},
      {"blanks after the hash", "app/a.cpp", "\t#  include   \"top/t.h\"", "top"},
      {"dots in the path", "app/a.cpp", "#include \"app/../top/t.h\"", "top"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = scan_tree({{c.file, "#pragma once\n" + c.line + "\n"}}, rules);
    // Null, not just empty, marks a case without a violation; the {} in the table gives a null
    // string.
    if (c.entry.isNull()) {
      EXPECT_TRUE(found.empty()) << describe(found);
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << describe(found);
    EXPECT_EQ(found[0].file, c.file);
    EXPECT_EQ(found[0].line, 2);
    EXPECT_EQ(found[0].entry, c.entry);
  }
}

// A quoted include looks beside its source first, so "demo/x.h" in trading/
// is trading/demo/x.h and "../window/w.h" in ui/panel is ui/window/w.h.
TEST(IncludeScan, JudgesQuotedIncludesByTheFileTheyFindBesideTheSource) {
  const std::vector<LayoutRule> rules = {
      {"trading", {"trading/demo"}, {}},
      {"trading/demo", {}, {}},
      {"ui/panel", {"ui/window"}, {}},
      {"ui/window", {}, {}},
  };
  // The first two files exist only to be found. demo/absent.h has no such file beside
  // trading/keys.cpp, so it stays "demo/absent.h", which the entry trading/demo does not contain,
  // and yields no violation.
  const std::vector<TreeFile> files = {
      {"trading/demo/broker.h", "#pragma once\n"},
      {"ui/window/w.h", "#pragma once\n"},
      {"trading/keys.cpp", "#include \"demo/broker.h\"\n#include \"demo/absent.h\"\n"},
      {"ui/panel/p.cpp", "#include \"../window/w.h\"\n"},
  };
  const auto found = scan_tree(files, rules);
  const std::vector<IncludeViolation> expected = {
      {"trading/keys.cpp", 1, "\"demo/broker.h\"", "trading/demo/broker.h", "trading", "trading/demo"},
      {"ui/panel/p.cpp", 1, "\"../window/w.h\"", "ui/window/w.h", "ui/panel", "ui/window"},
  };
  EXPECT_EQ(found, expected) << describe(found);
}

TEST(IncludeScan, TellsWidgetHeadersFromOtherQtHeaders) {
  const std::vector<LayoutRule> rules = {{"model", {QT_WIDGETS}, {}}};
  const QByteArray text =
      "#include <QColor>\n"
      "#include <QWidget>\n"
      "#include <qwidget.h>\n"
      "#include <QtWidgets/QDialog>\n"
      "#include <QtGui/QPainterPath>\n"
      "#include <vector>\n";
  // QColor and QPainterPath are not in this set and are let through. The listed names are reported
  // below as QtWidgets/<name> with their spelling kept, so <qwidget.h> resolves to
  // QtWidgets/qwidget.h.
  const auto found = scan_tree({{"model/m.cpp", text}}, rules, {"QWidget", "qwidget.h", "QDialog"});
  const std::vector<IncludeViolation> expected = {
      {"model/m.cpp", 2, "<QWidget>", "QtWidgets/QWidget", "model", QT_WIDGETS},
      {"model/m.cpp", 3, "<qwidget.h>", "QtWidgets/qwidget.h", "model", QT_WIDGETS},
      {"model/m.cpp", 4, "<QtWidgets/QDialog>", "QtWidgets/QDialog", "model", QT_WIDGETS},
  };
  EXPECT_EQ(found, expected) << describe(found);
}

TEST(IncludeScan, NamesFolderLineAndIncludeInItsMessage) {
  const IncludeViolation v{"ui/panel/p.cpp", 12, "\"../window/w.h\"", "ui/window/w.h", "ui/panel", "ui/window"};
  EXPECT_EQ(describe({v}, "src/"),
            "  src/ui/panel/p.cpp:12: #include \"../window/w.h\"  (ui/panel must not include ui/window; "
            "resolves to ui/window/w.h)\n");
}

TEST(IncludeScan, ListsSourceFoldersThatNoRowCovers) {
  const std::vector<LayoutRule> rules = {{"a", {}, {}}, {"b/inner", {}, {}}};
  QTemporaryDir tree;
  ASSERT_TRUE(tree.isValid());
  // A row covers downwards only: b/inner has one, but b/loose.cpp lies in b itself, which has
  // none. The .inc file makes c a source folder, while the .txt and .qss files make none of theirs
  // one.
  for (const char* f : {"a/x.h", "a/sub/y.cpp", "b/inner/z.h", "b/loose.cpp", "c/w.inc", "top.cpp",
                        "notes/readme.txt", "theme/qss/base.qss"})
    write_test_file(tree.filePath(f), "\n");
  ASSERT_TRUE(QDir(tree.path()).mkpath("empty"));
  // The root, which holds top.cpp, is listed as "."; the directory without files does not appear.
  EXPECT_EQ(uncovered_folders(tree.path(), rules), (QStringList{".", "b", "c"}));
}

}  // namespace
}  // namespace orvanta::test::layout
