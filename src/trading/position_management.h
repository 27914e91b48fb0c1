#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/contained_call.h"
#include "core/json_text.h"
#include "trading/money_management_rules.h"

namespace orvanta {

class PositionManagementHost;

// Money management of open positions: their states and store, registration,
// the per-poll pass, the automatic risk/reward boxes, the default
// take-profit and the trailing stop. GUI thread only.
//
// States live in a std::map so that a step holding a reference to one keeps
// it valid when a modification re-enters registration.
class PositionManagement {
 public:
  using StateMap = std::map<QString, Json>;

  PositionManagement(PositionManagementHost& host, StateMap& states, std::optional<Json>& store_cache);

  // ---- settings and the store ----
  MoneyManagementFlatSettings _money_management_state_payload();
  Json& _mm_load_position_management_store_cache();
  void _mm_store_position_management_cache();
  Json _mm_get_persisted_position_state(const QString& uid);
  void _mm_save_persisted_position_state(const QString& uid, const Json& state);
  void _mm_remove_persisted_position_state(const QString& uid);

  // ---- symbol arithmetic ----
  SymbolTradeMath _mm_symbol_trade_math(const QString& symbol);

  // ---- boxes ----
  static bool _is_auto_rr_shape(const Json& shape);
  static bool _auto_rr_shape_matches_meta(const Json& shape, const QString& uid, const Json& ticket,
                                          const QString& account_key, const QString& symbol);
  std::vector<std::pair<std::optional<int>, QString>> _mm_iter_cached_drawings_payloads(const QString& symbol,
                                                                                      int preferred_chart_id);
  // An empty object when nothing is found.
  Json _mm_find_cached_auto_rr_snapshot(const QString& symbol, const QString& uid, std::int64_t ticket,
                                        const QString& account_key, int chart_id);
  static bool _mm_snapshot_matches_auto_rr_config(const Json& snapshot, const MoneyManagementFlatSettings& s);
  std::pair<Json, QStringList> _remove_auto_rr_from_drawings_json(const QString& text, const QString& uid,
                                                                  std::int64_t ticket, const QString& account_key,
                                                                  const QString& symbol);
  void _mm_remove_auto_rr_from_cached_drawings(const Json& state);
  void _mm_remove_auto_rr_for_state(const Json& state);
  bool _mm_apply_auto_rr_snapshot_to_state(Json& state, const Json& snapshot, double fallback_volume);
  std::optional<int> _mm_guess_chart_id_for_symbol(const QString& symbol);
  void _mm_apply_auto_rr_for_state(Json& state);

  // ---- registration and the pass ----
  struct Registration {
    std::optional<int> chart_id;
    QString symbol;
    QString side;
    Json volume;
    Json ticket;
    Json entry;
    Json sl;
    std::optional<double> tp;
    std::optional<QString> account_key;
    std::optional<QString> open_trade_kind;
    std::optional<QString> comment;
    std::optional<std::int64_t> open_time;
    QString discovered_via = QStringLiteral("open");
  };
  void _mm_register_position(const Registration& r);
  // `listed_at_mark`: the registration mark taken when the positions were
  // asked for; states registered after it are not in that list and stay.
  void _process_money_management_positions(const Json& positions,
                                           std::optional<std::uint64_t> listed_at_mark = std::nullopt);
  void _mm_maybe_register_after_position_level_modify(std::int64_t ticket, const std::optional<QString>& symbol,
                                                      std::optional<double> sl, std::optional<double> tp);
  void _mm_schedule_post_open_actions(const QString& uid, std::vector<int> delays_ms = {650, 1800, 3400});
  std::optional<Json> _mm_position_snapshot_for_state(const Json& state);
  void _mm_cleanup_closed_positions(const std::set<QString>& active_uids,
                                    const std::optional<QString>& account_key,
                                    std::optional<std::uint64_t> listed_at_mark = std::nullopt);
  // Counts registrations; a poll takes it when it asks for the positions.
  std::uint64_t registration_mark() const { return _registration_seq; }

  // ---- steps that modify the position ----
  void _mm_apply_default_tp_for_state(Json& state, const Json& position);
  void _mm_apply_trail_for_state(Json& state, const Json& position);
  void _mm_apply_auto_exit_for_state(Json& state, const Json& position);

  StateMap& states() { return _states; }

 private:
  std::uint64_t _registration_seq = 0;
  std::map<QString, std::uint64_t> _registered_at;  // uid -> mark of its last registration
  // Digits and point both 0 (no symbol information at registration): read
  // the arithmetic again and keep what it finds. False while still unknown.
  bool _mm_ensure_symbol_precision(Json& state);
  std::optional<QString> _selected_account_key();

  PositionManagementHost& _host;
  StateMap& _states;
  std::optional<Json>& _store_cache;
};

}  // namespace orvanta
