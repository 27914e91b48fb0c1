#include "theming/theme_apply.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QStyle>
#include <QWidget>

#include "theming/theme_palette.h"
#include "theming/theme_stylesheet.h"
#include "theming/theme_tokens.h"

namespace orvanta {
namespace {

template <class F>
void step(F&& f) noexcept {
  try {
    f();
  } catch (...) {
  }
}

}  // namespace

void apply_theme(QApplication* app, const QString& mode_text) {
  if (app == nullptr) return;
  QString mode = QStringLiteral("dark");
  step([&] { mode = normalize_theme_mode(mode_text); });
  step([&] { app->setProperty("theme", mode); });
  step([&] {
    // The Fusion style made here the last time is still the application's
    // own while it lives (a replaced style is deleted): making it again
    // would only re-polish every widget once more for the same look.
    static QPointer<QStyle> made;
    if (!made.isNull()) return;
    QApplication::setStyle(QStringLiteral("Fusion"));
    made = QApplication::style();
  });
  step([&] { QApplication::setPalette(build_palette(tokens_for(mode))); });
  step([&] {
    const QString sheet = render_stylesheet(mode);
    // The empty sheet forces Qt to apply an unchanged text again; a changed
    // text is applied anyway, and the empty one in between would only cost
    // a re-polish of every widget that no one can see.
    if (app->styleSheet() == sheet) app->setStyleSheet(QString());
    app->setStyleSheet(sheet);
  });
  step([&] {
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* raw : widgets) {
      QPointer<QWidget> widget(raw);
      step([&] {
        if (widget.isNull()) return;
        QStyle* style = widget->style();
        style->unpolish(widget);
        style->polish(widget);
        if (widget.isNull()) return;
        QEvent style_change(QEvent::StyleChange);
        QCoreApplication::sendEvent(widget, &style_change);
        if (widget.isNull()) return;
        QEvent palette_change(QEvent::PaletteChange);
        QCoreApplication::sendEvent(widget, &palette_change);
        if (!widget.isNull()) widget->update();
      });
    }
  });
}

}  // namespace orvanta
