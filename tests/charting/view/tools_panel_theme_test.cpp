// The tools panel carries both themes' rules in one sheet and picks them by
// its theme property. After any run of switches it must look like a panel
// given the theme's own sheet at each switch, and like a panel made fresh in
// that theme: the same pixels, fonts, palettes and sizes in every widget.

#include <gtest/gtest.h>

#include <vector>

#include <QApplication>
#include <QFrame>
#include <QHash>
#include <QImage>
#include <QMenu>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include "chart_fixture.h"
#include "charting/native/chart_factory.h"
#include "support/qt_printers.h"
#include "theming/theme_apply.h"

namespace orvanta::test {
namespace {

// A sheet per theme, set anew at every switch: how the panel was styled
// before both themes shared one sheet.
QString own_theme_sheet(bool light) {
  if (light) {
    return QStringLiteral(
        "QFrame#nativeToolsPanel{background:rgba(255,255,255,236);border:1px solid rgba(0,0,0,26);border-radius:10px;}"
        "QFrame#nativeToolsDivider{background:rgba(0,0,0,0.14);border:none;min-height:1px;max-height:1px;}"
        "QToolButton{min-width:25px;min-height:29px;padding:0px 2px;border:1px solid rgba(0,0,0,18);"
        "border-radius:8px;background:rgba(0,0,0,0.03);color:#111827;font-weight:600;}"
        "QToolButton:hover{background:rgba(0,0,0,0.07);}"
        "QToolButton:checked{border:1px solid rgba(37,99,235,220);background:rgba(37,99,235,0.10);}"
        "QToolButton:disabled{border:1px solid rgba(0,0,0,8);background:rgba(0,0,0,0.015);"
        "color:rgba(17,24,39,0.28);}");
  }
  return QStringLiteral(
      "QFrame#nativeToolsPanel{background:rgba(16,19,22,214);border:1px solid rgba(255,255,255,28);border-radius:10px;}"
      "QFrame#nativeToolsDivider{background:rgba(255,255,255,0.16);border:none;min-height:1px;max-height:1px;}"
      "QToolButton{min-width:25px;min-height:29px;padding:0px 2px;border:1px solid rgba(255,255,255,18);"
      "border-radius:8px;background:rgba(255,255,255,0.05);color:#f5f7fa;font-weight:600;}"
      "QToolButton:hover{background:rgba(255,255,255,0.10);}"
      "QToolButton:checked{border:1px solid rgba(255,213,74,220);background:rgba(255,213,74,0.18);}"
      "QToolButton:disabled{border:1px solid rgba(255,255,255,10);background:rgba(255,255,255,0.025);"
      "color:rgba(245,247,250,0.34);}");
}

QImage pixels_of(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

// Every widget of the panel as it is styled: class, name, geometry, size
// hint, font and palette.
struct WidgetLook {
  QString what;
  QRect geometry;
  QSize hint;
  QFont font;
  QPalette palette;
  bool operator==(const WidgetLook&) const = default;
};

std::vector<WidgetLook> looks_of(QFrame* panel) {
  std::vector<WidgetLook> out;
  QList<QWidget*> widgets{panel};
  widgets += panel->findChildren<QWidget*>();
  for (QWidget* w : widgets) {
    out.push_back({QStringLiteral("%1#%2").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName()),
                   w->geometry(), w->sizeHint(), w->font(), w->palette()});
  }
  return out;
}

// How a step of a run reaches the view.
enum class How {
  Window,            // the application's look, then the view's theme
  ViewAlone,         // the view's theme only
  AppAlone,          // the application's look only; the event loop then turns
  AppThenOtherView,  // the application's look, then the other theme for the view
  StyleChangeAlone,  // a style change on the view under a new application theme, then the view's theme
};

struct Step {
  const char* mode;
  How how = How::Window;
};

struct SwitchCase {
  const char* name;
  std::vector<Step> steps;
};

class ToolsPanelThemeTest : public ChartTest {
 protected:
  void TearDown() override {
    qApp->setStyleSheet(QString());
    ChartTest::TearDown();
  }

  std::unique_ptr<NativeChartView> shown_view() {
    auto v = create_chart_view();
    v->resize(view_->size());
    v->show();
    settle();
    return v;
  }

  // As the window switches: the application's look, then the views.
  static void switch_theme(const QString& mode, bool app_too, std::initializer_list<NativeChartView*> views) {
    if (app_too) apply_theme(qApp, mode);
    for (NativeChartView* v : views) v->set_theme(mode);
  }

  // One step of a run; returns the views' theme after it.
  static QString run_step(const Step& step, std::initializer_list<NativeChartView*> views) {
    const QString mode = QString::fromLatin1(step.mode);
    const QString other = mode == QLatin1String("light") ? QStringLiteral("dark") : QStringLiteral("light");
    switch (step.how) {
      case How::Window:
        switch_theme(mode, true, views);
        return mode;
      case How::ViewAlone:
        switch_theme(mode, false, views);
        return mode;
      case How::AppAlone:
        apply_theme(qApp, mode);
        settle();
        return views.size() ? (*views.begin())->_theme : QString();
      case How::AppThenOtherView:
        apply_theme(qApp, mode);
        for (NativeChartView* v : views) v->set_theme(other);
        return other;
      case How::StyleChangeAlone:
        // The application's theme changes and the view hears of it, but
        // nothing under the tools panel is re-polished.
        qApp->setProperty("theme", mode);
        for (NativeChartView* v : views) {
          QEvent style_change(QEvent::StyleChange);
          QCoreApplication::sendEvent(v, &style_change);
          v->set_theme(mode);
        }
        return mode;
    }
    return mode;
  }

  static void expect_same_panel(NativeChartView& got, NativeChartView& want) {
    settle();
    const std::vector<WidgetLook> a = looks_of(got._tools_panel);
    const std::vector<WidgetLook> b = looks_of(want._tools_panel);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      SCOPED_TRACE(a[i].what.toStdString());
      EXPECT_EQ(a[i].what, b[i].what);
      EXPECT_EQ(a[i].geometry, b[i].geometry);
      EXPECT_EQ(a[i].hint, b[i].hint);
      EXPECT_EQ(a[i].font, b[i].font);
      EXPECT_TRUE(a[i].palette == b[i].palette) << "palettes differ";
    }
    EXPECT_TRUE(pixels_of(got._tools_panel) == pixels_of(want._tools_panel)) << "the panel draws differently";
  }
};

const SwitchCase SWITCHES[] = {
    {"no switch", {}},
    {"light", {{"light"}}},
    {"light, dark", {{"light"}, {"dark"}}},
    {"dark, light, dark, light", {{"dark"}, {"light"}, {"dark"}, {"light"}}},
    {"light twice", {{"light"}, {"light"}}},
    {"the view alone: light", {{"light", How::ViewAlone}}},
    {"the view alone: light, dark", {{"light", How::ViewAlone}, {"dark", How::ViewAlone}}},
    {"the application alone: light", {{"light", How::AppAlone}}},
    {"the application alone, then the window: light, light", {{"light", How::AppAlone}, {"light"}}},
    {"light, the application alone: dark, then light", {{"light"}, {"dark", How::AppAlone}, {"light"}}},
    {"the application light, the view dark", {{"light", How::AppThenOtherView}}},
    {"light, then the application dark, the view light", {{"light"}, {"dark", How::AppThenOtherView}}},
    {"the view light alone, then the window light", {{"light", How::ViewAlone}, {"light"}}},
    {"a style change without a re-polish: light", {{"light", How::StyleChangeAlone}}},
    {"light, then a style change without a re-polish: dark, then light",
     {{"light"}, {"dark", How::StyleChangeAlone}, {"light"}}},
};

// Against a panel given each theme's own sheet at each switch, also with a
// tool chosen (a checked button) and the magnet menu opened and closed.
TEST_F(ToolsPanelThemeTest, ASwitchLooksAsASheetOfTheThemeSetAnew) {
  for (const bool with_states : {false, true}) {
    for (const SwitchCase& c : SWITCHES) {
      SCOPED_TRACE(std::string(c.name) + (with_states ? ", with a tool and the menu" : ""));
      qApp->setStyleSheet(QString());
      auto shared = shown_view();
      auto own = shown_view();
      if (with_states) {
        for (NativeChartView* v : {shared.get(), own.get()}) {
          QTest::mouseClick(v->_tool_buttons.value(QStringLiteral("trend")), Qt::LeftButton);
          ASSERT_NE(v->_magnet_action_menu, nullptr);
          v->_magnet_action_menu->popup(QPoint(0, 0));
          v->_magnet_action_menu->hide();
        }
      }
      for (const Step& step : c.steps) {
        const QString theme = run_step(step, {shared.get(), own.get()});
        own->_tools_panel->setStyleSheet(own_theme_sheet(theme == QLatin1String("light")));
      }
      if (c.steps.empty()) own->_tools_panel->setStyleSheet(own_theme_sheet(false));
      expect_same_panel(*shared, *own);
      if (with_states) {
        EXPECT_TRUE(shared->_tool_buttons.value(QStringLiteral("trend"))->isChecked());
        EXPECT_EQ(shared->_magnet_action_menu->palette(), own->_magnet_action_menu->palette());
        EXPECT_EQ(shared->_magnet_action_menu->font(), own->_magnet_action_menu->font());
      }
    }
  }
}

// After any run of switches the panel equals one made fresh in that theme.
TEST_F(ToolsPanelThemeTest, ASwitchedPanelEqualsOneMadeInItsTheme) {
  for (const SwitchCase& c : SWITCHES) {
    SCOPED_TRACE(c.name);
    qApp->setStyleSheet(QString());
    auto switched = shown_view();
    QString last = QStringLiteral("dark");
    for (const Step& step : c.steps) last = run_step(step, {switched.get()});
    auto fresh = create_chart_view();
    fresh->set_theme(last);
    fresh->resize(view_->size());
    fresh->show();
    expect_same_panel(*switched, *fresh);
  }
}

// Counts the style changes, each of which follows a re-polish, of every
// widget under the panel.
class StyleChangeCount : public QObject {
 public:
  explicit StyleChangeCount(QFrame* panel) {
    widgets_ << panel;
    widgets_ += panel->findChildren<QWidget*>();
    for (QWidget* w : widgets_) w->installEventFilter(this);
  }
  ~StyleChangeCount() override {
    for (QWidget* w : widgets_) w->removeEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::StyleChange) ++counts_[watched];
    return false;
  }
  // The widgets restyled other than `times` times.
  QStringList not_restyled(int times) const {
    QStringList out;
    for (QWidget* w : widgets_) {
      if (counts_.value(w) != times) {
        out << QStringLiteral("%1#%2: %3").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                   .arg(counts_.value(w));
      }
    }
    return out;
  }

 private:
  QList<QWidget*> widgets_;
  QHash<QObject*, int> counts_;
};

// The window's switch re-polishes the panel's widgets once: the
// application's re-polish already draws the view's new look. When the view
// takes another theme than the application, or none, they are re-polished
// once more into the view's own look.
TEST_F(ToolsPanelThemeTest, TheApplicationsRepolishIsTheOnlyOneOfAWindowSwitch) {
  struct Case {
    const char* name;
    std::vector<Step> before;
    Step step;
    int restyles;
  };
  const Case cases[] = {
      {"the window: light", {}, {"light"}, 1},
      {"the window: light, then dark", {{"light"}}, {"dark"}, 1},
      {"the window: light, dark, then light", {{"light"}, {"dark"}}, {"light"}, 1},
      {"the view alone", {}, {"light", How::ViewAlone}, 1},
      {"the application alone", {}, {"light", How::AppAlone}, 2},
      {"the application light, the view dark", {}, {"light", How::AppThenOtherView}, 2},
      // Heard of the application's theme, but nothing re-polished the panel:
      // the view must do it.
      {"a style change without a re-polish", {}, {"light", How::StyleChangeAlone}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qApp->setStyleSheet(QString());
    apply_theme(qApp, QStringLiteral("dark"));
    auto v = shown_view();
    for (const Step& step : c.before) run_step(step, {v.get()});
    settle();
    StyleChangeCount count(v->_tools_panel);
    run_step(c.step, {v.get()});
    settle();
    EXPECT_EQ(count.not_restyled(c.restyles), QStringList());
  }
}

}  // namespace
}  // namespace orvanta::test
