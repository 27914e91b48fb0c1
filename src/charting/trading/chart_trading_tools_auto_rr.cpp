// Automatic risk/reward boxes: locked "rr" drawings tagged "auto_rr_snapshot"
// that money management places from a position's entry to its first stop.

#include <algorithm>
#include <cmath>
#include <limits>

#include <QDateTime>

#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawings/drawing_properties.h"
#include "charting/trading/chart_trading_tools.h"
#include "charting/view/chart_tables.h"
#include "charting/view/native_chart_view.h"

namespace orvanta {

namespace {

// A missing key, a value that is no string and a blank text all come back empty, so callers test
// isEmpty() once. A uid stored as a number therefore counts as absent.
QString text_member(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>()).trimmed();
}

// A whole number from an integer, an integral real or a text of one.
std::optional<qint64> whole_member(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<qint64>();
  if (it->is_number_float()) {
    const double v = it->get<double>();
    // The 9e18 bound stays under the qint64 maximum of about 9.22e18, so the cast below cannot
    // overflow. A real 12.0 gives 12, while 12.5 gives nullopt.
    if (!std::isfinite(v) || std::fabs(v) > 9e18 || v != std::trunc(v)) return std::nullopt;
    return static_cast<qint64>(v);
  }
  if (it->is_string()) {
    bool ok = false;
    // Only a plain integer text parses here: " 42 " gives 42, but "42.0" fails and falls through
    // to nullopt.
    const qint64 v = QString::fromStdString(it->get<std::string>()).trimmed().toLongLong(&ok);
    if (ok) return v;
  }
  return std::nullopt;
}

bool meta_is_empty(const Json& meta) { return !meta.is_object() || meta.empty(); }

}  // namespace

// Runs in two passes: first a field present on both sides but different rejects the box, then the
// strongest field that meta carries (uid, then ticket, then symbol) must be present and equal on
// the box. A meta with uid "A" thus skips a box without a uid, even when their tickets agree.
bool ChartTradingTools::_auto_rr_shape_matches_meta(const Json& shape, const Json& meta) {
  if (!_is_auto_rr_snapshot(shape)) return false;
  if (meta_is_empty(meta)) return true;
  const Json style = shape.value("style", Json::object());
  const QString meta_uid = text_member(meta, "uid");
  const QString shape_uid = text_member(style, "uid");
  // Zero stands for "no ticket", the same value create_auto_rr stores when meta has none, so such
  // a box never conflicts on its ticket.
  const qint64 meta_ticket = whole_member(meta, "ticket").value_or(0);
  const qint64 shape_ticket = whole_member(style, "ticket").value_or(0);
  const QString meta_key = text_member(meta, "account_key");
  const QString shape_key = text_member(style, "account_key");
  const QString meta_symbol = text_member(meta, "symbol").toUpper();
  const QString shape_symbol = text_member(style, "symbol").toUpper();
  // A field both sides carry must agree.
  if (!meta_uid.isEmpty() && !shape_uid.isEmpty() && meta_uid != shape_uid) return false;
  if (meta_ticket != 0 && shape_ticket != 0 && meta_ticket != shape_ticket) return false;
  if (!meta_key.isEmpty() && !shape_key.isEmpty() && meta_key != shape_key) return false;
  if (!meta_symbol.isEmpty() && !shape_symbol.isEmpty() && meta_symbol != shape_symbol) return false;
  if (!meta_uid.isEmpty()) return shape_uid == meta_uid;
  if (meta_ticket > 0) return shape_ticket == meta_ticket;
  if (!meta_symbol.isEmpty()) return shape_symbol == meta_symbol;
  // Reached when meta names no uid, positive ticket or symbol, for example only an account key. A
  // box that stores no account key passes here too.
  return true;
}

void ChartTradingTools::remove_auto_rr(const Json& meta, const std::function<void()>& callback) {
  try {
    Json& shapes = _view._edit_drawings_payload()["shapes"];
    if (shapes.is_array()) {
      // The survivors are collected in a separate array, so an exception halfway through the loop
      // leaves the payload as it was.
      Json kept = Json::array();
      bool dropped = false;
      for (const Json& shape : shapes) {
        if (_auto_rr_shape_matches_meta(shape, meta)) {
          dropped = true;
        } else {
          kept.push_back(shape);
        }
      }
      if (dropped) {
        shapes = std::move(kept);
        ChartDrawingTools* drawing = _drawing;
        // The lookup must follow the swap: an id that no longer resolves belonged to a dropped
        // box, and keeping it would leave the selection and the move pointing at nothing.
        if (_view._selected_drawing_id && !(drawing && drawing->_shape_by_id(*_view._selected_drawing_id))) {
          _view._selected_drawing_id.reset();
          _view._moving_drawing_id.reset();
        }
        if (drawing) {
          drawing->_render_drawings();
          drawing->_emit_drawings_state();
          drawing->_refresh_drawing_focus_ui();
        }
      }
    }
  } catch (...) {
    // The payload is only replaced once the kept list is whole.
  }
  // Stands outside the try block, so the caller is told even after a failure that was swallowed
  // above.
  if (callback) callback();
}

void ChartTradingTools::create_auto_rr(double entry, double stop, int candles, const Json& meta,
                                       const std::function<void(bool)>& completion) {
  bool added = false;
  try {
    // Values that are not finite become 0 and then fail the positive test below, so they end as
    // completion(false) without touching existing boxes.
    if (!std::isfinite(entry)) entry = 0.0;
    if (!std::isfinite(stop)) stop = 0.0;
    ChartDrawingTools* drawing = _drawing;
    // Equal prices are refused because the box would have no height.
    if (drawing && entry > 0.0 && stop > 0.0 && std::fabs(entry - stop) > 0.0) {
      // Clears earlier boxes for the same position first, so repeated calls replace the box
      // instead of stacking copies. An empty meta clears every automatic box of the view.
      remove_auto_rr(meta);

      // Start: the position's open time, else the newest bar, else now.
      qint64 start = whole_member(meta, "open_time").value_or(0);
      if (start <= 0 && !_view._timestamps.isEmpty()) start = _view._timestamps.last();
      if (start <= 0) {
        const auto bars = _view._shown_or_all_candles();
        if (!bars.empty()) start = bars.back().time;
      }
      if (start <= 0) start = QDateTime::currentSecsSinceEpoch();

      double tf = _view._timeframe_seconds;
      // The view's own bar length wins; otherwise the timeframe name is looked up, with 60 seconds
      // for an unknown one.
      if (!(tf > 0.0) || !std::isfinite(tf)) tf = TF_TO_SECONDS.value(_view._ctx_tf.trimmed().toUpper(), 60);
      const qint64 tf_seconds = std::max<qint64>(1, std::llround(tf));
      const int count = std::max(1, candles);

      // Bars, not seconds: on the gapless axis the box spans `count` bars
      // even across a weekend.
      qint64 end = 0;
      const double start_x = _view._plot_x_for_time(static_cast<double>(start), false);
      // The floor on the bar step keeps the end to the right of the start even when the step is
      // zero. With a step of 1 and 20 candles the end lies 20 units further along.
      const double end_x = start_x + count * std::max(_view._plot_bar_step, 1e-6);
      const double end_value = _view._time_value_for_plot_x(end_x, false);
      // The range check has to precede llround, whose result is unspecified for a value that does
      // not fit.
      if (std::isfinite(start_x) && std::isfinite(end_value) && std::fabs(end_value) < 9e18) {
        end = std::llround(end_value);
      }
      // Also covers an axis conversion that failed and left end at 0. With start 1000, 20 bars and
      // 60 seconds per bar, end becomes 2200.
      if (end <= start) end = start + count * tf_seconds;

      const QString side_meta = text_member(meta, "side").toLower();
      QString symbol = text_member(meta, "symbol");
      if (symbol.isEmpty()) symbol = _view._ctx_symbol.trimmed();
      // The defaults for "rr" are the base, and the assignments below override them. The uid,
      // ticket, account_key and symbol written here are what _auto_rr_shape_matches_meta reads
      // later to find the box.
      Json style = drawing->_default_shape_style(QStringLiteral("rr"));
      if (!style.is_object()) style = Json::object();
      style["tag"] = "auto_rr_snapshot";
      style["uid"] = text_member(meta, "uid").toStdString();
      style["ticket"] = whole_member(meta, "ticket").value_or(0);
      style["account_key"] = text_member(meta, "account_key").toStdString();
      style["symbol"] = symbol.toUpper().toStdString();
      // Without a side in meta the stop's position decides: entry 100 with stop 95 is a buy, with
      // stop 105 a sell.
      const QString side = side_meta.isEmpty() ? (stop < entry ? QStringLiteral("buy") : QStringLiteral("sell"))
                                               : side_meta;
      style["side"] = side.toStdString();
      style["dash"] = dash_pattern_json(dash_pattern_for_line_style_id(QStringLiteral("dash_dot")));
      style["lineWidth"] = 1;
      style["opacity"] = 1.0;
      style["candles"] = count;

      // The first corner is the entry at the start time, the second the stop at the end time.
      const Json shape{{"id", drawing->_generate_shape_id().toStdString()},
                       {"type", "rr"},
                       {"src", _view._panel_id},
                       {"locked", true},
                       {"t1", start},
                       {"p1", entry},
                       {"t2", end},
                       {"p2", stop},
                       {"style", style}};
      // The emit inside may hand the payload back to the view re-entrantly,
      // so what counts is that the append itself went through.
      drawing->_append_shape(shape, false);
      added = true;
    }
  } catch (...) {
    added = false;
  }
  // Called once on each path, after the try block, so an exception thrown by the callback itself
  // is not mistaken for a failed append.
  if (completion) completion(added);
}

}  // namespace orvanta
