#include "sim/data_server_control.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <string>

#include "sim/data_server_ws.h"
#include "sim/sim_server.h"

namespace orvanta::sim {

namespace {

const Json* find_in(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

Json& control_state(SimServer& server) {
  Json& state = server.state();
  if (!state.contains("control") || !state["control"].is_object()) state["control"] = Json::object();
  return state["control"];
}

// A number from state()["data_server"][key], else the text of --set key=N.
std::int64_t clock_setting(SimServer& server, const char* key, std::int64_t fallback) {
  const Json& state = server.state();
  if (const Json* data = find_in(state, "data_server")) {
    if (const Json* v = find_in(*data, key); v && v->is_number()) return v->get<std::int64_t>();
  }
  if (const Json* options = find_in(state, "options")) {
    if (const Json* v = find_in(*options, key); v && v->is_string()) {
      bool ok = false;
      const qint64 n = QString::fromStdString(v->get<std::string>()).trimmed().toLongLong(&ok);
      if (ok) return n;
    }
  }
  return fallback;
}

std::string iso_utc(std::int64_t ms) {
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
}

std::string broker_text(std::int64_t broker_ms) {
  return QDateTime::fromMSecsSinceEpoch(broker_ms, Qt::UTC).toString(QStringLiteral("yyyy.MM.dd HH:mm:ss")).toStdString();
}

void send_frame(QWebSocket* socket, const Json& frame) {
  if (frame.is_string()) {
    socket->sendTextMessage(QString::fromStdString(frame.get<std::string>()));
  } else {
    socket->sendTextMessage(json_compact_q(frame));
  }
}

}  // namespace

std::int64_t data_server_utc_now_ms(SimServer& server) {
  // The streams' clock shift, so the storage clock matches their bars.
  std::int64_t shift_ms = 0;
  if (DataServerWs* streams = DataServerWs::of(server)) shift_ms = streams->options().clock_offset_s * 1000;
  return QDateTime::currentMSecsSinceEpoch() + shift_ms + clock_setting(server, "clock_shift_ms", 0);
}

std::int64_t data_server_broker_offset_minutes(SimServer& server) {
  return clock_setting(server, "broker_offset_minutes", SimPriceHistory::BROKER_OFFSET_S / 60);
}

Json data_server_storage_time_message(SimServer& server) {
  const std::int64_t utc_ms = data_server_utc_now_ms(server);
  const std::int64_t offset = data_server_broker_offset_minutes(server);
  const std::int64_t broker_ms = utc_ms + offset * 60000;
  Json payload = Json::object();
  payload["type"] = "storage_time";
  payload["broker_time_msc"] = broker_ms;
  payload["broker_time_text"] = broker_text(broker_ms);
  payload["utc_time"] = iso_utc(utc_ms);
  payload["broker_offset_minutes"] = offset;
  payload["symbol"] = "XAUUSD";
  payload["updated_at"] = iso_utc(utc_ms);
  return Json{{"type", "control_state"}, {"payload", payload}};
}

void register_data_server_control_routes(SimServer& s) {
  s.add_route("GET", "/backend/api/report/", [&s](const SimRequest&) {
    Json& control = control_state(s);
    int status = 200;
    if (const Json* st = find_in(control, "report_status"); st && st->is_number_integer()) status = st->get<int>();
    if (const Json* report = find_in(control, "report")) {
      SimResponse response = SimResponse::json(*report, status);
      if (report->is_string()) response.body = QByteArray::fromStdString(report->get<std::string>());
      return response;
    }
    const std::int64_t utc_ms = data_server_utc_now_ms(s);
    const std::int64_t broker_ms = utc_ms + data_server_broker_offset_minutes(s) * 60000;
    Json storage = Json::object();
    storage["phase"] = "ready";
    storage["control_mode"] = "auto";
    storage["snapshot_status"] = "complete";
    storage["active_run_id"] = "sim-run-1";
    storage["runtime_symbol_count"] = 10;
    storage["reference_tick_time_broker_text"] = broker_text(broker_ms);
    storage["reference_tick_time_utc_iso"] = iso_utc(utc_ms);
    return SimResponse::json(Json{{"ok", true}, {"storage", storage}}, status);
  });

  s.add_ws_route("/ws/proxy/control/", [&s](QWebSocket* socket, const SimRequest&) {
    Json& live = control_state(s);
    live["open_sockets"] = live.value("open_sockets", 0) + 1;
    QObject::connect(socket, &QWebSocket::disconnected, socket, [&s] {
      Json& now = control_state(s);
      now["open_sockets"] = std::max(0, now.value("open_sockets", 0) - 1);
    });
    const Json control = live;
    if (const Json* frames = find_in(control, "frames"); frames && frames->is_array()) {
      for (const Json& frame : *frames) send_frame(socket, frame);
    }
    if (const Json* close = find_in(control, "close_after_frames"); close && close->is_boolean() && close->get<bool>()) {
      socket->close();
      return;
    }
    int interval = 1000;
    if (const Json* v = find_in(control, "clock_interval_ms"); v && v->is_number_integer()) interval = v->get<int>();
    if (interval <= 0) return;
    send_frame(socket, data_server_storage_time_message(s));
    auto* timer = new QTimer(socket);
    QPointer<QWebSocket> guarded(socket);
    QObject::connect(timer, &QTimer::timeout, socket, [&s, guarded] {
      if (guarded) send_frame(guarded, data_server_storage_time_message(s));
    });
    timer->start(interval);
  });
}

}  // namespace orvanta::sim
