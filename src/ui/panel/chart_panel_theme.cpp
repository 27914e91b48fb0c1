// Chart panel: the light and dark look of the panel's own widgets, the status
// badge colours and the status toast.

#include <functional>

#include <QApplication>
#include <QEasingCurve>
#include <QFont>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>
#include <QToolButton>

#include "core/settings_file.h"
#include "ui/panel/candle_countdown.h"
#include "ui/panel/chart_panel.h"
#include "ui/panel/chart_panel_price_scale_toggle.h"
#include "ui/panel/live_feed_badge.h"
#include "ui/panel/trade_bar.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// Switches the panel's widgets between a light and a dark look, colours the status badges and runs
// the status toast. apply_theme stores the mode, sets the look property on the panel, then hands
// out sheets holding both looks, so a later switch changes the property and re-polishes.
// changeEvent may take the look earlier, when the application's theme changes. The badges follow
// the stored theme mode instead. Showing and hiding the toast share one timer and one current
// animation, and each drops the animation in progress before starting its own.
struct BadgeColors {
  const char* text;
  const char* background;
  const char* border;
};

// Compares `kind` exactly, so the caller must pass it trimmed and in lower case, as
// _apply_status_badge_theme does.
BadgeColors badge_colors(const QString& kind, bool light) {
  if (kind == QLatin1String("error")) {
    return light ? BadgeColors{"#b42318", "rgba(255,235,235,238)", "rgba(180,35,24,95)"}
                 : BadgeColors{"#ef5350", "rgba(120,20,20,120)", "rgba(239,83,80,170)"};
  }
  if (kind == QLatin1String("warning")) {
    return light ? BadgeColors{"#9a6700", "rgba(255,248,214,238)", "rgba(154,103,0,95)"}
                 : BadgeColors{"#f6c344", "rgba(92,63,10,140)", "rgba(246,195,68,165)"};
  }
  if (kind == QLatin1String("live")) {
    return light ? BadgeColors{"#1f2937", "rgba(255,255,255,236)", "rgba(0,0,0,22)"}
                 : BadgeColors{"#cfd8e3", "rgba(10,13,18,168)", "rgba(255,255,255,28)"};
  }
  // "idle" and any kind not named above end here, so an unknown kind gets the muted neutral
  // colours and not an error.
  return light ? BadgeColors{"#667085", "rgba(255,255,255,216)", "rgba(0,0,0,18)"}
               : BadgeColors{"#92a1b4", "rgba(10,13,18,128)", "rgba(255,255,255,22)"};
}

struct ToastColors {
  const char* background;
  const char* border;
  const char* text;
  const char* close;
  const char* close_hover;
  const char* close_pressed;
};

// There are two palettes for each theme, and everything that is not a success takes the red one.
// `text` colours both the message and the close button's sign.
ToastColors toast_colors(bool success, bool light) {
  if (success) {
    return light ? ToastColors{"rgba(240,253,250,248)", "rgba(13,148,136,0.34)", "#0F766E",
                               "rgba(13,148,136,0.10)", "rgba(13,148,136,0.17)", "rgba(13,148,136,0.24)"}
                 : ToastColors{"rgba(6,12,18,238)",     "rgba(125,211,252,0.48)", "#7DD3FC",
                               "rgba(125,211,252,0.14)", "rgba(125,211,252,0.22)", "rgba(125,211,252,0.30)"};
  }
  return light ? ToastColors{"rgba(254,242,242,248)", "rgba(220,38,38,0.32)", "#B91C1C",
                             "rgba(220,38,38,0.10)",  "rgba(220,38,38,0.17)", "rgba(220,38,38,0.24)"}
               : ToastColors{"rgba(7,10,14,238)",     "rgba(248,113,113,0.45)", "#FF6B6B",
                             "rgba(248,113,113,0.14)", "rgba(248,113,113,0.22)", "rgba(248,113,113,0.30)"};
}

// A sheet set again re-polishes the widget and every widget below it, each
// once per level, even when the text is the same; the same text leaves the
// look as it was.
void set_style_sheet(QWidget* widget, const QString& sheet) {
  if (widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
}

// The dynamic property on the panel that the scoped selectors test. under_look writes the name
// into the sheets and _set_panel_look sets it, both from this constant, because a differing name
// would leave the rules matching nothing. A sheet reads the property when its widget is polished,
// so a new value shows only after a re-polish.
constexpr char LOOK_PROPERTY[] = "panelTheme";

// `sheet` with every selector put under the panel in `look`: each selector
// gains the same one element and one attribute, so the rules keep their order
// of precedence among themselves and against every other sheet.
QString under_look(const QString& sheet, QLatin1String look) {
  // The trailing space makes this an ancestor test: in the light look, "QToolButton:hover" becomes
  // `QWidget[panelTheme="light"] QToolButton:hover`. A widget with no such ancestor matches
  // neither look.
  const QString scope = QStringLiteral("QWidget[%1=\"%2\"] ").arg(QLatin1String(LOOK_PROPERTY), look);
  QString out;
  qsizetype at = 0;
  while (at < sheet.size()) {
    // Goes rule by rule and takes the first closing brace after an opening one as the end of the
    // rule, so the sheets must be flat, without nested braces or braces in quoted values. Text
    // after the last complete rule is dropped.
    const qsizetype open = sheet.indexOf(QLatin1Char('{'), at);
    const qsizetype close = open < 0 ? -1 : sheet.indexOf(QLatin1Char('}'), open);
    if (close < 0) break;
    QStringList selectors;
    // Each selector of a list needs its own scope. With one prefix for "A, B", B would match in
    // both looks. Only the text before the brace is split, so the commas inside rgba() in the body
    // stay whole, but a comma inside a quoted attribute value would be cut.
    for (const QString& selector : sheet.mid(at, open - at).split(QLatin1Char(','))) {
      selectors << scope + selector.trimmed();
    }
    // The body is copied with both braces, hence the + 1. For an opening brace at 12 and a closing
    // one at 30, that is 19 characters.
    out += selectors.join(QStringLiteral(", ")) + QLatin1Char(' ') + sheet.mid(open, close - open + 1);
    at = close + 1;
  }
  return out;
}

// Both looks in one text, chosen by the panel's look property. The text stays
// the same across theme switches, so a switch never sets it again: setting a
// sheet re-polishes the widget and everything below it, after the switch has
// already re-polished them all once.
QString both_looks(const std::function<QString(bool light)>& sheet) {
  // The order of the halves has no effect on the result, since the property holds one value at a
  // time and the rules of the other half do not match.
  return under_look(sheet(true), QLatin1String("light")) + under_look(sheet(false), QLatin1String("dark"));
}

// Returns the plain sheet for one theme. The bottom buttons get it through both_looks, while the
// hidden toggles take it as it is. The placeholders go by number and not by position: %2, the text
// colour, comes first in the text but second in arg().
QString toggle_sheet(bool light) {
  const QString accent = light ? QStringLiteral("#000000") : QStringLiteral("#FFD54A");
  return QStringLiteral("QToolButton { border: none; background: transparent; font-weight: bold; color: %2; }"
                        "QToolButton:hover { background: rgba(255,255,255,20); border-radius: 6px; }"
                        "QToolButton:checked { border: 2px solid %1; border-radius: 6px; }")
      .arg(accent, light ? QStringLiteral("#111827") : QStringLiteral("#cfd8e3"));
}

QString header_button_sheet(bool light, bool checkable) {
  const QString accent = light ? QStringLiteral("#000000") : QStringLiteral("#FFD54A");
  const QString base =
      light ? QStringLiteral("QToolButton { background: rgba(0,0,0,8); border: 1px solid rgba(0,0,0,31); "
                             "border-radius: 3px; padding: 0px; }"
                             "QToolButton:hover { background: rgba(0,0,0,8); border: 1px solid rgba(0,0,0,76); }"
                             "QToolButton:pressed { background: rgba(0,0,0,15); }")
            : QStringLiteral("QToolButton { background: rgba(255,255,255,15); border: 1px solid "
                             "rgba(255,255,255,36); border-radius: 3px; padding: 0px; }"
                             "QToolButton:hover { background: rgba(255,255,255,26); }"
                             "QToolButton:pressed { background: rgba(255,255,255,20); }");
  if (!checkable) return base;
  // Appended last because it ties with the hover rule in specificity and the later rule wins.
  // Placed earlier, the light hover's 1px border would replace the 2px ring while the pointer is
  // over a checked button.
  return base + QStringLiteral("QToolButton:checked { border: 2px solid %1; border-radius: 3px; }").arg(accent);
}

// The selectors sit on the header and take its look, so a theme switch
// restyles them with it even without an application style sheet. The
// timeframe box is at most 67 px wide: slim padding and a narrow arrow leave
// its codes room to show whole.
QString header_sheet(bool light) {
  return light ? QStringLiteral("QWidget#chartHeader { background: #f2f2f2; border: 1px solid rgba(0,0,0,0.12); "
                                "border-radius: 0px; }"
                                "QWidget#chartHeader QComboBox { background: #ffffff; color: #111827; "
                                "border: 1px solid rgba(0,0,0,31); padding: 3px 2px 3px 4px; border-radius: 8px; }"
                                "QWidget#chartHeader QComboBox::drop-down { width: 14px; }")
               : QStringLiteral("QWidget#chartHeader { background: #0a0d12; border: 1px solid "
                                "rgba(255,255,255,0.12); border-radius: 0px; }"
                                "QWidget#chartHeader QComboBox { background: rgba(255,255,255,15); color: #cfd8e3; "
                                "border: 1px solid rgba(255,255,255,36); padding: 3px 2px 3px 4px; border-radius: 8px; }"
                                "QWidget#chartHeader QComboBox::drop-down { width: 14px; }");
}

// Builds the trade bar's sheet from one set of colours. The rules find their widgets by object
// name and by the dynamic properties `role`, `segPos` and `side`, so those values must match the
// ones set on the bar's widgets. A widget without them gets little more than the common font size.
QString trade_panel_style(bool light) {
  const QString primary = light ? "#0b0f14" : "#FFD54A";
  const QString primary_text = light ? "#ffffff" : "#0b0f14";
  const QString panel_bg = light ? "rgba(255,255,255,245)" : "rgba(10,13,18,245)";
  const QString panel_border = light ? "rgba(0,0,0,31)" : "rgba(255,255,255,31)";
  const QString text = light ? "#111827" : "#cfd8e3";
  const QString ctrl_bg = light ? "rgba(0,0,0,8)" : "rgba(255,255,255,15)";
  const QString ctrl_hover = light ? "rgba(0,0,0,14)" : "rgba(255,255,255,24)";
  const QString ctrl_border = light ? "rgba(0,0,0,46)" : "rgba(255,213,74,140)";
  const QString divider = light ? "rgba(0,0,0,28)" : "rgba(255,255,255,28)";
  const QString action_text = light ? "#111827" : "#ffffff";
  QString s;
  s += QStringLiteral("QWidget#tradePanel { background: %1; border: 1px solid %2; border-radius: 10px; }"
                      "QWidget#tradePanel * { font-size: 11px; }")
           .arg(panel_bg, panel_border);
  s += QStringLiteral("QFrame#tradeSectionDivider { background: %1; border: none; }").arg(divider);
  // The buttons form one joined strip: the outer corners are rounded on the left and right
  // segments, and the mid and right ones drop their left border so that neighbours share a single
  // line. The checked rule reuses %5 for fill and border, which hides the seam.
  s += QStringLiteral(
           "QToolButton[role=\"tradeType\"] { background: %1; border: 1px solid %2; border-radius: 0px; color: %3; "
           "padding: 0px 6px; }"
           "QToolButton[role=\"tradeType\"]:hover { background: %4; }"
           "QToolButton[role=\"tradeType\"]:checked { background: %5; border: 1px solid %5; color: %6; "
           "font-weight: 700; }"
           "QToolButton[role=\"tradeType\"][segPos=\"left\"] { border-top-left-radius: 5px; "
           "border-bottom-left-radius: 5px; }"
           "QToolButton[role=\"tradeType\"][segPos=\"right\"] { border-top-right-radius: 5px; "
           "border-bottom-right-radius: 5px; }"
           "QToolButton[role=\"tradeType\"][segPos=\"mid\"] { border-radius: 0px; }"
           "QToolButton[role=\"tradeType\"][segPos=\"mid\"], QToolButton[role=\"tradeType\"][segPos=\"right\"] "
           "{ border-left: none; }")
           .arg(ctrl_bg, ctrl_border, text, ctrl_hover, primary, primary_text);
  s += QStringLiteral("QToolButton[role=\"tradeCollapse\"] { border: none; border-radius: 8px; background: "
                      "transparent; }"
                      "QToolButton[role=\"tradeCollapse\"]:hover { background: %1; }")
           .arg(ctrl_hover);
  // The checked rule comes after hover and pressed and ties with them, so a checked button keeps
  // its normal background under the pointer and stands out by its 2px border.
  s += QStringLiteral("QToolButton[role=\"tradeMini\"] { background: %1; border: 1px solid %2; border-radius: 4px; "
                      "padding: 0px; }"
                      "QToolButton[role=\"tradeMini\"]:hover, QToolButton[role=\"tradeMini\"]:pressed "
                      "{ background: %3; }"
                      "QToolButton[role=\"tradeMini\"]:checked { background: %1; border: 2px solid %4; }")
           .arg(ctrl_bg, ctrl_border, ctrl_hover, primary);
  // The line edit inside the spin box is made transparent and borderless, so the frame and the
  // focus border come from the spin box alone.
  s += QStringLiteral("QDoubleSpinBox#tradeLotInput { background: %1; border: 1px solid %2; border-radius: 0px; "
                      "color: %3; padding: 0px; }"
                      "QDoubleSpinBox#tradeLotInput:focus { border: 1px solid %4; }"
                      "QDoubleSpinBox#tradeLotInput[segPos=\"mid\"] { border-radius: 0px; border-left: none; }"
                      "QDoubleSpinBox#tradeLotInput QLineEdit { background: transparent; border: none; color: %3; "
                      "padding: 0px 8px; }")
           .arg(ctrl_bg, ctrl_border, text, primary);
  // The buy and sell colours tie in specificity with the general hover rule and come after it, so
  // they would win under the pointer too. That is why each side has a hover rule of its own.
  s += QStringLiteral(
           "QPushButton[role=\"tradeAction\"] { background: %1; border: 1px solid %2; border-radius: 0px; "
           "padding: 0px 6px; font-weight: 700; color: %3; }"
           "QPushButton[role=\"tradeAction\"][segPos=\"left\"] { border-top-left-radius: 5px; "
           "border-bottom-left-radius: 5px; }"
           "QPushButton[role=\"tradeAction\"][segPos=\"right\"] { border-top-right-radius: 5px; "
           "border-bottom-right-radius: 5px; }"
           "QPushButton[role=\"tradeAction\"][segPos=\"mid\"] { border-radius: 0px; border-left: none; }"
           "QPushButton[role=\"tradeAction\"][segPos=\"right\"] { border-left: none; }"
           "QPushButton[role=\"tradeAction\"]:hover { background: %4; }"
           "QPushButton[role=\"tradeAction\"][side=\"sell\"] { background: rgba(239,83,80,128); }"
           "QPushButton[role=\"tradeAction\"][side=\"sell\"]:hover { background: rgba(239,83,80,160); }"
           "QPushButton[role=\"tradeAction\"][side=\"buy\"] { background: rgba(38,166,154,128); }"
           "QPushButton[role=\"tradeAction\"][side=\"buy\"]:hover { background: rgba(38,166,154,160); }")
           .arg(ctrl_bg, ctrl_border, action_text, ctrl_hover);
  return s;
}

}  // namespace

// ---- theme -------------------------------------------------------------------------

void ChartPanel::apply_theme(const QString& theme) {
  // Stored before the signal and the steps below, because the trade bar's icon updates read
  // _theme_mode and not the argument. Blank text counts as dark, and " Light " becomes "light".
  QString mode = theme.trimmed().toLower();
  if (mode.isEmpty()) mode = QStringLiteral("dark");
  _theme_mode = mode;
  const bool light = is_light();
  emit theme_applying(mode);

  // First: the panel's own sheets below choose their look by it.
  guarded([&] {
    // When changeEvent has already taken this look, _set_panel_look returns false and the second
    // re-polish is saved. On the very first call the sheets are still empty, so nothing is
    // re-polished here and the steps below set them under the right look.
    if (_set_panel_look(light)) _restyle_panel_look();
  });

  guarded([&] {
    // The text is rebuilt on each call but comes out the same, so after the first theme
    // set_style_sheet finds it in place and leaves the button alone.
    const QString bottom = both_looks(toggle_sheet);
    for (QToolButton* b : {_btn_S, _btn_D, _btn_W}) {
      if (b) set_style_sheet(b, bottom);
    }
    for (const auto& b : _hidden_toggles) {
      if (b) _style_hidden_toggle(b.get());
    }
  });

  const QList<QToolButton*> header_buttons = {tools_toggle, reset_view_btn, clear_all_btn, load_data_btn,
                                              sync_btn,     alerts_btn,     props_btn};
  guarded([&] {
    const QString base = both_looks([](bool l) { return header_button_sheet(l, false); });
    const QString checkable = both_looks([](bool l) { return header_button_sheet(l, true); });
    for (QToolButton* b : header_buttons) {
      if (!b) continue;
      // The sync button alone gets the rule for a checked state among the header buttons.
      set_style_sheet(b, b == sync_btn ? checkable : base);
    }
  });

  for (QToolButton* b : header_buttons) {
    guarded([&] {
      if (!b) return;
      const QString name = b->property("iconName").toString().trimmed();
      if (name.isEmpty()) return;
      // Icons are no part of the sheets and must be chosen again on each switch. For an iconName
      // of "bell" the candidates are bell.svg and bell.png in light, bell_gold.svg and
      // bell_gold.png in dark. A button with no iconName keeps the icon it has, while a name that
      // resolves to no file clears it, so no icon of the former theme stays behind.
      const QStringList names = light ? QStringList{name + ".svg", name + ".png"}
                                      : QStringList{name + "_gold.svg", name + "_gold.png"};
      const auto path = _resolve_bundled_icon_path(names);
      b->setIcon(path ? QIcon(*path) : QIcon());
    });
  }

  guarded([&] {
    if (_header) set_style_sheet(_header, both_looks(header_sheet));
  });
  guarded([&] { _apply_live_feed_status_theme(); });
  guarded([&] {
    if (_trade_panel) set_style_sheet(_trade_panel, both_looks(trade_panel_style));
  });
  guarded([&] { _update_trade_toggle_icon(); });
  guarded([&] { _update_trade_mini_icons(); });
  guarded([&] { _apply_status_toast_style(); });
  guarded([&] { _position_trade_toggle_btn(); });
}

// The hidden toggles have no parent, so no panel look reaches them: each
// keeps the sheet of the panel's theme.
void ChartPanel::_style_hidden_toggle(QToolButton* button) { set_style_sheet(button, toggle_sheet(is_light())); }

// Sets the property and reports whether it changed, but restyles nothing. A caller that gets true
// must see to a re-polish, either through _restyle_panel_look or, as in changeEvent, through the
// one already under way. An unset property reads as empty text, so the first call returns true.
bool ChartPanel::_set_panel_look(bool light) {
  const QLatin1String look = light ? QLatin1String("light") : QLatin1String("dark");
  if (property(LOOK_PROPERTY).toString() == look) return false;
  setProperty(LOOK_PROPERTY, QString(look));
  return true;
}

void ChartPanel::_restyle_panel_look() {
  // A sheet set again with its own text re-polishes the widget and all below
  // it, so each picks up the look its rules now select.
  // The header's re-polish takes its buttons and selectors with it.
  for (QWidget* w : {static_cast<QWidget*>(_btn_S), static_cast<QWidget*>(_btn_D), static_cast<QWidget*>(_btn_W),
                     static_cast<QWidget*>(_header), static_cast<QWidget*>(_trade_panel)}) {
    // Calls setStyleSheet directly, since set_style_sheet would skip the equal text and the
    // widgets would keep the old look. A widget whose sheet is still empty has no look to renew.
    if (w && !w->styleSheet().isEmpty()) w->setStyleSheet(w->styleSheet());
  }
}

void ChartPanel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::StyleChange || !qApp) return;
  // The application's theme changes only as a switch starts; the switch then
  // re-polishes every widget, this panel before the widgets below it, and the
  // window gives each panel the new theme. Taking the look now lets that one
  // re-polish show it, so the panel's theme finds its sheets in place.
  const QString app_theme = qApp->property("theme").toString();
  // Style changes also come from ordinary re-polishes, so the last theme seen is kept and a repeat
  // of it ends here. Without this, a later style change could put the application's look over the
  // panel's own.
  if (app_theme == _seen_app_theme) return;
  _seen_app_theme = app_theme;
  if (!_set_panel_look(app_theme.trimmed().toLower() == QLatin1String("light"))) return;
  // Should no theme follow for the panel, it goes back to its own.
  QTimer::singleShot(0, this, [this] {
    guarded([&] {
      if (_set_panel_look(is_light())) _restyle_panel_look();
    });
  });
}

namespace {

// Starts from dark, and only a stored "light", in any case and with spaces around it, changes
// that. An empty or unknown mode therefore counts as dark.
bool stored_theme_is_light() {
  bool light = false;
  guarded([&] { light = get_theme_mode().trimmed().toLower() == QLatin1String("light"); });
  return light;
}

}  // namespace

// For callers with a single badge. It reads the stored mode on each call, so code that styles
// several badges should read it once and use the other overload. A null badge returns before that
// read.
void ChartPanel::_apply_status_badge_theme(QLabel* badge, const QString& kind_text, const QString& object_name) {
  if (!badge) return;
  _apply_status_badge_theme(badge, kind_text, object_name, stored_theme_is_light());
}

// `object_name` goes into the sheet's selector, so it must be the badge's own object name or the
// rules will not match it.
void ChartPanel::_apply_status_badge_theme(QLabel* badge, const QString& kind_text, const QString& object_name,
                                           bool light) {
  if (!badge) return;
  QString kind = kind_text.trimmed().toLower();
  if (kind.isEmpty()) kind = QStringLiteral("idle");
  // The live feed restyles on every tick: a new font, even an equal one,
  // re-lays out the panel and repaints the window, so only a change of kind,
  // theme or name restyles.
  const QString signature = kind + QLatin1Char('|') + (light ? QLatin1String("light") : QLatin1String("dark")) +
                            QLatin1Char('|') + object_name;
  // The signature of the last styling is kept on the badge itself, for example
  // "live|dark|liveFeedStatus". Code that changes the badge's font or sheet elsewhere will not be
  // corrected here while these three stay the same.
  if (badge->property("_badge_style").toString() == signature) return;
  badge->setProperty("_badge_style", signature);
  const BadgeColors c = badge_colors(kind, light);
  QFont font = badge->font();
  font.setPointSize(9);
  // The families are tried in order, and the style hint asks for another fixed-width font where
  // none of them is installed.
  font.setFamilies({QStringLiteral("Cascadia Mono"), QStringLiteral("Consolas"), QStringLiteral("Courier New")});
  font.setStyleHint(QFont::Monospace);
  badge->setFont(font);
  const QString sheet = QStringLiteral("QLabel#%1 { background: %2; border: 1px solid %3; border-radius: 6px; "
                                       "color: %4; font-size: 11px; padding: 2px 9px; }")
                            .arg(object_name, QLatin1String(c.background), QLatin1String(c.border),
                                 QLatin1String(c.text));
  // Setting a style sheet re-polishes the badge even when nothing changed.
  if (badge->styleSheet() != sheet) badge->setStyleSheet(sheet);
}

void ChartPanel::_apply_live_feed_status_theme() {
  // One read of the stored mode for both badges: it is a file read and runs
  // with every live bar.
  const bool light = stored_theme_is_light();
  _apply_status_badge_theme(_live_feed_status, _live_feed_status_kind, QStringLiteral("liveFeedStatus"), light);
  _apply_status_badge_theme(_candle_close_status, _candle_close_status_kind, QStringLiteral("candleCloseStatus"),
                            light);
}

// ---- status toast ------------------------------------------------------------------

// Made on the first message: a toast never shown would otherwise be
// re-polished, with its label and button, on every theme switch. Each
// message styles, places, shows and raises it, so one made late looks the
// same as one that went through every switch.
void ChartPanel::_build_status_toast() {
  // Safe to call for each message, as an existing toast is kept. Without an overlay nothing is
  // made, so the caller has to test _status_toast afterwards.
  if (_status_toast || !_overlay) return;
  _status_toast = new QWidget(_overlay);
  _status_toast->setObjectName(QStringLiteral("chartStatusToast"));
  // Makes a plain QWidget draw the background and border its style sheet gives it.
  _status_toast->setAttribute(Qt::WA_StyledBackground, true);
  _status_toast->hide();
  auto* lay = new QHBoxLayout(_status_toast);
  lay->setContentsMargins(10, 7, 10, 7);
  lay->setSpacing(8);
  _status_toast_close = new QToolButton(_status_toast);
  _status_toast_close->setObjectName(QStringLiteral("chartStatusToastClose"));
  _status_toast_close->setText(QStringLiteral("×"));
  _status_toast_close->setCursor(Qt::PointingHandCursor);
  _status_toast_close->setAutoRaise(true);
  // A click on the close button leaves the keyboard focus where it was.
  _status_toast_close->setFocusPolicy(Qt::NoFocus);
  lay->addWidget(_status_toast_close, 0, Qt::AlignVCenter);
  _status_toast_label = new QLabel(_status_toast);
  _status_toast_label->setObjectName(QStringLiteral("chartStatusToastLabel"));
  // Shows a message as written: text such as "<b>" appears as characters and is not read as
  // markup.
  _status_toast_label->setTextFormat(Qt::PlainText);
  _status_toast_label->setWordWrap(true);
  _status_toast_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lay->addWidget(_status_toast_label, 1);
  _status_toast_fx = new QGraphicsOpacityEffect(_status_toast);
  _status_toast_fx->setOpacity(0.0);
  _status_toast->setGraphicsEffect(_status_toast_fx);
  connect(_status_toast_close, &QToolButton::clicked, this, [this] { guarded([&] { hide_status_toast(true); }); });
}

void ChartPanel::_apply_status_toast_style() {
  if (!_status_toast) return;
  // Reads the kind kept from the last message, so a theme switch recolours a visible toast without
  // being told what it shows.
  const ToastColors c = toast_colors(_status_toast_kind == QLatin1String("success"), is_light());
  set_style_sheet(
      _status_toast,
      QStringLiteral("QWidget#chartStatusToast { background: %1; border: 1px solid %2; border-radius: 12px; }"
                     "QLabel#chartStatusToastLabel { color: %3; font-weight: 800; font-size: 12px; "
                     "background: transparent; }"
                     "QToolButton#chartStatusToastClose { color: %3; font-weight: 900; font-size: 14px; border: "
                     "none; border-radius: 8px; background: %4; padding: 0px 4px; }"
                     "QToolButton#chartStatusToastClose:hover { background: %5; }"
                     "QToolButton#chartStatusToastClose:pressed { background: %6; }")
          .arg(QLatin1String(c.background), QLatin1String(c.border), QLatin1String(c.text), QLatin1String(c.close),
               QLatin1String(c.close_hover), QLatin1String(c.close_pressed)));
}

// Replaces whatever the toast shows and restarts its fade and its time on screen. A blank message
// is ignored and leaves a visible toast as it is.
void ChartPanel::show_status_toast(const QString& message, int duration_ms, const std::optional<QString>& kind) {
  const QString text = message.trimmed();
  if (text.isEmpty()) return;
  _build_status_toast();
  if (!_status_toast) return;
  // A missing or blank kind repeats that of the previous message, and if that is blank too,
  // "error" is used. Two kinds remain after this: "ok" and "info" become "success", while
  // "warning" or an unknown word becomes "error".
  QString k = (kind && !kind->trimmed().isEmpty()) ? *kind : _status_toast_kind;
  if (k.trimmed().isEmpty()) k = QStringLiteral("error");
  k = k.trimmed().toLower();
  const bool success = k == QLatin1String("success") || k == QLatin1String("ok") || k == QLatin1String("info");
  _status_toast_kind = success ? QStringLiteral("success") : QStringLiteral("error");

  // The time left from an earlier message must not run on into this one.
  if (_status_toast_timer) _status_toast_timer->stop();
  if (_status_toast_anim) {
    QPropertyAnimation* old = _status_toast_anim;
    // Cleared before the stop, because the last step of a fade-out compares itself with this
    // pointer and would otherwise be able to hide the new message.
    _status_toast_anim = nullptr;
    old->stop();
    old->deleteLater();
  }
  // Text first, then style, then position: the size depends on the text and on the font and
  // padding from the sheet.
  _status_toast_label->setText(text);
  guarded([&] { _apply_status_toast_style(); });
  guarded([&] { _position_status_toast(); });
  _status_toast->show();
  _status_toast->raise();
  if (_status_toast_fx) {
    _status_toast_fx->setOpacity(0.0);
    auto* anim = new QPropertyAnimation(_status_toast_fx, "opacity", this);
    anim->setDuration(140);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    _status_toast_anim = anim;
    connect(anim, &QPropertyAnimation::finished, this, [this, anim] {
      if (_status_toast_anim == anim) _status_toast_anim = nullptr;
      anim->deleteLater();
    });
    anim->start();
  }
  // Zero or less means the default of 10000 ms, and shorter times are raised to a second: 250
  // gives 1000, while 4000 stays 4000.
  const int duration = duration_ms <= 0 ? 10000 : std::max(1000, duration_ms);
  if (_status_toast_timer) _status_toast_timer->start(duration);
}

// Takes the toast away, at once or with a short fade. A call during a fade-out starts a new fade
// from the opacity reached so far.
void ChartPanel::hide_status_toast(bool animated) {
  if (!_status_toast) return;
  if (_status_toast_timer) _status_toast_timer->stop();
  if (_status_toast_anim) {
    QPropertyAnimation* old = _status_toast_anim;
    _status_toast_anim = nullptr;
    // A stopped fade never runs its finishing step.
    old->disconnect(this);
    old->stop();
    old->deleteLater();
  }
  if (!animated || !_status_toast_fx) {
    if (_status_toast_fx) _status_toast_fx->setOpacity(0.0);
    _status_toast->hide();
    return;
  }
  auto* anim = new QPropertyAnimation(_status_toast_fx, "opacity", this);
  anim->setDuration(130);
  // Starts from the present opacity, so a toast closed at 0.4 while still fading in goes down from
  // 0.4 and does not flash to full first.
  anim->setStartValue(_status_toast_fx->opacity());
  anim->setEndValue(0.0);
  anim->setEasingCurve(QEasingCurve::OutCubic);
  _status_toast_anim = anim;
  connect(anim, &QPropertyAnimation::finished, this, [this, anim] {
    if (_status_toast_anim != anim) return;
    // Hidden only here, at the end, since a hidden widget would show nothing of the fade.
    _status_toast->hide();
    if (_status_toast_fx) _status_toast_fx->setOpacity(0.0);
    _status_toast_anim = nullptr;
    anim->deleteLater();
  });
  anim->start();
}

// Centres the toast near the overlay's lower edge. For a 1000 by 600 overlay and a size hint of
// 300 by 40, the width limit is 720, the width 300, x is 350 and y is 600 - 26 - 40 = 534, or 526
// while the price scale toggle is checked.
void ChartPanel::_position_status_toast() {
  if (!_status_toast || !_overlay) return;
  const int ow = _overlay->width();
  const int oh = _overlay->height();
  const int max_width = std::max(260, static_cast<int>(ow * 0.72));
  // Must come before adjustSize, so that a long message wraps within the limit and the size hint
  // has the height of the wrapped text. The 64 px are kept for the margins, the spacing and the
  // close button.
  if (_status_toast_label) _status_toast_label->setMaximumWidth(std::max(0, max_width - 64));
  _status_toast->adjustSize();
  const QSize hint = _status_toast->sizeHint();
  const int w = std::min(max_width, std::max(240, hint.width()));
  const int h = std::max(34, hint.height());
  const int x = std::max(8, (ow - w) / 2);
  const int bottom_gap = (price_scale_toggle && price_scale_toggle->isChecked()) ? 34 : 26;
  const int y = std::max(8, oh - bottom_gap - h);
  _status_toast->setGeometry(x, y, w, h);
  // The bar goes up first and the toast after it, so the toast ends on top.
  if (_bottom_bar) _bottom_bar->raise();
  _status_toast->raise();
}

}  // namespace orvanta
