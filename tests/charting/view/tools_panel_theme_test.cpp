// The tools panel carries both themes' rules in one sheet and picks them by
// its theme property. After any run of switches it must look like a panel
// given the theme's own sheet at each switch, and like a panel made fresh in
// that theme: the same pixels, fonts, palettes and sizes in every widget.

#include <gtest/gtest.h>

#include <vector>

#include <QApplication>
#include <QFrame>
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

struct SwitchCase {
  const char* name;
  std::vector<const char*> modes;
  bool app_too;
};

const SwitchCase SWITCHES[] = {
    {"no switch", {}, true},
    {"light", {"light"}, true},
    {"light, dark", {"light", "dark"}, true},
    {"dark, light, dark, light", {"dark", "light", "dark", "light"}, true},
    {"light twice", {"light", "light"}, true},
    {"the view alone: light", {"light"}, false},
    {"the view alone: light, dark", {"light", "dark"}, false},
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
      for (const char* mode : c.modes) {
        const QString m = QString::fromLatin1(mode);
        switch_theme(m, c.app_too, {shared.get(), own.get()});
        own->_tools_panel->setStyleSheet(own_theme_sheet(m == QLatin1String("light")));
      }
      if (c.modes.empty()) own->_tools_panel->setStyleSheet(own_theme_sheet(false));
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
    for (const char* mode : c.modes) switch_theme(QString::fromLatin1(mode), c.app_too, {switched.get()});
    const QString last = c.modes.empty() ? QStringLiteral("dark") : QString::fromLatin1(c.modes.back());
    auto fresh = create_chart_view();
    fresh->set_theme(last);
    fresh->resize(view_->size());
    fresh->show();
    expect_same_panel(*switched, *fresh);
  }
}

}  // namespace
}  // namespace orvanta::test
