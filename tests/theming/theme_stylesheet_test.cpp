/*
 * Follows a look from its QSS template parts to the screen: the embedded default against its
 * sources and tokens, override parts, the inspection files written on rendering, Qt's own parsing,
 * and finally grabbed pixels. The fixture gives each test a temporary HOME and an override folder
 * that does not exist yet; a .qss file put there by write_part takes the place of the embedded
 * default. The override setting, the application's sheet and the message handler are process-wide,
 * so each is put back after use.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QComboBox>
#include <QSpinBox>
#include <QDateTimeEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QGroupBox>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QCheckBox>
#include <QScrollBar>
#include <QStyle>
#include <gtest/gtest.h>

#include "core/json_text.h"
#include "core/runtime_assets.h"
#include "support/qt_printers.h"
#include "support/temp_home.h"
#include "theming/theme_apply.h"
#include "theming/theme_stylesheet.h"
#include "theming/theme_tokens.h"

namespace orvanta::test {
namespace {

// In name order, which is also the order of joining. Between rules of equal weight the later one
// wins in QSS, so a change of order can change the look.
const QStringList DEFAULT_PARTS = {"00_base.qss",    "10_menus.qss",   "10_widgets.qss", "20_dialogs.qss",
                                   "20_widgets.qss", "30_dialogs.qss", "30_tables.qss",  "40_charts.qss",
                                   "90_dark.qss",    "90_light.qss"};

// A temporary home, and an override folder that starts out missing so the
// embedded default is in force.
class ThemeStylesheetTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test works with an invalid
  // folder.
  void SetUp() override {
    ASSERT_TRUE(override_root_.isValid());
    set_qss_override_dir_for_tests(override_dir());
  }
  void TearDown() override {
    // Runs before the fixture's members are destroyed, so the setting never outlives the folder it
    // names.
    set_qss_override_dir_for_tests(std::nullopt);
    qApp->setStyleSheet(QString());
  }
  // A child of the temporary folder, not the folder itself, so that it is missing until write_part
  // creates it.
  QString override_dir() const { return QDir(override_root_.path()).filePath(QStringLiteral("qss")); }
  void write_part(const QString& name, const QByteArray& text) {
    write_test_file(QDir(override_dir()).filePath(name), text);
  }
  QString data_file(const char* name) const { return QDir(home_.data_dir()).filePath(QString::fromLatin1(name)); }

  TempHome home_;
  QTemporaryDir override_root_;
};

// An unreadable file gives an empty string, which the caller's check reports with the part's name.
QString read_source_part(const QString& name) {
  QFile f(QDir(QStringLiteral(ORVANTA_QSS_SOURCE_DIR)).filePath(name));
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}

// Rebuilds the embedded text from the sources: each part loses its trailing newlines, a blank line
// goes between parts and one newline ends the whole. Parts "a\n\n" and "b\n" give "a\n\nb\n".
TEST_F(ThemeStylesheetTest, TheEmbeddedDefaultUnpacksToTheTenPartsInOrder) {
  const QString embedded = embedded_default_template();
  ASSERT_FALSE(embedded.isEmpty());
  QStringList expected;
  for (const QString& name : DEFAULT_PARTS) {
    QString text = read_source_part(name);
    ASSERT_FALSE(text.isEmpty()) << name.toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("/* ") + name + QStringLiteral(" */"))) << name.toStdString();
    while (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    expected << text;
  }
  EXPECT_EQ(embedded, expected.join(QStringLiteral("\n\n")) + QLatin1Char('\n'));
  // Without an override folder the default is the one part.
  EXPECT_EQ(load_template_parts(), QStringList{embedded});
}

// Comparing sets works both ways: a token the default no longer uses fails the test, and so does a
// placeholder that no token answers to.
TEST_F(ThemeStylesheetTest, TheDefaultUsesEveryTokenButFiveAndNoOtherPlaceholder) {
  QSet<QString> used;
  // Captures the name between the braces: "${fg}" gives "fg".
  static const QRegularExpression placeholder(QStringLiteral("\\$\\{([^}]*)\\}"));
  auto it = placeholder.globalMatch(embedded_default_template());
  while (it.hasNext()) used.insert(it.next().captured(1));
  QSet<QString> expected;
  for (const QString& key : tokens_for(QStringLiteral("dark")).keys()) expected.insert(key);
  for (const char* unused : {"mode", "accent", "border_hover", "fg_muted", "input_placeholder"}) {
    expected.remove(QString::fromLatin1(unused));
  }
  // The 70 tokens less the five above. The fixed number also catches a new token that comes with a
  // placeholder of its own.
  EXPECT_EQ(expected.size(), 65);
  EXPECT_EQ(used, expected);
}

TEST_F(ThemeStylesheetTest, BothLooksRenderEveryPlaceholderAndWriteTheInspectionFiles) {
  for (const char* mode : {"dark", "light"}) {
    SCOPED_TRACE(mode);
    const QString sheet = render_stylesheet(QString::fromLatin1(mode));
    // An unknown name stays in the sheet as written, so the absence of "${" shows that each
    // placeholder found its token.
    EXPECT_FALSE(sheet.contains(QStringLiteral("${")));
    const ThemeTokens tokens = tokens_for(QString::fromLatin1(mode));
    EXPECT_TRUE(sheet.contains(QStringLiteral("image: url(") + *tokens.value(QStringLiteral("icon_combo_arrow")) + ")"));
    EXPECT_TRUE(sheet.contains(QStringLiteral("color: ") + *tokens.value(QStringLiteral("fg")) + ";"));

    EXPECT_EQ(QString::fromUtf8(read_test_file(data_file(LAST_STYLESHEET_FILE_NAME))), sheet);
    const QByteArray json = read_test_file(data_file(LAST_THEME_TOKENS_FILE_NAME));
    // Looks at the raw bytes, because parsing would lose the indentation and line breaks.
    EXPECT_TRUE(json.startsWith(QByteArray("{\n  \"mode\": \"") + mode + "\",\n"));
    const std::optional<Json> parsed = json_parse(std::string_view(json.constData(), json.size()));
    ASSERT_TRUE(parsed && parsed->is_object());
    ASSERT_EQ(parsed->size(), 70u);
    int i = 0;
    for (const auto& [name, value] : parsed->items()) {
      // The index moves through the token list in step with the JSON, so the order of the names is
      // checked along with their values.
      const auto& [token, token_value] = tokens.entries()[static_cast<size_t>(i++)];
      EXPECT_EQ(QString::fromStdString(name), token);
      EXPECT_EQ(QString::fromStdString(value.get<std::string>()), token_value);
    }
  }
}

TEST_F(ThemeStylesheetTest, OverridePartsJoinInNameOrderAndKeepUnknownPlaceholders) {
  write_part(QStringLiteral("b.qss"), "QLabel { color: ${fg}; }");
  write_part(QStringLiteral("a.qss"), "QWidget { background: ${bg_window}; border: ${no_such_token}; }\n");
  write_part(QStringLiteral("notes.txt"), "QWidget { color: red; }");
  write_part(QStringLiteral("c.qss"), "");  // an empty part still counts
  EXPECT_EQ(load_template_parts().size(), 3);
  // a.qss comes first though it was written second, and notes.txt is left out. Its own newline
  // plus the two that join parts make three; the last two newlines join the empty c.qss, and
  // nothing is added at the end.
  EXPECT_EQ(render_stylesheet(QStringLiteral("light")),
            QStringLiteral("QWidget { background: #ffffff; border: ${no_such_token}; }\n\n\n"
                           "QLabel { color: #111827; }\n\n"));
}

// Parts that exist but hold only white space do not fall back to the embedded default: the result
// is a sheet with nothing but a comment, and it is written to the inspection file as well.
TEST_F(ThemeStylesheetTest, BlankPartsGiveTheEmptyMarkerSheet) {
  write_part(QStringLiteral("a.qss"), "   \n");
  write_part(QStringLiteral("b.qss"), "");
  const QString sheet = render_stylesheet(QStringLiteral("dark"));
  EXPECT_EQ(sheet, QStringLiteral("/* QSS_EMPTY: no qss parts found (filesystem + embedded failed) */\n"));
  EXPECT_EQ(QString::fromUtf8(read_test_file(data_file(LAST_STYLESHEET_FILE_NAME))), sheet);
}

// The folder exists here, unlike in the fixture's starting state, but only .qss files count as
// parts.
TEST_F(ThemeStylesheetTest, AnOverrideFolderWithoutPartsLeavesTheDefault) {
  write_part(QStringLiteral("readme.txt"), "nothing here");
  EXPECT_EQ(load_template_parts(), QStringList{embedded_default_template()});
}

TEST_F(ThemeStylesheetTest, AnUnwritableDataFolderStillRenders) {
  // The data folder's place is taken by a file: nothing can be written.
  write_test_file(home_.data_dir(), "not a folder");
  const QString sheet = render_stylesheet(QStringLiteral("dark"));
  EXPECT_TRUE(sheet.contains(QStringLiteral("#FFD54A")));
  // The failed write must also leave the file in the folder's place untouched.
  EXPECT_EQ(read_test_file(home_.data_dir()), QByteArray("not a folder"));
}

// ---- Qt reads the rendered sheets ---------------------------------------

QStringList g_warnings;
// qInstallMessageHandler takes a plain function pointer, which can carry no state, so the texts go
// to a global list. Debug and info messages are dropped.
void collect(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type != QtDebugMsg && type != QtInfoMsg) g_warnings << text;
}

// One of each widget kind the sheet styles.
std::unique_ptr<QWidget> widget_zoo() {
  auto root = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(root.get());
  // Adding a widget to the layout makes it a child of `root`, so the returned pointer owns the
  // whole tree.
  layout->addWidget(new QMenuBar);
  layout->addWidget(new QPushButton(QStringLiteral("push")));
  auto* tool = new QToolButton;
  // Properties and object names like this one are what selectors can match. They are set before
  // the sheet arrives, so the first polish already sees them.
  tool->setProperty("role", QStringLiteral("textToggle"));
  layout->addWidget(tool);
  layout->addWidget(new QLineEdit);
  layout->addWidget(new QSpinBox);
  auto* dt = new QDateTimeEdit;
  dt->setObjectName(QStringLiteral("replySpecificDateTime"));
  layout->addWidget(dt);
  auto* combo = new QComboBox;
  combo->setObjectName(QStringLiteral("mainPlanCombo"));
  combo->setEditable(true);
  combo->addItem(QStringLiteral("x"));
  layout->addWidget(combo);
  layout->addWidget(new QCheckBox(QStringLiteral("c")));
  auto* tabs = new QTabWidget;
  tabs->addTab(new QWidget, QStringLiteral("t"));
  layout->addWidget(tabs);
  layout->addWidget(new QTableWidget(2, 2));
  layout->addWidget(new QListWidget);
  layout->addWidget(new QGroupBox(QStringLiteral("g")));
  layout->addWidget(new QScrollBar(Qt::Vertical));
  auto* loading = new QLabel(QStringLiteral("loading"));
  loading->setObjectName(QStringLiteral("loadingLabel"));
  layout->addWidget(loading);
  return root;
}

TEST_F(ThemeStylesheetTest, QtParsesBothRenderedSheets) {
  struct Case {
    const char* name;
    QString sheet;
    bool parses;
  };
  const Case cases[] = {
      {"dark", render_stylesheet(QStringLiteral("dark")), true},
      {"light", render_stylesheet(QStringLiteral("light")), true},
      // The detector itself: a broken sheet does warn.
      {"broken", QStringLiteral("QWidget { color: red; "), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_warnings.clear();
    // Installed after the list is cleared and taken out before the checks, so the list holds what
    // this case caused and test output goes its usual way.
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    auto zoo = widget_zoo();
    zoo->setStyleSheet(c.sheet);
    zoo->resize(400, 900);
    // The zoo is never shown, and showing is what normally polishes a widget, so it is asked for
    // here.
    for (QWidget* w : zoo->findChildren<QWidget*>()) w->ensurePolished();
    zoo->ensurePolished();
    (void)zoo->grab();
    qInstallMessageHandler(previous);
    // Only messages that mention parsing count; other warnings do not decide the result.
    const bool warned = !g_warnings.filter(QStringLiteral("parse"), Qt::CaseInsensitive).isEmpty();
    EXPECT_EQ(warned, !c.parses) << g_warnings.join(QStringLiteral("\n")).toStdString();
  }
}

// ---- pixels -----------------------------------------------------------------

int distance(QColor a, QColor b) {
  // The largest difference in one channel, so a tolerance bounds all three: (60, 8, 11) and (62,
  // 8, 10) are 2 apart.
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

TEST_F(ThemeStylesheetTest, GrabbedPixelsShowTheTokens) {
  struct Case {
    const char* mode;
    QColor button;   // btn_bg over bg_window
    QColor overlay;  // rgba(120,0,0,0.45) over bg_window
  };
  // The overlay colours are blends of 0.45 overlay and 0.55 window. Dark red is 0.45 * 120 + 0.55
  // * 11 = 60.05, so 60; light red is 54 + 0.55 * 255 = 194.25, so 194.
  const Case cases[] = {
      {"dark", QColor(0x19, 0x1d, 0x22), QColor(60, 8, 11)},
      {"light", QColor(0xf0, 0xf0, 0xf0), QColor(194, 140, 140)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    apply_theme(qApp, QString::fromLatin1(c.mode));
    EXPECT_EQ(qApp->property("theme").toString(), QString::fromLatin1(c.mode));

    QWidget root;
    root.setFixedSize(300, 200);
    // No text on the buttons: the centre pixel read below would otherwise hit a letter.
    auto* plain = new QPushButton(&root);
    plain->setGeometry(10, 10, 80, 30);
    auto* danger = new QPushButton(&root);
    danger->setProperty("role", QStringLiteral("danger"));
    danger->setGeometry(110, 10, 80, 30);
    auto* overlay = new QWidget(&root);
    overlay->setObjectName(QStringLiteral("fullLoadingOverlay"));
    overlay->setProperty("state", QStringLiteral("error"));
    overlay->setGeometry(10, 100, 100, 60);
    auto* idle = new QWidget(&root);
    idle->setObjectName(QStringLiteral("fullLoadingOverlay"));
    idle->setProperty("state", QStringLiteral("idle"));
    idle->setGeometry(150, 100, 100, 60);
    const QImage image = root.grab().toImage();
    // The std::string makes this compare characters; two bare char pointers would compare
    // addresses.
    const QColor window = QColor::fromString(c.mode == std::string("dark") ? "#0b0f14" : "#ffffff");

    EXPECT_LE(distance(image.pixelColor(50, 25), c.button), 1) << image.pixelColor(50, 25).name().toStdString();
    // x = 110 is the button's leftmost column, so this reads its border halfway down, with a wider
    // tolerance than the flat areas get.
    EXPECT_LE(distance(image.pixelColor(110, 25), QColor(0xEF, 0x44, 0x44)), 8)
        << image.pixelColor(110, 25).name().toStdString();
    EXPECT_LE(distance(image.pixelColor(60, 130), c.overlay), 3) << image.pixelColor(60, 130).name().toStdString();
    // Without a state the overlay is only the window ground.
    EXPECT_LE(distance(image.pixelColor(200, 130), window), 1) << image.pixelColor(200, 130).name().toStdString();
    EXPECT_LE(distance(image.pixelColor(5, 190), window), 1);
  }
}

}  // namespace
}  // namespace orvanta::test

namespace orvanta::test {
namespace {

// A second application of the same look re-polishes every widget, so a
// property set since the last one takes effect.
TEST_F(ThemeStylesheetTest, ApplyingTheSameLookAgainRepolishesEveryWidget) {
  apply_theme(qApp, QStringLiteral("light"));
  QWidget root;
  root.setFixedSize(120, 60);
  auto* button = new QPushButton(&root);
  button->setGeometry(10, 10, 80, 30);
  // Polishing now settles the button's rules while it has no role, so the property set next has no
  // effect until something polishes it again.
  root.ensurePolished();
  button->ensurePolished();
  button->setProperty("role", QStringLiteral("danger"));  // no re-polish of its own
  // Shows that the border is not red yet; without this the last check could pass with no re-polish
  // at all.
  EXPECT_GT(distance(root.grab().toImage().pixelColor(10, 25), QColor(0xEF, 0x44, 0x44)), 40);

  // Spaces and capitals around the name do not matter: the sheet must equal the one rendered for
  // "light".
  apply_theme(qApp, QStringLiteral(" LIGHT "));
  EXPECT_EQ(qApp->styleSheet(), render_stylesheet(QStringLiteral("light")));
  EXPECT_LE(distance(root.grab().toImage().pixelColor(10, 25), QColor(0xEF, 0x44, 0x44)), 8);
}

}  // namespace
}  // namespace orvanta::test
