#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QString>

#include "core/json_text.h"

namespace orvanta {

inline constexpr char MONEY_MANAGEMENT_STATE_KEY[] = "money_management.settings.v1";
inline constexpr char STATE_KEY_MM_POSITION_MANAGEMENT[] = "trade_positions.mm_state.v1";

// The money-management settings flattened to the active risk mode; built anew
// from the stored record on every read.
struct MoneyManagementFlatSettings {
  QString risk_mode = QStringLiteral("fixed");
  double risk_value = 0.0;
  double boost_pct = 0.0;
  double lot_risk = 0.0;
  bool trail_enabled = false;
  double trail_value = 0.0;
  bool default_tp_enabled = false;
  double default_tp_value = 0.0;
  bool auto_rr_enabled = true;
  int auto_rr_candles = 3;
  bool auto_rr_remove_after_close = true;
  bool auto_exit_enabled = false;
  QString auto_exit_round_mode = QStringLiteral("round_high");
  Json auto_exit_rows = Json::array();
  Json raw = Json::object();  // the parsed record as stored

  // The `mm` record a new position state captures.
  Json mm_record() const;
};

// Trading properties of one symbol as money management reads them.
struct SymbolTradeMath {
  int digits = 0;
  double point = 0.0;
  double tick_size = 0.0;
  double tick_value = 0.0;
  double trade_contract_size = 0.0;
  double commission_per_lot = 0.0;
  double volume_step = 0.01;
  double volume_min = 0.01;
  double volume_max = 100.0;
};

struct VolumeChoice {
  double volume = 0.0;
  double actual_risk = 0.0;
  double target_volume = 0.0;
  double risk_per_lot_total = 0.0;
};

// A JSON number (or numeric text) as a real; nullopt for anything else.
std::optional<double> mm_real(const Json& value);
// As mm_real, with 0 for what does not convert or is not finite.
double mm_real_or_zero(const Json& value);
// A whole number: numbers cut toward zero, whole-number text; else nullopt.
std::optional<std::int64_t> mm_whole(const Json& value);
// A member of an object; null for a missing member or a non-object.
const Json& mm_member(const Json& object, const char* key);

MoneyManagementFlatSettings _money_management_flat_settings_from_text(const QString& stored_text);

QString _extract_open_trade_kind_from_comment(const QString& comment);
QString _mm_position_uid(const QString& account_key, const Json& ticket);
QString _mm_position_uid(const QString& account_key, std::int64_t ticket);

// Fields of a position state that are never stored.
const std::vector<const char*>& mm_volatile_state_fields();
Json _mm_persistable_position_state(const Json& state);

// Builds the arithmetic from a `symbol.info` record and a `symbol.costs`
// record (either may be null when its request failed).
SymbolTradeMath symbol_trade_math_from_replies(const Json& info, const Json& costs);

std::pair<double, double> _mm_compute_risk_money(double entry, double stop, double volume,
                                                 const SymbolTradeMath& math);
double _price_tolerance_from_point(double price, std::optional<double> point = std::nullopt);
std::optional<double> _round_price_for_digits(std::optional<double> price, const Json& digits);
// A computed level rounded to the digits; the unrounded level when rounding gives 0.
double mm_round_level(double level, int digits);
int _volume_decimals_from_step(double step);
std::vector<double> _volume_candidates_for_target(double target_volume, double volume_min, double volume_max,
                                                  double volume_step);
std::optional<VolumeChoice> _choose_volume_for_risk(double target_volume, double target_risk,
                                                    double risk_per_lot_total, double volume_min,
                                                    double volume_max, double volume_step);

// `_mm_auto_rr_candles_from`: the value, or the default for an empty, zero or
// unreadable one (3 when the default is empty or zero); at least 1.
int _mm_auto_rr_candles_from(const Json& value, const Json& default_value = Json(3));

}  // namespace orvanta
