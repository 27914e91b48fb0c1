#pragma once

// Keeps the local symbol catalog and the chart symbol metadata in step with
// the data server in use. The fetches run on a short-lived worker thread and
// touch only their arguments and the network; the result is applied on the
// GUI thread, where the status keys, the tables and the diagnosis log are
// written.

#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

#include "core/http_client.h"
#include "core/json_text.h"

namespace orvanta {

class CandleStore;

inline constexpr char STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_API_BASE[] = "symbol_catalog_sync_last_api_base";
inline constexpr char STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_URL[] = "symbol_catalog_sync_last_url";
inline constexpr char STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_STATUS[] = "symbol_catalog_sync_last_status";
inline constexpr char STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_COUNT[] = "symbol_catalog_sync_last_count";
inline constexpr char STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_ERROR[] = "symbol_catalog_sync_last_error";
inline constexpr char STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_URL[] = "chart_symbol_metadata_sync_last_url";
inline constexpr char STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_API_BASE[] = "chart_symbol_metadata_sync_last_api_base";
inline constexpr char STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_STATUS[] = "chart_symbol_metadata_sync_last_status";
inline constexpr char STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_COUNT[] = "chart_symbol_metadata_sync_last_count";
inline constexpr char STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_ERROR[] = "chart_symbol_metadata_sync_last_error";

inline constexpr char SYMBOL_CATALOG_SYNC_LOG_NAME[] = "symbol_catalog_sync.log";
inline constexpr double CATALOG_REQUEST_TIMEOUT_S = 4.0;
inline constexpr int CATALOG_ERROR_MAX_CHARS = 2000;
// Bound of one catalog reply. A real server's whole catalog, a few thousand
// rows of about 400 bytes, stays under 2 MB; what is longer is no catalog.
inline constexpr qint64 CATALOG_MAX_REPLY_BYTES = 8LL << 20;
inline constexpr int CATALOG_LOG_ERROR_MAX_CHARS = 300;
inline constexpr char CATALOG_SYNC_SLOT_NAME[] = "_symbol_catalog_worker";
inline constexpr char CATALOG_MSG_REFRESHING[] = "Refreshing symbols from server...";
inline constexpr char CATALOG_MSG_QUEUED[] = "Symbol refresh queued...";

// One blocking fetch: (ok, rows, error, url). Rows is a JSON array of
// objects as the store's replace calls take them.
struct CatalogFetchResult {
  bool ok = false;
  Json rows = Json::array();
  QString error;  // empty on success; "no_api_base", "empty", "invalid_payload" or a failure's text
  QString url;    // the URL that gave the rows, else the last one tried
};

// What the worker hands to the GUI thread.
struct CatalogSyncResult {
  bool catalog_ok = false;
  Json catalog_rows = Json::array();
  QString catalog_err;
  QString catalog_url;
  bool meta_ok = false;
  Json meta_rows = Json::array();
  QString meta_err;
  QString meta_url;
  QString api_base;
};

// The API base without a "/backend/api" or "/api/proxy" ending (any letter
// case) and trailing "/"; the API base itself otherwise.
QString _server_root_from_api_base(const QString& api_base);
// Trimmed entries, blanks and repeats left out, first occurrence kept.
QStringList _unique_urls(const QStringList& urls);
QStringList symbol_catalog_candidate_urls(const QString& api_base);
QStringList chart_symbol_metadata_candidate_urls(const QString& api_base);
// "User-Agent" and "Accept", plus the three token headers when there is a token.
HttpHeaders catalog_request_headers(const QString& token);

// Rows of one reply object; an empty array when it has none.
Json catalog_rows_from_reply(const Json& reply);
Json chart_metadata_rows_from_reply(const Json& reply);

// Blocking fetches over the candidates in order; never throw.
CatalogFetchResult _fetch_symbol_catalog_blocking(const QString& api_base, const QString& token);
CatalogFetchResult _fetch_chart_symbol_metadata_blocking(const QString& api_base, const QString& token);
// Both fetches, as the worker runs them.
CatalogSyncResult run_symbol_catalog_sync(const QString& api_base, const QString& token);

QString symbol_catalog_sync_log_path();  // diagnosis/symbol_catalog_sync.log in the data folder
// "[YYYY-MM-DD HH:MM:SS] message\n", appended; a failure to write is ignored.
void _append_symbol_catalog_sync_log(const QString& message);

// The worker thread: both fetches, one resultReady.
class CatalogSymbolsWorker : public QThread {
  Q_OBJECT

 public:
  CatalogSymbolsWorker(const QString& api_base, const QString& token, QObject* parent = nullptr);
  const QString& api_base() const { return api_base_; }

 signals:
  void resultReady(const orvanta::CatalogSyncResult& result);

 protected:
  void run() override;

 private:
  QString api_base_;
  QString token_;
};

// The window's catalog-sync area: its fields and its request and apply
// steps. The window supplies what belongs to it through the hooks.
class SymbolCatalogSync : public QObject {
  Q_OBJECT

 public:
  struct Hooks {
    // The window's current data-server API base (`_api_base_url`).
    std::function<QString()> api_base;
    // The desktop token; the stored one when empty.
    std::function<QString()> token;
    // `_set_symbol_catalog_sync_ui_busy(busy, message)`.
    std::function<void(bool busy, const QString& message)> set_busy;
    // After a result was applied: the active symbols to every list and
    // panel, and the symbol dialogs refreshed.
    std::function<void()> applied;
    // Registers the worker with the window's worker registry under
    // CATALOG_SYNC_SLOT_NAME and starts it; false when it did not start.
    // The registry then owns the worker: it calls on_worker_finished when
    // the worker ends (or could not start) and deletes it. Without this
    // hook the sync starts, follows and deletes the worker itself.
    std::function<bool(QThread* worker)> start_worker;
  };

  SymbolCatalogSync(CandleStore& store, Hooks hooks, QObject* parent = nullptr);
  ~SymbolCatalogSync() override;

  // `_sync_symbols_from_server(force)`.
  void sync_symbols_from_server(bool force = false);
  // The apply step (GUI thread).
  void apply_result(const CatalogSyncResult& result);
  // The registry's finish for the worker slot: clears the slot when it holds
  // worker, then runs a queued forced sync after a zero delay or ends the
  // busy display.
  void on_worker_finished(QThread* worker);

  CatalogSymbolsWorker* worker() const { return worker_; }  // `_symbol_catalog_worker`
  bool sync_pending() const { return pending_; }             // `_symbol_catalog_sync_pending`
  const QString& last_requested_api_base() const { return last_requested_api_base_; }
  const QString& last_sync_base() const { return last_sync_base_; }  // `_last_symbol_catalog_sync_base`
  void clear_last_sync_base() { last_sync_base_.clear(); }

 signals:
  void sync_started(const QString& api_base);
  void result_applied(const orvanta::CatalogSyncResult& result);
  void result_ignored(const orvanta::CatalogSyncResult& result);

 private:
  void set_busy(bool busy, const QString& message);
  void put_state(const char* key, const QString& value);

  CandleStore& store_;
  Hooks hooks_;
  QPointer<CatalogSymbolsWorker> worker_;
  bool pending_ = false;
  QString last_requested_api_base_;
  QString last_sync_base_;
};

}  // namespace orvanta

Q_DECLARE_METATYPE(orvanta::CatalogSyncResult)
