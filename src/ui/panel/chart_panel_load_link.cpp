/*
 * Carries the load coordinator's calls to a chart panel and its view, turning bar lists into JSON
 * arrays on the way. Full loads, batches and older pages get a freshly built array, while the live
 * tail reuses one kept array that is patched where bars differ. The view adapter is made on demand
 * and made again when the panel's view pointer changes. A flag marks the kept tail as in use, so a
 * nested tail call works on its own copy.
 */
#include "ui/panel/chart_panel_load_link.h"

#include <bit>
#include <cstdint>

#include "charting/view/native_chart_view.h"
#include "ui/panel/chart_panel.h"

namespace orvanta {

namespace {

// Equal as far as anything reading the value can tell: json's own == holds
// 1 and 1.0, or 0.0 and -0.0, equal, and ignores nothing else.
bool same_json(const Json& a, const Json& b) {
  // Comparing the type first makes signed, unsigned and real numbers of equal value differ, and
  // lets each case below rely on both sides being of one kind.
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::value_t::object: {
      if (a.size() != b.size()) return false;
      // The equal sizes keep j from running past its end. Keys are compared by position, so member
      // order counts too.
      for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (i.key() != j.key() || !same_json(*i, *j)) return false;
      }
      return true;
    }
    case Json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t k = 0; k < a.size(); ++k) {
        if (!same_json(a[k], b[k])) return false;
      }
      return true;
    }
    case Json::value_t::number_float:
      // Comparing bits tells 0.0 from -0.0, and finds a NaN equal to the same NaN, which == would
      // deny, so such a bar is not copied again on every tick.
      return std::bit_cast<std::uint64_t>(a.get<double>()) == std::bit_cast<std::uint64_t>(b.get<double>());
    default:
      return a == b;
  }
}

}  // namespace

Json bars_to_json(const BarList& bars) {
  Json out = Json::array();
  for (const auto& bar : bars) out.push_back(bar);
  return out;
}

const Json& LiveTailJson::of(const BarList& bars) {
  Json::array_t& kept = _array.get_ref<Json::array_t&>();
  const std::size_t n = static_cast<std::size_t>(bars.size());
  // Drops the leftovers of a longer earlier tail, so the result never holds more bars than were
  // passed in.
  if (kept.size() > n) kept.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    const Json& bar = bars[static_cast<qsizetype>(k)];
    // True once the kept bars are used up. With 2 kept and 4 passed, k=0 and k=1 are compared,
    // then k=2 and k=3 are each appended, as every push moves the size along with k.
    if (k == kept.size()) {
      kept.push_back(bar);
    } else if (!same_json(kept[k], bar)) {
      kept[k] = bar;
    }
  }
  return _array;
}

void ChartViewLoadLink::set_context(const QString& symbol, const QString& timeframe) {
  _view.set_context(symbol, timeframe);
}

void ChartViewLoadLink::set_pending_view_state(const QString& state) {
  // An empty string means there is no state to restore, which the view takes as nullopt.
  if (state.isEmpty()) {
    _view.set_pending_view_state(std::nullopt);
  } else {
    _view.set_pending_view_state(state);
  }
}

void ChartViewLoadLink::update_candles_batch(const BarList& bars) { _view.update_candles_batch(bars_to_json(bars)); }

void ChartViewLoadLink::prepend_candles(const BarList& bars, const QString& req_id, bool has_more) {
  _view.prepend_candles(bars_to_json(bars), req_id, has_more);
}

void ChartViewLoadLink::lazy_load_error(const QString& req_id) { _view.lazy_load_error(req_id); }

ChartPanelLoadLink::~ChartPanelLoadLink() = default;

QObject* ChartPanelLoadLink::panel_object() { return &_panel; }
QString ChartPanelLoadLink::symbol() { return _panel.symbol(); }
QString ChartPanelLoadLink::timeframe() { return _panel.timeframe(); }
bool ChartPanelLoadLink::has_chart_body() { return _panel.has_chart_body(); }

DpLoadChartView* ChartPanelLoadLink::chart_view() {
  if (_panel.view == nullptr) return nullptr;
  // The link holds a reference to its view, so it must not outlive a change of view. Replacing it
  // destroys the old link, and a pointer returned earlier must not be used after that.
  if (_linked_view != _panel.view || !_view_link) {
    _view_link = std::make_unique<ChartViewLoadLink>(*_panel.view);
    _linked_view = _panel.view;
  }
  return _view_link.get();
}

void ChartPanelLoadLink::set_precision(int digits, double min_move) { _panel.set_precision(digits, min_move); }
bool ChartPanelLoadLink::set_bars(const BarList& bars) { return _panel.set_bars(bars_to_json(bars)); }
void ChartPanelLoadLink::set_loading(bool loading) { _panel.set_loading(loading); }
void ChartPanelLoadLink::set_loading_message(const QString& text) { _panel.set_loading_message(text); }
void ChartPanelLoadLink::reset_view_to_default() { _panel.reset_view_to_default(); }

bool ChartPanelLoadLink::apply_live_tail_updates(const BarList& bars) {
  // A tail applied from inside another would change the kept array under it.
  if (_in_live_tail) return _panel.apply_live_tail_updates(bars_to_json(bars));
  _in_live_tail = true;
  bool applied = false;
  try {
    // The panel reads the kept array by reference, so the flag has to stay set until this call
    // returns.
    applied = _panel.apply_live_tail_updates(_live_tail.of(bars));
  } catch (...) {
    // Left set after a throw, the flag would send every later tail down the copying path.
    _in_live_tail = false;
    throw;
  }
  _in_live_tail = false;
  return applied;
}

void ChartPanelLoadLink::set_live_feed_status(const QString& symbol, const QString& timeframe,
                                              const BarRecord& bar) {
  _panel.set_live_feed_status(symbol, timeframe, bar);
}

void ChartPanelLoadLink::seed_live_countdown(const QString& symbol, const QString& timeframe, const BarRecord& bar) {
  _panel.seed_live_countdown(symbol, timeframe, bar);
}

void ChartPanelLoadLink::reset_live_feed_status(const QString& symbol, const QString& timeframe, bool accept_live,
                                                const QString& message) {
  _panel.reset_live_feed_status(symbol, timeframe, accept_live, message);
}

void ChartPanelLoadLink::set_reload_in_progress(bool busy, const QString& symbol, const QString& timeframe) {
  _panel.set_reload_in_progress(busy, symbol, timeframe);
}

}  // namespace orvanta
