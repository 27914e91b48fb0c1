/*
 * Checks how a change between the dark and light theme travels through a main window: into the
 * settings file, the application's "theme" property and style sheet, then the chart views, panels
 * and toolbar icons. The icon tests write one-colour SVG files into a user and a packaged folder
 * and read a pixel back to learn which file was chosen. An event filter catches the moment a
 * restyle begins, so that the disk can be inspected right then. The style sheet and the asset
 * roots outlive a single window, so they are reset after use. The last test judges grabbed pixels
 * of a shown window.
 */
#include <QApplication>
#include <QDir>
#include <QDynamicPropertyChangeEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "charting/view/native_chart_view.h"
#include "core/app_config.h"
#include "core/runtime_assets.h"
#include "core/settings_file.h"
#include "servers/server_panel.h"
#include "sim/sim_server_thread.h"
#include "support/qt_printers.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/window_data_servers.h"
#include "ui/window/window_menus.h"
#include "ui/window/window_theme.h"
#include "ui/window/window_workspace.h"
#include "ui/window/workspace_fixture.h"
#include "widgets/theme_toggle.h"

namespace orvanta::test {
namespace {

// A square SVG of one colour.
QByteArray svg(const char* colour) {
  return QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                    "<rect width=\"16\" height=\"16\" fill=\"") +
         colour + "\"/></svg>";
}

// Samples the centre of the 16x16 rendering, which is enough because svg() fills the whole square.
// A null icon gives an invalid QColor, which cannot be mistaken for a real colour.
QColor icon_colour(const QIcon& icon) {
  if (icon.isNull()) return QColor();
  return icon.pixmap(16, 16).toImage().pixelColor(8, 8);
}

// Runs a function the first time the application's "theme" property is set
// while the filter is installed: the first thing a restyle does.
class ThemePropertyWatch : public QObject {
 public:
  explicit ThemePropertyWatch(std::function<void()> on_first) : _on_first(std::move(on_first)) {
    // A filter on the application object sees the events of other objects too, hence the check for
    // qApp in eventFilter().
    qApp->installEventFilter(this);
  }
  ~ThemePropertyWatch() override { qApp->removeEventFilter(this); }
  bool fired = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Qt sends this event from inside setProperty(), once the new value is in place, so the
    // callback runs before the code that set the property goes on. Setting an equal value sends no
    // event.
    if (!fired && watched == qApp && event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "theme") {
      // Set before the call, so a further theme change made by the callback itself would not run
      // it again.
      fired = true;
      _on_first();
    }
    // The event is only observed; returning false lets it go on to its receiver.
    return false;
  }

 private:
  std::function<void()> _on_first;
};

// The window over a packaged asset folder of its own.
class WindowThemeTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    // A fatal failure here makes gtest skip the test body, while TearDown() still runs.
    ASSERT_TRUE(packaged_.isValid());
    set_packaged_asset_roots_for_tests(QStringList{packaged_.path()});
  }
  // The base teardown runs while the private asset roots are still in force. The style sheet
  // belongs to the application and not to the window, so it would otherwise carry over into the
  // next test.
  void TearDown() override {
    WorkspaceTest::TearDown();
    set_packaged_asset_roots_for_tests(std::nullopt);
    qApp->setStyleSheet(QString());
  }
  QString user_icon(const QString& name) const {
    return QDir(home_.data_dir()).filePath(QStringLiteral("icons/") + name);
  }
  QString packaged_icon(const QString& name) const {
    return QDir(packaged_.path()).filePath(QStringLiteral("icons/") + name);
  }
  // Reads the settings file from disk instead of asking the window, so it tells what has really
  // been written at that moment. A file that does not parse, is no object or has no "theme" gives
  // an empty string.
  QString stored_theme() const {
    const QByteArray bytes = read_test_file(settings_file_path());
    const auto parsed = json_parse(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (!parsed || !parsed->is_object() || !parsed->contains("theme")) return QString();
    return QString::fromStdString((*parsed)["theme"].get<std::string>());
  }

  QTemporaryDir packaged_;
};

TEST_F(WindowThemeTest, TheSwitchStoresTheModeBeforeAnythingIsRestyled) {
  MainWindow& w = window();
  ThemeToggle* toggle = w.menus()._theme_switch;
  ASSERT_NE(toggle, nullptr);
  // The rest of the test relies on starting dark: a switch that is already off would not toggle
  // below, and the watch would not fire.
  ASSERT_TRUE(toggle->isChecked());
  EXPECT_EQ(qApp->property("theme").toString(), QStringLiteral("dark"));

  QString stored_at_restyle;
  // The callback writes to stored_at_restyle by reference, so that string is declared first and
  // outlives the watch.
  ThemePropertyWatch watch([&] { stored_at_restyle = stored_theme(); });
  // The toggle is handled before setChecked() returns. Were the mode saved after the restyle, the
  // callback would still find the old setting on disk and the "light" check below would fail.
  toggle->setChecked(false);
  EXPECT_TRUE(watch.fired);
  EXPECT_EQ(stored_at_restyle, QStringLiteral("light"));
  EXPECT_EQ(w._theme, QStringLiteral("light"));
  EXPECT_EQ(qApp->property("theme").toString(), QStringLiteral("light"));
  EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("background: #ffffff;")));
  // Both inspection files are in the data folder.
  EXPECT_TRUE(read_test_file(QDir(home_.data_dir()).filePath(QStringLiteral("last_stylesheet.qss")))
                  .contains("#111827"));
  EXPECT_TRUE(read_test_file(QDir(home_.data_dir()).filePath(QStringLiteral("last_theme_tokens.json")))
                  .contains("\"mode\": \"light\""));

  // A second window has nothing but the stored setting to learn the mode from, so starting light
  // proves that the setting is read back.
  destroy_window();
  MainWindow& again = window();
  EXPECT_EQ(again._theme, QStringLiteral("light"));
  EXPECT_FALSE(again.menus()._theme_switch->isChecked());
  EXPECT_EQ(qApp->property("theme").toString(), QStringLiteral("light"));

  again.menus()._theme_switch->setChecked(true);
  EXPECT_EQ(stored_theme(), QStringLiteral("dark"));
  EXPECT_EQ(again._theme, QStringLiteral("dark"));
}

TEST_F(WindowThemeTest, EveryViewIsRethemedBeforeAnyPanel) {
  MainWindow& w = window();
  w.workspace()._activate_plan(add_plan(QStringLiteral("two"), QStringLiteral("HC2")));
  QList<ChartPanel*> open = panels(w);
  ASSERT_EQ(open.size(), 2);
  // The view of a panel is used through p->view below, so the chart body has to exist first.
  for (ChartPanel* p : open) ASSERT_TRUE(p->ensure_chart_body());
  // Puts both views into a known dark state; a "light" seen later can then come only from the
  // second apply_theme() call.
  w.theme().apply_theme(QStringLiteral("dark"));
  for (ChartPanel* p : open) ASSERT_EQ(p->view->_theme, QStringLiteral("dark"));

  // Each panel's own theme step, as it starts: every view must already be light.
  QList<QStringList> view_themes_at_step(open.size());
  QList<QMetaObject::Connection> watches;
  for (qsizetype i = 0; i < open.size(); ++i) {
    // The index is captured by value because the loop changes it; the lists are captured by
    // reference, so the connections must end before this test returns.
    watches << QObject::connect(open[i], &ChartPanel::theme_applying, [&, i](const QString& mode) {
      // Keeps just the first light step of a panel. With two panels, theming view and panel in
      // pairs would record {"light", "dark"} at the first panel's step instead of {"light",
      // "light"}.
      if (mode != QLatin1String("light") || !view_themes_at_step[i].isEmpty()) return;
      for (ChartPanel* p : open) view_themes_at_step[i] << p->view->_theme;
    });
  }
  // The leading space and the capital letter check that the mode is trimmed and lowercased before
  // use.
  w.theme().apply_theme(QStringLiteral(" Light"));
  for (const auto& c : watches) QObject::disconnect(c);
  for (qsizetype i = 0; i < open.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(view_themes_at_step[i], (QStringList{"light", "light"}));
  }
  for (ChartPanel* p : open) EXPECT_EQ(p->_theme_mode, QStringLiteral("light"));
  ASSERT_NE(w.data_servers().server_panel(), nullptr);
  EXPECT_EQ(w.data_servers().server_panel()->theme(), QStringLiteral("light"));
}

// In dark mode nexo_gold.svg comes before nexo.svg, in light mode nexo.svg comes first, but a
// usable file in the user folder beats the packaged folder whatever its name. In the first case a
// search by name first would find the packaged gold file and give blue; the expected red comes
// from the user's plain file.
TEST_F(WindowThemeTest, ThePlanManagerIconFollowsFolderOrderBeforeNameOrder) {
  struct Case {
    const char* name;
    const char* mode;
    std::vector<std::pair<const char*, QByteArray>> user;
    std::vector<std::pair<const char*, QByteArray>> packaged;
    QColor expected;  // invalid: the empty icon
  };
  const Case cases[] = {
      {"light user icon over packaged gold", "dark", {{"nexo.svg", svg("#ff0000")}}, {{"nexo_gold.svg", svg("#0000ff")}},
       QColor(255, 0, 0)},
      {"empty user gold passed over",
       "dark",
       {{"nexo.svg", svg("#ff0000")}, {"nexo_gold.svg", QByteArray()}},
       {{"nexo_gold.svg", svg("#0000ff")}},
       QColor(255, 0, 0)},
      {"names in order within one folder", "dark", {}, {{"nexo.svg", svg("#ff0000")}, {"nexo_gold.svg", svg("#0000ff")}},
       QColor(0, 0, 255)},
      {"light prefers the plain name", "light", {}, {{"nexo.svg", svg("#ff0000")}, {"nexo_gold.svg", svg("#0000ff")}},
       QColor(255, 0, 0)},
      {"nothing anywhere", "dark", {}, {}, QColor()},
  };
  MainWindow& w = window();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both folders are emptied so that no file of the previous case can win. The window is kept,
    // so apply_theme() has to look the files up again even when the mode stays "dark".
    QDir(QDir(home_.data_dir()).filePath(QStringLiteral("icons"))).removeRecursively();
    QDir(QDir(packaged_.path()).filePath(QStringLiteral("icons"))).removeRecursively();
    for (const auto& [name, bytes] : c.user) write_test_file(user_icon(QString::fromLatin1(name)), bytes);
    for (const auto& [name, bytes] : c.packaged) write_test_file(packaged_icon(QString::fromLatin1(name)), bytes);
    w.theme().apply_theme(QString::fromLatin1(c.mode));
    QPushButton* button = w.menus().manage_btn;
    EXPECT_EQ(button->iconSize(), QSize(18, 18));
    if (!c.expected.isValid()) {
      EXPECT_TRUE(button->icon().isNull());
    } else {
      EXPECT_EQ(icon_colour(button->icon()), c.expected);
    }
  }
}

TEST_F(WindowThemeTest, CornerButtonsTakeTheirVariantOrKeepTheirIcon) {
  MainWindow& w = window();
  WindowMenus& m = w.menus();
  write_test_file(packaged_icon(QStringLiteral("live_trades.svg")), svg("#00ff00"));
  write_test_file(packaged_icon(QStringLiteral("reply_gold.svg")), svg("#0000ff"));
  // The bytes are SVG although the name ends in .png, so red appears only if the image is decoded
  // by its content.
  write_test_file(user_icon(QStringLiteral("reply_project_gold.png")), svg("#ff0000"));  // a user file wins
  write_test_file(packaged_icon(QStringLiteral("replay_gold.svg")), svg("#ff00ff"));

  QPixmap marker(16, 16);
  marker.fill(Qt::yellow);
  const QIcon before(marker);
  m._live_trades_btn->setIcon(before);
  // Placeholder texts show that apply_theme() writes the captions itself.
  m._reply_btn->setText(QStringLiteral("x"));
  m._reply_action_btn->setText(QStringLiteral("y"));
  w.theme().apply_theme(QStringLiteral("dark"));

  // Copies of a QIcon share their cache key, so an equal key means the button still holds the
  // marker icon.
  EXPECT_EQ(m._live_trades_btn->icon().cacheKey(), before.cacheKey());  // no "_gold" variant anywhere
  EXPECT_EQ(icon_colour(m._reply_btn->icon()), QColor(255, 0, 0));
  EXPECT_EQ(m._reply_btn->iconSize(), QSize(16, 16));
  EXPECT_EQ(m._reply_btn->text(), QStringLiteral("backtest"));
  EXPECT_EQ(icon_colour(m._reply_action_btn->icon()), QColor(255, 0, 255));
  EXPECT_EQ(m._reply_action_btn->text(), QStringLiteral("Replay"));
  for (QToolButton* b : {m._symbol_list_btn, m._live_trades_btn, m._trade_history_btn, m._mm_setting_btn}) {
    EXPECT_EQ(b->size(), QSize(34, 26));
    EXPECT_TRUE(b->styleSheet().contains(QStringLiteral("rgba(255,213,74,140)")));
  }
  for (QLabel* divider : {m._reply_pipe, m._reply_pipe_sym, m._reply_pipe2}) {
    EXPECT_EQ(divider->styleSheet(), QStringLiteral("color: rgba(255,213,74,140); font-weight: 700; padding: 0px 4px;"));
  }

  w.theme().apply_theme(QStringLiteral("light"));
  // Light mode looks for the plain name, so the file that dark mode passed over now replaces the
  // yellow marker.
  EXPECT_EQ(icon_colour(m._live_trades_btn->icon()), QColor(0, 255, 0));
  EXPECT_EQ(m._live_trades_btn->iconSize(), QSize(24, 24));
  EXPECT_TRUE(m._mm_setting_btn->styleSheet().contains(QStringLiteral("rgba(0,0,0,46)")));
  EXPECT_TRUE(m._mm_setting_btn->styleSheet().contains(QStringLiteral("rgba(0,0,0,18)")));
  EXPECT_TRUE(m._reply_pipe->styleSheet().contains(QStringLiteral("rgba(0,0,0,46)")));
}

}  // namespace
}  // namespace orvanta::test

namespace orvanta::test {
namespace {

using WindowThemeSimTest = WorkspaceTest;

QColor menu_bar_ground(MainWindow& w) {
  // Menu bar geometry is relative to the window, as is the grabbed image, so the two match at a
  // device pixel ratio of 1. One pixel below the top edge lies above the menu titles, which leaves
  // plain background.
  const QImage image = w.grab().toImage();
  const QRect bar = w.menuBar()->geometry();
  return image.pixelColor(bar.center().x(), bar.top() + 1);
}

// A whole window against the simulator: the grabbed window shows the dark
// look, then the light one once the switch is clicked.
TEST_F(WindowThemeSimTest, FlippingTheSwitchOnAShownWindowChangesItsLook) {
  sim::SimServerThread sim;
  // The override is in place before the current site is reset and before the window is built, so
  // both see the simulator's address.
  ScopedEnv site(config::SITE_BASE_OVERRIDE_ENV, sim.base_url().toUtf8());
  config::reset_current_site_for_testing();

  MainWindow& w = shown_window(1200, 700);
  EXPECT_EQ(menu_bar_ground(w), QColor(0x0a, 0x0d, 0x12));
  ThemeToggle* toggle = w.menus()._theme_switch;
  // A real click at the centre covers mouse handling as well as the toggle that setChecked() would
  // reach.
  QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_EQ(w._theme, QStringLiteral("light"));
  EXPECT_EQ(menu_bar_ground(w), QColor(0xe3, 0xe3, 0xe3));
  for (const char* name : {"last_stylesheet.qss", "last_theme_tokens.json"}) {
    EXPECT_TRUE(QFileInfo(QDir(home_.data_dir()).filePath(QString::fromLatin1(name))).size() > 0) << name;
  }
  // This suite uses WorkspaceTest directly and so lacks the style sheet reset of
  // WindowThemeTest::TearDown().
  qApp->setStyleSheet(QString());
}

}  // namespace
}  // namespace orvanta::test
