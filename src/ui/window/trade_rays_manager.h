#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>

#include "core/json_text.h"
#include "ui/window/trade_rays_host.h"

namespace orvanta {

class MainWindow;
class SafeDispatch;

// A position's record on one chart: uid, ticket, account_key, symbol, side,
// volume, entry, profit and the symbol math copied in at creation.
using TradeLineRecord = Json;
using PositionUid = QString;

// The trade line manager: the lines of open positions and tracked pending
// orders on every chart that shows their symbol. Every change only asks for
// one chart's redraw; the redraw rebuilds that chart's trade lines.
//
// Areas: records (trade_rays_manager.cpp), the per-chart flush
// (trade_rays_manager_flush.cpp), labels and symbol math
// (trade_rays_manager_labels.cpp), drag holds and sync suspension
// (trade_rays_manager_drag.cpp).
class TradeRaysManager : public QObject {
  Q_OBJECT

 public:
  // Owned by the window; registers the window operations it answers.
  explicit TradeRaysManager(MainWindow* main_window);
  explicit TradeRaysManager(std::unique_ptr<TradeRaysHost> host, QObject* parent = nullptr);
  ~TradeRaysManager() override;

  using Key = std::pair<int, PositionUid>;
  using LevelPair = std::pair<std::optional<double>, std::optional<double>>;

  struct PositionDragState {
    std::int64_t ticket = 0;
    QString symbol;
    std::optional<QString> account_key;
    std::optional<double> desired_sl, desired_tp, prev_sl, prev_tp;
    bool dirty = false;
    bool inflight = false;
    std::int64_t token = 0;
    std::int64_t hold_until_ms = 0;
  };

  static constexpr int DEFAULT_FLUSH_DELAY_MS = 35;
  static constexpr int NEW_POSITION_HOLD_MS = 5000;
  static constexpr int PROFIT_FLUSH_THROTTLE_MS = 650;
  static constexpr int SUSPENDED_RETRY_MS = 180;
  static constexpr int SUSPENDED_MAX_ATTEMPTS = 60;

  // ---- identity ----
  static PositionUid _make_uid(const std::optional<QString>& account_key, const Json& ticket);
  static PositionUid _make_uid(const std::optional<QString>& account_key, std::int64_t ticket);
  static QString _uid_slug(const QString& uid);
  static std::int64_t _safe_int(const Json& value, std::int64_t fallback = 0);
  static std::optional<double> _safe_float(const Json& value);
  std::optional<QString> _get_active_account_key();
  std::optional<QString> _account_or_active(const std::optional<QString>& account_key);
  // (uid, ticket, account key, role) of a position-line shape.
  struct ShapeRef {
    QString uid;
    std::int64_t ticket = 0;
    QString account_key;
    QString role;
  };
  static ShapeRef _shape_ref(const Json& shape, const std::optional<QString>& fallback_account_key);
  std::vector<int> _iter_panels() const;

  // ---- records ----
  void create_lines_for_position(int chart_id, const QString& symbol, std::int64_t ticket, double entry,
                                 std::optional<double> sl = std::nullopt, std::optional<double> tp = std::nullopt,
                                 const std::optional<QString>& side = std::nullopt,
                                 std::optional<double> volume = std::nullopt,
                                 const std::optional<QString>& account_key = std::nullopt);
  void refresh_position_lines(std::int64_t ticket, const std::optional<QString>& account_key = std::nullopt,
                              std::optional<double> sl = std::nullopt, std::optional<double> tp = std::nullopt);
  void remove_position_lines(std::int64_t ticket, const std::optional<QString>& account_key = std::nullopt);
  void clear_all_trade_lines();
  void create_pending_order_line(int chart_id, const QString& symbol, const QString& client_tag,
                                 const QString& order_kind, const Json& price, const Json& volume = Json(),
                                 const Json& side = Json(), const std::optional<QString>& account_key = std::nullopt,
                                 const Json& order_ticket = Json(), bool locked = false,
                                 const QString& state = QStringLiteral("draft"), const Json& sl = Json(),
                                 const Json& tp = Json(), const Json& delay_ms = Json(DEFAULT_FLUSH_DELAY_MS));
  void clear_all_pending_order_lines();
  void prune_pending_orders(const std::set<QString>& keep_client_tags,
                            const std::optional<QString>& account_key = std::nullopt);
  void remove_pending_order_line(const QString& client_tag = QString(), std::int64_t order_ticket = 0,
                                 const std::optional<QString>& account_key = std::nullopt);
  Json get_position_snapshot(std::int64_t ticket, const std::optional<QString>& account_key = std::nullopt);
  void sync_open_positions_cache(const std::vector<Json>& positions, const std::optional<QString>& account_key);
  void prune_positions(const std::vector<Json>& positions, const std::optional<QString>& account_key);

  // Chart reports of dragged lines: each changed stop or target becomes one
  // position modify per chart and position (trade_rays_manager_positions.cpp).
  void handle_drawings_changed(int chart_id, const QString& symbol, const QString& timeframe,
                               const QString& drawings_json);
  void handle_trade_positions_changed(int chart_id, const QString& symbol, const QString& positions_json);

  void _hold_new_position(int chart_id, const PositionUid& uid, std::int64_t hold_ms = NEW_POSITION_HOLD_MS);
  bool _is_new_position_held(int chart_id, const PositionUid& uid, std::optional<std::int64_t> now = std::nullopt);
  void _clear_new_position_hold(const PositionUid& uid, std::optional<int> chart_id = std::nullopt);

  // ---- the per-chart flush ----
  void _ensure_batch_state();
  void _schedule_chart_flush(int chart_id, const std::optional<QString>& account_key = std::nullopt,
                             int delay_ms = DEFAULT_FLUSH_DELAY_MS);
  void _flush_chart_trade_shapes(int chart_id, int attempt = 0);
  void _on_flush_trade_shapes_export(int chart_id, const std::optional<QString>& account_key, TradeLinesView& view,
                                     const QString& drawings_json);
  std::pair<std::vector<Json>, std::vector<Json>> _collect_trade_cache_for_chart(
      int chart_id, const std::optional<QString>& account_key);
  std::vector<Json> _build_position_shapes(int chart_id, const Json& row);
  std::vector<Json> _build_pending_shapes(int chart_id, const Json& row);
  Json _position_shapes_payload(int chart_id, const std::optional<QString>& account_key);

  // ---- labels, badges and symbol math ----
  struct Badge {
    QString text, fill, stroke, text_color;
  };
  Json _get_symbol_info_cached(const QString& symbol, const std::optional<QString>& account_key = std::nullopt);
  Json _get_chart_symbol_catalog_meta(const QString& symbol);
  Json _get_pending_state_meta(const QString& client_tag) const;
  Json _pending_meta_with_catalog(const Json& facts);
  void _apply_catalog_in_place(Json& facts);
  void _ensure_meta_math(int chart_id, const PositionUid& uid, const QString& symbol,
                         const std::optional<QString>& account_key);
  static std::optional<double> _calc_amount_to_price(const Json& facts, const Json& price);
  static QString _format_amount(const Json& value);
  QString _entry_label(int chart_id, const PositionUid& uid) const;
  QString _level_label(int chart_id, const PositionUid& uid, const QString& role, double price) const;
  static QString _human_order_kind(const QString& order_kind);
  static QString _pending_order_label(const QString& order_kind);
  static QString _pending_draft_label(const QString& order_kind);
  QString _pending_level_label(const QString& client_tag, const QString& role, double price);
  // The label for a badge already worked out (one badge per line and flush).
  static QString _pending_level_label_for_badge(const QString& role, const std::optional<Badge>& badge);
  // money: the amount in two decimals with thousands separators ("0.20"),
  // else as _format_amount writes it.
  static std::optional<Badge> _amount_badge(std::optional<double> amount, bool money = false);
  static QString _format_money(double value);
  std::optional<Badge> _entry_profit_badge(int chart_id, const PositionUid& uid) const;
  std::optional<Badge> _pending_level_badge(const QString& client_tag, const QString& role, double price);
  // The same from facts already merged with the catalog.
  static std::optional<Badge> _pending_level_badge_from_facts(const Json& facts, const QString& role, double price);
  QString _trade_entry_accent_color() const;

  // ---- drag holds and sync suspension ----
  static std::optional<double> _normalize_level(const Json& value);
  static std::optional<double> _normalize_level(std::optional<double> value);
  static bool _levels_changed(std::optional<double> a, std::optional<double> b);
  LevelPair _apply_position_drag_hold(int chart_id, const PositionUid& uid, std::optional<double> sl,
                                      std::optional<double> tp);
  bool _position_drag_active(int chart_id, const PositionUid& uid);
  // The window's interaction modes: only line, bracket and pending-line
  // drags count.
  void _on_chart_trade_tool_mode_changed(int panel_index, const QString& mode, bool active);
  bool _trade_chart_sync_is_suspended(int chart_id);

  // ---- position modifications from dragged lines ----
  // (trade_rays_manager_positions.cpp)
  static constexpr int DRAG_MODIFY_DELAY_MS = 260;
  static constexpr int DRAG_QUEUED_HOLD_MS = 7000;
  static constexpr int DRAG_SENT_HOLD_MS = 5000;
  static constexpr int DRAG_FAILED_IGNORE_MS = 800;
  void _handle_position_shapes_payload(int chart_id, const QString& symbol, const Json& payload);
  void _queue_position_modify_from_drag(int chart_id, const PositionUid& uid, std::int64_t ticket,
                                        const QString& symbol, const std::optional<QString>& account_key,
                                        std::optional<double> sl, std::optional<double> tp,
                                        std::optional<double> prev_sl, std::optional<double> prev_tp);
  void _flush_position_modify_from_drag(int chart_id, const PositionUid& uid, std::int64_t token);
  // The symbol's digits from the line's record, else its symbol information;
  // null when neither knows them.
  Json _symbol_digits(const Key& key, const QString& symbol, const std::optional<QString>& account_key);

  // ---- positions meant to have a stop that have none ----
  // Marked when setting the stop of a position the program opened failed:
  // "no SL" stays on its entry label and its Live Trades row until a poll
  // or a line change brings a stop, or the position goes. Nothing re-sends.
  void mark_stop_missing(std::int64_t ticket, const std::optional<QString>& account_key = std::nullopt);
  bool _stop_missing_shown(int chart_id, const PositionUid& uid) const;
  std::set<std::int64_t> stop_missing_tickets(const std::optional<QString>& account_key = std::nullopt);
  std::set<PositionUid> _stop_missing;

  void register_operations(SafeDispatch& dispatch);

  TradeRaysHost& host() { return *_host; }

 signals:
  // The set of positions marked as missing their stop may have changed.
  void stop_marks_changed();

 public:

  // ---- state ----
  std::vector<std::pair<Key, TradeLineRecord>> _meta;  // creation order
  // Where each key stands in `_meta`: every poll looks up one record per
  // position. Rebuilt after an erase, which moves the later ones.
  mutable std::map<Key, std::size_t> _meta_index;
  mutable bool _meta_index_stale = false;
  std::optional<std::size_t> _meta_position(const Key& key) const;
  // Where a uid's records stand in `_meta`, in creation order; valid until
  // the records change. Every poll asks once per position.
  const std::vector<std::size_t>& _meta_places(const PositionUid& uid) const;
  mutable std::unordered_map<PositionUid, std::vector<std::size_t>> _meta_uid_index;
  mutable std::size_t _meta_uid_indexed = 0;
  mutable bool _meta_uid_index_stale = false;
  void _erase_meta(std::vector<std::pair<Key, TradeLineRecord>>::iterator& it);
  void _clear_meta();
  std::map<Key, LevelPair> _last_prices;
  std::map<int, std::int64_t> _profit_flush_last_ms;
  std::map<Key, PositionDragState> _position_drag_state;
  std::int64_t _position_drag_seq = 0;
  std::map<Key, std::int64_t> _new_position_hold_until_ms;
  std::map<Key, std::int64_t> _pending_ignore_until_ms;
  std::map<std::pair<QString, QString>, Json> _symbol_info_cache;
  std::optional<std::map<int, bool>> _chart_flush_pending;
  std::optional<std::map<int, QString>> _chart_flush_account;
  // Window-level interaction state, kept here beside its only reader.
  std::map<int, std::set<QString>> _trade_chart_sync_ui_modes;
  std::map<int, std::int64_t> _trade_chart_sync_ui_hold_until_ms;

 private:
  // The pending rows of the flush in progress, so that both halves of one
  // redraw share one collection.
  std::optional<std::vector<Json>> _flush_pending_rows;

  // The pending builder on a row it may change (the flush hands its own).
  std::vector<Json> _build_pending_shapes_from(int chart_id, Json facts);

  TradeLineRecord* _record(const Key& key);
  const TradeLineRecord* _record(const Key& key) const;

  std::unique_ptr<TradeRaysHost> _host;
};

}  // namespace orvanta
