/*
 * Fetches candle history over a WebSocket and writes it to the store, one page per request, from
 * the newest bars to older ones. run() turns the outcome of _sync() into a signal, and _sync()
 * drives the socket with a local event loop, since the worker has no other loop to deliver socket
 * events. The handlers only set flags and queue texts; wait_for runs the loop and tests them. The
 * oldest time of each page becomes the bound of the next request, so pages have to be handled
 * strictly one after another.
 */
#include "ui/window/sync_data_worker.h"

#include <deque>
#include <stdexcept>

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include "storage/candle_store.h"

namespace orvanta {

namespace {

// Also the longest a plain wait goes without looking at the stop flag or its condition, apart from
// the time handlers take.
constexpr int SLICE_MS = 50;

// A null counts as absent, so {"open": null, "o": 1.5} yields 1.5 for the keys open and o. The
// pointer refers into bar and is valid only while bar lives unchanged.
const Json* first_present(const Json& bar, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const auto it = bar.find(key);
    if (it != bar.end() && !it->is_null()) return &*it;
  }
  return nullptr;
}

// Accepts numbers sent as text, such as " 1.25 ". Missing or unreadable values become 0.0 instead
// of an error.
double number_or_zero(const Json* value) {
  if (value == nullptr) return 0.0;
  if (value->is_number()) return value->get<double>();
  if (value->is_string()) {
    bool ok = false;
    const double d = QString::fromStdString(value->get<std::string>()).trimmed().toDouble(&ok);
    return ok ? d : 0.0;
  }
  return 0.0;
}

std::int64_t whole_or_zero(const Json* value) { return static_cast<std::int64_t>(number_or_zero(value)); }

// Waits in short slices until done() holds, the bound passes or the stop
// flag is set; the socket's events run meanwhile.
bool wait_for(QEventLoop& loop, const std::function<bool()>& done, int bound_ms, const std::atomic<bool>& stop) {
  // done() is tested before the stop flag and the clock, so a condition that already holds gives
  // true even after a stop.
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (stop.load() || clock.elapsed() >= bound_ms) return false;
    // The timer ends exec() even when the socket stays silent; without it a quiet connection would
    // block the thread past its bound.
    QTimer::singleShot(SLICE_MS, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

}  // namespace

SyncDataWorker::SyncDataWorker(CandleStore& store, const QString& ws_url, const QString& full_symbol,
                               const QString& timeframe, int page_size, QObject* parent)
    : BackgroundWorker(parent),
      _store(store),
      _ws_url(ws_url.trimmed()),
      _full_symbol(full_symbol.trimmed().toUpper()),
      _timeframe(timeframe.trimmed().toUpper().isEmpty() ? QStringLiteral("M1") : timeframe.trimmed().toUpper()),
      _page_size(page_size) {}

std::optional<Json> SyncDataWorker::convert_bar(const Json& bar) {
  if (!bar.is_object()) return std::nullopt;
  std::int64_t t = 0;
  // Unlike the price fields, a zero or unreadable time falls through to the next key: {"time": 0,
  // "t": 1700000000} gives 1700000000. Zero therefore stands for no time.
  for (const char* key : {"bar_time_utc_sec", "open_time", "time", "t"}) {
    const auto it = bar.find(key);
    if (it == bar.end()) continue;
    t = whole_or_zero(&*it);
    if (t != 0) break;
  }
  if (t == 0) return std::nullopt;
  Json out = Json::object();
  out["time"] = t;
  out["open"] = number_or_zero(first_present(bar, {"open", "o"}));
  out["high"] = number_or_zero(first_present(bar, {"high", "h"}));
  out["low"] = number_or_zero(first_present(bar, {"low", "l"}));
  out["close"] = number_or_zero(first_present(bar, {"close", "c"}));
  out["volume"] = number_or_zero(first_present(bar, {"volume", "v"}));
  // Both units are stored whichever one arrives, and seconds win if both do. 19800 seconds give
  // 330 minutes, and 330 minutes give 19800 seconds. Without either key the fields are left out
  // rather than set to 0.
  if (const Json* sec = first_present(bar, {"utc_offset_sec", "utcOffsetSec"})) {
    const std::int64_t s = whole_or_zero(sec);
    out["utc_offset"] = s / 60;
    out["utc_offset_sec"] = s;
  } else if (const Json* min = first_present(bar, {"utc_offset", "utcOffset"})) {
    const std::int64_t m = whole_or_zero(min);
    out["utc_offset"] = m;
    out["utc_offset_sec"] = m * 60;
  }
  return out;
}

void SyncDataWorker::run() {
  try {
    const qint64 total = _sync();
    emit finished_ok(total);
  } catch (const std::exception& e) {
    emit failed(QString::fromUtf8(e.what()));
  } catch (...) {
    emit failed(QString());
  }
}

qint64 SyncDataWorker::_sync() {
  if (_ws_url.isEmpty() || _full_symbol.isEmpty() || _timeframe.isEmpty()) {
    throw std::runtime_error("Invalid sync parameters");
  }
  // The server is asked for the part after the last colon, while the store keeps the full symbol:
  // "ABC:EURUSD" is requested as "EURUSD". "ABC:" leaves nothing and is rejected below.
  const QString display = _full_symbol.section(QLatin1Char(':'), -1).trimmed().toUpper();
  if (display.isEmpty()) throw std::runtime_error("Invalid symbol");

  // Loop and socket are created here, not in the constructor, because Qt objects belong to the
  // thread that creates them and the constructor runs on the caller's.
  QEventLoop loop;
  QWebSocket socket;
  std::deque<QString> inbox;
  bool connected = false;
  bool closed = false;
  QObject::connect(&socket, &QWebSocket::connected, &loop, [&] { connected = true; });
  QObject::connect(&socket, &QWebSocket::disconnected, &loop, [&] { closed = true; });
  QObject::connect(&socket, &QWebSocket::textMessageReceived, &loop,
                   [&](const QString& text) { inbox.push_back(text); });
  socket.open(QUrl(_ws_url));
  // The wait also ends on a close, hence the second test of connected.
  if (!wait_for(loop, [&] { return connected || closed; }, connect_timeout_ms, _stop) || !connected) {
    const QString error = socket.errorString();
    socket.abort();
    throw std::runtime_error((error.isEmpty() ? QStringLiteral("connect timeout") : error).toStdString());
  }

  qint64 total = 0;
  // The first bound lies an hour past the local clock, which leaves room for bars stamped ahead of
  // it.
  std::int64_t before_t = QDateTime::currentSecsSinceEpoch() + 3600;
  // A stop noticed here, between pages, is a normal end: the total so far is returned and
  // finished_ok follows.
  while (!_stop.load()) {
    // total grows with every stored page, so ids differ within a run even if two requests fall in
    // the same millisecond.
    const QString req_id = QStringLiteral("sync_%1_%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(total);
    const Json request{{"type", "history_before"},          {"symbol", display.toStdString()},
                       {"timeframe", _timeframe.toStdString()}, {"before_t", before_t},
                       {"count", _page_size},               {"tag", "sync_data"},
                       {"req_id", req_id.toStdString()}};
    socket.sendTextMessage(QString::fromStdString(json_compact(request)));

    std::optional<Json> answer;
    // Drops queued texts that are not the answer to this very request, such as other message types
    // or a different req_id. It also reports done on a close, so the wait does not run to its
    // bound on a dead socket.
    auto take_answer = [&] {
      while (!answer && !inbox.empty()) {
        const std::optional<Json> parsed = json_parse(inbox.front());
        inbox.pop_front();
        if (!parsed || !parsed->is_object()) continue;
        const auto type = parsed->find("type");
        const auto id = parsed->find("req_id");
        if (type == parsed->end() || !type->is_string() || type->get<std::string>() != "history_before") continue;
        if (id == parsed->end() || !id->is_string() || QString::fromStdString(id->get<std::string>()) != req_id) {
          continue;
        }
        answer = *parsed;
      }
      return answer.has_value() || closed;
    };
    // The return value is not needed: answer tells whether the page came, and an answer received
    // just before a close still counts.
    wait_for(loop, take_answer, answer_timeout_ms, _stop);
    if (!answer) {
      if (closed) throw std::runtime_error(socket.errorString().toStdString());
      socket.abort();
      throw std::runtime_error("history_before timeout");
    }

    Json bars = Json::array();
    std::int64_t oldest = 0;
    const auto raw = answer->find("bars");
    if (raw != answer->end() && raw->is_array()) {
      for (const Json& bar : *raw) {
        std::optional<Json> converted = convert_bar(bar);
        if (!converted) continue;
        const std::int64_t t = (*converted)["time"].get<std::int64_t>();
        // Takes the minimum, so the order of bars within a page does not matter.
        if (oldest == 0 || t < oldest) oldest = t;
        bars.push_back(std::move(*converted));
      }
    }
    if (bars.empty()) break;
    // Pages are handed over one at a time, so a later failure does not undo those already stored.
    _store.upsert_bars(_full_symbol, _timeframe, bars);
    total += static_cast<qint64>(bars.size());
    before_t = oldest;
    emit progress(total, QStringLiteral("Synced %1 bars...").arg(total));
    // A page below the requested count marks the end of the history: with 2000 asked, 1350 bars
    // end the run, while 2000 lead to another request.
    if (static_cast<int>(bars.size()) < _page_size) break;
    QElapsedTimer pause;
    pause.start();
    // Pausing through wait_for keeps socket events running and lets a stop cut the pause short.
    wait_for(loop, [&] { return pause.elapsed() >= page_pause_ms; }, page_pause_ms + SLICE_MS, _stop);
  }
  socket.close();
  return total;
}

}  // namespace orvanta
