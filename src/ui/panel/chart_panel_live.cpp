// Chart panel: the live feed badge, the reload guard and the candle-close
// countdown badge.

#include <bit>
#include <cmath>
#include <tuple>
#include <utility>

#include <QFontMetrics>
#include <QTextDocument>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include "charting/view/native_chart_view.h"
#include "ui/panel/candle_countdown.h"
#include "ui/panel/chart_panel.h"
#include "ui/panel/chart_panel_plain_text.h"
#include "ui/panel/chart_panel_price_scale_toggle.h"
#include "ui/panel/chart_panel_view_calls.h"
#include "ui/panel/live_feed_badge.h"
#include "ui/panel/trade_bar.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// Composes the live feed badge in a plain and a rich form, from the latest bar, a status message
// or the bar a replay is showing, and keeps the reload state beside it. A live bar is first stored
// as a snapshot; set_global_live_line_state then chooses the text, adds the coloured dot, updates
// the badge and refreshes or clears the candle countdown. Reset and error write their message
// directly and forget the line state, which also stops the replay tracking. One shared memo saves
// rebuilding texts whose input has not changed.
const QString SEP = QStringLiteral(" | ");

QString state_dot(const QString& color) {
  return QStringLiteral("<span style=\"color:%1;font-size:14px;font-weight:900;\">&#9679;</span>").arg(color);
}

QString prefix_of(const QString& symbol, const QString& timeframe) {
  // Trimming leaves no stray space when the symbol or the timeframe is empty.
  return (symbol + QLatin1Char(' ') + timeframe).trimmed();
}

QString with_prefix(const QString& prefix, const QString& message) {
  return prefix.isEmpty() ? message : prefix + SEP + message;
}

QString price_text(const Json& bar, const char* key) {
  if (!bar.contains(key)) return QStringLiteral("--");
  const Json& v = bar[key];
  if (v.is_null()) return QStringLiteral("--");
  if (v.is_number()) {
    // Eight decimals with the trailing zeros cut: 1.1 prints as 1.10000000 and ends as "1.1",
    // while 100 loses its point as well. Infinities and NaN have no point and stay as printed.
    QString s = QString::asprintf("%.8f", v.get<double>());
    if (s.contains(QLatin1Char('.'))) {
      while (s.endsWith(QLatin1Char('0'))) s.chop(1);
      if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    }
    return s;
  }
  if (v.is_string()) {
    const QString s = QString::fromStdString(v.get<std::string>());
    return s.isEmpty() ? QStringLiteral("--") : s;
  }
  // Other kinds of value, such as a boolean or a list, appear as compact JSON.
  return QString::fromStdString(json_compact(v));
}

constexpr const char* PRICE_KEYS[] = {"open", "high", "low", "close"};

// The same price text for both: values of one kind, reals bit for bit.
bool same_price(const std::optional<Json>& a, const std::optional<Json>& b) {
  // Two missing prices match; a missing and a present one do not.
  if (!a || !b) return !a && !b;
  if (a->type() != b->type()) return false;
  // Comparing bits tells -0.0 from 0.0, which print differently, and lets an identical NaN match
  // itself, which == would not.
  if (a->is_number_float()) return std::bit_cast<quint64>(a->get<double>()) == std::bit_cast<quint64>(b->get<double>());
  return *a == *b;
}

// The plain and rich texts of a bar on the badge; the plain one ends in `tail`.
std::pair<QString, QString> bar_texts(const QString& prefix, const Json& bar, const QString& tail) {
  const QString o = price_text(bar, "open"), h = price_text(bar, "high"), l = price_text(bar, "low"),
                c = price_text(bar, "close");
  QStringList plain;
  // Blank parts are dropped, so an empty prefix or tail leaves no doubled separator.
  for (const QString& part : {prefix, "O " + o, "H " + h, "L " + l, "C " + c, tail}) {
    if (!part.trimmed().isEmpty()) plain << part;
  }
  QStringList rich;
  // Feed texts are escaped because they end up inside markup. The tail is missing from this form;
  // the caller appends the state dot instead.
  if (!prefix.isEmpty()) rich << prefix.toHtmlEscaped();
  rich << QStringLiteral("<span style=\"color:#4fc3f7;\">O</span> ") + o.toHtmlEscaped()
       << QStringLiteral("<span style=\"color:#26a69a;\">H</span> ") + h.toHtmlEscaped()
       << QStringLiteral("<span style=\"color:#ef5350;\">L</span> ") + l.toHtmlEscaped()
       << QStringLiteral("<span style=\"color:#b388ff;\">C</span> ") + c.toHtmlEscaped();
  return {plain.join(SEP), rich.join(SEP)};
}

}  // namespace

// Holds a single entry, keyed by prefix, tail and the four raw prices. During a replay the Live
// and Replay texts therefore displace each other on each new bar.
std::pair<QString, QString> ChartPanel::_bar_texts(const QString& prefix, const Json& bar, const QString& tail) {
  LiveTextMemo& m = _live_text_memo;
  std::array<std::optional<Json>, 4> prices;
  for (std::size_t i = 0; i < prices.size(); ++i) {
    // A missing key stays unset, so it does not match a stored null. Both print as "--", and the
    // difference merely costs a rebuild.
    if (bar.contains(PRICE_KEYS[i])) prices[i] = bar[PRICE_KEYS[i]];
  }
  bool same = m.on && m.bar_valid && m.prefix == prefix && m.tail == tail;
  for (std::size_t i = 0; same && i < prices.size(); ++i) same = same_price(prices[i], m.prices[i]);
  if (same) return m.bar_texts;
  m.bar_texts = bar_texts(prefix, bar, tail);
  m.prefix = prefix;
  m.tail = tail;
  // The prices are moved out, so this has to follow their last use in the comparison.
  m.prices = std::move(prices);
  m.bar_valid = true;
  return m.bar_texts;
}

// ---- live feed badge ---------------------------------------------------------------

void ChartPanel::reset_live_feed_status(const std::optional<QString>& symbol_arg,
                                        const std::optional<QString>& timeframe_arg, bool accept_live,
                                        const std::optional<QString>& message) {
  const QString sym = (symbol_arg ? *symbol_arg : symbol()).trimmed().toUpper();
  QString tf = (timeframe_arg ? *timeframe_arg : timeframe()).trimmed().toUpper();
  // M1 stands in only when no timeframe was passed. One passed as empty stays empty, and the
  // prefix is then the symbol alone.
  if (!timeframe_arg && tf.isEmpty()) tf = QStringLiteral("M1");
  QString msg = message ? message->trimmed() : QString();
  if (msg.isEmpty()) msg = QStringLiteral("waiting for live OHLCV...");
  _live_feed_status_full_text = with_prefix(prefix_of(sym, tf), msg);
  _live_feed_status_rich_text = _live_feed_status_full_text.toHtmlEscaped() + SEP + state_dot(QStringLiteral("#ef5350"));
  // Without this the next line state would bring back the last bar of the previous symbol or
  // timeframe.
  _live_feed_snapshot_full_text.clear();
  _live_feed_snapshot_rich_text.clear();
  // An empty line state keeps _follow_replay_cut from replacing this message until a new state
  // arrives.
  _live_feed_line_state.clear();
  _live_feed_replay_bar_time = 0;
  // Decides whether later bars are taken at all: set_live_feed_status and seed_live_countdown both
  // return early while it is false.
  _live_feed_accepting = accept_live;
  _live_feed_connected = false;
  _live_feed_status_kind = QStringLiteral("idle");
  guarded([&] { _clear_candle_close_status(); });
  guarded([&] { _apply_live_feed_status_theme(); });
  guarded([&] { _refresh_live_feed_status_text(); });
  guarded([&] { _refresh_candle_close_status_text(); });
  guarded([&] { _position_live_feed_status(); });
  if (!_defer_view) guarded([&] { ensure_chart_body(); });
}

void ChartPanel::arm_live_feed(const std::optional<QString>& symbol_arg, const std::optional<QString>& timeframe_arg) {
  // Differs from a plain reset in that it always opens the panel to live bars, which is how the
  // feed gets going again after an error.
  reset_live_feed_status(symbol_arg, timeframe_arg, true, QStringLiteral("waiting for first live pack..."));
}

void ChartPanel::set_live_feed_status(const QString& symbol_arg, const QString& timeframe_arg, const Json& bar) {
  // Bars that arrive before the feed is armed, or after an error closed it, leave the badge
  // unchanged.
  if (!bar.is_object() || !_live_feed_accepting) return;
  QString sym = symbol_arg.trimmed().toUpper();
  if (sym.isEmpty()) sym = symbol();
  QString tf = timeframe_arg.trimmed().toUpper();
  if (tf.isEmpty()) tf = timeframe();
  const auto [plain, rich] = _bar_texts(prefix_of(sym, tf), bar, QStringLiteral("Live"));
  _live_feed_accepting = true;
  _live_feed_connected = true;
  _live_feed_status_kind = QStringLiteral("live");
  _live_feed_status_full_text = plain;
  // The snapshot has to be stored before the call at the end, which builds the visible text from
  // it and adds the dot.
  _live_feed_snapshot_full_text = plain;
  _live_feed_snapshot_rich_text = rich;
  _candle_close_force_hidden = false;
  set_global_live_line_state(QStringLiteral("green"), sym, tf);
}

void ChartPanel::set_global_live_line_state(const QString& state, const std::optional<QString>& symbol_arg,
                                            const std::optional<QString>& timeframe_arg) {
  const QString sym = (symbol_arg ? *symbol_arg : symbol()).trimmed().toUpper();
  QString tf = (timeframe_arg ? *timeframe_arg : timeframe()).trimmed().toUpper();
  if (!timeframe_arg && tf.isEmpty()) tf = QStringLiteral("M1");
  QString s = state.trimmed().toLower();
  // An unknown state counts as red, so a misspelt one hides the countdown and reads as
  // disconnected.
  if (s != QLatin1String("green") && s != QLatin1String("yellow")) s = QStringLiteral("red");
  QString message, color;
  if (s == QLatin1String("green")) {
    _live_feed_connected = true;
    _live_feed_status_kind = QStringLiteral("live");
    message = QStringLiteral("live line");
    color = QStringLiteral("#26a69a");
  } else if (s == QLatin1String("yellow")) {
    _live_feed_connected = true;
    _live_feed_status_kind = QStringLiteral("warning");
    message = QStringLiteral("live line idle");
    color = QStringLiteral("#f6c344");
  } else {
    _live_feed_connected = false;
    _live_feed_status_kind = QStringLiteral("error");
    message = QStringLiteral("live line disconnected");
    color = QStringLiteral("#ef5350");
  }
  // Remembered so that _follow_replay_cut can apply the same state again when the replayed bar
  // changes.
  _live_feed_line_state = s;
  _live_feed_line_symbol = sym;
  _live_feed_line_timeframe = tf;
  // Works on copies: the replay text replaces them for display, and the live snapshot survives to
  // be shown again once the replay ends.
  QString snapshot_full = _live_feed_snapshot_full_text;
  QString snapshot_rich = _live_feed_snapshot_rich_text;
  _live_feed_replay_bar_time = 0;
  if (_replay_cut_in_force()) {
    // The chart shows an older bar than the feed: the badge reads that one.
    const Candle& shown = view->_current_candles.constLast();
    const Json bar = {{"open", shown.open}, {"high", shown.high}, {"low", shown.low}, {"close", shown.close}};
    std::tie(snapshot_full, snapshot_rich) = _bar_texts(prefix_of(sym, tf), bar, QStringLiteral("Replay"));
    // Recording the bar's time before the countdown refresh below is what stops that refresh from
    // calling back here without end.
    _live_feed_replay_bar_time = shown.time;
  }
  // The message appears only when there is no bar text. With a snapshot present, a change to
  // yellow or red shows in the dot's colour while the prices stay.
  _live_feed_status_full_text = !snapshot_full.isEmpty() ? snapshot_full : with_prefix(prefix_of(sym, tf), message);
  _live_feed_status_rich_text =
      (!snapshot_rich.isEmpty() ? snapshot_rich : _live_feed_status_full_text.toHtmlEscaped()) + SEP + state_dot(color);
  // Has to be set before the countdown is refreshed, since that method clears itself while the
  // flag is on.
  _candle_close_force_hidden = s == QLatin1String("red");
  guarded([&] { _apply_live_feed_status_theme(); });
  guarded([&] { _refresh_live_feed_status_text(); });
  guarded([&] { _position_live_feed_status(); });
  if (s == QLatin1String("red")) {
    guarded([&] { _clear_candle_close_status(); });
  } else {
    guarded([&] { _refresh_candle_close_status_countdown(); });
  }
}

void ChartPanel::set_live_feed_error(const QString& message, const std::optional<QString>& symbol_arg,
                                     const std::optional<QString>& timeframe_arg) {
  const QString sym = (symbol_arg ? *symbol_arg : symbol()).trimmed().toUpper();
  QString tf = (timeframe_arg ? *timeframe_arg : timeframe()).trimmed().toUpper();
  if (!timeframe_arg && tf.isEmpty()) tf = QStringLiteral("M1");
  QString msg = message.trimmed();
  if (msg.isEmpty()) msg = QStringLiteral("error");
  _live_feed_status_full_text = with_prefix(prefix_of(sym, tf), msg);
  _live_feed_status_rich_text = _live_feed_status_full_text.toHtmlEscaped() + SEP + state_dot(QStringLiteral("#ef5350"));
  // Closes the panel to further bars until a reset or arm_live_feed accepts them again. The
  // snapshot is kept, so a later line state can show the last prices.
  _live_feed_accepting = false;
  _live_feed_connected = false;
  _live_feed_status_kind = QStringLiteral("error");
  _live_feed_line_state.clear();
  _live_feed_replay_bar_time = 0;
  guarded([&] { _clear_candle_close_status(); });
  guarded([&] { _apply_live_feed_status_theme(); });
  guarded([&] { _refresh_live_feed_status_text(); });
  guarded([&] { _refresh_candle_close_status_text(); });
  guarded([&] { _position_live_feed_status(); });
}

bool ChartPanel::_replay_cut_in_force() const {
  // The check for candles matters to the callers, which read the last one without testing the list
  // again.
  return view && view->_replay.active && !view->_current_candles.isEmpty();
}

void ChartPanel::_follow_replay_cut(bool force) {
  if (_live_feed_line_state.isEmpty()) return;
  // Zero stands for no replay, so starting, stepping and stopping each differ from the recorded
  // time and trigger an update. With force the state is applied again even for the same bar.
  const qint64 shown = _replay_cut_in_force() ? view->_current_candles.constLast().time : 0;
  if (!force && shown == _live_feed_replay_bar_time) return;
  set_global_live_line_state(_live_feed_line_state, _live_feed_line_symbol, _live_feed_line_timeframe);
}

void ChartPanel::set_reload_in_progress(bool busy, const std::optional<QString>& symbol_arg,
                                        const std::optional<QString>& timeframe_arg) {
  const QString sym = (symbol_arg ? *symbol_arg : symbol()).trimmed().toUpper();
  QString tf = (timeframe_arg ? *timeframe_arg : timeframe()).trimmed().toUpper();
  // Here M1 also replaces a timeframe passed as empty, so the stored target always names one.
  if (tf.isEmpty()) tf = QStringLiteral("M1");
  // The target is stored on both calls, start and end, so it still names the last reload after
  // busy turns false.
  _reload_in_progress = busy;
  _reload_target_symbol = sym;
  _reload_target_timeframe = tf;
  if (load_data_btn) {
    load_data_btn->setEnabled(!busy);
    // An equal tooltip is not set again: every live tail passes here.
    const QString tip = busy ? QStringLiteral("Reload is in progress") : QStringLiteral("Reload Data");
    if (load_data_btn->toolTip() != tip) load_data_btn->setToolTip(tip);
  }
}

ChartPanel::ReloadTarget ChartPanel::reload_target() const {
  QString tf = _reload_target_timeframe.trimmed().toUpper();
  // Covers a read before any reload has set a target.
  if (tf.isEmpty()) tf = QStringLiteral("M1");
  return {_reload_target_symbol.trimmed().toUpper(), tf};
}

namespace {

QStringList pair_lines(const QString& text) {
  QStringList parts;
  for (const QString& p : text.split(SEP)) {
    const QString t = p.trimmed();
    if (!t.isEmpty()) parts << t;
  }
  QStringList lines;
  // The six parts of a full bar text make three lines: prefix with O, H with L, C with the tail.
  // An odd last part gets a line of its own. The span markup used here contains no separator, so
  // the same split works on the rich text.
  for (int i = 0; i < parts.size(); i += 2) {
    lines << (i + 1 < parts.size() ? parts[i] + SEP + parts[i + 1] : parts[i]);
  }
  return lines;
}

}  // namespace

QStringList ChartPanel::_compact_live_feed_status_lines() const {
  LiveTextMemo& m = _live_text_memo;
  // Keyed by the full source text, so a changed badge text is noticed without anyone having to
  // reset the memo. With the memo switched off the lines are built on every call.
  if (!m.on || !m.plain_valid || m.plain != _live_feed_status_full_text) {
    m.plain_lines = pair_lines(_live_feed_status_full_text);
    m.plain = _live_feed_status_full_text;
    m.plain_valid = true;
  }
  return m.plain_lines;
}

QString ChartPanel::_compact_live_feed_status_rich_text() {
  LiveTextMemo& m = _live_text_memo;
  // The plain and the rich form have separate entries, so asking for one does not discard the
  // other.
  if (!m.on || !m.rich_valid || m.rich != _live_feed_status_rich_text) {
    m.rich_lines = pair_lines(_live_feed_status_rich_text).join("<br/>");
    m.rich = _live_feed_status_rich_text;
    m.rich_valid = true;
  }
  return m.rich_lines;
}

void ChartPanel::_refresh_live_feed_status_text() {
  if (!_live_feed_status) return;
  // An empty text hides the badge, and the countdown then takes its position from the trade panel
  // instead.
  if (_live_feed_status_full_text.trimmed().isEmpty()) {
    _live_feed_status->setTextFormat(Qt::PlainText);
    _live_feed_status->setText(QString());
    _live_feed_status->setToolTip(QString());
    _live_feed_status->hide();
    return;
  }
  // The compact form changes only the line breaks; the tooltip below comes from the full plain
  // text either way.
  _live_feed_status->set_rich_text(_live_feed_status_compact ? _compact_live_feed_status_rich_text()
                                                            : _live_feed_status_rich_text);
  const QString tip = plain_tooltip(_live_feed_status_full_text);
  if (_live_feed_status->toolTip() != tip) _live_feed_status->setToolTip(tip);
}

}  // namespace orvanta
