// A theme switch re-polishes every widget once, each after its parent, and
// lets Qt re-polish nothing of its own. What the user sees must be what the
// switch gave while Qt re-polished down the tree first: every shown widget
// with the same colours, font, size hint and place, and the same pixels,
// after any sequence of switches.

#include <map>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "theming/theme_apply.h"
#include "theming/theme_palette.h"
#include "theming/theme_stylesheet.h"
#include "theming/theme_tokens.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/window_chart_panel_settings.h"
#include "ui/window/window_theme.h"
#include "ui/window/window_workspace.h"
#include "ui/window/workspace_fixture.h"

namespace orvanta::test {
namespace {

// What a widget looks like to the user and to the layouts around it.
struct WidgetLook {
  QString palette;
  QString font;
  QSize size_hint;
  QRect geometry;
  bool operator==(const WidgetLook&) const = default;
};

QString palette_text(const QPalette& p) {
  QString out = QString::number(p.resolveMask(), 16);
  for (int g = 0; g < QPalette::NColorGroups; ++g) {
    for (int r = 0; r < QPalette::NColorRoles; ++r) {
      out += QLatin1Char(' ') + p.color(QPalette::ColorGroup(g), QPalette::ColorRole(r)).name(QColor::HexArgb);
    }
  }
  return out;
}

// Class, object name and place among the siblings, up to the root.
QString path_of(const QWidget* w) {
  QString path;
  for (const QWidget* at = w; at != nullptr; at = at->parentWidget()) {
    int index = 0;
    if (const QWidget* parent = at->parentWidget()) index = static_cast<int>(parent->children().indexOf(at));
    path = QStringLiteral("/%1#%2[%3]").arg(QLatin1String(at->metaObject()->className()), at->objectName()).arg(index) +
           path;
  }
  return path;
}

std::map<QString, WidgetLook> looks_under(QWidget* root) {
  std::map<QString, WidgetLook> out;
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* w : widgets) {
    // What is hidden is laid out and seen only once shown; Qt's own
    // re-polish leaves the hidden ones in an order-dependent state.
    if (!w->isVisible()) continue;
    out[path_of(w)] = WidgetLook{palette_text(w->palette()), w->font().toString() + QLatin1Char('/') +
                                                                   QString::number(w->font().resolveMask(), 16),
                                 w->sizeHint(), w->geometry()};
  }
  return out;
}

// Posted layouts and repaints, but no timer: a clock text that moved on
// between two grabs is no difference of look.
void settle() { QCoreApplication::sendPostedEvents(); }

// The switch as it was before it let Qt re-polish nothing of its own: the
// application look with Qt re-polishing every widget it holds cached rules
// for, down the tree, then every widget once more in the application's
// order; then the window's own steps.
void switch_with_qt_repolish(MainWindow& w, const QString& mode) {
  w._theme = mode;
  qApp->setProperty("theme", mode);
  QApplication::setPalette(build_palette(tokens_for(mode)));
  const QString sheet = render_stylesheet(mode);
  if (qApp->styleSheet() == sheet) qApp->setStyleSheet(QString());
  qApp->setStyleSheet(sheet);
  for (QWidget* widget : QApplication::allWidgets()) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    QEvent style_change(QEvent::StyleChange);
    QCoreApplication::sendEvent(widget, &style_change);
    QEvent palette_change(QEvent::PaletteChange);
    QCoreApplication::sendEvent(widget, &palette_change);
    widget->update();
  }
  WindowTheme& t = w.theme();
  const bool light = mode == QLatin1String("light");
  t._apply_plan_manager_icon(light);
  t._apply_replay_buttons_theme(light);
  t._apply_shortcut_buttons_theme(light);
  t._apply_dividers_theme(light);
  t._apply_docks_and_windows_theme();
  t._apply_chart_panels_theme(mode);
  t._apply_server_panel_theme(mode);
  w.chart_panel_settings()._apply_chart_panel_settings_to_all();
  settle();
}

// Widgets whose look hangs on their parents': a frame with a sheet of its
// own that sets colours and a font, children that inherit them two levels
// down, a combo box with its popup and a hidden label.
QWidget* inheriting_tree(QWidget* parent) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QStringLiteral("inheritingFrame"));
  frame->setStyleSheet(QStringLiteral("QFrame#inheritingFrame { background: #203040; color: #e0c050; "
                                      "font-size: 15px; } QLabel#deepLabel { font-weight: 700; }"));
  auto* layout = new QVBoxLayout(frame);
  auto* inner = new QWidget(frame);
  auto* inner_layout = new QVBoxLayout(inner);
  auto* deep = new QLabel(QStringLiteral("deep"), inner);
  deep->setObjectName(QStringLiteral("deepLabel"));
  inner_layout->addWidget(deep);
  layout->addWidget(inner);
  layout->addWidget(new QLabel(QStringLiteral("near"), frame));
  auto* combo = new QComboBox(frame);
  combo->addItems({QStringLiteral("one"), QStringLiteral("two")});
  combo->view();
  layout->addWidget(combo);
  auto* hidden = new QLabel(QStringLiteral("hidden"), frame);
  hidden->hide();
  return frame;
}

using ThemeSwitchRepolishTest = WorkspaceTest;

TEST_F(ThemeSwitchRepolishTest, EverySwitchShowsWhatTheSwitchWithQtsOwnRepolishShowed) {
  MainWindow& w = shown_window(1200, 700);
  w.workspace()._activate_plan(add_plan(QStringLiteral("Two"), QStringLiteral("HC2")));
  for (ChartPanel* panel : panels(w)) panel->ensure_chart_body();
  inheriting_tree(w.centralWidget())->show();
  QApplication::processEvents();
  run_deferred_deletes();
  // Settled: every layout done once in the look of the previous switch.
  switch_with_qt_repolish(w, QStringLiteral("light"));
  switch_with_qt_repolish(w, QStringLiteral("dark"));

  struct Case {
    const char* name;
    std::vector<const char*> modes;
  };
  const Case cases[] = {
      {"dark again", {"dark"}},
      {"to light", {"light"}},
      {"light, dark", {"light", "dark"}},
      {"dark, light, dark, light", {"dark", "light", "dark", "light"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* mode : c.modes) {
      w._theme = QString::fromLatin1(mode);
      w.theme().apply_theme(w._theme);
    }
    settle();
    const std::map<QString, WidgetLook> switched = looks_under(&w);
    const QImage switched_pixels = w.grab().toImage();

    const QString last = w._theme;
    switch_with_qt_repolish(w, last == QLatin1String("light") ? QStringLiteral("dark") : QStringLiteral("light"));
    switch_with_qt_repolish(w, last);
    const std::map<QString, WidgetLook> reference = looks_under(&w);
    int differing = 0;
    int compared = 0;
    for (const auto& [path, look] : reference) {
      // Scroll areas make their bar containers when first asked.
      const auto it = switched.find(path);
      if (it == switched.end()) continue;
      ++compared;
      if (it->second == look) continue;
      if (++differing <= 5) {
        const WidgetLook& mine = it->second;
        ADD_FAILURE() << path.toStdString() << (mine.palette == look.palette ? "" : "\n palette differs")
                      << "\n font " << mine.font.toStdString() << " | " << look.font.toStdString() << "\n size hint "
                      << mine.size_hint.width() << "x" << mine.size_hint.height() << " | " << look.size_hint.width()
                      << "x" << look.size_hint.height() << "\n geometry " << mine.geometry.x() << ","
                      << mine.geometry.y() << " " << mine.geometry.width() << "x" << mine.geometry.height() << " | "
                      << look.geometry.x() << "," << look.geometry.y() << " " << look.geometry.width() << "x"
                      << look.geometry.height();
      }
    }
    EXPECT_EQ(differing, 0);
    // The panels, their views and headers, the menus and the corner bar.
    EXPECT_GT(compared, 150);
    const QImage reference_pixels = w.grab().toImage();
    ASSERT_EQ(switched_pixels.size(), reference_pixels.size());
    QRect changed;
    for (int y = 0; y < std::min(switched_pixels.height(), reference_pixels.height()); ++y) {
      for (int x = 0; x < std::min(switched_pixels.width(), reference_pixels.width()); ++x) {
        if (switched_pixels.pixel(x, y) != reference_pixels.pixel(x, y)) changed |= QRect(x, y, 1, 1);
      }
    }
    EXPECT_TRUE(changed.isNull()) << changed.x() << "," << changed.y() << " " << changed.width() << "x"
                                  << changed.height() << " "
                                  << (w.childAt(changed.center()) ? path_of(w.childAt(changed.center())).toStdString()
                                                                  : std::string());
  }
  qApp->setStyleSheet(QString());
}

}  // namespace
}  // namespace orvanta::test
