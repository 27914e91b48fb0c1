#include "theming/theme_apply.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QSet>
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

bool is_fusion(const QStyle* style) {
  return style != nullptr && style->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
}

// The application's style, or the one its style sheet wraps (Qt keeps the
// wrapped style as the sheet style's child).
bool fusion_in_force() {
  const QStyle* style = QApplication::style();
  if (style == nullptr) return false;
  if (is_fusion(style)) return true;
  if (!style->inherits("QStyleSheetStyle")) return false;
  for (const QObject* child : style->children()) {
    if (is_fusion(qobject_cast<const QStyle*>(child))) return true;
  }
  return false;
}

// Every widget, each after its parent: a widget's polish starts from the
// colours and font it inherits, so its parent must already wear the new look,
// as when Qt itself re-polishes down the tree.
QList<QPointer<QWidget>> widgets_parents_first() {
  const QWidgetList all = QApplication::allWidgets();
  QList<QPointer<QWidget>> out;
  out.reserve(all.size());
  QSet<QWidget*> seen;
  seen.reserve(all.size());
  QList<QWidget*> pending;
  for (QWidget* w : all) {
    if (w->parentWidget() != nullptr) continue;
    pending.append(w);
    while (!pending.isEmpty()) {
      QWidget* next = pending.takeLast();
      if (seen.contains(next)) continue;
      seen.insert(next);
      out.append(next);
      const QObjectList& children = next->children();
      for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if ((*it)->isWidgetType()) pending.append(static_cast<QWidget*>(*it));
      }
    }
  }
  // A widget no root reaches is still done, last.
  for (QWidget* w : all) {
    if (!seen.contains(w)) out.append(w);
  }
  return out;
}

}  // namespace

void apply_theme(QApplication* app, const QString& mode_text) {
  if (app == nullptr) return;
  QString mode = QStringLiteral("dark");
  step([&] { mode = normalize_theme_mode(mode_text); });
  step([&] { app->setProperty("theme", mode); });
  step([&] {
    // A new Fusion style in place of the Fusion style in force would only
    // re-polish every widget once more for the same look.
    if (!fusion_in_force()) QApplication::setStyle(QStringLiteral("Fusion"));
  });
  step([&] { QApplication::setPalette(build_palette(tokens_for(mode))); });
  step([&] {
    const QString sheet = render_stylesheet(mode);
    // Qt re-polishes every widget it holds cached rules for, and each one's
    // children again with it: a widget is polished once per ancestor. The
    // loop below re-polishes every widget once anyway, so the cached rules
    // are dropped first and Qt has nothing of its own to re-polish.
    if (QStyle* style = QApplication::style()) style->unpolish(app);
    // The empty sheet forces Qt to apply an unchanged text again; a changed
    // text is applied anyway, and the empty one in between would only cost
    // a re-polish of every widget that no one can see.
    if (app->styleSheet() == sheet) app->setStyleSheet(QString());
    app->setStyleSheet(sheet);
  });
  step([&] {
    const QList<QPointer<QWidget>> widgets = widgets_parents_first();
    for (const QPointer<QWidget>& widget : widgets) {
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
