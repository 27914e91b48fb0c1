/*
 * Answers the proxy's candle requests: the symbol, timeframe and times of a request become a
 * lookup in a price history that the handler owns, and the bars found come back as JSON rows. The
 * broker suffix is read from the shared simulator state at each call, so a test can change it
 * between requests. Registration needs a trading proxy to exist already, since it is the proxy's
 * command table that calls the handler.
 */
#include "sim/trading_proxy_candles.h"

#include <algorithm>
#include <ctime>

#include <QDateTime>

#include "sim/data_server_ws.h"
#include "sim/sim_server.h"
#include "sim/trading_proxy.h"

namespace orvanta::sim {

namespace {

// Bounds start_pos and count as well as the rows fetched, so start + count is at most 10000.
constexpr int MAX_ROWS = 5000;

// Local wall-clock text to epoch seconds, as the C library reads TZ now.
std::optional<std::int64_t> local_text_to_epoch(const std::string& text) {
  std::tm tm{};
  if (::strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &tm) == nullptr) return std::nullopt;
  ::tzset();
  // -1 lets mktime decide whether daylight saving applies on that date; the 0 of the cleared
  // struct would claim standard time and shift summer times.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<std::int64_t>(t);
}

Json fail(const std::string& message) {
  return Json{{"ok", false}, {"error", Json{{"code", 400}, {"message", message}}}};
}

}  // namespace

SimProxyCandles::SimProxyCandles(SimServer& server)
    : QObject(&server), _server(server), _history(std::make_unique<SimPriceHistory>(true)) {}

// Defined here because deleting the unique_ptr's SimPriceHistory needs the complete type, which
// the header only forward-declares.
SimProxyCandles::~SimProxyCandles() = default;

Json SimProxyCandles::candles_get(const Json& request) {
  QString symbol = QString::fromStdString(request.value("symbol", std::string())).trimmed().toUpper();
  const Json& knobs = _server.state()["trading_proxy"];
  const QString suffix = QString::fromStdString(knobs.value("symbol_suffix", std::string())).toUpper();
  // Both sides are upper case by now: with the suffix ".m", "eurusd.m" becomes "EURUSD.M" and then
  // "EURUSD".
  if (!suffix.isEmpty() && symbol.endsWith(suffix)) symbol.chop(suffix.size());
  if (symbol.isEmpty()) return fail("symbol is required");
  QString tf = QString::fromStdString(request.value("timeframe", std::string())).trimmed().toUpper();
  if (tf.isEmpty()) tf = QStringLiteral("M1");
  const std::int64_t now_broker = QDateTime::currentSecsSinceEpoch() + SimPriceHistory::BROKER_OFFSET_S;

  std::vector<SimPriceHistory::Bar> bars;
  const auto from_it = request.find("from");
  const auto to_it = request.find("to");
  if (from_it != request.end() && to_it != request.end()) {
    if (!from_it->is_string() || !to_it->is_string()) return fail("from and to must be date-time texts");
    const auto from = local_text_to_epoch(from_it->get<std::string>());
    const auto to = local_text_to_epoch(to_it->get<std::string>());
    if (!from || !to) return fail("bad date-time");
    // The + 1 is for a bar that opens exactly at `to`, as both ends are included. The row limit
    // applies before the bars older than `from` are dropped.
    bars = _history->before(symbol, tf, *to + 1 + SimPriceHistory::BROKER_OFFSET_S, now_broker, MAX_ROWS);
    std::erase_if(bars, [&](const SimPriceHistory::Bar& b) { return b.utc_open < *from; });
  } else {
    const int start = static_cast<int>(std::clamp<std::int64_t>(request.value("start_pos", 0), 0, MAX_ROWS));
    const int count = static_cast<int>(std::clamp<std::int64_t>(request.value("count", 100), 1, MAX_ROWS));
    bars = _history->recent(symbol, tf, now_broker, std::min(MAX_ROWS, start + count));
    // start_pos counts back from the newest bar, which is last, so that many are cut from the end.
    // With start_pos 4990 and count 100 only 5000 bars are requested, so at most 10 remain.
    bars.resize(bars.size() > static_cast<std::size_t>(start) ? bars.size() - static_cast<std::size_t>(start) : 0);
  }
  Json rows = Json::array();
  for (const auto& b : bars) {
    rows.push_back(Json{{"time", b.utc_open},
                        {"open", b.open},
                        {"high", b.high},
                        {"low", b.low},
                        {"close", b.close},
                        {"tick_volume", b.volume},
                        {"spread", 20},
                        {"real_volume", 0}});
  }
  return Json{{"ok", true}, {"data", Json{{"candles", std::move(rows)}}}};
}

void register_trading_proxy_candles_routes(SimServer& server) {
  SimTradingProxy* proxy = SimTradingProxy::of(server);
  if (proxy == nullptr) return;
  // The server is the QObject parent and frees this object, so the command may hold the plain
  // pointer.
  auto* candles = new SimProxyCandles(server);
  proxy->add_command("candles.get", [candles](const Json& request) { return candles->candles_get(request); });
}

}  // namespace orvanta::sim
