#include "servers/symbol_catalog_sync.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cmath>
#include <exception>
#include <mutex>
#include <optional>

#include "core/app_config.h"
#include "core/general_settings.h"
#include "storage/candle_store.h"

namespace orvanta {

namespace {

QString strip_trailing_slashes(QString s) {
  while (s.endsWith(QLatin1Char('/'))) s.chop(1);
  return s;
}

QString normalize_base(const QString& raw) { return strip_trailing_slashes(raw.trimmed()); }

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Text of a scalar member; empty for null, objects and arrays.
QString scalar_text(const Json& v) {
  if (v.is_string()) return qs(v.get<std::string>());
  if (v.is_number_integer()) return QString::number(v.get<long long>());
  if (v.is_number_unsigned()) return QString::number(v.get<unsigned long long>());
  if (v.is_number_float()) return qs(format_real(v.get<double>()));
  if (v.is_boolean()) return v.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
  return QString();
}

QString member_text(const Json& obj, const char* name) {
  const auto it = obj.find(name);
  return it == obj.end() ? QString() : scalar_text(*it).trimmed();
}

// The first of the members that is not blank after trimming.
QString first_text(const Json& obj, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    const QString t = member_text(obj, n);
    if (!t.isEmpty()) return t;
  }
  return QString();
}

QString cut(const QString& text, int max_chars) { return text.size() > max_chars ? text.left(max_chars) : text; }

bool is_list(const Json& obj, const char* name) {
  const auto it = obj.find(name);
  return it != obj.end() && it->is_array();
}

// A whole number from a metadata member: missing, null or empty text count
// 0, reals are truncated; nothing when it does not convert.
std::optional<long long> to_whole(const Json* v) {
  if (!v || v->is_null()) return 0;
  if (v->is_number_integer()) return v->get<long long>();
  if (v->is_number_unsigned()) return static_cast<long long>(v->get<unsigned long long>());
  if (v->is_number_float()) {
    const double d = v->get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 9e15) return std::nullopt;
    return static_cast<long long>(std::trunc(d));
  }
  if (v->is_string()) {
    const QString t = qs(v->get<std::string>()).trimmed();
    if (t.isEmpty()) return 0;
    if (const auto w = parse_whole_decimal_text(t)) return w;
    const auto d = parse_decimal_text(t);
    if (!d || !std::isfinite(*d) || std::fabs(*d) > 9e15) return std::nullopt;
    return static_cast<long long>(std::trunc(*d));
  }
  return std::nullopt;
}

// A finite real from a metadata member: missing or null count 0.
std::optional<double> to_real(const Json* v) {
  if (!v || v->is_null()) return 0.0;
  std::optional<double> d;
  if (v->is_number()) d = v->get<double>();
  if (v->is_string()) d = parse_decimal_text(qs(v->get<std::string>()));
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}

const Json* find_member(const Json& obj, const char* name) {
  const auto it = obj.find(name);
  return it == obj.end() ? nullptr : &*it;
}

QString http_failure_text(const HttpResponse& r) {
  if (!r.transport_ok()) {
    return r.error_text.isEmpty() ? QStringLiteral("request failed") : r.error_text;
  }
  QString reason = r.reason.trimmed();
  return QStringLiteral("HTTP Error %1%2").arg(r.status).arg(reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
}

// One GET of a candidate: the reply object, or nothing with the error.
std::optional<Json> get_reply_object(const QString& url, const QString& token, QString* error) {
  HttpRequest request;
  request.method = "GET";
  request.url = url;
  request.headers = catalog_request_headers(token);
  request.timeout_s = config::urlopen_kwargs_for(url, CATALOG_REQUEST_TIMEOUT_S).timeout_s;
  request.follow_redirects = true;
  request.same_origin_redirects_only = true;  // the request carries the token
  request.max_body_bytes = CATALOG_MAX_REPLY_BYTES;
  const HttpResponse response = http_request(request);
  if (!response.transport_ok() || response.status < 200 || response.status > 299) {
    *error = cut(http_failure_text(response), CATALOG_ERROR_MAX_CHARS);
    return std::nullopt;
  }
  const QString text = config::decode_utf8_dropping_invalid(response.body);
  const std::optional<Json> parsed = json_parse(text.isEmpty() ? QStringLiteral("{}") : text);
  if (!parsed) {
    *error = QStringLiteral("invalid JSON in reply");
    return std::nullopt;
  }
  if (!parsed->is_object()) {
    *error = QStringLiteral("invalid_payload");
    return std::nullopt;
  }
  return parsed;
}

CatalogFetchResult fetch_rows(const QString& api_base, const QString& token, const QStringList& candidates,
                              Json (*reader)(const Json&)) {
  CatalogFetchResult out;
  if (normalize_base(api_base).isEmpty()) {
    out.error = QStringLiteral("no_api_base");
    return out;
  }
  QString last_error;
  for (const QString& url : candidates) {
    out.url = url;
    QString error;
    const std::optional<Json> reply = get_reply_object(url, token, &error);
    if (!reply) {
      last_error = error;
      continue;
    }
    Json rows = reader(*reply);
    if (rows.is_array() && !rows.empty()) {
      out.ok = true;
      out.rows = std::move(rows);
      out.error.clear();
      return out;
    }
    last_error = QStringLiteral("empty");
  }
  out.error = last_error.isEmpty() ? QStringLiteral("empty") : last_error;
  return out;
}

Json catalog_row(const Json& entry, const QString& symbol, long long priority) {
  const QString provider = first_text(entry, {"provider_symbol"});
  const QString canonical = first_text(entry, {"canonical_symbol"});
  QString display = first_text(entry, {"display_name", "symbol"});
  if (display.isEmpty()) display = symbol;
  return Json{{"name", symbol.toStdString()},
              {"priority", priority},
              {"provider_code", member_text(entry, "provider_code").toStdString()},
              {"broker_name", member_text(entry, "broker_name").toStdString()},
              {"broker_server_name", member_text(entry, "broker_server_name").toStdString()},
              {"account_type", member_text(entry, "account_type").toStdString()},
              {"provider_symbol", (provider.isEmpty() ? symbol : provider.toUpper()).toStdString()},
              {"canonical_symbol", (canonical.isEmpty() ? symbol : canonical.toUpper()).toStdString()},
              {"display_symbol", display.toUpper().toStdString()}};
}

// The object entries of the reply's `symbols` list, as they stand.
Json symbol_objects(const Json& reply) {
  Json out = Json::array();
  if (!is_list(reply, "symbols")) return out;
  for (const Json& e : reply["symbols"]) {
    if (e.is_object()) out.push_back(e);
  }
  return out;
}

}  // namespace

QString _server_root_from_api_base(const QString& api_base) {
  const QString base = normalize_base(api_base);
  for (const QLatin1String ending : {QLatin1String("/backend/api"), QLatin1String("/api/proxy")}) {
    if (base.endsWith(ending, Qt::CaseInsensitive)) return strip_trailing_slashes(base.left(base.size() - ending.size()));
  }
  return base;
}

QStringList _unique_urls(const QStringList& urls) {
  QStringList out;
  for (const QString& raw : urls) {
    const QString u = raw.trimmed();
    if (!u.isEmpty() && !out.contains(u)) out << u;
  }
  return out;
}

QStringList symbol_catalog_candidate_urls(const QString& api_base) {
  const QString base = normalize_base(api_base);
  if (base.isEmpty()) return {};
  const QString root = _server_root_from_api_base(base);
  QStringList urls;
  if (!root.isEmpty()) urls << root + QStringLiteral("/api/proxy/catalog/");
  urls << base + QStringLiteral("/catalog/symbols?selected=1&status=active&visible=1");
  urls << base + QStringLiteral("/catalog/");
  return _unique_urls(urls);
}

QStringList chart_symbol_metadata_candidate_urls(const QString& api_base) {
  const QString base = normalize_base(api_base);
  if (base.isEmpty()) return {};
  const QString root = _server_root_from_api_base(base);
  QStringList urls;
  if (!root.isEmpty()) urls << root + QStringLiteral("/api/proxy/catalog/");
  urls << base + QStringLiteral("/chart/symbol-metadata");
  urls << base + QStringLiteral("/catalog/");
  return _unique_urls(urls);
}

HttpHeaders catalog_request_headers(const QString& token) {
  HttpHeaders h = {{"User-Agent", "Orvanta-NEXO"}, {"Accept", "application/json"}};
  const QByteArray tok = token.trimmed().toUtf8();
  if (!tok.isEmpty()) {
    h.append({"X-User-Token", tok});
    h.append({"X-Desktop-Token", tok});
    h.append({"Authorization", "Bearer " + tok});
  }
  return h;
}

Json catalog_rows_from_reply(const Json& reply) {
  Json out = Json::array();
  if (!reply.is_object()) return out;
  Json source = Json::array();
  if (is_list(reply, "rows") && !reply["rows"].empty()) {
    source = reply["rows"];
  } else if (is_list(reply, "symbols")) {
    // Blank texts are dropped before the positions are counted.
    for (const Json& e : reply["symbols"]) {
      if (!e.is_string()) continue;
      const QString t = qs(e.get<std::string>()).trimmed();
      if (!t.isEmpty()) source.push_back(Json{{"symbol", t.toStdString()}});
    }
  }
  long long position = 0;
  for (const Json& entry : source) {
    ++position;
    if (!entry.is_object()) continue;
    const QString symbol = first_text(entry, {"symbol", "name"}).toUpper();
    if (symbol.isEmpty()) continue;
    out.push_back(catalog_row(entry, symbol, position));
  }
  if (!out.empty()) return out;
  return symbol_objects(reply);
}

Json chart_metadata_rows_from_reply(const Json& reply) {
  Json out = Json::array();
  if (!reply.is_object()) return out;
  if (is_list(reply, "rows")) {
    for (const Json& entry : reply["rows"]) {
      if (!entry.is_object()) continue;
      const QString symbol = member_text(entry, "symbol").toUpper();
      if (symbol.isEmpty()) continue;
      const auto digits = to_whole(find_member(entry, "digits"));
      const auto point = to_real(find_member(entry, "point"));
      const Json* value_member = find_member(entry, "point_value_usd");
      if (!value_member || value_member->is_null()) value_member = find_member(entry, "point_value");
      const auto value = to_real(value_member);
      if (!digits || !point || !value) continue;
      if (*digits <= 0 || *point <= 0.0) continue;
      out.push_back(Json{{"symbol", symbol.toStdString()},
                         {"digits", *digits},
                         {"point", *point},
                         {"point_value_usd", *value}});
    }
  }
  if (!out.empty()) return out;
  return symbol_objects(reply);
}

CatalogFetchResult _fetch_symbol_catalog_blocking(const QString& api_base, const QString& token) {
  try {
    return fetch_rows(api_base, token, symbol_catalog_candidate_urls(api_base), &catalog_rows_from_reply);
  } catch (const std::exception& e) {
    return {false, Json::array(), cut(QString::fromUtf8(e.what()), CATALOG_ERROR_MAX_CHARS), QString()};
  } catch (...) {
    return {false, Json::array(), QStringLiteral("unknown error"), QString()};
  }
}

CatalogFetchResult _fetch_chart_symbol_metadata_blocking(const QString& api_base, const QString& token) {
  try {
    return fetch_rows(api_base, token, chart_symbol_metadata_candidate_urls(api_base),
                      &chart_metadata_rows_from_reply);
  } catch (const std::exception& e) {
    return {false, Json::array(), cut(QString::fromUtf8(e.what()), CATALOG_ERROR_MAX_CHARS), QString()};
  } catch (...) {
    return {false, Json::array(), QStringLiteral("unknown error"), QString()};
  }
}

CatalogSyncResult run_symbol_catalog_sync(const QString& api_base, const QString& token) {
  CatalogSyncResult r;
  r.api_base = normalize_base(api_base);
  const CatalogFetchResult catalog = _fetch_symbol_catalog_blocking(r.api_base, token);
  const CatalogFetchResult meta = _fetch_chart_symbol_metadata_blocking(r.api_base, token);
  r.catalog_ok = catalog.ok;
  r.catalog_rows = catalog.rows;
  r.catalog_err = catalog.error;
  r.catalog_url = catalog.url;
  r.meta_ok = meta.ok;
  r.meta_rows = meta.rows;
  r.meta_err = meta.error;
  r.meta_url = meta.url;
  return r;
}

QString symbol_catalog_sync_log_path() {
  return QDir(config::diag_dir()).filePath(QString::fromLatin1(SYMBOL_CATALOG_SYNC_LOG_NAME));
}

void _append_symbol_catalog_sync_log(const QString& message) {
  static std::mutex log_mutex;
  try {
    std::lock_guard<std::mutex> lock(log_mutex);
    QDir().mkpath(config::diag_dir());
    QFile file(symbol_catalog_sync_log_path());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    const QString line = QLatin1Char('[') +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                         QStringLiteral("] ") + message + QLatin1Char('\n');
    file.write(line.toUtf8());
  } catch (...) {
  }
}

// ---- worker ------------------------------------------------------------------

CatalogSymbolsWorker::CatalogSymbolsWorker(const QString& api_base, const QString& token, QObject* parent)
    : QThread(parent), api_base_(api_base), token_(token) {
  qRegisterMetaType<CatalogSyncResult>();
  setObjectName(QString::fromLatin1(CATALOG_SYNC_SLOT_NAME));
}

void CatalogSymbolsWorker::run() {
  CatalogSyncResult result;
  try {
    result = run_symbol_catalog_sync(api_base_, token_);
  } catch (const std::exception& e) {
    const QString err = cut(QString::fromUtf8(e.what()), CATALOG_ERROR_MAX_CHARS);
    result = CatalogSyncResult{};
    result.api_base = normalize_base(api_base_);
    result.catalog_err = err;
    result.meta_err = err;
  } catch (...) {
    result = CatalogSyncResult{};
    result.api_base = normalize_base(api_base_);
    result.catalog_err = result.meta_err = QStringLiteral("unknown error");
  }
  emit resultReady(result);
}

// ---- the window's sync area ----------------------------------------------------

SymbolCatalogSync::SymbolCatalogSync(CandleStore& store, Hooks hooks, QObject* parent)
    : QObject(parent), store_(store), hooks_(std::move(hooks)) {
  qRegisterMetaType<CatalogSyncResult>();
}

SymbolCatalogSync::~SymbolCatalogSync() = default;

void SymbolCatalogSync::set_busy(bool busy, const QString& message) {
  if (!hooks_.set_busy) return;
  try {
    hooks_.set_busy(busy, message);
  } catch (...) {
  }
}

void SymbolCatalogSync::put_state(const char* key, const QString& value) {
  try {
    store_.set_state(QString::fromLatin1(key), value);
  } catch (...) {
  }
}

void SymbolCatalogSync::sync_symbols_from_server(bool force) {
  if (worker_) {
    if (force) {
      pending_ = true;
      set_busy(true, QString::fromLatin1(CATALOG_MSG_QUEUED));
    }
    return;
  }
  QString api_base;
  QString token;
  try {
    api_base = normalize_base(hooks_.api_base ? hooks_.api_base() : QString());
    token = (hooks_.token ? hooks_.token() : get_desktop_token(store_)).trimmed();
  } catch (...) {
  }
  pending_ = false;
  last_requested_api_base_ = api_base;
  put_state(STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_API_BASE, api_base);
  set_busy(true, QString::fromLatin1(CATALOG_MSG_REFRESHING));
  _append_symbol_catalog_sync_log(QStringLiteral("start api_base='%1'").arg(api_base));
  emit sync_started(api_base);

  auto* worker = new CatalogSymbolsWorker(api_base, token);
  worker_ = worker;
  connect(worker, &CatalogSymbolsWorker::resultReady, this, &SymbolCatalogSync::apply_result, Qt::QueuedConnection);
  bool started = false;
  if (hooks_.start_worker) {
    try {
      started = hooks_.start_worker(worker);
    } catch (...) {
      started = false;
    }
  } else {
    connect(worker, &QThread::finished, this, [this, worker] { on_worker_finished(worker); });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    started = worker->isRunning() || worker->isFinished();
  }
  if (started) return;

  // The worker did not start: it counts as finished and the work runs here.
  disconnect(worker, nullptr, this, nullptr);
  if (worker_ == worker) on_worker_finished(worker);
  if (!hooks_.start_worker) worker->deleteLater();
  apply_result(run_symbol_catalog_sync(api_base, token));
}

void SymbolCatalogSync::on_worker_finished(QThread* worker) {
  if (worker_ && worker_ == worker) worker_ = nullptr;
  const bool was_pending = pending_;
  pending_ = false;
  if (was_pending) {
    QTimer::singleShot(0, this, [this] { sync_symbols_from_server(true); });
  } else {
    set_busy(false, QString());
  }
}

void SymbolCatalogSync::apply_result(const CatalogSyncResult& r) {
  try {
    const QString result_base = normalize_base(r.api_base);
    const QString current = normalize_base(hooks_.api_base ? hooks_.api_base() : QString());
    if (!result_base.isEmpty() && !current.isEmpty() && result_base != current) {
      _append_symbol_catalog_sync_log(
          QStringLiteral("ignore stale catalog result api_base='%1' current='%2'").arg(result_base, current));
      emit result_ignored(r);
      return;
    }

    put_state(STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_URL, r.catalog_url);
    const auto fallback_status = [](const QString& err) {
      if (err == QLatin1String("no_api_base")) return QStringLiteral("fallback:no_api_base");
      if (err == QLatin1String("empty")) return QStringLiteral("fallback:empty");
      return QStringLiteral("fallback:error");
    };
    const auto kept_symbols = [this]() -> qsizetype {
      try {
        return store_.get_symbols().size();
      } catch (...) {
        return 0;
      }
    };
    const auto kept_metadata = [this]() -> qsizetype {
      try {
        return static_cast<qsizetype>(store_.list_chart_symbol_metadata().size());
      } catch (...) {
        return 0;
      }
    };

    const qsizetype catalog_count = r.catalog_rows.is_array() ? static_cast<qsizetype>(r.catalog_rows.size()) : 0;
    if (r.catalog_ok && catalog_count > 0) {
      try {
        store_.replace_symbol_catalog(r.catalog_rows);
        last_sync_base_ = result_base;
        put_state(STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_STATUS, QStringLiteral("ok"));
        put_state(STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_COUNT, QString::number(catalog_count));
        put_state(STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_ERROR, QString());
        _append_symbol_catalog_sync_log(
            QStringLiteral("catalog ok count=%1 url=%2").arg(catalog_count).arg(r.catalog_url));
      } catch (const std::exception& e) {
        put_state(STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_STATUS, QStringLiteral("fallback:error"));
        put_state(STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_COUNT, QString::number(kept_symbols()));
        put_state(STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_ERROR, cut(QString::fromUtf8(e.what()), CATALOG_ERROR_MAX_CHARS));
        _append_symbol_catalog_sync_log(QStringLiteral("apply error while saving symbol catalog"));
      }
    } else {
      const QString status = fallback_status(r.catalog_err);
      const qsizetype kept = kept_symbols();
      put_state(STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_STATUS, status);
      put_state(STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_COUNT, QString::number(kept));
      put_state(STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_ERROR, cut(r.catalog_err, CATALOG_ERROR_MAX_CHARS));
      _append_symbol_catalog_sync_log(QStringLiteral("%1 keep_existing=%2 url=%3 err=%4")
                                          .arg(status)
                                          .arg(kept)
                                          .arg(r.catalog_url, cut(r.catalog_err, CATALOG_LOG_ERROR_MAX_CHARS)));
    }

    put_state(STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_URL, r.meta_url);
    const qsizetype meta_count = r.meta_rows.is_array() ? static_cast<qsizetype>(r.meta_rows.size()) : 0;
    if (r.meta_ok && meta_count > 0) {
      try {
        store_.replace_chart_symbol_metadata(r.meta_rows);
        put_state(STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_API_BASE, result_base);
        put_state(STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_STATUS, QStringLiteral("ok"));
        put_state(STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_COUNT, QString::number(meta_count));
        put_state(STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_ERROR, QString());
        _append_symbol_catalog_sync_log(
            QStringLiteral("chart_metadata ok count=%1 url=%2").arg(meta_count).arg(r.meta_url));
      } catch (const std::exception& e) {
        put_state(STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_STATUS, QStringLiteral("fallback:error"));
        put_state(STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_COUNT, QString::number(kept_metadata()));
        put_state(STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_ERROR,
                  cut(QString::fromUtf8(e.what()), CATALOG_ERROR_MAX_CHARS));
        _append_symbol_catalog_sync_log(QStringLiteral("apply error while saving chart symbol metadata"));
      }
    } else {
      const QString status = fallback_status(r.meta_err);
      const qsizetype kept = kept_metadata();
      put_state(STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_STATUS, status);
      put_state(STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_COUNT, QString::number(kept));
      put_state(STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_ERROR, cut(r.meta_err, CATALOG_ERROR_MAX_CHARS));
      _append_symbol_catalog_sync_log(QStringLiteral("%1 keep_existing_metadata=%2 url=%3 err=%4")
                                          .arg(status)
                                          .arg(kept)
                                          .arg(r.meta_url, cut(r.meta_err, CATALOG_LOG_ERROR_MAX_CHARS)));
    }

    if (hooks_.applied) {
      try {
        hooks_.applied();
      } catch (...) {
      }
    }
  } catch (...) {
  }
  set_busy(false, QString());
  emit result_applied(r);
}

}  // namespace orvanta
