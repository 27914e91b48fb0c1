#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/json_text.h"
#include "core/state_store.h"
#include "storage/candle_store_records.h"
#include "storage/sqlite_db.h"

namespace orvanta {

// Knobs of the connection and of the locked-write retry. The defaults are the
// program's; tests shorten them so a locked database fails fast.
struct CandleStoreOptions {
  int busy_timeout_ms = 15000;
  int write_attempts = 8;
  double write_delay_s = 0.12;
};

// The main data-access object over the database file. One connection shared
// by every thread behind one plain lock; every write is one transaction that
// is rolled back before the lock is released when any statement fails.
//
// Errors: operations documented to report database failures throw
// StoreError; argument failures throw ValueError; the others swallow failures
// and return their empty result. After close() every operation fails that way.
//
// Bars are returned as JSON objects with the keys time, broker_open_ts,
// open_time_utc, close_time_utc, broker_open_time, open, high, low, close,
// volume, confirmed, source; a forming bar merged into a list is a
// CurrentBarRow object (time, open, high, low, close, volume, bid, ask).
class CandleStore : public StateStore {
 public:
  static constexpr const char* STATE_KEY_REMOTE_ACCOUNTS_CACHE = "trade_accounts.remote_cache.v1";
  static constexpr const char* UTC_OFFSET_KEY_PREFIX = "utc_offset_sec:";

  // Opens (creating folders and the file) and creates or migrates the schema.
  // Throws StoreError when the file cannot be opened or the schema fails.
  explicit CandleStore(const QString& db_path, CandleStoreOptions options = {});
  ~CandleStore() override;
  CandleStore(const CandleStore&) = delete;
  CandleStore& operator=(const CandleStore&) = delete;

  const QString db_path;

  // ---- App state ----------------------------------------------------------
  QString get_state(const QString& key, const QString& default_value = QString()) override;
  void set_state(const QString& key, const QString& value) override;
  void set_secret_state(const QString& key, const QString& value) override;

  // Closes the connection; afterwards every operation fails. Never throws.
  void close();
  bool is_closed() const;

  // ---- Symbols, catalog metadata, plans, charts, key/value entries --------
  // Pairs of (name, priority); a priority that is not an integer takes the
  // place of its pair.
  void replace_symbols(const std::vector<std::pair<QString, Json>>& pairs);
  void replace_symbol_catalog(const Json& items);
  QStringList get_symbols();
  std::vector<SymbolCatalogRow> get_symbol_catalog();
  // Differs from every earlier value once the symbols may have changed: a
  // write of them through this store (done or failed) or a commit by any
  // other connection. A reader may keep what it read while it stays the same.
  std::pair<std::int64_t, std::int64_t> symbols_stamp();
  void replace_chart_symbol_metadata(const Json& items);
  std::vector<ChartSymbolMetadata> list_chart_symbol_metadata();
  std::optional<ChartSymbolMetadata> get_chart_symbol_metadata(const QString& symbol);

  std::vector<PlanRecord> get_plans();
  // Throws ValueError("name") / ValueError("layout") for blank arguments.
  std::int64_t create_plan(const QString& name, const QString& layout_code);
  void update_plan(std::int64_t plan_id, const QString& name, const QString& layout_code);
  void delete_plan(std::int64_t plan_id);
  void normalize_plan_priorities();
  // direction < 0: one place up; otherwise one place down.
  void move_plan(std::int64_t plan_id, int direction);
  std::map<std::int64_t, PlanChart> get_plan_charts(std::int64_t plan_id);
  void set_plan_chart(std::int64_t plan_id, std::int64_t slot, const QString& symbol,
                      const QString& tf = QString());

  // Never fails; an empty symbol does nothing.
  void upsert_chart(std::int64_t chart_id, const QString& symbol, const QString& tf = QString(),
                    bool sync_tools_enabled = true);

  // Never fail: get_kv returns default_value on a missing key or any failure.
  std::optional<QString> get_kv(const QString& key,
                                const std::optional<QString>& default_value = std::nullopt);
  void set_kv(const QString& key, const QString& value);

  // ---- Candle cache --------------------------------------------------------
  // Throws ValueError when a bar lacks a price or has a non-numeric price or
  // volume (nothing of the call is written then).
  std::int64_t upsert_bars(const QString& symbol, const QString& tf, const Json& bars);
  void upsert_bar(const QString& symbol, const QString& tf, const Json& bar);
  Json get_bars(const QString& symbol, const QString& tf,
                std::optional<std::int64_t> since_t = std::nullopt);
  Json get_bars_with_current(const QString& symbol, const QString& tf,
                             std::optional<std::int64_t> since_t = std::nullopt);
  Json get_recent_bars_with_current(const QString& symbol, const QString& tf, std::int64_t limit);
  // (bars oldest first, has_more)
  std::pair<Json, bool> get_bars_before_page(const QString& symbol, const QString& tf,
                                             std::int64_t before_t, std::int64_t limit);
  std::optional<std::int64_t> get_last_bar_time(const QString& symbol, const QString& tf);
  std::optional<std::int64_t> get_last_history_bar_time(const QString& symbol, const QString& tf);
  std::optional<std::int64_t> get_last_history_broker_open_ts(const QString& symbol,
                                                              const QString& tf);
  std::optional<std::int64_t> lookup_broker_open_ts(const QString& symbol, const QString& tf,
                                                    std::int64_t utc_time);
  // Throws ValueError for a time or price that is not a number.
  void upsert_current_bar(const QString& symbol, const QString& tf, const Json& bar);
  std::optional<CurrentBarRow> get_current_bar(const QString& symbol, const QString& tf);
  void delete_current_bar(const QString& symbol, const QString& tf);
  void delete_bars_after(const QString& symbol, const QString& tf, std::int64_t after_t);
  void clear_symbol_timeframe_history(const QString& symbol, const QString& tf);
  void prune_keep_last(const QString& symbol, const QString& tf, std::int64_t keep);
  CandleCacheCounts count_candle_cache_records();
  CandleCacheCounts clear_all_candle_cache();
  // Never fail.
  void remember_utc_offset(const QString& symbol, const QString& tf, std::int64_t utc_offset_sec);
  std::int64_t get_utc_offset(const QString& symbol, const QString& tf);

  static std::int64_t _tf_seconds(const QString& tf);
  std::optional<std::int64_t> _future_cutoff_t(const QString& tf) const;
  // Numbers (milliseconds above 1e10 are scaled), numeric text and ISO 8601
  // text (no zone = UTC) to epoch seconds; anything else gives default_value.
  static std::int64_t _coerce_epoch_seconds(const Json& value, std::int64_t default_value = 0);

  // ---- Trading-account caches and symbol mappings --------------------------
  // Items are the received account objects plus the normalised fields; the
  // password fields come back unsealed.
  std::vector<Json> list_remote_accounts_cache(std::int64_t limit = 10);
  std::optional<Json> get_remote_account_cache(std::int64_t account_id);
  std::int64_t replace_remote_accounts_cache(const Json& items);
  std::vector<DemoAccountCacheRow> list_demo_accounts_cache(std::int64_t limit = 100);
  std::optional<DemoAccountCacheRow> get_demo_account_cache(const QString& account_no);
  // Returns the rows written, 0 on failure (the old rows stay then).
  std::int64_t replace_demo_accounts_cache(const Json& accounts);
  std::map<QString, QString> list_remote_account_symbol_mappings(std::int64_t account_id);
  // Returns the broker symbol in force, or empty text when none.
  QString set_remote_account_symbol_mapping(std::int64_t account_id, const QString& system_symbol,
                                            const QString& broker_symbol);
  static std::optional<Json> _normalize_remote_account_cache_item(const Json& item);

  // ---- Drawing rows (never report failures) --------------------------------
  void upsert_drawings_batch(const std::vector<DrawingRow>& rows);
  void soft_delete_drawings(const QString& symbol, std::int64_t owner_chart_id,
                            const QStringList& drawing_ids);
  void soft_delete_drawing_ids(const QStringList& drawing_ids);
  void restore_drawing_ids(const QStringList& drawing_ids);
  std::optional<DrawingRow> get_drawing_row(const QString& drawing_id);
  QStringList get_recent_deleted_drawing_ids(const QString& symbol, std::int64_t limit = 100);
  void purge_deleted_drawings(const QString& symbol, std::int64_t keep_last = 100);
  QStringList get_active_drawing_ids(const QString& symbol, std::int64_t owner_chart_id);
  std::vector<DrawingRow> get_active_drawings(const QString& symbol, std::int64_t owner_chart_id);
  std::vector<DrawingRow> get_active_drawings_for_symbol(const QString& symbol);
  bool has_any_active_drawings(const QString& symbol);

  // ---- Price alerts and events ---------------------------------------------
  // A blank symbol lists every symbol. Throws StoreError.
  std::vector<PriceAlertRecord> list_price_alerts(const QString& symbol = QString(),
                                                  bool include_inactive = true);
  std::optional<PriceAlertRecord> get_price_alert(std::int64_t alert_id);
  // Nothing for an empty symbol or a price that is not above 0. Throws StoreError.
  std::optional<std::int64_t> create_price_alert(const QString& symbol, double price,
                                                 const QString& condition = QStringLiteral("cross"),
                                                 bool is_one_shot = true, bool is_active = true,
                                                 const QString& note = QString(),
                                                 std::int64_t owner_chart_id = 1,
                                                 bool sync_all_charts = false);
  bool update_price_alert(std::int64_t alert_id, std::optional<double> price = std::nullopt,
                          const std::optional<QString>& condition = std::nullopt,
                          std::optional<bool> is_one_shot = std::nullopt,
                          std::optional<bool> is_active = std::nullopt,
                          const std::optional<QString>& note = std::nullopt,
                          std::optional<bool> sync_all_charts = std::nullopt);
  bool set_price_alert_active(std::int64_t alert_id, bool active);
  bool mark_price_alert_triggered(std::int64_t alert_id,
                                  std::optional<std::int64_t> triggered_at = std::nullopt);
  bool delete_price_alert(std::int64_t alert_id);

  bool log_price_alert_event(std::int64_t alert_id, const QString& symbol, const QString& condition,
                             double threshold, double hit_price, const QString& note = QString(),
                             std::optional<std::int64_t> triggered_at = std::nullopt);
  std::vector<PriceAlertEventRecord> list_price_alert_events(const QString& symbol,
                                                             std::int64_t limit = 200);
  bool clear_price_alert_events(const QString& symbol);
  void purge_price_alert_events(const QString& symbol, std::int64_t keep_last = 500);

  // True when the error text, lower-cased, contains "locked".
  static bool _is_locked_error(const std::exception& error);

  // The wall clock in UTC epoch seconds; tests replace it before any use.
  using Clock = std::function<std::int64_t()>;
  void set_clock_for_tests(Clock clock);

 private:
  using Lock = std::unique_lock<std::mutex>;

  // Caller holds the lock. Runs one statement (opening a transaction when
  // none is open) with retries while the database is locked; true on
  // success, false after the last attempt or another operational error (the
  // transaction is rolled back then). Other errors throw StoreError.
  bool _execute_write_retry(const char* sql, const sqlite::Values& params, bool commit = false,
                            int attempts = 8, double delay_s = 0.12);

  std::int64_t _now() const;
  sqlite::Database& _db();  // throws StoreError when closed
  void _set_state(const QString& key, const QString& value, bool scrub);
  void _create_schema();
  void _table_guard();
  void _commit();
  void _rollback() noexcept;

  // Runs body inside one transaction with the lock held; commits at the end
  // (after the table guard when asked). Any failure rolls back and throws
  // StoreError (or rethrows ValueError).
  template <typename Body>
  auto _write(Body&& body, bool table_guard = false);
  // Runs body with the lock held; SqliteError becomes StoreError.
  template <typename Body>
  auto _read(Body&& body);

  CandleStoreOptions options_;
  Clock clock_;
  mutable std::mutex _lock;
  sqlite::Database _conn;
  std::map<std::pair<QString, QString>, std::int64_t> _utc_offsets;
  std::int64_t _symbols_writes = 0;  // under _lock
};

}  // namespace orvanta
