/*
 * Checks how packaged assets reach the data folder and how one asset is looked up.
 * ensure_runtime_assets takes each asset folder from the package roots and returns the destination
 * paths it copied; the resolve functions search the same roots, with the data folder first for the
 * runtime variant. The fixture replaces the root list with two temporary folders and must lift
 * that override afterwards. The tests without the fixture rely on this, because they read the
 * assets shipped with the program.
 */
#include "core/runtime_assets.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include "core/json_text.h"
#include "core/state_store_fixture.h"
#include "support/temp_home.h"

namespace orvanta {
namespace {

using test::write_test_file;

// A file that cannot be opened gives a marker text, so it is not mistaken for one that exists and
// is empty.
QByteArray read_file(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Two package roots in temporary folders and a fresh data folder.
class RuntimeAssetsTest : public test::TempHomeTest {
 protected:
  // The first root has icons and the chart panel folder, the second only sounds, so a complete
  // copy has to draw on both.
  void SetUp() override {
    package_ = QDir(first_.path()).filePath("assets");
    beside_exe_ = QDir(second_.path()).filePath("assets");
    set_packaged_asset_roots_for_tests(QStringList{package_, beside_exe_});
    write_test_file(pkg("icons/nexo.svg"), "<svg>nexo</svg>");
    write_test_file(pkg("icons/sub/deep.png"), "PNGDATA");
    write_test_file(pkg("default-chart-panel/default.json"), "{\"light\": {}}");
    write_test_file(exe("sounds/alert1.wav"), "RIFFwave");
  }
  void TearDown() override { set_packaged_asset_roots_for_tests(std::nullopt); }

  QString pkg(const QString& rel) const { return QDir(package_).filePath(rel); }
  QString exe(const QString& rel) const { return QDir(beside_exe_).filePath(rel); }
  QString data(const QString& rel) const { return QDir(temp_home_.data_dir()).filePath(rel); }

  QTemporaryDir first_;
  QTemporaryDir second_;
  QString package_;
  QString beside_exe_;
};

TEST_F(RuntimeAssetsTest, FirstStartCopiesEveryFolderWithItsStructure) {
  const QStringList copied = ensure_runtime_assets();
  // The comparison includes order: icons, then sounds, then default-chart-panel, which is not
  // alphabetical.
  EXPECT_EQ(copied, (QStringList{data("icons/nexo.svg"), data("icons/sub/deep.png"), data("sounds/alert1.wav"),
                                 data("default-chart-panel/default.json")}));
  EXPECT_EQ(read_file(data("icons/sub/deep.png")), "PNGDATA");
  EXPECT_EQ(read_file(data("sounds/alert1.wav")), "RIFFwave");
  // The copy takes over the modification time of its source instead of the time of copying.
  EXPECT_EQ(QFileInfo(data("icons/nexo.svg")).lastModified(), QFileInfo(pkg("icons/nexo.svg")).lastModified());
}

TEST_F(RuntimeAssetsTest, LaterStartsRestorePackagedFilesAndKeepUserFiles) {
  ensure_runtime_assets();
  struct Case {
    const char* name;
    std::function<void()> user_change;
    QStringList expected_copies;
  };
  // The cases run in turn on one data folder, each starting from what the previous one left. The
  // NEXO text has the same 15 bytes as the packaged one, so a comparison by size alone would miss
  // it.
  const Case cases[] = {
      {"unchanged start copies nothing", [] {}, {}},
      {"user-changed icon is restored", [&] { write_test_file(data("icons/nexo.svg"), "<svg>mine</svg>"); },
       {data("icons/nexo.svg")}},
      {"same size, other bytes is restored", [&] { write_test_file(data("icons/nexo.svg"), "<svg>NEXO</svg>"); },
       {data("icons/nexo.svg")}},
      {"deleted file comes back", [&] { QFile::remove(data("sounds/alert1.wav")); }, {data("sounds/alert1.wav")}},
      {"extra user file is kept", [&] { write_test_file(data("icons/custom.svg"), "<svg>custom</svg>"); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.user_change();
    EXPECT_EQ(ensure_runtime_assets(), c.expected_copies);
    EXPECT_EQ(read_file(data("icons/nexo.svg")), "<svg>nexo</svg>");
    EXPECT_EQ(read_file(data("sounds/alert1.wav")), "RIFFwave");
  }
  // The extra icon has no packaged counterpart, so restoring must neither overwrite nor delete it.
  EXPECT_EQ(read_file(data("icons/custom.svg")), "<svg>custom</svg>");
}

TEST_F(RuntimeAssetsTest, FirstRootWithAFolderWinsAndRootsAreDeduplicated) {
  // Both roots now have a sounds folder. The first root wins with the whole folder and nothing is
  // merged in, so alert2 lands while alert1 and alert3 from the second root stay out.
  write_test_file(pkg("sounds/alert2.wav"), "RIFFpkg");
  write_test_file(exe("sounds/alert3.wav"), "RIFFexe");
  // The same root is given with a trailing slash and in upper case. Whether the upper-case form
  // counts as a separate root is left open, so the checks below fix the two ends and a least size,
  // not an exact one.
  set_packaged_asset_roots_for_tests(QStringList{package_, package_ + "/", package_.toUpper(), beside_exe_});
  const QStringList roots = candidate_packaged_asset_roots();
  ASSERT_GE(roots.size(), 2);
  EXPECT_EQ(roots.front(), package_);
  EXPECT_EQ(roots.back(), beside_exe_);
  EXPECT_EQ(roots.count(package_), 1);

  // Folder names are trimmed and empty ones dropped, so this asks for sounds alone and icons is
  // not created.
  ensure_runtime_assets({QStringLiteral(" sounds "), QString()});
  EXPECT_TRUE(QFileInfo::exists(data("sounds/alert2.wav")));
  EXPECT_FALSE(QFileInfo::exists(data("sounds/alert1.wav")));
  EXPECT_FALSE(QFileInfo::exists(data("sounds/alert3.wav")));
  EXPECT_FALSE(QFileInfo::exists(data("icons")));
}

TEST_F(RuntimeAssetsTest, ACopyThatCannotLandLeavesNoPartialFileAndTheOthersLand) {
  // A folder where the icon should go: the rename over it fails.
  ASSERT_TRUE(QDir().mkpath(data("icons/nexo.svg/inside")));
  const QStringList copied = ensure_runtime_assets();
  EXPECT_FALSE(copied.contains(data("icons/nexo.svg")));
  EXPECT_TRUE(copied.contains(data("icons/sub/deep.png")));
  EXPECT_EQ(read_file(data("icons/sub/deep.png")), "PNGDATA");
  // The folder in the way belongs to the user and must survive the failed copy with its content.
  EXPECT_TRUE(QFileInfo(data("icons/nexo.svg/inside")).isDir());

  QStringList everything;
  // Hidden files are listed too, so a temporary file left behind under a dot name would also be
  // found.
  QDirIterator it(temp_home_.data_dir(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) everything << QDir(temp_home_.data_dir()).relativeFilePath(it.next());
  everything.sort();
  EXPECT_EQ(everything, (QStringList{"default-chart-panel/default.json", "icons/sub/deep.png", "sounds/alert1.wav"}));
}

TEST_F(RuntimeAssetsTest, NoRootsCreatesDataFolderOnly) {
  // An empty list means there are no roots at all, unlike nullopt, which lifts the override.
  set_packaged_asset_roots_for_tests(QStringList{});
  EXPECT_TRUE(ensure_runtime_assets().isEmpty());
  EXPECT_TRUE(QFileInfo(temp_home_.data_dir()).isDir());
}

TEST_F(RuntimeAssetsTest, ResolvingSingleAssets) {
  // The same icon is empty in the first root and filled in the second, so the lookup has to go on
  // past a file that exists but has no bytes.
  write_test_file(pkg("icons/empty.svg"), "");
  write_test_file(exe("icons/empty.svg"), "<svg>second root</svg>");
  write_test_file(data("icons/nexo.svg"), "");  // an empty user copy does not count
  write_test_file(data("icons/own.svg"), "<svg>own</svg>");
  struct Case {
    const char* name;
    QStringList parts;
    std::optional<QString> runtime;
    std::optional<QString> packaged;
  };
  // Parts are trimmed and blank ones skipped before joining, so " icons ", "" and "own.svg" lead
  // to icons/own.svg. That file exists only in the data folder, hence no packaged result. If no
  // part is left, the lookup gives no value instead of the root folder.
  const Case cases[] = {
      {"empty user copy passed over", {"icons", "nexo.svg"}, pkg("icons/nexo.svg"), pkg("icons/nexo.svg")},
      {"user copy preferred", {" icons ", "", "own.svg"}, data("icons/own.svg"), std::nullopt},
      {"empty packaged file never returned", {"icons", "empty.svg"}, exe("icons/empty.svg"), exe("icons/empty.svg")},
      {"folder is no file", {"icons", "sub"}, std::nullopt, std::nullopt},
      {"no parts", {" ", ""}, std::nullopt, std::nullopt},
      {"missing", {"icons", "nope.svg"}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resolve_runtime_asset(c.parts), c.runtime);
    EXPECT_EQ(resolve_packaged_asset(c.parts), c.packaged);
  }
}

TEST(RuntimeAssetsShipped, PackagedFoldersAndFilesExist) {
  // The program's own asset folder holds what start-up copies and reads.
  for (const char* rel : {"icons/nexo.svg", "icons/nexo_gold.svg", "icons/chevron_down.svg",
                          "icons/chevron_down_gold.svg", "icons/dock_close_tile.png", "icons/transparent_1px.png",
                          "default-chart-panel/default.json", "iana_timezones.txt"}) {
    SCOPED_TRACE(rel);
    // Here a single part carries the whole relative path, slashes included.
    EXPECT_TRUE(resolve_packaged_asset({QString::fromLatin1(rel)}).has_value());
  }
}

TEST(RuntimeAssetsShipped, ShippedFilesAreReadable) {
  const std::optional<QString> icon = resolve_packaged_asset({"icons", "nexo.svg"});
  ASSERT_TRUE(icon);
  // The folder is found through one known icon and then listed in full, so a newly added icon is
  // checked without changing this test.
  const QDir icons = QFileInfo(*icon).absoluteDir();
  const QStringList files = icons.entryList(QDir::Files, QDir::Name);
  for (const QString& name : files) {
    SCOPED_TRACE(name.toStdString());
    // Every dark-look icon has its light twin and the other way round.
    QString twin = name;
    // The name is mapped both ways: nexo_gold.svg gives nexo.svg, and nexo.svg gives nexo_gold.svg
    // with the ending put back by the captured group.
    if (twin.contains("_gold.")) twin.replace("_gold.", ".");
    else twin.replace(QRegularExpression("\\.(svg|png)$"), "_gold.\\1");
    // These two images serve both looks and have no twin. Another icon without one must be added
    // here.
    if (name != "dock_close_tile.png" && name != "transparent_1px.png") {
      EXPECT_TRUE(files.contains(twin));
    }
    // A null image means the file did not decode. For SVG files this also needs Qt's SVG image
    // plugin at run time.
    EXPECT_FALSE(QImage(icons.filePath(name)).isNull());
  }

  const std::optional<QString> defaults = resolve_packaged_asset({"default-chart-panel", "default.json"});
  ASSERT_TRUE(defaults);
  QFile defaults_file(*defaults);
  ASSERT_TRUE(defaults_file.open(QIODevice::ReadOnly));
  const std::optional<Json> panel = json_parse(defaults_file.readAll().toStdString());
  ASSERT_TRUE(panel && panel->is_object());
  EXPECT_EQ((*panel)["dark"]["backgroundColor"], "#0b0f14");
  EXPECT_EQ((*panel)["shared"]["defaultZoom"], 200);

  const std::optional<QString> zones = resolve_packaged_asset({"iana_timezones.txt"});
  ASSERT_TRUE(zones);
  QFile zones_file(*zones);
  ASSERT_TRUE(zones_file.open(QIODevice::ReadOnly));
  QStringList names;
  for (const QString& line : QString::fromUtf8(zones_file.readAll()).split('\n')) {
    const QString name = line.trimmed();
    // Blank lines and lines starting with # are not zone names.
    if (name.isEmpty() || name.startsWith('#')) continue;
    names << name;
  }
  EXPECT_GT(names.size(), 300);
  EXPECT_TRUE(names.contains("Asia/Tehran"));
  EXPECT_TRUE(names.contains("Europe/London"));
  QStringList sorted = names;
  sorted.sort(Qt::CaseSensitive);
  // The file must be kept in case-sensitive order, so a new zone belongs at its sorted place and
  // not at the end.
  EXPECT_EQ(names, sorted);
  // Each entry needs an area and a place, so a bare name such as UTC would fail.
  for (const QString& name : names) EXPECT_TRUE(name.contains('/')) << name.toStdString();
}

}  // namespace
}  // namespace orvanta
