// The drawing-properties panel is made the first time a drawing is selected.
// Made then, after any theme switches, it must look, stack and act like a
// panel that existed from the view's construction and lived through them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "chart_fixture.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/drawing_properties_panel.h"
#include "charting/native/chart_factory.h"
#include "theming/theme_apply.h"

namespace orvanta::test {
namespace {

// Opening time of a bar in seconds, one minute apart: T(120) is 1700000000 + 7200 = 1700007200.
qint64 T(int bar) { return 1700000000 + 60LL * bar; }

// A complete drawings state with a single box "b" over bars 120 to 140. Only the lock differs
// between calls, so two views given the same argument hold the same drawing.
Json box_state(bool locked) {
  return Json{{"v", 2},
              {"engine", "native"},
              {"shapes", Json::array({Json{{"id", "b"},
                                           {"type", "box"},
                                           {"t1", T(120)},
                                           {"p1", 9.6},
                                           {"t2", T(140)},
                                           {"p2", 10.2},
                                           {"locked", locked},
                                           {"style", Json{{"lineWidth", 2}, {"color", "#2962ff"}}}}})}};
}

// The viewport's widgets bottom to top, named by class and object name.
QStringList stacking(const NativeChartView& view, const QWidget* panel, const QWidget* badge) {
  // Qt keeps a widget's children in stacking order and moves them in the list on raise() and
  // lower(), so walking children() gives the order from bottom to top.
  QStringList out;
  for (QObject* child : view.plot_widget()->viewport()->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w) continue;
    // The two widgets of interest are told by pointer and written as fixed markers, so that lists
    // taken from two different views can be compared as they are.
    if (w == panel) {
      out << QStringLiteral("<panel>");
    } else if (w == badge) {
      out << QStringLiteral("<badge>");
    } else {
      out << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(':') + w->objectName();
    }
  }
  return out;
}

// Sets view_, whose panel is made on demand, beside a second view whose panel is made right after
// construction. Both get the same size, theme switches and drawing, and whatever can be seen of
// the two panels must then agree.
class PropertiesPanelOnDemandTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    show_fixed_window();
  }

  // A second view staged like view_, whose panel is made at construction, as
  // the view used to build it.
  std::unique_ptr<NativeChartView> eager_view() {
    auto eager = create_chart_view();
    // Made before the view is sized, shown or switched to another theme, so this panel lives
    // through all that the caller does next.
    EXPECT_NE(eager->_ensure_drawing_properties_panel(), nullptr);
    eager->resize(view_->size());
    eager->show();
    settle();
    // show_fixed_window() works on view_, so the new view takes that place for the call. The
    // second swap puts both back; without it the caller would get the on-demand view and keep the
    // eager one in view_.
    std::swap(eager, view_);
    show_fixed_window();
    std::swap(eager, view_);
    return eager;
  }

  static ChartDrawingTools& tools(NativeChartView& v) { return *v.drawing_tools(); }

  // Replaces the view's drawings with the box and selects it, which is what brings the panel up. A
  // failed ASSERT here leaves only this helper, not the test that called it.
  static void select_box(NativeChartView& v, bool locked) {
    tools(v).set_drawings_state(box_state(locked));
    settle();
    ASSERT_TRUE(tools(v)._focus_drawing_for_direct_interaction("b"));
    settle();
  }
};

TEST_F(PropertiesPanelOnDemandTest, FreshViewHoldsNoPanelUntilADrawingIsSelected) {
  EXPECT_EQ(view_->_drawing_properties_panel, nullptr);
  EXPECT_TRUE(view_->findChildren<DrawingPropertiesPanel*>().isEmpty());
  // Widget counts are taken at two points before the selection, so the growth the panel brings can
  // be told from what the drawing itself may add.
  const qsizetype fresh = view_->findChildren<QWidget*>().size();

  // Neither a theme switch, a drawing without selection, nor a cleared
  // selection needs the panel.
  view_->set_theme(QStringLiteral("light"));
  tools(*view_).set_drawings_state(box_state(false));
  tools(*view_)._clear_selected_drawing();
  settle();
  EXPECT_EQ(view_->_drawing_properties_panel, nullptr);
  const qsizetype with_drawing = view_->findChildren<QWidget*>().size();

  ASSERT_TRUE(tools(*view_)._focus_drawing_for_direct_interaction("b"));
  settle();
  DrawingPropertiesPanel* panel = view_->_drawing_properties_panel;
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(view_->_ensure_drawing_properties_panel(), panel);  // made once
  // What a fresh view saves is the panel and everything inside it.
  const qsizetype inside = panel->findChildren<QWidget*>().size();
  EXPECT_GT(inside, 10);
  // The 1 is the panel itself: with 12 widgets inside, the view must have grown by at least 13. It
  // is a lower bound because the selection may bring up other widgets too.
  EXPECT_GE(view_->findChildren<QWidget*>().size(), with_drawing + 1 + inside);
  EXPECT_LE(fresh, with_drawing);

  tools(*view_)._clear_selected_drawing();
  settle();
  EXPECT_FALSE(panel->isVisible());
  // Clearing the selection hides the panel but does not destroy it, so the pointer stays good for
  // the next selection.
  EXPECT_EQ(view_->_drawing_properties_panel, panel);
}

TEST_F(PropertiesPanelOnDemandTest, StacksWhereItWasBuilt) {
  // A widget put on the viewport after the view was built stays above the
  // panel, and the panel sits just under the lock badge.
  auto eager = eager_view();
  // In the eager view this label comes after the panel, in view_ before it. A late panel simply
  // left on top of its siblings would therefore cover the label in view_ only, and the two orders
  // would differ.
  for (NativeChartView* v : {view_.get(), eager.get()}) {
    auto* later = new QLabel(v->plot_widget()->viewport());
    later->setObjectName(QStringLiteral("laterWidget"));
  }
  // Made directly, with no drawing selected, so that the check for a hidden panel below holds:
  // making it must not show it.
  DrawingPropertiesPanel* panel = view_->_ensure_drawing_properties_panel();
  ASSERT_NE(panel, nullptr);
  const QStringList lazy_order = stacking(*view_, panel, view_->_drawing_lock_badge);
  EXPECT_EQ(lazy_order, stacking(*eager, eager->_drawing_properties_panel, eager->_drawing_lock_badge));
  // Next to each other, not merely in order: a panel at index 4 needs the badge at index 5.
  EXPECT_EQ(lazy_order.indexOf(QStringLiteral("<panel>")) + 1, lazy_order.indexOf(QStringLiteral("<badge>")));
  EXPECT_TRUE(panel->isHidden());
}

TEST_F(PropertiesPanelOnDemandTest, LooksLikeAPanelThatLivedThroughTheSwitches) {
  struct Case {
    const char* name;
    QStringList themes;
    bool locked;
  };
  // The first case has no switch at all, the others end on light or on dark after passing through
  // the other theme. The locked ones also bring the badge into the comparison.
  const Case cases[] = {
      {"dark as built", {}, false},
      {"switched to light", {"light"}, false},
      {"light and back to dark", {"light", "dark"}, true},
      {"dark, light, dark, light", {"light", "dark", "light"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A panel stays once it is made, so each case needs a fresh view to have its panel made after
    // the switches.
    view_ = create_chart_view();
    view_->resize(900, 560);
    view_->show();
    settle();
    show_fixed_window();
    auto eager = eager_view();
    for (const QString& theme : c.themes) {
      view_->set_theme(theme);
      eager->set_theme(theme);
    }
    settle();
    // Guards the comparison: had a switch already made the panel, both views would hold one that
    // lived through the themes.
    ASSERT_EQ(view_->_drawing_properties_panel, nullptr);

    select_box(*view_, c.locked);
    select_box(*eager, c.locked);
    DrawingPropertiesPanel* lazy = view_->_drawing_properties_panel;
    DrawingPropertiesPanel* built = eager->_drawing_properties_panel;
    ASSERT_NE(lazy, nullptr);
    ASSERT_TRUE(lazy->isVisible());
    ASSERT_TRUE(built->isVisible());
    EXPECT_EQ(lazy->theme(), built->theme());
    EXPECT_EQ(lazy->styleSheet(), built->styleSheet());
    // Positions can be compared because eager_view() gave the second view the size of this one.
    EXPECT_EQ(lazy->pos(), built->pos());
    EXPECT_EQ(lazy->size(), built->size());
    const QImage a = lazy->grab().toImage();
    const QImage b = built->grab().toImage();
    // Two null images compare equal, so a failed grab would otherwise pass the pixel check.
    EXPECT_FALSE(a.isNull());
    EXPECT_TRUE(a == b);
    // The badge is shown for a locked drawing, above the panel.
    EXPECT_EQ(view_->_drawing_lock_badge->isVisible(), c.locked);
    EXPECT_EQ(view_->_drawing_lock_badge->pos(), eager->_drawing_lock_badge->pos());
    const QStringList order = stacking(*view_, lazy, view_->_drawing_lock_badge);
    EXPECT_EQ(order, stacking(*eager, built, eager->_drawing_lock_badge));
  }
}

TEST_F(PropertiesPanelOnDemandTest, ButtonsOfAPanelMadeAfterASwitchReachTheDrawing) {
  for (const char* theme : {"light", "dark"}) {
    SCOPED_TRACE(theme);
    // Going to light first makes the "dark" pass a real switch back. The panel is made in the
    // "light" pass and kept, so the "dark" pass works on that same panel after two more switches.
    view_->set_theme(QStringLiteral("light"));
    view_->set_theme(QString::fromLatin1(theme));
    select_box(*view_, false);
    DrawingPropertiesPanel* panel = view_->_drawing_properties_panel;
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->theme(), QString::fromLatin1(theme));

    QTest::mouseClick(panel->lock_button(), Qt::LeftButton);
    settle();
    ASSERT_NE(tools(*view_)._shape_by_id("b"), nullptr);
    // The fallback is the opposite of the expected value, here and after the unlock below, so a
    // shape without the "locked" key fails the check.
    EXPECT_EQ(tools(*view_)._shape_by_id("b")->value("locked", false), true);
    // Brings the button and the badge in line with the shape before they are read.
    tools(*view_)._refresh_drawing_focus_ui();
    EXPECT_TRUE(panel->lock_button()->isChecked());
    EXPECT_TRUE(view_->_drawing_lock_badge->isVisible());

    QTest::mouseClick(panel->lock_button(), Qt::LeftButton);
    settle();
    EXPECT_EQ(tools(*view_)._shape_by_id("b")->value("locked", true), false);

    QTest::mouseClick(panel->delete_button(), Qt::LeftButton);
    settle();
    // Deleting removes the shape and hides the panel, yet the panel object remains. The next pass
    // puts "b" back through select_box().
    EXPECT_EQ(tools(*view_)._shape_by_id("b"), nullptr);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(view_->_drawing_properties_panel, panel);
  }
}

// The lock badge is made the first time a locked drawing is selected. Made
// then, after any switches, it must equal a badge made with the view that
// lived through them: sheet, icon, place, stacking and pixels.
TEST_F(PropertiesPanelOnDemandTest, ALockBadgeMadeLateEqualsOneMadeWithTheView) {
  struct Case {
    const char* name;
    QStringList themes;
    // Whether the application's theme is switched along with the view's, since an application-wide
    // sheet can also reach the badge.
    bool app_too;
  };
  const Case cases[] = {
      {"dark as built", {}, false},
      {"the view alone: light", {"light"}, false},
      {"light, dark", {"light", "dark"}, true},
      {"dark, light, dark, light", {"dark", "light", "dark", "light"}, true},
      {"light twice", {"light", "light"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The application's sheet and theme outlast a case: one ending on light would otherwise hand
    // light to the next, whose views must start out dark.
    qApp->setStyleSheet(QString());
    apply_theme(qApp, QStringLiteral("dark"));
    view_ = create_chart_view();
    view_->resize(900, 560);
    view_->show();
    settle();
    show_fixed_window();
    auto eager = eager_view();
    QLabel* built = eager->_drawing_lock_badge;  // made at once, as the view used to
    ASSERT_NE(built, nullptr);
    for (const QString& theme : c.themes) {
      // The application goes first, then both views, so the two badges meet the same sequence.
      if (c.app_too) apply_theme(qApp, theme);
      view_->set_theme(theme);
      eager->set_theme(theme);
    }
    settle();
    // Neither switches nor an unlocked drawing's selection need it.
    select_box(*view_, false);
    select_box(*eager, false);
    // made() looks without making. Reading the member as a QLabel*, as done for the eager view
    // above, would create the very badge this line expects to be absent.
    EXPECT_EQ(view_->_drawing_lock_badge.made(), nullptr);
    EXPECT_FALSE(built->isVisible());

    // The box is locked through the panel's own button in both views; only now does view_ need a
    // badge.
    for (NativeChartView* v : {view_.get(), eager.get()}) {
      QTest::mouseClick(v->_drawing_properties_panel->lock_button(), Qt::LeftButton);
      settle();
      tools(*v)._refresh_drawing_focus_ui();
      settle();
    }
    QLabel* lazy = view_->_drawing_lock_badge.made();
    ASSERT_NE(lazy, nullptr);
    ASSERT_TRUE(lazy->isVisible());
    ASSERT_TRUE(built->isVisible());
    EXPECT_EQ(lazy->geometry(), built->geometry());
    EXPECT_EQ(lazy->styleSheet(), built->styleSheet());
    EXPECT_EQ(lazy->sizeHint(), built->sizeHint());
    EXPECT_EQ(lazy->font(), built->font());
    EXPECT_TRUE(lazy->palette() == built->palette()) << "palettes differ";
    EXPECT_TRUE(lazy->pixmap().toImage() == built->pixmap().toImage()) << "icons differ";
    const QImage a = lazy->grab().toImage();
    EXPECT_FALSE(a.isNull());
    EXPECT_TRUE(a == built->grab().toImage()) << "the badge draws differently";
    // Grabs the viewport, not the label, so the chart around and behind the badge is compared as
    // well. Both rectangles are the same if the geometry check above held.
    EXPECT_TRUE(view_->plot_widget()->viewport()->grab(lazy->geometry()).toImage() ==
                eager->plot_widget()->viewport()->grab(built->geometry()).toImage())
        << "the chart under the badge differs";
    EXPECT_EQ(stacking(*view_, view_->_drawing_properties_panel, lazy),
              stacking(*eager, eager->_drawing_properties_panel, built));

    // Unlocked again through the panel, it hides.
    QTest::mouseClick(view_->_drawing_properties_panel->lock_button(), Qt::LeftButton);
    settle();
    tools(*view_)._refresh_drawing_focus_ui();
    EXPECT_FALSE(lazy->isVisible());
    // Hidden, not destroyed: the same label is there for the next locked drawing.
    EXPECT_EQ(view_->_drawing_lock_badge.made(), lazy);
  }
}

}  // namespace
}  // namespace orvanta::test
