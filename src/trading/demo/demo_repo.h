#pragma once

// The demo broker's repository: its own connection to the program's database
// file, one re-entrant lock over that connection and the live quote maps, and
// every operation of the simulated account. One instance per process (see
// demo_facade.h); tests build their own on a temporary file.
//
// Operations whose names end in `_locked` expect the lock to be held and
// leave the commit to their caller; the others take the lock themselves.
// Storage failures throw (sqlite::SqliteError); refusals come back as a
// ProxyCallResult with ok false and the message.

#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/json_text.h"
#include "storage/sqlite_db.h"
#include "trading/demo/demo_types.h"
#include "trading/proxy_call_result.h"

namespace orvanta::demo {

struct DemoQuoteResult {
  bool ok = false;
  DemoTick tick;
  QString message;
};

class DemoRepo {
 public:
  explicit DemoRepo(const QString& db_path);
  DemoRepo(const DemoRepo&) = delete;
  DemoRepo& operator=(const DemoRepo&) = delete;

  const QString db_path;

  // ---- Store, catalog, specs and accounts --------------------------------
  void _ensure_column_locked(const char* table, const char* column, const char* definition);
  void _init_schema();
  static std::optional<ChartSymbolMetadata> _normalize_chart_symbol_metadata_row(const QString& symbol,
                                                                                double digits, double point,
                                                                                double point_value_usd);
  std::vector<ChartSymbolMetadata> _chart_symbol_metadata_rows_locked();
  QStringList _symbol_catalog_names_locked();
  std::optional<ChartSymbolMetadata> _chart_symbol_metadata_row_locked(const QString& symbol);
  QStringList catalog_symbols();
  bool _catalog_has_symbols_locked();
  bool _catalog_symbol_allowed_locked(const QString& symbol);
  std::pair<bool, QString> _catalog_trade_gate_locked(const QString& symbol);
  std::optional<DemoSymbolSpec> spec_for_symbol(const QString& symbol);
  std::optional<DemoSymbolSpec> _spec_for_symbol_locked(const QString& symbol);
  std::int64_t _record_position_event_locked(const QString& account_no, std::int64_t position_id,
                                             const QString& event_type, double old_sl = 0.0,
                                             double new_sl = 0.0, double old_tp = 0.0, double new_tp = 0.0,
                                             const QString& note = QString(),
                                             std::optional<std::int64_t> when_sec = std::nullopt,
                                             std::optional<std::int64_t> when_msc = std::nullopt);
  DemoCacheFacts _load_demo_cache(const QString& account_no);
  DemoAccountRecord ensure_account(const QString& account_no);

  // ---- Prices -------------------------------------------------------------
  void push_live_bar(const QString& symbol, const QString& timeframe, const Json& bar);
  std::optional<DemoLiveQuote> _live_quote(const QString& symbol);
  double _spread_points(const QString& account_no, const QString& symbol, const DemoSymbolSpec& spec) const;
  std::optional<DemoTick> _quote_from_live(const QString& account_no, const QString& symbol);
  std::optional<DemoTick> _quote_for_market_actions(const QString& account_no, const QString& symbol);
  DemoQuoteResult quote(const QString& account_no, const QString& symbol);
  std::tuple<double, std::int64_t, std::int64_t> _mid_price_from_db(const QString& symbol);
  QStringList _available_market_timeframes_locked(const QString& symbol);
  DemoBarWindow _market_bars_from_db_locked(const QString& symbol, std::int64_t since_sec = 0);
  static std::int64_t _tick_effective_msc(const DemoTick& tick);
  static Json tick_row(const DemoTick& tick);

  // ---- Arithmetic and information calls -----------------------------------
  ProxyCallResult symbol_info(const QString& account_no, const QString& symbol);
  ProxyCallResult symbol_costs(const QString& account_no, const QString& symbol, const Json& lot = 1.0);
  double _position_profit(const QString& account_no, const DemoPositionRow& position,
                          const std::optional<DemoTick>& quote = std::nullopt);
  Json _account_snapshot_locked(const QString& account_no);
  ProxyCallResult account_info(const QString& account_no);

  // ---- Orders ---------------------------------------------------------------
  ProxyCallResult order_create(const QString& account_no, const QString& symbol, const QString& order_type,
                               double volume, std::optional<double> price = std::nullopt,
                               std::optional<double> sl = std::nullopt, std::optional<double> tp = std::nullopt,
                               const QString& comment = QString());
  ProxyCallResult pending_order_modify(const QString& account_no, std::int64_t ticket,
                                       const QString& symbol = QString(), std::optional<double> price = std::nullopt,
                                       std::optional<double> sl = std::nullopt,
                                       std::optional<double> tp = std::nullopt);
  ProxyCallResult pending_order_cancel(const QString& account_no, std::int64_t ticket,
                                       const QString& symbol = QString());
  bool _trigger_pending_locked(const QString& account_no, const DemoPendingRow& order,
                               const std::optional<DemoTick>& quote = std::nullopt);
  std::int64_t _record_deal_locked(const QString& account_no, std::int64_t position_id, std::int64_t order_id,
                                   const QString& symbol, int type_code, int entry, int reason, double volume,
                                   double price, double profit, const QString& comment,
                                   std::int64_t magic = MAGIC, std::optional<std::int64_t> when_sec = std::nullopt,
                                   std::optional<std::int64_t> when_msc = std::nullopt);
  void _update_balance_locked(const QString& account_no, double amount);

  // ---- Positions and the sync pass ---------------------------------------------
  ProxyCallResult position_modify(const QString& account_no, std::int64_t ticket, const QString& symbol = QString(),
                                  std::optional<double> sl = std::nullopt, std::optional<double> tp = std::nullopt);
  ProxyCallResult position_close(const QString& account_no, std::int64_t ticket, const QString& symbol = QString(),
                                 std::optional<double> volume = std::nullopt);
  ProxyCallResult _close_position_locked(const QString& account_no, const DemoPositionRow& position,
                                         double close_price, int reason,
                                         std::optional<double> volume = std::nullopt,
                                         std::optional<std::int64_t> when_sec = std::nullopt,
                                         std::optional<std::int64_t> when_msc = std::nullopt);
  void _sync_locked(const QString& account_no, const std::optional<std::set<QString>>& symbols = std::nullopt);
  void _sync_symbol_accounts_locked(const QString& symbol);
  DemoHistoryScan _resolve_position_from_history_locked(const QString& account_no, const DemoPositionRow& position);
  DemoArmedTimes _position_level_armed_times_locked(const QString& account_no, const DemoPositionRow& position,
                                                    const DemoSymbolSpec& spec);

  // ---- Lists and history -------------------------------------------------
  ProxyCallResult symbols(const QString& account_no);
  ProxyCallResult positions(const QString& account_no, const QString& symbol = QString());
  ProxyCallResult pending_orders(const QString& account_no, const QString& symbol = QString());
  ProxyCallResult history(const QString& account_no, const QString& mode, const Json& from, const Json& to,
                          const QString& symbol = QString());
  ProxyCallResult history_summary(const QString& account_no, const Json& from, const Json& to,
                                  const QString& symbol = QString());

  // Test seam: called at named points inside writes; a throw there must undo
  // the whole operation.
  std::function<void(const char* point)> _fault_point;

  QRecursiveMutex& lock() { return _lock; }
  sqlite::Database& db() { return _db; }

 private:
  // BEGIN IMMEDIATE unless a transaction is already open on the connection,
  // in which case the outer owner commits or rolls back.
  class WriteScope {
   public:
    explicit WriteScope(sqlite::Database& db);
    ~WriteScope();
    void commit();

   private:
    sqlite::Database& _db;
    bool _owned = false;
  };

  // A statement prepared once for the life of the connection, reset and
  // unbound when the guard ends. Only for statements that are stepped (or
  // dropped) before any other repository call could want the same text.
  class Stmt {
   public:
    explicit Stmt(sqlite::Statement& st) : _st(st) {}
    ~Stmt() {
      _st.reset();
      _st.clear_bindings();
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    sqlite::Statement& operator*() { return _st; }
    sqlite::Statement* operator->() { return &_st; }

   private:
    sqlite::Statement& _st;
  };
  Stmt _cached(const std::string& sql);
  // Runs one cached read; a failing read gives no rows.
  void _read_rows(const char* sql, const sqlite::Values& values,
                  const std::function<void(sqlite::Statement&)>& on_row);

  // The side of the position a pending order fills into at this quote; -1 when it waits.
  static int _pending_fill_side(const DemoPendingRow& order, const DemoSymbolSpec& spec, const DemoTick& tick);
  bool _trigger_with_spec_locked(const QString& account_no, const DemoPendingRow& order, const DemoSymbolSpec& spec,
                                 const DemoTick& tick);
  void _fault(const char* point) {
    if (_fault_point) _fault_point(point);
  }
  std::optional<DemoPositionRow> _position_row_locked(const QString& account_no, std::int64_t ticket,
                                                      bool open_only);
  std::vector<DemoPositionRow> _open_positions_locked(const QString& account_no, const QString& symbol);
  std::optional<DemoPendingRow> _pending_row_locked(const QString& account_no, std::int64_t ticket);
  // The open row a change names, checked against the symbol given with it;
  // `error` says why there is none.
  std::optional<DemoPositionRow> _named_position_locked(const QString& account_no, std::int64_t ticket,
                                                        const QString& symbol, QString& error);
  std::optional<DemoPendingRow> _named_pending_locked(const QString& account_no, std::int64_t ticket,
                                                      const QString& symbol, QString& error);
  std::vector<DemoPendingRow> _placed_orders_locked(const QString& account_no, const QString& symbol);
  std::vector<DemoPositionEvent> _position_events_locked(const QString& account_no, std::int64_t position_id);
  std::map<std::int64_t, std::vector<DemoPositionEvent>> _open_position_events_locked(
      const QString& account_no, const std::vector<std::int64_t>& tickets);
  DemoArmedTimes _armed_times(const DemoPositionRow& position, const DemoSymbolSpec& spec,
                              const std::vector<DemoPositionEvent>& events) const;
  DemoHistoryScan _scan_window(const DemoPositionRow& position, const DemoSymbolSpec& spec,
                               const DemoArmedTimes& armed, const DemoBarWindow& window) const;
  std::int64_t _insert_position_locked(const DemoPositionRow& row);
  // The `candles` keys that end in ":" and the canonical symbol (letters in
  // either case), found by index seeks over the distinct keys instead of a
  // pattern scan of every stored bar.
  QStringList _suffix_candle_keys_locked(const QString& canonical);
  // The distinct timeframes stored in `candles` under one key, by index seeks.
  QStringList _candle_timeframes_locked(const QString& key);
  Json _position_list_row(const QString& account_no, const DemoPositionRow& position);

  // Every live tick reruns the one-symbol pass, and within one bar nothing it
  // reads before the quote changes: those reads are kept while the connection
  // has written nothing and no other connection has committed.
  struct PassStamp {
    std::int64_t changes = -1;
    std::int64_t data_version = -1;
    bool valid() const { return changes >= 0 && data_version >= 0; }
    bool operator==(const PassStamp&) const = default;
  };
  PassStamp _pass_stamp_locked();
  struct PassSymbol {
    std::optional<DemoSymbolSpec> spec;
    std::int64_t since_min = 0;
    bool window_ok = true;
    DemoBarWindow window;
  };
  struct PassPositions {
    PassStamp stamp;
    std::vector<DemoPositionRow> open;  // ticket order
    std::map<QString, PassSymbol> symbols;
    std::vector<DemoArmedTimes> armed;   // per open row
    std::vector<DemoHistoryScan> scans;  // per open row
  };
  struct PassOrders {
    PassStamp stamp;
    std::vector<DemoPendingRow> placed;
  };
  struct PassAccounts {
    PassStamp stamp;
    QStringList accounts;
  };
  // The stored state of a pass up to the quote: open rows, their symbols'
  // specs and bar windows, armed times and the history scans.
  PassPositions _read_pass_positions_locked(const QString& account_no, const QString& only,
                                            const std::function<bool(const QString&)>& wanted);

  sqlite::Database _db;
  QRecursiveMutex _lock;
  std::map<QString, DemoLiveQuote> _live_quotes;
  std::map<QString, std::int64_t> _warmup_counts;
  // Keyed by account and symbol of one-symbol passes; the accounts by symbol.
  std::map<std::pair<QString, QString>, PassPositions> _pass_positions;
  std::map<std::pair<QString, QString>, PassOrders> _pass_orders;
  std::map<QString, PassAccounts> _pass_accounts;
  // After `_db`, so that its statements are finalized before the connection closes.
  std::map<std::string, sqlite::Statement> _stmt_cache;
};

}  // namespace orvanta::demo
