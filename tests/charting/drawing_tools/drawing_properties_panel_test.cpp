/*
 * Exercises the style bar on its own, as a child of a plain widget with no chart behind it. Tests
 * fill it through set_state with a style and a set of caps: the caps decide which controls show
 * and which style keys they read, and the style supplies the values. They then read the controls
 * back, or work them with synthetic input and watch the signals. Filling must send nothing, and
 * some requests leave only once the event loop runs, so several tests check for silence right
 * after the click and then wait.
 */
#include "charting/drawing_tools/drawing_properties_panel.h"

#include <cstdio>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>

#include "charting/drawing_tools/color_swatch_button.h"
#include "charting/drawing_tools/template_combo_box.h"
#include "charting/drawing_tools/template_combo_delegate.h"
#include "charting/drawing_tools/template_list_view.h"
#include "widgets/color_picker.h"
#include "widgets/non_wrapping_double_spin_box.h"

namespace orvanta {
namespace {

// Turns every control on. Colour and opacity come from the fill keys, and the second colour key
// feeds the border swatch.
const Json BOX_CAPS = Json::parse(R"({"color_key":"fillColor","secondary_color_key":"strokeColor","line_width":true,
  "dash":true,"opacity":true,"opacity_key":"fillOpacity","extend_side":true,"border_visibility":true,
  "properties":true,"template":true})");
// An empty secondary key together with the false flags leaves one swatch and the opacity spin box,
// next to the controls that every drawing gets.
const Json TEXT_CAPS = Json::parse(R"({"color_key":"textColor","secondary_color_key":"","line_width":false,
  "dash":false,"opacity":true,"opacity_key":"opacity","extend_side":false,"border_visibility":false,
  "properties":true,"template":true})");
// A line has one colour under strokeColor and plain opacity, so this set brings out the fallbacks
// that differ from those of a box.
const Json TREND_CAPS = Json::parse(R"({"color_key":"strokeColor","secondary_color_key":"","line_width":true,
  "dash":true,"opacity":true,"opacity_key":"opacity","extend_side":false,"border_visibility":false,
  "properties":true,"template":true})");

QIcon solid_icon(QColor c) {
  QPixmap pm(16, 16);
  pm.fill(c);
  return QIcon(pm);
}

// Every signal of the bar, recorded in one list.
class AllSignals {
 public:
  // Starting at methodOffset leaves out what QWidget and QObject declare, so only the bar's own
  // signals are spied on. Going through the meta-object means a newly added signal is covered
  // without a change here.
  explicit AllSignals(QObject* o) {
    const QMetaObject* mo = o->metaObject();
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
      if (mo->method(i).methodType() == QMetaMethod::Signal) spies_.emplace_back(new QSignalSpy(o, mo->method(i)));
    }
  }
  // Zero proves silence on every signal at once, which separate named spies would not.
  int total() const {
    int n = 0;
    for (const auto& s : spies_) n += s->count();
    return n;
  }
  size_t signal_count() const { return spies_.size(); }

 private:
  // Held by pointer because a QSignalSpy is a QObject and can be neither copied nor moved into the
  // vector.
  std::vector<std::unique_ptr<QSignalSpy>> spies_;
};

// Puts a bar in a parent of 1400 by 400, which leaves room to drag it and gives the clamping test
// its limits.
class StyleBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_.resize(1400, 400);
    // Owned by parent_, which deletes it when the fixture goes, so there is no teardown and no
    // test may delete it.
    bar_ = new DrawingPropertiesPanel(&parent_);
    parent_.show();
  }
  // Kind is "box" for every caller, even with text or trend caps; what differs between tests comes
  // from caps and style.
  void fill(const Json& caps, const Json& style, bool locked = false, const Json& templates = Json::array(),
            int template_id = 0) {
    bar_->set_state("box", style, locked, caps, templates, template_id);
    // The set of visible controls changes with the caps, so the size is worked out again after
    // each fill. show() is needed because the bar starts hidden.
    bar_->adjustSize();
    bar_->show();
  }
  // Sent to the child under the point, as the window would; what the child
  // leaves goes on to the bar.
  void send_mouse(QEvent::Type type, QPoint local, QPoint global) {
    // A release reports no button still held, as Qt does for a real one; press and move report the
    // left button down.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    // childAt gives null where no child lies under the point, and the event then goes straight to
    // the bar.
    QWidget* target = bar_->childAt(local);
    if (!target) target = bar_;
    // The child expects its own coordinates, while the global point is passed on untouched. That
    // lets a test keep the local point fixed and describe a drag by the global one alone.
    const QPoint at = target->mapFrom(bar_, local);
    QMouseEvent e(type, QPointF(at), QPointF(global), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
  }

  QWidget parent_;
  DrawingPropertiesPanel* bar_ = nullptr;
};

// Pins the state before any fill: hidden, dark and with fixed sizes. The signal count is part of
// the check, so adding a signal to the bar means changing the number here.
TEST_F(StyleBarTest, BuiltHiddenWithTheDeclaredSignalsAndControlOrder) {
  DrawingPropertiesPanel fresh(&parent_);
  EXPECT_TRUE(fresh.isHidden());
  EXPECT_EQ(fresh.objectName(), "drawingPropertiesPanel");
  EXPECT_EQ(fresh.theme(), "dark");
  AllSignals all(&fresh);
  EXPECT_EQ(all.signal_count(), 15u);

  QStringList widths;
  for (int i = 0; i < fresh.width_combo()->count(); ++i) widths << fresh.width_combo()->itemText(i);
  EXPECT_EQ(widths, (QStringList{"1px", "2px", "3px", "4px", "5px", "6px", "7px", "8px"}));
  EXPECT_EQ(fresh.dash_combo()->count(), 10);
  EXPECT_EQ(fresh.dash_combo()->itemText(0), "Solid");
  EXPECT_EQ(fresh.extend_combo()->itemData(0).toString(), "none");
  EXPECT_EQ(fresh.opacity_spin()->suffix(), " op");
  EXPECT_FALSE(fresh.opacity_spin()->keyboardTracking());
  EXPECT_EQ(fresh.color_swatch()->size(), QSize(46, 28));
  EXPECT_EQ(fresh.color_swatch()->text(), "CL");
  EXPECT_EQ(fresh.lock_button()->size(), QSize(17, 22));

  // Left to right as the layout holds them.
  fill(BOX_CAPS, Json::object());
  std::vector<QWidget*> order{bar_->left_grip(),     bar_->template_combo(), bar_->color_swatch(),
                              bar_->border_swatch(), bar_->width_combo(),    bar_->dash_combo(),
                              bar_->opacity_spin(),  bar_->extend_combo(),   bar_->border_button(),
                              bar_->properties_button(), bar_->lock_button(), bar_->delete_button(),
                              bar_->right_grip()};
  for (size_t i = 1; i < order.size(); ++i) EXPECT_GT(order[i]->x(), order[i - 1]->x()) << i;
}

TEST_F(StyleBarTest, BoxAndTextStatesShowTheirControls) {
  // Created before the first fill, so the silence checked at the end covers both fills of this
  // test.
  AllSignals all(bar_);
  // Each value takes a conversion: the dash [6,3] is recognised as medium_dash, and " RIGHT " is
  // matched despite its spaces and capitals. Template 4 is found in the list and shown by its
  // name.
  fill(BOX_CAPS, Json::parse(R"({"fillColor":"#112233","strokeColor":"#445566","lineWidth":3,"dash":[6,3],
                                  "fillOpacity":0.4,"extendSide":" RIGHT ","showBorder":false})"),
       true, Json::parse(R"([{"id":4,"name":"Zone"}])"), 4);
  EXPECT_EQ(bar_->color_swatch()->text(), "BG");
  EXPECT_EQ(bar_->color_swatch()->colorName(), "#112233");
  EXPECT_EQ(bar_->border_swatch()->text(), "CL");
  EXPECT_EQ(bar_->border_swatch()->colorName(), "#445566");
  EXPECT_EQ(bar_->width_combo()->currentText(), "3px");
  EXPECT_EQ(bar_->dash_combo()->currentData().toString(), "medium_dash");
  EXPECT_DOUBLE_EQ(bar_->opacity_spin()->value(), 0.4);
  EXPECT_EQ(bar_->extend_combo()->currentText(), "Right");
  EXPECT_FALSE(bar_->border_button()->isChecked());
  // Tooltips name what a click would do, so a hidden border offers "Show border" and a locked
  // drawing offers "Unlock drawing".
  EXPECT_EQ(bar_->border_button()->toolTip(), "Show border");
  EXPECT_TRUE(bar_->lock_button()->isChecked());
  EXPECT_EQ(bar_->lock_button()->toolTip(), "Unlock drawing");
  EXPECT_EQ(bar_->template_combo()->label_text(), "Zone");
  for (QWidget* w : {static_cast<QWidget*>(bar_->border_swatch()), static_cast<QWidget*>(bar_->extend_combo()),
                     static_cast<QWidget*>(bar_->border_button())}) {
    EXPECT_FALSE(w->isHidden());
  }

  // Refilling the same bar shows that controls from the box state are hidden again. The opacity of
  // 0.01 lies below what this spin box accepts under text caps and comes up as 0.05.
  fill(TEXT_CAPS, Json::parse(R"({"textColor":"#abcdef","opacity":0.01})"));
  std::vector<QWidget*> shown{bar_->left_grip(), bar_->template_combo(), bar_->color_swatch(), bar_->opacity_spin(),
                              bar_->properties_button(), bar_->lock_button(), bar_->delete_button(),
                              bar_->right_grip()};
  std::vector<QWidget*> hidden{bar_->border_swatch(), bar_->width_combo(), bar_->dash_combo(), bar_->extend_combo(),
                               bar_->border_button()};
  // isHidden looks at the widget's own flag and not at its ancestors, so the result does not
  // depend on the window being on screen.
  for (QWidget* w : shown) EXPECT_FALSE(w->isHidden()) << w->metaObject()->className();
  for (QWidget* w : hidden) EXPECT_TRUE(w->isHidden()) << w->metaObject()->className();
  EXPECT_EQ(bar_->color_swatch()->text(), "CL");
  EXPECT_EQ(bar_->color_swatch()->colorName(), "#abcdef");
  EXPECT_DOUBLE_EQ(bar_->opacity_spin()->value(), 0.05);
  EXPECT_EQ(bar_->lock_button()->toolTip(), "Lock drawing");

  // Filling the bar changed every control and sent nothing.
  QCoreApplication::processEvents();
  EXPECT_EQ(all.total(), 0);
}

// Table of missing, odd and out-of-range values. Width 12 is capped to 8px and 4.7 is cut to 4px,
// but 0 counts as missing and gives the default 2px rather than 1px. Opacity falls back to 1.0 for
// a line; for a box it goes from fillOpacity to opacity to 0.18. Unlike under text caps, a box may
// go down to 0.0.
TEST_F(StyleBarTest, StyleValuesReadWithTheirFallbacks) {
  struct Case {
    const char* name;
    Json caps;
    const char* style;
    const char* width;
    // Compared with the item's data, not its label. A bare `true` and the pattern [2,4] both read
    // as "dash".
    const char* dash;
    double opacity;
    // The main colour: a box without fillColor takes strokeColor, and white is used when neither
    // is present.
    const char* color;
    // The border colour falls back to the main colour, so under trend caps, where there is no
    // secondary key, the two are equal.
    const char* border;
    const char* extend;
  } cases[] = {
      {"no lineWidth", TREND_CAPS, R"({})", "2px", "solid", 1.0, "#ffffff", "#ffffff", "Edge"},
      {"lineWidth 12", TREND_CAPS, R"({"lineWidth":12,"opacity":"x"})", "8px", "solid", 1.0, "#ffffff", "#ffffff",
       "Edge"},
      {"lineWidth 0", TREND_CAPS, R"({"lineWidth":0,"dash":[2,4]})", "2px", "dash", 1.0, "#ffffff", "#ffffff", "Edge"},
      {"lineWidth 4.7", TREND_CAPS, R"({"lineWidth":4.7,"dash":true,"opacity":1.5})", "4px", "dash", 1.0, "#ffffff",
       "#ffffff", "Edge"},
      {"stroke fallback", TREND_CAPS, R"({"strokeColor":"#010203","opacity":0.3})", "2px", "solid", 0.3, "#010203",
       "#010203", "Edge"},
      {"box without opacity", BOX_CAPS, R"({"strokeColor":"#0000ff"})", "2px", "solid", 0.18, "#0000ff", "#0000ff",
       "Edge"},
      {"box opacity fallback", BOX_CAPS, R"({"opacity":0.0,"extendSide":"sideways"})", "2px", "solid", 0.0,
       "#ffffff", "#ffffff", "Edge"},
      {"box fill over stroke", BOX_CAPS, R"({"fillColor":"#00ff00","extendSide":"both"})", "2px", "solid", 0.18,
       "#00ff00", "#00ff00", "Both"},
  };
  // One bar serves all cases in turn, so a value left over from the case before would show: the
  // 2px for width 0 follows directly after 8px.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fill(c.caps, Json::parse(c.style));
    EXPECT_EQ(bar_->width_combo()->currentText(), c.width);
    EXPECT_EQ(bar_->dash_combo()->currentData().toString(), c.dash);
    EXPECT_NEAR(bar_->opacity_spin()->value(), c.opacity, 1e-9);
    EXPECT_EQ(bar_->current_color(), c.color);
    EXPECT_EQ(bar_->secondary_color(), c.border);
    EXPECT_EQ(bar_->extend_combo()->currentText(), c.extend);
  }
}

TEST_F(StyleBarTest, ControlsSendTheirRequests) {
  fill(BOX_CAPS, Json::object());
  QSignalSpy width(bar_, &DrawingPropertiesPanel::width_requested);
  QSignalSpy dash(bar_, &DrawingPropertiesPanel::dash_requested);
  QSignalSpy opacity(bar_, &DrawingPropertiesPanel::opacity_requested);
  QSignalSpy extend(bar_, &DrawingPropertiesPanel::extend_requested);
  QSignalSpy lock(bar_, &DrawingPropertiesPanel::lock_requested);
  QSignalSpy del(bar_, &DrawingPropertiesPanel::delete_requested);
  QSignalSpy props(bar_, &DrawingPropertiesPanel::properties_requested);

  // Entries start at 1px, so index 4 is 5px and the signal carries the number 5.
  bar_->width_combo()->setCurrentIndex(4);
  bar_->dash_combo()->setCurrentIndex(bar_->dash_combo()->findData("dotted"));
  // Index 0 is "none", labelled Edge, so index 1 is the first real change and sends "left".
  bar_->extend_combo()->setCurrentIndex(1);
  // With no opacity in the style the box starts at 0.18, and each key press takes off 0.05: 0.13,
  // then 0.08. Stepping sends at once even though keyboard tracking is off.
  QTest::keyClick(bar_->opacity_spin(), Qt::Key_Down);
  QTest::keyClick(bar_->opacity_spin(), Qt::Key_Down);
  QTest::mouseClick(bar_->lock_button(), Qt::LeftButton);
  QTest::mouseClick(bar_->delete_button(), Qt::LeftButton);
  QTest::mouseClick(bar_->properties_button(), Qt::LeftButton);

  // The counts use ASSERT because the next line reads the first record and would index an empty
  // list.
  ASSERT_EQ(width.count(), 1);
  EXPECT_EQ(width[0][0].toInt(), 5);
  ASSERT_EQ(dash.count(), 1);
  EXPECT_EQ(dash[0][0].toString(), "dotted");
  ASSERT_EQ(extend.count(), 1);
  EXPECT_EQ(extend[0][0].toString(), "left");
  ASSERT_EQ(opacity.count(), 2);  // one per step
  EXPECT_NEAR(opacity[0][0].toDouble(), 0.13, 1e-9);
  EXPECT_NEAR(opacity[1][0].toDouble(), 0.08, 1e-9);
  EXPECT_EQ(lock.count(), 1);
  EXPECT_TRUE(bar_->lock_button()->isChecked());  // looks toggled until the next fill
  EXPECT_EQ(del.count(), 1);
  EXPECT_EQ(props.count(), 1);
}

// Quick clicks are merged into one request that carries the final state. An empty style means the
// border is shown, so three clicks go off, on, off and one `false` is sent.
TEST_F(StyleBarTest, BorderToggleSettlesOnce) {
  fill(BOX_CAPS, Json::object());
  QSignalSpy border(bar_, &DrawingPropertiesPanel::border_visibility_requested);
  QTest::mouseClick(bar_->border_button(), Qt::LeftButton);
  // The tooltip follows the click straight away, while the request itself is still pending.
  EXPECT_EQ(bar_->border_button()->toolTip(), "Show border");
  QTest::mouseClick(bar_->border_button(), Qt::LeftButton);
  QTest::mouseClick(bar_->border_button(), Qt::LeftButton);
  EXPECT_EQ(border.count(), 0);
  // Runs the event loop until the signal arrives, for at most a second.
  ASSERT_TRUE(border.wait(1000));
  // One single-shot timer, now spent: nothing else can follow.
  EXPECT_EQ(border.count(), 1);
  EXPECT_FALSE(border[0][0].toBool());
}

TEST_F(StyleBarTest, ColourChoosersSendAfterTheClick) {
  fill(BOX_CAPS, Json::parse(R"({"fillColor":"#112233","strokeColor":"#445566"})"));
  std::vector<ColorPickRequest> asked;
  // The alpha of 12 is there to be dropped: the colour is sent as "#abcdef", in line with the
  // request's alpha flag being false.
  std::optional<QColor> answer = QColor(0xAB, 0xCD, 0xEF, 12);
  // Captures by reference, so resetting `answer` further down turns the same picker into one that
  // is cancelled.
  ScopedColorPicker picker([&](const ColorPickRequest& r) {
    asked.push_back(r);
    return answer;
  });
  QSignalSpy color(bar_, &DrawingPropertiesPanel::color_requested);
  QSignalSpy secondary(bar_, &DrawingPropertiesPanel::secondary_color_requested);

  QTest::mouseClick(bar_->color_swatch(), Qt::LeftButton);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Choose Color");
  EXPECT_EQ(asked[0].initial, QColor("#112233"));
  EXPECT_FALSE(asked[0].alpha);
  // The choice is not sent inside the click but from the event loop, so the count is still 0 here
  // and the next line has to wait.
  EXPECT_EQ(color.count(), 0);
  ASSERT_TRUE(color.wait(1000));
  EXPECT_EQ(color[0][0].toString(), "#abcdef");
  EXPECT_EQ(bar_->color_swatch()->colorName(), "#abcdef");
  EXPECT_EQ(bar_->color_swatch()->text(), "BG");

  QTest::mouseClick(bar_->border_swatch(), Qt::LeftButton);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].title, "Choose Border Color");
  EXPECT_EQ(asked[1].initial, QColor("#445566"));
  ASSERT_TRUE(secondary.wait(1000));
  EXPECT_EQ(secondary[0][0].toString(), "#abcdef");

  // An empty optional is a cancelled chooser. After the events have run, both counts must still be
  // 1 and the swatch must keep its last colour.
  answer.reset();
  QTest::mouseClick(bar_->color_swatch(), Qt::LeftButton);
  QTest::mouseClick(bar_->border_swatch(), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(color.count(), 1);
  EXPECT_EQ(secondary.count(), 1);
  EXPECT_EQ(bar_->color_swatch()->colorName(), "#abcdef");
}

// Follows a drag from press to release, and first a press that must not start one. Positions are
// in the parent's coordinates and are expected to stay within its area.
TEST_F(StyleBarTest, GripDragsStayInsideTheParent) {
  fill(BOX_CAPS, Json::object());
  bar_->move(100, 100);
  QSignalSpy moved(bar_, &DrawingPropertiesPanel::position_changed);

  // Between two controls: no drag.
  const QPoint gap((bar_->color_swatch()->geometry().right() + bar_->border_swatch()->geometry().left()) / 2,
                   bar_->height() / 2);
  ASSERT_FALSE(bar_->_can_start_drag(gap));
  send_mouse(QEvent::MouseButtonPress, gap, bar_->mapToGlobal(gap));
  send_mouse(QEvent::MouseMove, gap + QPoint(30, 0), bar_->mapToGlobal(gap) + QPoint(30, 0));
  EXPECT_EQ(bar_->pos(), QPoint(100, 100));
  EXPECT_EQ(moved.count(), 0);
  send_mouse(QEvent::MouseButtonRelease, gap, bar_->mapToGlobal(gap));

  const QPoint grip = bar_->right_grip()->geometry().center();
  ASSERT_TRUE(bar_->_can_start_drag(grip));
  const QPoint g0 = bar_->mapToGlobal(grip);
  send_mouse(QEvent::MouseButtonPress, grip, g0);
  // The local point stays on the grip and only the global one moves: (100,100) plus (15,-20) gives
  // (115,80).
  send_mouse(QEvent::MouseMove, grip, g0 + QPoint(15, -20));
  EXPECT_EQ(bar_->pos(), QPoint(115, 80));
  send_mouse(QEvent::MouseMove, grip, g0 + QPoint(5000, 5000));
  // The furthest corner that keeps the whole bar inside. The max with 0 covers a bar larger than
  // its parent, where the subtraction would go negative.
  const QPoint far(std::max(0, parent_.width() - bar_->width()), std::max(0, parent_.height() - bar_->height()));
  EXPECT_EQ(bar_->pos(), far);
  send_mouse(QEvent::MouseMove, grip, g0 - QPoint(5000, 5000));
  EXPECT_EQ(bar_->pos(), QPoint(0, 0));
  send_mouse(QEvent::MouseButtonRelease, grip, g0 - QPoint(5000, 5000));
  // Three moves and the release report one position each. The release counts even though the bar
  // has not moved since the last event, so entry 3 repeats (0,0).
  ASSERT_EQ(moved.count(), 4);
  EXPECT_EQ(moved[0], (QList<QVariant>{115, 80}));
  EXPECT_EQ(moved[1], (QList<QVariant>{far.x(), far.y()}));
  EXPECT_EQ(moved[3], (QList<QVariant>{0, 0}));
  // The drag is over.
  send_mouse(QEvent::MouseMove, grip, g0);
  EXPECT_EQ(moved.count(), 4);
}

// Checks that the picker's choices come out again as signals of the bar itself, each awaited
// because it may arrive after the click.
TEST_F(StyleBarTest, TemplateRequestsArePassedOn) {
  QSignalSpy selected(bar_, &DrawingPropertiesPanel::template_selected);
  QSignalSpy saved(bar_, &DrawingPropertiesPanel::template_save_requested);
  QSignalSpy reset(bar_, &DrawingPropertiesPanel::template_reset_requested);
  fill(BOX_CAPS, Json::object(), false, Json::parse(R"([{"id":3,"name":"Three"}])"));
  TemplateComboBox* picker = bar_->template_combo();
  QTest::mouseClick(picker, Qt::LeftButton);
  ASSERT_TRUE(picker->popup()->isVisible());
  // Finds the row's rectangle in the list's viewport and clicks its centre. The list has to be
  // open by then, which is why the picker is clicked before each call.
  auto click_row = [&](int row) {
    QWidget* vp = picker->popup()->list_view()->viewport();
    const QRect r = picker->popup()->list_view()->visualRect(picker->popup()->model()->index(row, 0));
    QTest::mouseClick(vp, Qt::LeftButton, {}, r.center());
  };
  // Rows 0 and 1 are the save and reset commands, and the only template is at row 3. Its id
  // happens to be 3 as well, but the signal carries the id, not the row.
  click_row(3);
  ASSERT_TRUE(selected.wait(1000));
  EXPECT_EQ(selected[0][0].toInt(), 3);
  QTest::mouseClick(picker, Qt::LeftButton);
  click_row(0);
  ASSERT_TRUE(saved.wait(1000));
  QTest::mouseClick(picker, Qt::LeftButton);
  click_row(1);
  ASSERT_TRUE(reset.wait(1000));
}

TEST_F(StyleBarTest, IconsAndThemes) {
  // Leaves "properties" out on purpose: a name missing from the map gives a button with a null
  // icon, while its icon size is still set.
  bar_->set_icons({{"delete", solid_icon(Qt::red)}, {"lock", solid_icon(Qt::blue)}});
  EXPECT_FALSE(bar_->delete_button()->icon().isNull());
  EXPECT_FALSE(bar_->lock_button()->icon().isNull());
  EXPECT_TRUE(bar_->properties_button()->icon().isNull());
  EXPECT_EQ(bar_->properties_button()->iconSize(), QSize(14, 14));
  EXPECT_EQ(bar_->lock_button()->iconSize(), QSize(16, 16));
  EXPECT_FALSE(bar_->delete_button()->autoRaise());
  // The delete icon is also handed on to the delegate that draws the rows of the template list.
  EXPECT_FALSE(bar_->template_combo()->popup()->delegate()->delete_icon().isNull());

  struct Case {
    const char* theme;
    const char* want;
  } cases[] = {{" LIGHT ", "light"}, {"dark", "dark"}, {"", "dark"}, {"blue", "dark"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theme);
    bar_->set_theme(c.theme);
    EXPECT_EQ(bar_->theme(), c.want);
    EXPECT_EQ(bar_->template_combo()->theme(), c.want);
  }
}

// Grabs the bar in both themes and checks the themed background; the images
// land in the build tree (or ORVANTA_GRAB_DIR) for a look by eye.
TEST_F(StyleBarTest, GrabbedInBothThemes) {
  QString dir = qEnvironmentVariable("ORVANTA_GRAB_DIR");
  if (dir.isEmpty()) dir = QDir(QCoreApplication::applicationDirPath()).filePath("grabs");
  QDir().mkpath(dir);
  // Plain filled icons stand in for artwork, so the grab needs no image files.
  bar_->set_icons({{"delete", solid_icon(QColor("#d4af37"))},
                   {"lock", solid_icon(QColor("#d4af37"))},
                   {"properties", solid_icon(QColor("#d4af37"))}});
  for (const char* theme : {"dark", "light"}) {
    SCOPED_TRACE(theme);
    bar_->set_theme(theme);
    // Filled after the theme is set, in each round, so the picture shows the controls as they look
    // under that theme.
    fill(BOX_CAPS, Json::parse(R"({"fillColor":"#22c55e","strokeColor":"#ef4444","lineWidth":2,"fillOpacity":0.25})"),
         false, Json::parse(R"([{"id":1,"name":"Zone A"}])"), 1);
    QCoreApplication::processEvents();
    const QImage img = bar_->grab().toImage();
    const QString path = QDir(dir).filePath(QStringLiteral("style_bar_%1.png").arg(theme));
    ASSERT_TRUE(img.save(path));
    std::printf("style bar image: %s\n", qPrintable(path));

    // Three pixels below the top edge at mid width lies above the controls, so this reads the
    // bar's own background. Lightness runs from 0 to 255, and the wide limits allow small changes
    // of shade.
    const QColor bg = img.pixelColor(img.width() / 2, 3);
    if (QLatin1String(theme) == QLatin1String("dark")) {
      EXPECT_LT(bg.lightness(), 60);
    } else {
      EXPECT_GT(bg.lightness(), 200);
    }
    // The fill swatch shows its colour.
    const QRect swatch = bar_->color_swatch()->geometry();
    // Taken near the top of the swatch, away from the label in its middle, whose pixels would not
    // match the fill exactly.
    EXPECT_EQ(img.pixelColor(swatch.center().x(), swatch.top() + 4), QColor("#22c55e"));

    TemplateComboBox* picker = bar_->template_combo();
    QTest::mouseClick(picker, Qt::LeftButton);
    ASSERT_TRUE(picker->popup()->isVisible());
    // The list is a popup of its own and does not appear in the bar's grab, so it gets a separate
    // image.
    const QImage list = picker->popup()->grab().toImage();
    const QString list_path = QDir(dir).filePath(QStringLiteral("template_picker_%1.png").arg(theme));
    ASSERT_TRUE(list.save(list_path));
    std::printf("template picker image: %s\n", qPrintable(list_path));
    // A second click closes the list, so the next theme starts from a closed one and its first
    // click opens it again.
    QTest::mouseClick(picker, Qt::LeftButton);
    EXPECT_FALSE(picker->popup()->isVisible());
  }
}

}  // namespace
}  // namespace orvanta
