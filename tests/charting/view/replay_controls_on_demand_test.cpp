// The replay toolbar makes its title, buttons and time when it is first shown
// or asked for one of them. Made then, after any theme switches and state
// changes, it must look and act like a toolbar whose parts existed from the
// view's construction and lived through them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "chart_fixture.h"
#include "charting/native/chart_factory.h"
#include "charting/view/replay_controls.h"
#include "support/qt_printers.h"
#include "theming/theme_apply.h"

namespace orvanta::test {
namespace {

// Every part of a toolbar as it shows: class, text, place, checked state.
QStringList parts_of(const ReplayControls& controls) {
  QStringList out;
  for (QWidget* w : controls.findChildren<QWidget*>()) {
    QString text;
    bool checked = false;
    if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
    if (auto* button = qobject_cast<QToolButton*>(w)) {
      text = button->text();
      checked = button->isChecked();
    }
    const QRect g = w->geometry();
    out << QStringLiteral("%1 '%2' %3,%4 %5x%6%7%8")
               .arg(QString::fromLatin1(w->metaObject()->className()), text)
               .arg(g.x())
               .arg(g.y())
               .arg(g.width())
               .arg(g.height())
               .arg(checked ? QStringLiteral(" checked") : QString(),
                    w->isVisibleTo(&controls) ? QString() : QStringLiteral(" hidden"));
  }
  return out;
}

QImage pixels_of(ReplayControls& controls) { return controls.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

class ReplayControlsOnDemandTest : public ChartTest {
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
    v.set_replay_controls_default_position(40, 30);
    settle();
  }

  // A second view staged like view_ whose toolbar parts are made at once, as
  // the view used to build them.
  std::unique_ptr<NativeChartView> eager_view() {
    auto eager = create_chart_view();
    EXPECT_NE(eager->_replay_controls->prev_button(), nullptr);
    EXPECT_TRUE(eager->_replay_controls->parts_made());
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

  ReplayControls* controls() const { return view_->_replay_controls; }
};

TEST_F(ReplayControlsOnDemandTest, AToolbarNeverShownHoldsOnlyItsFrame) {
  EXPECT_FALSE(controls()->parts_made());
  EXPECT_TRUE(controls()->findChildren<QWidget*>().isEmpty());
  // Theme switches, a replay kept off screen and state changes need no part.
  switch_theme("light", {view_.get()});
  switch_theme("dark", {view_.get()});
  controls()->set_speed(3);
  controls()->set_playing(true);
  controls()->set_status(QStringLiteral("12:00"));
  controls()->hide();
  EXPECT_FALSE(controls()->parts_made());
  EXPECT_TRUE(controls()->findChildren<QWidget*>().isEmpty());
  EXPECT_EQ(controls()->objectName(), "nativeReplayControls");

  view_->start_chart_replay_at_index(150, {.preserve_view = true});
  settle();
  ASSERT_TRUE(controls()->parts_made());
  EXPECT_TRUE(controls()->isVisible());
  EXPECT_EQ(controls()->findChildren<QWidget*>().size(), 9);
  EXPECT_EQ(controls()->pos(), QPoint(40, 30));
  EXPECT_EQ(controls()->status_label()->text(), view_->_format_crosshair_time_value(1700000000 + 150 * 60));
}

// An accessor or a show makes the parts, and they show what was set before,
// as the parts of a toolbar that had them all along and was given the same.
TEST_F(ReplayControlsOnDemandTest, PartsMadeLateShowWhatWasSetBefore) {
  struct Case {
    const char* name;
    int speed;
    bool playing;
    const char* status;
  };
  const Case cases[] = {
      {"as made", 1, false, "Ready"},
      {"fast and playing", 10, true, "2023-11-14 22:13"},
      {"a speed without a button", 7, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayControls eager(view_.get());
    ASSERT_NE(eager.play_button(), nullptr);
    ReplayControls asked(view_.get());
    ReplayControls shown(view_.get());
    for (ReplayControls* t : {&eager, &asked, &shown}) {
      t->set_speed(c.speed);
      t->set_playing(c.playing);
      t->set_status(QString::fromUtf8(c.status));
    }
    ASSERT_FALSE(asked.parts_made());
    EXPECT_EQ(asked.status_label()->text(), QString::fromUtf8(c.status));
    EXPECT_EQ(asked.play_button()->text(), c.playing ? "Pause" : "Play");
    for (const int speed : {1, 3, 10}) EXPECT_EQ(asked.speed_button(speed)->isChecked(), speed == c.speed) << speed;

    ASSERT_FALSE(shown.parts_made());
    for (ReplayControls* t : {&eager, &asked, &shown}) {
      t->move(10, 10);
      t->show();
    }
    settle();
    const QImage want = pixels_of(eager);
    for (ReplayControls* t : {&asked, &shown}) {
      SCOPED_TRACE(t == &asked ? "made by an accessor" : "made by its show");
      EXPECT_EQ(t->geometry(), eager.geometry());
      EXPECT_EQ(parts_of(*t), parts_of(eager));
      EXPECT_TRUE(pixels_of(*t) == want) << "the toolbar draws differently";
    }
  }
}

// Made after the switches, the toolbar equals one that went through them,
// pixel for pixel, when shown and after its own buttons are clicked.
TEST_F(ReplayControlsOnDemandTest, MadeAfterThemeSwitchesItEqualsOneThatLivedThroughThem) {
  struct Case {
    const char* name;
    std::vector<const char*> modes;
  };
  const Case cases[] = {
      {"no switch", {}},
      {"light", {"light"}},
      {"dark", {"dark"}},
      {"light, dark, light", {"light", "dark", "light"}},
      {"dark, light", {"dark", "light"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    auto eager = eager_view();
    for (const char* mode : c.modes) switch_theme(mode, {view_.get(), eager.get()});
    ASSERT_FALSE(controls()->parts_made());

    for (NativeChartView* v : {view_.get(), eager.get()}) v->start_chart_replay_at_index(120, {.preserve_view = true});
    settle();
    ReplayControls& lazy = *controls();
    ReplayControls& old = *eager->_replay_controls;
    ASSERT_TRUE(lazy.isVisible());
    EXPECT_EQ(lazy.geometry(), old.geometry());
    EXPECT_EQ(parts_of(lazy), parts_of(old));
    EXPECT_EQ(lazy.palette(), old.palette());
    EXPECT_EQ(lazy.status_label()->font(), old.status_label()->font());
    EXPECT_TRUE(pixels_of(lazy) == pixels_of(old)) << "the toolbar draws differently";

    // The buttons act alike: a step, a speed, play (its wider text) and pause.
    auto click_both = [&](QToolButton* (ReplayControls::*button)() const) {
      QTest::mouseClick((lazy.*button)(), Qt::LeftButton);
      QTest::mouseClick((old.*button)(), Qt::LeftButton);
    };
    click_both(&ReplayControls::next_button);
    QTest::mouseClick(lazy.speed_button(3), Qt::LeftButton);
    QTest::mouseClick(old.speed_button(3), Qt::LeftButton);
    click_both(&ReplayControls::play_button);
    EXPECT_TRUE(view_->_replay.playing);
    EXPECT_EQ(view_->_replay.speed, 3);
    EXPECT_EQ(view_->_replay.current_index, 121);
    EXPECT_EQ(lazy.geometry(), old.geometry());
    EXPECT_EQ(parts_of(lazy), parts_of(old));
    EXPECT_TRUE(pixels_of(lazy) == pixels_of(old)) << "the toolbar draws differently after its clicks";
    click_both(&ReplayControls::play_button);
    EXPECT_FALSE(view_->_replay.playing);
    EXPECT_EQ(parts_of(lazy), parts_of(old));
    QTest::mouseClick(lazy.close_button(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(view_->_replay.active);
    EXPECT_TRUE(lazy.isHidden());
    qApp->setStyleSheet(QString());
  }
}

}  // namespace
}  // namespace orvanta::test
