// The crosshair badges, the zoom box and the timeframe quick input are made
// the first time they are needed. Made then, after any theme switches and
// settings, each must look and act like one made with the view that lived
// through them.

#include <QPalette>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include "chart_fixture.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/native/chart_factory.h"
#include "charting/view/native_chart_bridge.h"
#include "support/qt_printers.h"
#include "theming/theme_apply.h"

namespace orvanta::test {
namespace {

QImage pixels_of(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

QString describe(QWidget* w) {
  QString text;
  if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(w)) text = edit->text();
  const QRect g = w->geometry();
  return QStringLiteral("%1#%2 '%3' %4,%5 %6x%7 %8")
      .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text)
      .arg(g.x())
      .arg(g.y())
      .arg(g.width())
      .arg(g.height())
      .arg(w->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"));
}

class ChartPartsOnDemandTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    stage(*view_);
  }
  void TearDown() override {
    qApp->setStyleSheet(QString());
    ChartTest::TearDown();
  }

  static void stage(NativeChartView& v) {
    v.set_context("EURUSD", "M1");
    v.set_price_precision(5, 0.00001);
    v.set_time_zone("UTC");
    v.set_candles(make_bars(300));
    settle();
  }

  // A view staged like view_ whose parts are made at once, as the view made
  // them with itself.
  std::unique_ptr<NativeChartView> eager_view() {
    auto eager = create_chart_view();
    EXPECT_NE(eager->_crosshair_time_badge.get(), nullptr);
    EXPECT_NE(eager->_zoom_box_band.get(), nullptr);
    EXPECT_NE(eager->_tf_quick_panel.get(), nullptr);
    eager->resize(view_->size());
    eager->show();
    stage(*eager);
    return eager;
  }

  static void switch_theme(const char* mode, std::initializer_list<NativeChartView*> views) {
    const QString m = QString::fromLatin1(mode);
    apply_theme(qApp, m);
    for (NativeChartView* v : views) v->set_theme(m);
    settle();
  }

  static bool none_made(const NativeChartView& v) {
    return !v._crosshair_time_badge.made() && !v._crosshair_price_badge.made() && !v._zoom_box_band.made() &&
           !v._tf_quick_panel.made() && !v._tf_quick_hint.made() && !v._tf_quick_input.made() &&
           !v._drawing_lock_badge.made();
  }

  // Each part as it is styled and placed, and its pixels.
  // Pixels are compared too unless the caller grabs them itself.
  static void expect_same_part(QWidget* got, QWidget* want, bool with_pixels = true) {
    ASSERT_NE(got, nullptr);
    ASSERT_NE(want, nullptr);
    QList<QWidget*> a{got};
    a += got->findChildren<QWidget*>();
    QList<QWidget*> b{want};
    b += want->findChildren<QWidget*>();
    ASSERT_EQ(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
      SCOPED_TRACE(describe(b[i]).toStdString());
      if (with_pixels) EXPECT_EQ(describe(a[i]), describe(b[i]));
      EXPECT_EQ(a[i]->geometry(), b[i]->geometry());
      EXPECT_EQ(a[i]->styleSheet(), b[i]->styleSheet());
      EXPECT_EQ(a[i]->font(), b[i]->font());
      EXPECT_TRUE(a[i]->palette() == b[i]->palette()) << "palettes differ";
      EXPECT_EQ(a[i]->sizeHint(), b[i]->sizeHint());
    }
    if (with_pixels && want->isVisible()) EXPECT_TRUE(pixels_of(got) == pixels_of(want)) << "the part draws differently";
  }

  // The crosshair over the middle of the view shows both badges.
  static void hover_plot(NativeChartView& v) {
    const auto range = v._view_range();
    ASSERT_TRUE(range);
    const double x = std::floor((range->x.lo + range->x.hi) / 2);
    const double price = (range->y.lo + range->y.hi) / 2;
    v._apply_local_hover_guides(x, price, v._time_for_plot_x(x), true);
    settle();
  }

  // Brings the view's window forward: only the active window's input has
  // the focus and draws its cursor.
  static void activate(NativeChartView& v) {
    v.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
  }

  static void drag_zoom_box(NativeChartView& v) {
    v._start_zoom_box(QPoint(60, 50));
    v._update_zoom_box(QPoint(220, 180));
    settle();
  }
};

struct ThemeRun {
  const char* name;
  std::vector<const char*> modes;
  bool text_colour;  // panel settings give the badges their text colour
};

const ThemeRun RUNS[] = {
    {"no switch", {}, false},
    {"light", {"light"}, false},
    {"light, dark", {"light", "dark"}, false},
    {"dark, light, dark, light", {"dark", "light", "dark", "light"}, false},
    {"light with a text colour", {"light"}, true},
};

TEST_F(ChartPartsOnDemandTest, PartsNeverNeededAreNeverMade) {
  EXPECT_TRUE(none_made(*view_));
  switch_theme("light", {view_.get()});
  switch_theme("dark", {view_.get()});
  view_->apply_chart_panel_settings(Json{{"priceTimeTextColor", "#ff0000"}});
  view_->resize(700, 400);
  view_->_hide_crosshair_badges();
  view_->_cancel_zoom_box();
  view_->_hide_tf_quick_input(false);
  settle();
  EXPECT_TRUE(none_made(*view_));
  // The names and kinds stay those of the parts made with the view.
  EXPECT_EQ(view_->_crosshair_time_badge->objectName(), "nativeCrosshairTimeBadge");
  EXPECT_EQ(view_->_crosshair_price_badge->objectName(), "nativeCrosshairPriceBadge");
  EXPECT_EQ(view_->_zoom_box_band->objectName(), "nativeZoomBox");
  EXPECT_EQ(view_->_tf_quick_hint->text(), "Timeframe (min)");
  EXPECT_EQ(view_->_drawing_lock_badge->size(), QSize(24, 24));
  EXPECT_EQ(view_->_drawing_lock_badge->alignment(), Qt::AlignCenter);
  for (QWidget* w : {static_cast<QWidget*>(view_->_crosshair_time_badge), static_cast<QWidget*>(view_->_zoom_box_band),
                     static_cast<QWidget*>(view_->_tf_quick_panel), static_cast<QWidget*>(view_->_drawing_lock_badge)}) {
    EXPECT_EQ(w->parentWidget(), view_->plot_widget()->viewport());
    EXPECT_FALSE(w->isVisible());
  }
}

TEST_F(ChartPartsOnDemandTest, CrosshairBadgesMadeLateEqualBadgesThatLivedThroughTheSwitches) {
  for (const ThemeRun& run : RUNS) {
    SCOPED_TRACE(run.name);
    SetUp();
    auto eager = eager_view();
    for (const char* mode : run.modes) switch_theme(mode, {view_.get(), eager.get()});
    if (run.text_colour) {
      for (NativeChartView* v : {view_.get(), eager.get()}) {
        v->apply_chart_panel_settings(Json{{"priceTimeTextColor", "#ff0000"}});
      }
    }
    ASSERT_TRUE(none_made(*view_));
    for (NativeChartView* v : {view_.get(), eager.get()}) hover_plot(*v);
    ASSERT_TRUE(view_->_crosshair_price_badge.made());
    ASSERT_TRUE(view_->_crosshair_price_badge->isVisible());
    EXPECT_FALSE(view_->_tf_quick_panel.made());
    expect_same_part(view_->_crosshair_time_badge, eager->_crosshair_time_badge);
    expect_same_part(view_->_crosshair_price_badge, eager->_crosshair_price_badge);
    // As drawn on the chart, over the crosshair lines.
    for (QLabel* badge : {view_->_crosshair_time_badge.made(), view_->_crosshair_price_badge.made()}) {
      const QRect r = badge->geometry();
      EXPECT_TRUE(pixels_of(view_->plot_widget()->viewport()).copy(r) ==
                  pixels_of(eager->plot_widget()->viewport()).copy(r))
          << "the chart under a badge draws differently";
    }

    // A switch with the badges out restyles both alike.
    switch_theme("light", {view_.get(), eager.get()});
    for (NativeChartView* v : {view_.get(), eager.get()}) hover_plot(*v);
    expect_same_part(view_->_crosshair_price_badge, eager->_crosshair_price_badge);
    view_->_hide_crosshair_badges();
    eager->_hide_crosshair_badges();
    settle();
    expect_same_part(view_->_crosshair_time_badge, eager->_crosshair_time_badge);
  }
}

TEST_F(ChartPartsOnDemandTest, AZoomBoxMadeLateEqualsOneThatLivedThroughTheSwitches) {
  for (const ThemeRun& run : RUNS) {
    SCOPED_TRACE(run.name);
    SetUp();
    auto eager = eager_view();
    for (const char* mode : run.modes) switch_theme(mode, {view_.get(), eager.get()});
    ASSERT_TRUE(none_made(*view_));
    for (NativeChartView* v : {view_.get(), eager.get()}) drag_zoom_box(*v);
    ASSERT_TRUE(view_->_zoom_box_band.made());
    ASSERT_TRUE(view_->_zoom_box_band->isVisible());
    expect_same_part(view_->_zoom_box_band, eager->_zoom_box_band);
    for (NativeChartView* v : {view_.get(), eager.get()}) v->_cancel_zoom_box();
    settle();
    expect_same_part(view_->_zoom_box_band, eager->_zoom_box_band);
  }
}

// Typed into the chart, the quick input shows, takes digits and applies on
// Return, as the one made with the view. Each view runs alone, so that both
// inputs hold the focus alike.
TEST_F(ChartPartsOnDemandTest, AQuickInputMadeLateEqualsOneThatLivedThroughTheSwitches) {
  struct Seen {
    QStringList typed;
    QImage typed_pixels;
    QStringList after_switch;
    QImage after_switch_pixels;
    QList<int> asked;
  };
  auto looks = [](QWidget* panel) {
    QStringList out;
    QList<QWidget*> widgets{panel};
    widgets += panel->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
      out << describe(w) << w->styleSheet() << w->font().toString()
          << QStringLiteral("%1x%2").arg(w->sizeHint().width()).arg(w->sizeHint().height());
      for (const QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text,
                                             QPalette::Highlight, QPalette::PlaceholderText}) {
        out << w->palette().color(role).name(QColor::HexArgb);
      }
    }
    return out;
  };
  auto run = [&](NativeChartView& v, const ThemeRun& r) {
    Seen seen;
    for (const char* mode : r.modes) switch_theme(mode, {&v});
    v.resize(760, 480);
    settle();
    QSignalSpy asked(v.chart_bridge(), &NativeChartBridge::timeframe_minutes_requested);
    v.plot_widget()->viewport()->setFocus();
    QTest::keyClick(v.plot_widget()->viewport(), Qt::Key_1);
    QTest::keyClick(v._tf_quick_input, Qt::Key_5);
    settle();
    seen.typed = looks(v._tf_quick_panel);
    seen.typed_pixels = pixels_of(v._tf_quick_panel);
    QTest::keyClick(v._tf_quick_input, Qt::Key_Return);
    settle();
    switch_theme("light", {&v});
    v._show_tf_quick_input(QStringLiteral("240"));
    settle();
    seen.after_switch = looks(v._tf_quick_panel);
    seen.after_switch_pixels = pixels_of(v._tf_quick_panel);
    for (const QList<QVariant>& args : asked) seen.asked << args.first().toInt();
    return seen;
  };
  for (const ThemeRun& r : RUNS) {
    SCOPED_TRACE(r.name);
    qApp->setStyleSheet(QString());
    // Both views start from the same application palette: a run's switches
    // change it, and the first run of a process starts from Qt's own.
    const QPalette start_palette = qApp->palette();
    SetUp();
    ASSERT_TRUE(none_made(*view_));
    const Seen lazy = run(*view_, r);
    EXPECT_EQ(lazy.asked, QList<int>{15});
    view_.reset();
    qApp->setStyleSheet(QString());
    qApp->setPalette(start_palette);
    auto eager = create_chart_view();
    ASSERT_NE(eager->_tf_quick_panel.get(), nullptr);
    eager->resize(900, 560);
    eager->show();
    stage(*eager);
    const Seen old = run(*eager, r);
    EXPECT_EQ(lazy.typed, old.typed);
    EXPECT_TRUE(lazy.typed_pixels == old.typed_pixels) << "the typed panel draws differently";
    EXPECT_EQ(lazy.after_switch, old.after_switch);
    EXPECT_TRUE(lazy.after_switch_pixels == old.after_switch_pixels) << "the panel after a switch draws differently";
    EXPECT_EQ(lazy.asked, old.asked);
  }
}

// Tab and Backtab leave the quick input for the widgets they reached when
// the input was made with the view.
TEST_F(ChartPartsOnDemandTest, TabLeavesAQuickInputMadeLateForTheSameWidgets) {
  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "Tab" : "Backtab");
    SetUp();
    view_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view_.get()));
    view_->_show_tf_quick_input(QStringLiteral("3"));
    ASSERT_TRUE(view_->_tf_quick_input->hasFocus());
    QTest::keyClick(view_->_tf_quick_input, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
    // Backtab reaches the viewport, which hands its focus to the canvas.
    QWidget* want = forward ? static_cast<QWidget*>(view_->_tools_scroll_area) : view_->plot_widget();
    QWidget* got = QApplication::focusWidget();
    EXPECT_EQ(got, want) << (got ? describe(got).toStdString() : std::string("no focus"));
  }
}

}  // namespace
}  // namespace orvanta::test
