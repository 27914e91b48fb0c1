// Tool modes, the tools panel (placement, scrolling, icons), the chart
// shortcuts and the magnet of a real chart view.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "chart_fixture.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/view/native_chart_bridge.h"
#include "core/app_config.h"
#include "core/runtime_assets.h"

namespace orvanta::test {
namespace {

class ToolModesTest : public ChartTest {
 protected:
  ChartDrawingTools& tools() const { return *view_->drawing_tools(); }
  QWidget* viewport() const { return view_->plot_widget()->viewport(); }
  // Sent straight to the viewport and handled before this returns. In a Qt release event the
  // released button no longer counts as held, so buttons() is empty there while a press carries
  // its button.
  void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent ev(type, QPointF(pos), viewport()->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &ev);
  }
};

TEST_F(ToolModesTest, SetToolModeNormalisesChecksOneButtonAndKeepsTheDraft) {
  struct Case {
    const char* given;
    const char* mode;
  };
  // Names are trimmed and lowercased; an unknown or empty one means "pointer".
  const QList<Case> cases = {{" Trend ", "trend"}, {"CURSOR", "cursor"}, {"bogus", "pointer"}, {"", "pointer"},
                             {"path", "path"}};
  // A half-drawn path is planted so that each switch below, even to another tool, can be seen to
  // leave it alone.
  view_->_draft_shape = Json{{"type", "path"}, {"points", Json::array({Json::array({1.0, 2.0})})}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    tools()._set_tool_mode(QString::fromLatin1(c.given));
    EXPECT_EQ(view_->_tool_mode, c.mode);
    for (auto it = view_->_tool_buttons.cbegin(); it != view_->_tool_buttons.cend(); ++it) {
      // Compares in both directions: the button of the mode is checked and the others are not.
      EXPECT_EQ(it.value()->isChecked(), it.key() == c.mode) << it.key().toStdString();
    }
    EXPECT_TRUE(view_->_draft_shape.has_value());
  }
  view_->_draft_shape.reset();
  // Clicking the active tool's button keeps it.
  tools()._set_tool_mode("fib");
  // A click can toggle a checkable button off, so both the mode and the checked state are read
  // again.
  view_->_tool_buttons.value("fib")->click();
  EXPECT_EQ(view_->_tool_mode, "fib");
  EXPECT_TRUE(view_->_tool_buttons.value("fib")->isChecked());
}

TEST_F(ToolModesTest, LeavingCrosshairHidesItAndAnnouncesOnce) {
  show_fixed_window();
  tools()._set_tool_mode("cursor");
  view_->_apply_local_hover_guides(150, 10.0, 0, false);
  ASSERT_TRUE(view_->_crosshair_visible);
  // The spy starts after the crosshair was shown, so only what the tool changes cause is counted.
  QSignalSpy spy(view_->chart_bridge(), &NativeChartBridge::crosshair_moved);
  tools()._set_tool_mode("cursor");
  EXPECT_TRUE(view_->_crosshair_visible);
  tools()._set_tool_mode("hline");
  EXPECT_FALSE(view_->_crosshair_visible);
  ASSERT_EQ(spy.size(), 1);
  // The fifth argument tells whether the crosshair is visible.
  EXPECT_FALSE(spy.first().at(4).toBool());
  tools()._set_tool_mode("pointer");
  // Going from one tool to another with the crosshair already hidden must not announce it again.
  EXPECT_EQ(spy.size(), 1);
}

TEST_F(ToolModesTest, MiddleButtonGoesToCrosshairThenPointer) {
  show_fixed_window();
  tools()._set_tool_mode("marker");
  const QPoint at = scene_px(150, 10.0);
  // From the marker tool or the pointer the button leads to the crosshair, and from the crosshair
  // to the pointer, so repeated presses alternate between the two.
  for (const char* expected : {"cursor", "pointer", "cursor"}) {
    mouse(QEvent::MouseButtonPress, at, Qt::MiddleButton);
    mouse(QEvent::MouseButtonRelease, at, Qt::MiddleButton);
    EXPECT_EQ(view_->_tool_mode, expected);
  }
}

TEST_F(ToolModesTest, PanelPlacementFollowsTheAnchorAndTheView) {
  view_->resize(900, 900);  // taller than the column
  settle();
  QFrame* panel = view_->_tools_panel;
  const QSize hint = view_->_tools_content->sizeHint();
  // The cases below expect the panel to be widened to 42, which only shows if the content itself
  // needs less.
  ASSERT_LT(hint.width(), 42);

  // Without an anchor: 12, 72 at the content's size, kept 12 px inside the view.
  tools()._position_tools_panel();
  // The y of 72 holds only while the view is at least 84 px taller than the content; in a lower
  // view the panel moves up, but not past 0.
  EXPECT_EQ(panel->geometry(),
            QRect(std::min(12, std::max(0, view_->width() - hint.width() - 12)),
                  std::min(72, std::max(0, view_->height() - hint.height() - 12)), hint.width(), hint.height()));

  struct Case {
    const char* name;
    QRect anchor;  // as given
    QRect expected;
  };
  // A height of 0 means the content's height, a width below 42 becomes 42, and negative positions
  // become 0. Far to the right, x ends at the view's width less 42 and 12, which is 846 in a view
  // of 900.
  const QList<Case> cases = {
      {"narrow, off the top left", QRect(-5, -5, 30, 0), QRect(0, 0, 42, hint.height())},
      {"wide", QRect(20, 30, 60, 0), QRect(20, 30, 60, hint.height())},
      {"short", QRect(8, 10, 42, 120), QRect(8, 10, 42, 120)},
      {"far right and low", QRect(2000, 2000, 42, 0),
       QRect(view_->width() - 42 - 12, std::max(0, view_->height() - hint.height() - 12), 42, hint.height())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tools().set_tools_panel_anchor(c.anchor.x(), c.anchor.y(), c.anchor.width(), c.anchor.height());
    EXPECT_EQ(panel->geometry(), c.expected);
    // The content is never cut in width.
    EXPECT_GE(view_->_tools_content->width(), hint.width());
  }

  // A view narrower than the panel plus 12 puts it at x 0.
  tools().set_tools_panel_anchor(30, 10, 200, 0);
  // Only the view is resized, so the panel has to be placed again without a new anchor. 180 - 200
  // - 12 is -32, which is held at 0.
  view_->resize(180, 560);
  settle();
  // A minimum size could keep the view wider than asked, and then x 0 would not be the right
  // answer.
  ASSERT_LT(view_->width(), 212);
  EXPECT_EQ(panel->x(), 0);
}

TEST_F(ToolModesTest, ShortPanelCutsTheColumnAndScrollsALowerToolIntoSight) {
  tools().set_tools_panel_anchor(0, 0, 42, 140);
  settle();
  QScrollArea* area = view_->_tools_scroll_area;
  ASSERT_EQ(view_->_tools_panel->height(), 140);
  ASSERT_GT(view_->_tools_content->height(), 140);
  EXPECT_EQ(area->verticalScrollBar()->value(), 0);
  // "arrow" lies below the visible 140 px and "pointer" above it once the column has scrolled, so
  // the two test scrolling down and back up.
  for (const char* mode : {"arrow", "pointer"}) {
    SCOPED_TRACE(mode);
    tools()._set_tool_mode(mode);
    QToolButton* button = view_->_tool_buttons.value(mode);
    // The button's place is taken relative to the scroll area's viewport, so it changes with the
    // scroll position.
    const QRect in_viewport(button->mapTo(area->viewport(), QPoint(0, 0)), button->size());
    EXPECT_GE(in_viewport.top(), 0);
    EXPECT_LE(in_viewport.bottom(), area->viewport()->height());
  }
  // The loop ended on the pointer, with the column scrolled back, so the arrow is chosen once
  // more.
  tools()._set_tool_mode("arrow");
  EXPECT_GT(area->verticalScrollBar()->value(), 0);
}

// Encodes in memory. The tests tell pictures apart by size, such as 7 by 5 for the embedded one.
QByteArray png_bytes(int w, int h, QColor color) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return bytes;
}

// An SVG with one image element per href.
QByteArray svg_with_href(const QList<QByteArray>& hrefs, char quote = '"') {
  QByteArray out =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"24\" "
      "height=\"24\">";
  // The elements keep the order of the list, so a test decides which href is met first; the quote
  // character is a parameter because both kinds are legal in XML.
  for (const QByteArray& href : hrefs) {
    out += "<image width=\"24\" height=\"24\" xlink:href=" + QByteArray(1, quote) + href + QByteArray(1, quote) +
           "/>";
  }
  return out + "</svg>";
}

// Gives the icon lookup two folders under the test's control: the user's, below the data
// directory, and a temporary packaged one.
class ToolIconTest : public ToolModesTest {
 protected:
  void SetUp() override {
    ToolModesTest::SetUp();
    ASSERT_TRUE(packaged_.isValid());
    set_packaged_asset_roots_for_tests(QStringList{packaged_.path()});
    user_icons_ = QDir(config::data_dir()).filePath("icons");
    packaged_icons_ = QDir(packaged_.path()).filePath("icons");
    // Names looked up before the packaged root was replaced would otherwise be answered from the
    // cache.
    view_->_tool_icon_cache.clear();
  }
  void TearDown() override {
    // The override is not part of the fixture and would outlast it, pointing at a folder that is
    // deleted with packaged_.
    set_packaged_asset_roots_for_tests(std::nullopt);
    ToolModesTest::TearDown();
  }
  QTemporaryDir packaged_;
  QString user_icons_;
  QString packaged_icons_;
};

TEST_F(ToolIconTest, ResolvesTheFirstNonEmptyCandidate) {
  const QByteArray png = png_bytes(4, 4, Qt::red);
  // An empty file does not count as found, so the search goes on to the packaged folder and, there
  // being no SVG, to the PNG of the same name.
  write_test_file(QDir(user_icons_).filePath("hline.svg"), QByteArray());  // zero bytes
  write_test_file(QDir(packaged_icons_).filePath("hline.png"), png);
  write_test_file(QDir(user_icons_).filePath("trend.png"), png);
  write_test_file(QDir(packaged_icons_).filePath("trend.svg"), svg_with_href({"#x"}));
  // The path exists but is a directory, which must be passed over like a missing file.
  QDir(user_icons_).mkpath("box.svg");  // a folder, not a file
  write_test_file(QDir(packaged_icons_).filePath("box.svg"), svg_with_href({"#x"}));

  struct Case {
    const char* name;
    QString expected;
  };
  const QList<Case> cases = {
      {"hline.svg", QDir(packaged_icons_).filePath("hline.png")},
      // The user folder's PNG twin comes before the packaged SVG.
      {"trend.svg", QDir(user_icons_).filePath("trend.png")},
      {"box.svg", QDir(packaged_icons_).filePath("box.svg")},
      {"missing.svg", QString()},
      {"", QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tools()._resolve_tool_icon_path(c.name), c.expected);
  }
}

TEST_F(ToolIconTest, EmbeddedRasterOrTheSvgItselfOrNothing) {
  const QByteArray small = png_bytes(7, 5, Qt::blue);
  const QByteArray embedded = "data:image/png;base64," + small.toBase64();
  struct Case {
    const char* name;
    QByteArray content;
    bool empty;
    bool raster_7x5;
  };
  // The first PNG data href is used, found without regard to case or kind of quote, and other
  // hrefs are skipped. If that first one does not decode, the next is not tried and the SVG itself
  // is drawn. Data labelled as GIF is not taken, though the bytes here are a PNG.
  const QList<Case> cases = {
      {"embedded.svg", svg_with_href({"#skip", embedded}), false, true},
      {"single_quoted.svg", svg_with_href({"DATA:IMAGE/PNG;BASE64," + small.toBase64()}, '\''), false, true},
      {"first_wins.svg", svg_with_href({"data:image/png;base64,AAAA", embedded}), false, false},
      {"gif_ignored.svg", svg_with_href({"data:image/gif;base64," + small.toBase64()}), false, false},
      {"not_svg.svg", "this is no image", true, false},
      {"plain.png", small, false, true},
      {"broken.png", "not a png", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_test_file(QDir(packaged_icons_).filePath(c.name), c.content);
    // Each case has its own file name, so no result comes from the cache of an earlier one.
    const QIcon icon = tools()._load_tool_icon(c.name);
    EXPECT_EQ(icon.isNull(), c.empty);
    if (!c.empty) {
      const QList<QSize> sizes = icon.availableSizes();
      // A 7 by 5 entry shows that the raster was taken out of the SVG or read from the PNG, and
      // not rendered from the SVG.
      EXPECT_EQ(sizes.contains(QSize(7, 5)), c.raster_7x5);
      EXPECT_FALSE(icon.pixmap(19, 19).isNull());
    }
  }
}

TEST_F(ToolIconTest, EveryResultIsCachedButAnEmptyName) {
  EXPECT_TRUE(tools()._load_tool_icon("late.svg").isNull());
  write_test_file(QDir(packaged_icons_).filePath("late.png"), png_bytes(4, 4, Qt::green));
  // The file that would now match was written after the first miss, and the miss is what was
  // cached.
  EXPECT_TRUE(tools()._load_tool_icon("late.svg").isNull());  // looked for once per view
  write_test_file(QDir(packaged_icons_).filePath("here.png"), png_bytes(4, 4, Qt::green));
  const QIcon first = tools()._load_tool_icon("here.png");
  QFile::remove(QDir(packaged_icons_).filePath("here.png"));
  // The file is gone, so an equal cache key can only come from the icon kept earlier.
  EXPECT_EQ(tools()._load_tool_icon("here.png").cacheKey(), first.cacheKey());
  const auto before = view_->_tool_icon_cache.size();
  EXPECT_TRUE(tools()._load_tool_icon("").isNull());
  EXPECT_EQ(view_->_tool_icon_cache.size(), before);
}

// Every tool and the magnet get the theme's icons; the pictures are kept
// when ORVANTA_GRAB_DIR is set.
TEST_F(ToolModesTest, ThemesPutTheirIconsOnEveryButton) {
  // With an empty cache, the names found in it below must have been loaded by set_theme.
  view_->_tool_icon_cache.clear();
  const QString dir = qEnvironmentVariable("ORVANTA_GRAB_DIR");
  QList<QImage> grabs;
  for (const char* theme : {"light", "dark"}) {
    SCOPED_TRACE(theme);
    view_->set_theme(theme);
    settle();
    const bool light = QLatin1String(theme) == QLatin1String("light");
    QHash<QString, QToolButton*> all = view_->_tool_buttons;
    // Works on a copy of the hash, so the view's own table of tool buttons does not gain the
    // action buttons.
    all.insert(view_->_tool_action_buttons);
    // Tools and actions together; a new button changes this number and needs an icon for each
    // theme.
    ASSERT_EQ(all.size(), 17);
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
      // The file name comes from the button's key: "fib" uses fib.svg in the light theme and
      // fib_gold.svg in the dark one.
      const QString name = it.key() + (light ? ".svg" : "_gold.svg");
      ASSERT_TRUE(view_->_tool_icon_cache.contains(name)) << name.toStdString();
      EXPECT_FALSE(it.value()->icon().isNull()) << name.toStdString();
      // Equal keys mean that the button shows the cached icon itself and not one loaded
      // separately.
      EXPECT_EQ(it.value()->icon().cacheKey(), view_->_tool_icon_cache.value(name).cacheKey());
    }
    // One fixed pixel format for both themes, so that the later comparison is about the pictures.
    const QImage image = view_->_tools_panel->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    if (!dir.isEmpty()) image.save(QDir(dir).filePath(QStringLiteral("tools_panel_%1.png").arg(theme)));
    grabs << image;
    // The pointer's icon strokes show inside its button: gold by night, dark grey by day.
    QToolButton* pointer = view_->_tool_buttons.value("pointer");
    const QRect inside(pointer->mapTo(view_->_tools_panel, QPoint(0, 0)), pointer->size());
    EXPECT_GT(count_color(image, inside, light ? QColor("#2b2f36") : QColor("#d9a925"), 40), 10);
  }
  EXPECT_NE(grabs.at(0), grabs.at(1));
}

TEST_F(ToolModesTest, ScrollAreaAndContentCarryTheirStyles) {
  // The rules match on object names, so renaming either widget would silently drop its style.
  EXPECT_EQ(view_->_tools_scroll_area->styleSheet(),
            "QScrollArea#nativeToolsScrollArea{background:transparent;border:0px;} "
            "QScrollArea#nativeToolsScrollArea > QWidget > QWidget{background:transparent;}");
  EXPECT_EQ(view_->_tools_content->styleSheet(), "QFrame#nativeToolsContent{background:transparent;border:0px;}");
}

// ---- shortcuts ---------------------------------------------------------------------------

TEST_F(ToolModesTest, ShortcutsAreBoundToTheView) {
  QStringList keys;
  for (QShortcut* s : view_->_chart_shortcuts) {
    EXPECT_EQ(s->parent(), view_.get());
    // With this context a shortcut works while the focus is in the view or in a child such as the
    // plot's viewport, and not elsewhere in the window.
    EXPECT_EQ(s->context(), Qt::WidgetWithChildrenShortcut);
    keys << s->key().toString(QKeySequence::PortableText);
  }
  // The order is checked as well. "=" and "_" let the zoom keys work with or without Shift on
  // common layouts.
  EXPECT_EQ(keys, (QStringList{"Ctrl+Z", "Ctrl+Y", "Ctrl+Shift+Z", "Ctrl+C", "Ctrl+V", "+", "=", "-", "_"}));
}

TEST_F(ToolModesTest, OneCtrlZPressUndoesOnce) {
  show_fixed_window();
  for (double p : {9.5, 10.0, 10.5}) {
    tools()._append_shape(Json{{"type", "hline"}, {"p", p}});
  }
  ASSERT_EQ(view_->_drawings_payload()["shapes"].size(), 3u);
  // Qt matches shortcuts against the active window and the focus widget, so both are set before
  // the keys are sent.
  view_->activateWindow();
  QApplication::setActiveWindow(view_.get());
  viewport()->setFocus();
  settle();
  ASSERT_TRUE(viewport()->hasFocus());
  QTest::keyClick(viewport(), Qt::Key_Z, Qt::ControlModifier);
  // Exactly one shape fewer: if both a shortcut and a key handler took the press, only one would
  // be left.
  EXPECT_EQ(view_->_drawings_payload()["shapes"].size(), 2u);
  QTest::keyClick(viewport(), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(view_->_drawings_payload()["shapes"].size(), 3u);
  QTest::keyClick(viewport(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(view_->_drawings_payload()["shapes"].size(), 3u);  // nothing left to redo
  QTest::keyClick(viewport(), Qt::Key_Z, Qt::ControlModifier);
  // Undo followed by redo returns to 3, which shows that Ctrl+Shift+Z does redo when there is
  // something to bring back.
  QTest::keyClick(viewport(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(view_->_drawings_payload()["shapes"].size(), 3u);
}

TEST_F(ToolModesTest, CopyWithNothingToCopyReachesTheParent) {
  // A parent that records the key presses it is handed.
  struct Parent : QWidget {
    QList<int> keys;
    void keyPressEvent(QKeyEvent* e) override {
      // QTest sends the press of Control itself before the letter; it is left out so that the list
      // holds only the letters.
      if (e->key() != Qt::Key_Control) keys << e->key();
      e->accept();
    }
  } parent;
  parent.resize(900, 560);
  view_->setParent(&parent);
  parent.show();
  parent.activateWindow();
  QApplication::setActiveWindow(&parent);
  viewport()->setFocus();
  settle();
  QTest::keyClick(viewport(), Qt::Key_C, Qt::ControlModifier);
  // Nothing is selected, so the chart does not take the copy and the key travels up to the parent.
  EXPECT_EQ(parent.keys, QList<int>{Qt::Key_C});
  QTest::keyClick(viewport(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(parent.keys, QList<int>{Qt::Key_C});  // undo is always the chart's
  // The view must leave the local parent before that is destroyed, since a QWidget deletes its
  // children and view_ still owns the view.
  view_->setParent(nullptr);
}

// ---- magnet ------------------------------------------------------------------------------

// 300 M1 bars; bar 150 opens 100, reaches 110 and 90 and closes 104; bar 160
// closes 102 (open and close equally near 101); the last bar is like bar 150.
// The plot is 600 px high and shows 70..130: 0.1 per pixel.
class MagnetTest : public ToolModesTest {
 protected:
  void SetUp() override {
    ToolModesTest::SetUp();
    Json bars = Json::array();
    for (int i = 0; i < 300; ++i) {
      const double close = i == 160 ? 102.0 : 104.0;
      bars.push_back(bar(kStart + i * 60, 100.0, 110.0, 90.0, close));
    }
    view_->set_context("EURUSD", "M1");
    view_->set_price_precision(2, 0.01);
    view_->set_candles(bars);
    view_->resize(900, 600);
    settle();
    // The viewport is lower than the view, so the view grows by the difference: a viewport of 570
    // would make it 630. The thresholds are in pixels, and 600 px for 60 units of price make 10 px
    // per 1.0.
    view_->resize(900, 600 + (600 - viewport()->height()));
    settle();
    ASSERT_EQ(viewport()->height(), 600);
    view_->_manual_y_zoom_locked = true;
    set_view(100, 200, 70.0, 130.0);
    settle();
    // Tests start with the soft magnet on. Its 14 px reach 1.4 in price.
    tools()._set_magnet_state(true, QStringLiteral("soft"));
  }
  double snapped(const QString& tool, double x, double y) { return tools()._magnet_snap_point(tool, x, y).second; }
  static constexpr qint64 kStart = 1700000000;
};

TEST_F(MagnetTest, PricesSnapWithinTheThresholdAndTiesTakeTheOpen) {
  struct Case {
    const char* name;
    const char* tool;
    double x, y, expected;
  };
  // A price 1.2 from the high is 12 px away and snaps, while 1.6 is 16 px and stays. At 101 the
  // open of 100 and the close of 102 are both 10 px away, and the open wins. Vertical lines, pen,
  // marker and path keep their price at any distance.
  const QList<Case> cases = {
      {"1.2 below the high", "trend", 150, 108.8, 110.0},
      {"1.6 below the high", "trend", 150, 108.4, 108.4},
      {"open and close tie", "box", 160, 101.0, 100.0},
      {"1.3 above the low", "hline", 150.2, 91.3, 90.0},
      {"ray", "ray", 150, 108.8, 110.0},
      {"text", "text", 150, 108.8, 110.0},
      {"crosshair", "cursor", 150, 108.8, 110.0},
      {"tool name trimmed", " Fib ", 150, 108.8, 110.0},
      {"vline never", "vline", 150, 108.8, 108.8},
      {"pen never", "pen", 150, 108.8, 108.8},
      {"marker never", "marker", 150, 108.8, 108.8},
      {"path never", "path", 150, 108.8, 108.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [t, p] = tools()._magnet_snap_point(c.tool, c.x, c.y);
    EXPECT_DOUBLE_EQ(p, c.expected);
    // The time is the snapped bar time whether or not the price moved.
    EXPECT_EQ(t, view_->_snap_time(c.x, false));
  }
  // Not allowed, or off: the bar time alone.
  EXPECT_DOUBLE_EQ(tools()._magnet_snap_point("trend", 150.3, 108.8, false).second, 108.8);
  EXPECT_EQ(tools()._magnet_snap_point("trend", 150.3, 108.8, false).first, kStart + 150 * 60);
  // Only the switch is passed, and the mode stays as it was.
  tools()._set_magnet_state(false);
  EXPECT_DOUBLE_EQ(snapped("trend", 150, 108.8), 108.8);
}

TEST_F(MagnetTest, RightOfTheLastBarSnapsOnlyWithinReach) {
  set_view(250, 350, 70.0, 130.0);
  settle();
  // The view spans 100 bars, so this turns bars past the last one, 299, into pixels.
  const double px_per_bar = viewport()->width() / 100.0;
  // The reach to the right is one and a half times the threshold: 14 px give 21 and 30 px give 45.
  // At 8 px per bar, for example, the soft magnet holds for 2 bars (16 px) and lets go at 3 (24
  // px).
  for (const auto& [mode, reach] : QList<std::pair<QString, double>>{{"soft", 21.0}, {"hard", 45.0}}) {
    tools()._set_magnet_state(true, mode);
    EXPECT_DOUBLE_EQ(tools()._active_magnet_threshold_px(), mode == "soft" ? 14.0 : 30.0);
    for (int k = 1; k <= 8; ++k) {
      SCOPED_TRACE(QStringLiteral("%1 %2 bars right").arg(mode).arg(k).toStdString());
      const double dx = k * px_per_bar;
      // At the edge itself, rounding would decide the result.
      if (std::abs(dx - reach) < 0.5) continue;  // too close to call
      const auto [t, p] = tools()._magnet_snap_point("trend", 299 + k, 108.8);
      // Only the price is borrowed from the last bar; the time stays at the empty slot under the
      // mouse.
      EXPECT_EQ(t, kStart + (299 + k) * 60);
      EXPECT_DOUBLE_EQ(p, dx <= reach ? 110.0 : 108.8);
    }
  }
  // A small threshold still reaches 18 px.
  view_->apply_perf_config(Json{{"magnetSoftPx", 4}});
  tools()._set_magnet_state(true, QStringLiteral("soft"));
  // The most whole bars within 17.5 px. One and a half times 4 px would be only 6, so a snap at
  // this distance depends on the lower limit of 18.
  const int k = static_cast<int>(std::floor(17.5 / px_per_bar));
  ASSERT_GE(k, 1);
  // 0.3 below the high is within 4 px of price.
  EXPECT_DOUBLE_EQ(snapped("trend", 299 + k, 109.7), 110.0);
}

TEST_F(MagnetTest, HoverValuesSnapUnlessMagicIsArmed) {
  // The hover position snaps for the active tool, so it is set to one that the magnet serves.
  tools()._set_tool_mode("cursor");
  const auto [x, y, t] = tools()._magnet_hover_values(150.3, 108.8);
  EXPECT_DOUBLE_EQ(x, 150.0);
  EXPECT_DOUBLE_EQ(y, 110.0);
  EXPECT_EQ(t, kStart + 150 * 60);
  view_->_magic_trade_enabled = true;
  const auto [rx, ry, rt] = tools()._magnet_hover_values(150.3, 108.8);
  // With magic trade on, x and y come back as given, but the time is still that of the nearest
  // bar, 150.
  EXPECT_DOUBLE_EQ(rx, 150.3);
  EXPECT_DOUBLE_EQ(ry, 108.8);
  EXPECT_EQ(rt, kStart + 150 * 60);
  view_->_magic_trade_enabled = false;
}

TEST_F(MagnetTest, ConfigurationSetsThresholdsButNeverTheSwitch) {
  struct Case {
    Json cfg;
    bool enabled_before;
    double soft, hard;
    const char* mode;
  };
  // The soft threshold is raised to at least 2, and the hard one to at least the soft: 20 and 10
  // become 20 and 20. The mode is trimmed and lowercased, and an unknown one becomes "soft".
  const QList<Case> cases = {
      {Json{{"magnetSoftPx", 1}}, true, 2.0, 30.0, "soft"},
      {Json{{"magnetSoftPx", 20}, {"magnetHardPx", 10}}, false, 20.0, 20.0, "soft"},
      {Json{{"magnetMode", " HARD "}, {"magnetSoftPx", 14}, {"magnetHardPx", 30}}, true, 14.0, 30.0, "hard"},
      {Json{{"magnetMode", "strong"}}, false, 14.0, 30.0, "soft"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cfg.dump());
    // The switch is set first, both on and off across the cases, so that a configuration which
    // touched it would be caught.
    tools()._set_magnet_state(c.enabled_before);
    view_->apply_perf_config(c.cfg);
    EXPECT_EQ(view_->_magnet_enabled, c.enabled_before);
    EXPECT_EQ(view_->_magnet_snap_threshold_px, c.soft);
    EXPECT_EQ(view_->_magnet_hard_threshold_px, c.hard);
    EXPECT_EQ(view_->_magnet_mode, c.mode);
    // The menu texts have to follow the thresholds after the limits are applied, so a configured 1
    // reads "Soft (2 px)".
    EXPECT_EQ(view_->_magnet_menu_actions.value("soft")->text(), QStringLiteral("Soft (%1 px)").arg(c.soft));
    EXPECT_EQ(view_->_magnet_menu_actions.value("hard")->text(), QStringLiteral("Hard (%1 px)").arg(c.hard));
  }
}

TEST_F(MagnetTest, MenuSwitchesTheMagnetAndOffKeepsTheMode) {
  tools()._set_magnet_state(false, QStringLiteral("soft"));
  QToolButton* button = view_->_tool_action_buttons.value("magnet");
  ASSERT_NE(button, nullptr);
  QMenu* menu = view_->_magnet_action_menu;
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->parent(), view_->_tools_panel);
  EXPECT_EQ(button->menu(), menu);
  // A click opens the menu at once instead of toggling the button, so its checked state has to be
  // set from the magnet's state.
  EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);
  EXPECT_TRUE(button->isCheckable());
  QStringList labels;
  for (QAction* a : menu->actions()) labels << (a->isSeparator() ? QStringLiteral("|") : a->text());
  EXPECT_EQ(labels, (QStringList{"Off", "|", "Soft (14 px)", "Hard (30 px)"}));

  struct Step {
    const char* choose;
    bool enabled;
    const char* mode;
    const char* tooltip;
  };
  // Switching off keeps the last mode, and the tooltip still names it. The order matters: each
  // "off" shows the mode chosen just before.
  const QList<Step> steps = {
      {"hard", true, "hard", "Magnet On (Hard) | Click: Off / Soft / Hard"},
      {"off", false, "hard", "Magnet Off (Hard) | Click: Off / Soft / Hard"},
      {"soft", true, "soft", "Magnet On (Soft) | Click: Off / Soft / Hard"},
      {"off", false, "soft", "Magnet Off (Soft) | Click: Off / Soft / Hard"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.choose);
    view_->_magnet_menu_actions.value(s.choose)->trigger();
    EXPECT_EQ(view_->_magnet_enabled, s.enabled);
    EXPECT_EQ(view_->_magnet_mode, s.mode);
    EXPECT_EQ(button->isChecked(), s.enabled);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), s.tooltip);
    for (auto it = view_->_magnet_menu_actions.cbegin(); it != view_->_magnet_menu_actions.cend(); ++it) {
      // One entry is checked at a time. While the magnet is off that is "off", even though the
      // mode is still remembered.
      EXPECT_EQ(it.value()->isChecked(), it.key() == (s.enabled ? s.mode : "off")) << it.key().toStdString();
    }
  }
}

TEST_F(MagnetTest, SwitchingRedrawsTheCrosshairAtTheMouse) {
  tools()._set_tool_mode("cursor");
  tools()._set_magnet_state(false);
  // Places the mouse by a stored scene position instead of an event, so the crosshair can be
  // redrawn from it at any time.
  view_->_last_scene_mouse_pos = view_->_scene_pos_for_plot_point(150.3, 108.8);
  view_->_show_cursor_immediately();
  // The position passes through pixels of 0.1 in price, so it may be off by half a pixel.
  EXPECT_NEAR(view_->_crosshair_price_value, 108.8, 0.05);
  tools()._set_magnet_state(true, QStringLiteral("soft"));
  // No mouse event comes in between: switching the magnet on must itself redraw the crosshair. The
  // comparison is tight because the price is now the bar's high and no longer derived from a
  // pixel.
  EXPECT_DOUBLE_EQ(view_->_crosshair_price_value, 110.0);
  EXPECT_DOUBLE_EQ(view_->_crosshair_plot_x, 150.0);
}

}  // namespace
}  // namespace orvanta::test
