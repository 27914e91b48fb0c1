// Chart panel: selectors and the change callback, forwarding to the chart
// view, header actions, Sync Tools, the price-scale switch and the loading and
// error overlays.

#include <cmath>

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QWidget>

#include "charting/view/native_chart_view.h"
#include "ui/panel/chart_panel.h"
#include "ui/panel/chart_panel_plain_text.h"
#include "ui/panel/chart_panel_price_scale_toggle.h"
#include "ui/panel/chart_panel_view_calls.h"
#include "ui/panel/trade_bar.h"
#include "widgets/better_combo_box.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// A whole number from a setting value; none when it is not a number.
std::optional<double> number_of(const QVariant& value) {
  // Checked before the conversion, because a null variant of a numeric type could otherwise pass
  // as 0. Text that does not parse, infinities and NaN give no value either, while a fraction is
  // returned as it is and left for the caller to truncate.
  if (!value.isValid() || value.isNull()) return std::nullopt;
  bool ok = false;
  const double d = value.toDouble(&ok);
  if (!ok || !std::isfinite(d)) return std::nullopt;
  return d;
}

// Returns the first match, or -1, on which the callers put the text into the edit field so that a
// value outside the list can still be shown.
int find_entry_ignoring_case(const QComboBox* combo, const QString& text) {
  for (int i = 0; i < combo->count(); ++i) {
    if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

}  // namespace

// ---- selectors ---------------------------------------------------------------------

QString ChartPanel::symbol() const { return symbol_combo ? symbol_combo->currentText().trimmed().toUpper() : QString(); }

QString ChartPanel::timeframe() const {
  const QString tf = tf_combo ? tf_combo->currentText().trimmed().toUpper() : QString();
  // An empty or missing selector counts as M1, so callers always get a code.
  return tf.isEmpty() ? QStringLiteral("M1") : tf;
}

int ChartPanel::timeframe_minutes() const { return tf_to_minutes(timeframe()); }

void ChartPanel::set_symbols(const QStringList& symbols) {
  if (!symbol_combo) return;
  // Read before the combo is cleared, since symbol() takes its value from the combo's text.
  const QString current = symbol();
  QStringList entries;
  for (const QString& raw : symbols) {
    const QString s = raw.trimmed().toUpper();
    if (!s.isEmpty() && !entries.contains(s)) entries << s;
  }
  // The current symbol survives a list that lacks it. With EURUSD selected, the input " btcusd",
  // "BTCUSD" becomes BTCUSD, EURUSD and index 1 stays selected.
  if (!current.isEmpty() && !entries.contains(current)) entries << current;
  {
    const QSignalBlocker block(symbol_combo);
    symbol_combo->clear();
    symbol_combo->addItems(entries);
    const int idx = entries.indexOf(current);
    // With no current symbol the first entry is selected, and with no entries at all the index is
    // -1.
    symbol_combo->setCurrentIndex(!current.isEmpty() && idx >= 0 ? idx : (entries.isEmpty() ? -1 : 0));
    if (entries.isEmpty()) symbol_combo->setEditText(QString());
  }
  // Both steps read the rebuilt items, so they must come after the refill.
  guarded([&] { _apply_symbol_combo_tooltips(); });
  guarded([&] { _apply_symbol_combo_best_fit_width(); });
}

// Sets the selectors from code without reporting a change: the combo signals are blocked and
// _emit_change is not called. A blank argument leaves its selector as it was.
void ChartPanel::set_selection(const QString& symbol_text, const QString& timeframe_text) {
  if (!symbol_combo || !tf_combo) return;
  {
    const QSignalBlocker block_symbol(symbol_combo);
    const QSignalBlocker block_tf(tf_combo);
    guarded([&] {
      const QString s = symbol_text.trimmed().toUpper();
      if (!s.isEmpty()) {
        const int idx = find_entry_ignoring_case(symbol_combo, s);
        if (idx >= 0) {
          symbol_combo->setCurrentIndex(idx);
          symbol_combo->setEditText(symbol_combo->itemText(idx));
        } else {
          symbol_combo->setEditText(s);
        }
      }
    });
    guarded([&] {
      const QString tf = timeframe_text.trimmed().toUpper();
      if (!tf.isEmpty()) {
        const int idx = find_entry_ignoring_case(tf_combo, tf);
        if (idx >= 0) {
          tf_combo->setCurrentIndex(idx);
          tf_combo->setEditText(tf_combo->itemText(idx));
        } else {
          tf_combo->setEditText(tf);
        }
      }
    });
  }
  // The width depends on the current text as well as on the items, so it is worked out again after
  // the selection.
  guarded([&] { _apply_symbol_combo_best_fit_width(); });
}

void ChartPanel::set_symbol_tooltips(const QMap<QString, QString>& tooltips) {
  _symbol_tooltips.clear();
  for (auto it = tooltips.cbegin(); it != tooltips.cend(); ++it) {
    // Keys are trimmed and uppercased just as the lookup in _apply_symbol_combo_tooltips does it.
    // Keys that become equal this way share one entry, and the last one in map order wins.
    const QString key = it.key().trimmed().toUpper();
    if (key.isEmpty()) continue;
    _symbol_tooltips.insert(key, it.value().trimmed());
  }
  guarded([&] { _apply_symbol_combo_tooltips(); });
}

void ChartPanel::_apply_symbol_combo_tooltips() {
  if (!symbol_combo) return;
  auto tip_for = [this](const QString& s) {
    const QString text = _symbol_tooltips.value(s.trimmed().toUpper());
    // A symbol with no tooltip, or a blank one, shows its own name.
    return plain_tooltip(text.isEmpty() ? s : text);
  };
  for (int i = 0; i < symbol_combo->count(); ++i) {
    symbol_combo->setItemData(i, tip_for(symbol_combo->itemText(i)), Qt::ToolTipRole);
  }
  const QString tip = tip_for(symbol());
  symbol_combo->setToolTip(tip);
  if (QLineEdit* edit = symbol_combo->lineEdit()) edit->setToolTip(tip);
}

void ChartPanel::_apply_symbol_combo_best_fit_width() {
  if (!symbol_combo) return;
  QStringList texts;
  for (int i = 0; i < symbol_combo->count(); ++i) {
    const QString t = symbol_combo->itemText(i).trimmed().toUpper();
    if (!t.isEmpty()) texts << t;
  }
  const QString current = symbol_combo->currentText().trimmed().toUpper();
  if (!current.isEmpty()) texts << current;
  QString longest;
  for (const QString& t : texts) {
    // The longest text is chosen by character count, and only that one is measured in pixels.
    if (t.size() > longest.size()) longest = t;
  }
  if (longest.isEmpty()) longest = QStringLiteral("BTCUSD");
  int measured = 0;
  try {
    measured = QFontMetrics(symbol_combo->font()).horizontalAdvance(longest);
  } catch (...) {
    // The estimate takes 9 px a character and at least 48, so six characters give 54.
    measured = std::max(48, 9 * static_cast<int>(longest.size()));
  }
  // Adds 44 px to the text and keeps the result within 78 to 260: a measured 50 gives 94, 20 gives
  // 78 and 240 gives 260. Setting minimum and maximum alike fixes the width.
  const int width = std::max(78, std::min(260, measured + 44));
  symbol_combo->setMinimumWidth(width);
  symbol_combo->setMaximumWidth(width);
}

void ChartPanel::_emit_change() {
  // Trade tools and feed status are dealt with before the callback runs, so whatever it starts for
  // the new selection is not undone by them afterwards.
  guarded([&] { clear_trade_tools(true); });
  guarded([&] { reset_live_feed_status(symbol(), timeframe()); });
  if (_on_change) _on_change(symbol(), timeframe());
}

void ChartPanel::_on_timeframe_minutes_requested(int minutes) {
  if (minutes <= 0) return;
  QString code;
  // The first code with this many minutes is taken. An unknown count leaves the code empty, and
  // the method returns without touching the selector.
  for (const auto& [name, m] : TF_TO_MINUTES) {
    if (m == minutes) {
      code = name;
      break;
    }
  }
  if (code.isEmpty() || code == timeframe() || !tf_combo) return;
  {
    // The combo's own signals are held back because _emit_change below reports the change, which
    // would otherwise risk being announced twice.
    const QSignalBlocker block(tf_combo);
    const int idx = find_entry_ignoring_case(tf_combo, code);
    if (idx >= 0) {
      tf_combo->setCurrentIndex(idx);
      tf_combo->setEditText(tf_combo->itemText(idx));
    } else {
      tf_combo->setEditText(code);
    }
  }
  _emit_change();
}

// ---- forwarding to the chart view --------------------------------------------------

void ChartPanel::set_precision(int digits, double min_move) {
  // Stored before the view is checked, so a precision set while there is no view is not lost.
  _pending_precision = std::make_pair(digits, min_move);
  if (!view) return;
  try {
    view->set_price_precision(digits, min_move);
  } catch (...) {
    // If the view rejects the values, it gets two digits and a step of 0.01 instead.
    guarded([&] { view->set_price_precision(2, 0.01); });
  }
}

bool ChartPanel::set_bars(const Json& bars) {
  if (!view) return false;
  // The context goes first, so that the candles arrive under the symbol and timeframe the
  // selectors show.
  guarded([&] { view->set_context(symbol(), timeframe()); });
  try {
    // Anything but an array counts as no bars, which empties the chart and still returns true.
    view->set_candles(bars.is_array() ? bars : Json::array());
    return true;
  } catch (...) {
    // After a failure the view is asked to show no candles, and false tells the caller that the
    // bars were not taken.
    guarded([&] { view->set_candles(Json::array()); });
    return false;
  }
}

bool ChartPanel::apply_live_tail_updates(const Json& bars) {
  if (!view) return false;
  // Every live tail passes here: the bars are read in place, not copied.
  static const Json none = Json::array();
  const Json& tail = bars.is_array() ? bars : none;
  try {
    view->update_candles_live_tail(tail, QStringLiteral("live_tail"));
    return true;
  } catch (...) {
  }
  // Reached only when the live tail call threw. The same bars are then tried as an ordinary batch,
  // and false means that both ways failed.
  try {
    view->update_candles_batch(tail);
    return true;
  } catch (...) {
    return false;
  }
}

void ChartPanel::set_panel_overrides(const Json& overrides) {
  // A value that is not an object clears the overrides. They are only stored here and take effect
  // at the next apply_chart_panel_settings.
  _panel_overrides = overrides.is_object() ? overrides : Json::object();
}

void ChartPanel::apply_chart_panel_settings(const Json& settings, const QString& theme_mode) {
  try {
    const QString mode = theme_mode.isEmpty() ? QStringLiteral("dark") : theme_mode.toLower();
    // An empty mode counts as dark, and any name other than dark picks the light section.
    const char* key = mode == QLatin1String("dark") ? "dark" : "light";
    // Later layers win: the theme section first, then the shared one, then this panel's overrides.
    // A key set to 1, 2 and 3 in that order reaches the view as 3.
    Json merged = Json::object();
    if (settings.is_object() && settings.contains(key) && settings[key].is_object()) merged = settings[key];
    const bool has_shared = settings.is_object() && settings.contains("shared") && settings["shared"].is_object();
    if (has_shared) {
      for (const auto& [k, v] : settings["shared"].items()) merged[k] = v;
    }
    if (_panel_overrides.is_object() && !_panel_overrides.empty()) {
      for (const auto& [k, v] : _panel_overrides.items()) merged[k] = v;
    }
    if (view) view->apply_chart_panel_settings(merged);
    if (has_shared && settings["shared"].contains("showPriceTimeBar") && price_scale_toggle) {
      const Json& v = settings["shared"]["showPriceTimeBar"];
      // The value is read by its truth: 0, an empty string, an empty array or object, and null all
      // mean off.
      bool on = false;
      if (v.is_boolean()) {
        on = v.get<bool>();
      } else if (v.is_number()) {
        on = v.get<double>() != 0.0;
      } else if (v.is_string()) {
        on = !v.get<std::string>().empty();
      } else if (v.is_array() || v.is_object()) {
        on = !v.empty();
      }
      {
        // The view already has the merged settings, so the switch is moved without its toggled
        // signal and the bottom bar is placed by a direct call.
        const QSignalBlocker block(price_scale_toggle);
        price_scale_toggle->setChecked(on);
      }
      _position_bottom_bar();
    }
  } catch (...) {
  }
}

void ChartPanel::set_reset_view_defaults(const QVariant& visible_bars, const QVariant& right_margin_bars) {
  int zoom = 200;
  if (!visible_bars.isValid() || visible_bars.isNull()) {
    zoom = 200;
  } else if (auto v = number_of(visible_bars)) {
    // Clamped before the cast, because converting a double outside the int range is undefined. A
    // result of 0 means the default: 0.7 gives 200, while 5 and -3 both give 10.
    const int n = static_cast<int>(std::trunc(std::clamp(*v, -1e9, 1e9)));
    zoom = std::max(10, n == 0 ? 200 : n);
  }
  int margin = 20;
  if (!right_margin_bars.isValid() || right_margin_bars.isNull()) {
    // A null margin means none, whereas text that is not a number keeps the preset 20. Negative
    // values become 0 and 3.9 becomes 3.
    margin = 0;
  } else if (auto m = number_of(right_margin_bars)) {
    margin = std::max(0, static_cast<int>(std::trunc(std::clamp(*m, -1e9, 1e9))));
  }
  _default_zoom = zoom;
  _right_margin_bars = margin;
  if (view) guarded([&] { view->set_viewport_contract(_default_zoom, _right_margin_bars); });
}

void ChartPanel::reset_view_to_default() {
  if (!view) return;
  // A stored zoom of 0 is taken as 200, though set_reset_view_defaults itself stores no less than
  // 10.
  guarded([&] { view->reset_view_to_chart_end(_default_zoom == 0 ? 200 : _default_zoom, _right_margin_bars); });
}

void ChartPanel::apply_replay_default_position() {
  guarded([&] {
    if (!_trade_panel || !_overlay || !view) return;
    QRect g = _trade_panel->geometry();
    // An empty geometry means the trade panel has no place yet, so it is positioned before its
    // corner is used.
    if (g.width() == 0 && g.height() == 0) {
      _position_trade_panel();
      g = _trade_panel->geometry();
    }
    int left = g.x() + g.width();
    int top = g.y() + g.height() + 9;
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    // An overlay 30 px wide gives the bound 0, one of 800 px gives 760.
    left = std::clamp(left, 0, std::max(0, _overlay->width() - 40));
    top = std::clamp(top, 0, std::max(0, _overlay->height() - 30));
    view->set_replay_controls_default_position(left, top);
  });
}

// ---- header buttons and switches ---------------------------------------------------

void ChartPanel::_on_reset_view() { reset_view_to_default(); }

void ChartPanel::_on_clear_all() {
  if (view) guarded([&] { view_clear_all_drawings(*view); });
}

void ChartPanel::_on_load_data() { emit load_data_requested(); }

void ChartPanel::_on_properties() { emit properties_requested(); }

void ChartPanel::_toggle_tools() {
  if (view) guarded([&] { view_toggle_tools(*view); });
}

void ChartPanel::_on_sync_tools_toggled(bool checked) {
  _sync_tools_enabled = checked;
  emit sync_tools_toggled(checked);
}

void ChartPanel::set_sync_tools_enabled(bool enabled, bool emit_signal) {
  _sync_tools_enabled = enabled;
  if (sync_btn) {
    // The button is set silently, so emit_signal alone decides whether sync_tools_toggled goes out
    // from here.
    const QSignalBlocker block(sync_btn);
    sync_btn->setChecked(enabled);
  }
  if (emit_signal) emit sync_tools_toggled(enabled);
}

void ChartPanel::_on_price_scale_toggled(bool checked) {
  if (view) guarded([&] { view->set_price_scale_visible(checked); });
  _position_bottom_bar();
  _position_live_feed_status();
  guarded([&] { _refresh_candle_close_status_countdown(); });
}

void ChartPanel::_on_chart_replay() { emit replay_requested(); }

void ChartPanel::_sync_toggle_pair(QAbstractButton* first, QAbstractButton* second, bool on) {
  for (QAbstractButton* b : {first, second}) {
    // Null buttons are skipped, so a caller with a single button passes nullptr for the other. The
    // blocked signals keep a mirrored state from running the toggle handlers again.
    if (!b || b->isChecked() == on) continue;
    const QSignalBlocker block(b);
    guarded([&] { b->setChecked(on); });
  }
}

// ---- loading and error overlays ----------------------------------------------------

void ChartPanel::set_loading(bool loading) {
  if (_loading) _loading->setVisible(loading);
  if (_full_loading_overlay) {
    if (loading) {
      // The error overlay uses this same widget, so the loading style is set again at each start.
      // For the same reason, ending a load also hides an error on show.
      _full_loading_overlay->setStyleSheet(_overlay_style_loading);
      _full_loading_overlay->show();
      _position_full_loading();
    } else {
      _full_loading_overlay->hide();
    }
  }
  guarded([&] { _reposition_loading(); });
}

void ChartPanel::set_loading_message(const QString& text) {
  QString t = text.trimmed();
  if (t.isEmpty()) t = QStringLiteral("Loading ...");
  if (_full_loading) _full_loading->setText(t);
  // The small label takes just the first line, while the large one shows the whole text.
  if (_loading) _loading->setText(t.split(QLatin1Char('\n')).value(0));
}

void ChartPanel::set_error_overlay(const QString& text) {
  QString t = text.trimmed();
  if (t.isEmpty()) t = QStringLiteral("Error");
  if (_full_loading) _full_loading->setText(t);
  if (_full_loading_overlay) {
    // Takes over the loading overlay in its error style. A later set_loading(false) hides it.
    _full_loading_overlay->setStyleSheet(_overlay_style_error);
    _full_loading_overlay->show();
    _position_full_loading();
  }
  if (_loading) _loading->hide();
}

void ChartPanel::_reposition_loading() {
  if (!_loading) return;
  // The label is fitted to its text first, as the position is worked out from its size.
  _loading->adjustSize();
  // Keeps the label 8 px from the right and bottom edges: 400 wide with a label of 100 gives x =
  // 292. If the label does not fit, it starts at 8.
  const int x = std::max(8, width() - _loading->width() - 8);
  const int y = std::max(8, height() - _loading->height() - 8);
  _loading->move(x, y);
}

void ChartPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  guarded([&] { _position_status_toast(); });
  _position_trade_panel();
  _position_live_feed_status();
  guarded([&] { _reposition_loading(); });
}

}  // namespace orvanta
