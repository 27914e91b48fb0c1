// Line labels, amount badges and the symbol math behind them.

#include <cmath>
#include <cstdio>

#include "ui/window/trade_rays_manager.h"

namespace orvanta {

namespace {

// Text does not count, even when it spells a number, and neither does NaN or infinity: nullopt
// covers them along with a missing member.
std::optional<double> number_of(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return std::nullopt;
  const double d = it->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

QString fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return QString::fromLatin1(buf);
}

// 0.500 becomes 0.5 and 0.000 becomes 0. Text without a point is left alone, or 100 would shrink
// to 1.
QString trim_zeros(QString s) {
  if (s.contains(QLatin1Char('.'))) {
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
  }
  return s;
}

const char* const MATH_FIELDS[] = {"trade_tick_size", "trade_tick_value", "trade_contract_size",
                                   "point",           "digits",           "currency_profit"};

}  // namespace

// Asks the host once per account and symbol, then answers from the cache. A blank symbol, a lost
// connection, an exception and a failed or empty answer all give an empty object, so callers test
// empty() and need no error path. Facts once stored are not refreshed here.
Json TradeRaysManager::_get_symbol_info_cached(const QString& symbol, const std::optional<QString>& account_key) {
  const QString sym = symbol.trimmed().toUpper();
  if (sym.isEmpty()) return Json::object();
  const QString acct = _account_or_active(account_key).value_or(QString());
  const auto key = std::make_pair(acct, sym);
  const auto cached = _symbol_info_cache.find(key);
  if (cached != _symbol_info_cache.end() && cached->second.is_object() && !cached->second.empty()) {
    return cached->second;
  }
  const TradeRaysHost::Connection conn = _host->connection();
  if (!conn.connected()) return Json::object();
  ProxyCallResult r;
  try {
    // The host gets the symbol as the caller wrote it; the trimmed upper-case form is for the
    // cache key.
    r = _host->symbol_info(conn, symbol);
  } catch (...) {
    return Json::object();
  }
  // Failures are not kept: the next use asks again.
  if (!r.ok || !r.result.is_object() || r.result.empty()) return Json::object();
  _symbol_info_cache[key] = r.result;
  return r.result;
}

Json TradeRaysManager::_get_chart_symbol_catalog_meta(const QString& symbol) {
  const QString sym = symbol.trimmed().toUpper();
  if (sym.isEmpty()) return Json::object();
  try {
    const std::optional<ChartSymbolMetadata> m = _host->chart_symbol_metadata(sym);
    if (!m) return Json::object();
    return Json{{"symbol", m->symbol.toStdString()},
                {"digits", m->digits},
                {"point", m->point},
                {"point_value_usd", m->point_value_usd}};
  } catch (...) {
    return Json::object();
  }
}

Json TradeRaysManager::_get_pending_state_meta(const QString& client_tag) const {
  const std::string tag = client_tag.trimmed().toStdString();
  const Json& states = _host->pending_order_states();
  if (tag.empty() || !states.is_object()) return Json::object();
  const auto it = states.find(tag);
  if (it == states.end() || !it->is_object()) return Json::object();
  return *it;
}

Json TradeRaysManager::_pending_meta_with_catalog(const Json& facts) {
  Json out = facts.is_object() ? facts : Json::object();
  _apply_catalog_in_place(out);
  return out;
}

// Takes the row of the facts' own symbol. With no symbol, no row or a throwing host, the facts
// keep what they had. _calc_amount_to_price tries point and point_value_usd first, so a usable
// pair written here outranks tick and contract figures.
void TradeRaysManager::_apply_catalog_in_place(Json& facts) {
  if (!facts.is_object()) return;
  const auto sym = facts.find("symbol");
  if (sym == facts.end() || !sym->is_string() || sym->get<std::string>().empty()) return;
  std::optional<ChartSymbolMetadata> m;
  try {
    m = _host->chart_symbol_metadata(QString::fromStdString(sym->get<std::string>()).trimmed().toUpper());
  } catch (...) {
    return;
  }
  if (!m) return;
  // The stored zeros overwrite too: the catalog row is the authority.
  facts["point"] = m->point;
  facts["digits"] = m->digits;
  facts["point_value_usd"] = m->point_value_usd;
}

// Fills in the symbol math a record needs for its amounts. If one of the five probed members is
// already there, no lookup is made; a failed lookup writes nothing, so the next call tries again.
void TradeRaysManager::_ensure_meta_math(int chart_id, const PositionUid& uid, const QString& symbol,
                                         const std::optional<QString>& account_key) {
  TradeLineRecord* rec = _record({chart_id, uid});
  if (rec == nullptr) return;
  for (const char* f : {"trade_tick_size", "trade_tick_value", "trade_contract_size", "point", "digits"}) {
    if (rec->contains(f)) return;
  }
  const Json info = _get_symbol_info_cached(symbol, account_key);
  if (info.empty()) return;
  rec = _record({chart_id, uid});  // the call may have run the event loop's callers
  if (rec == nullptr) return;
  for (const char* f : MATH_FIELDS) {
    // Nulls are skipped because a null member would still satisfy the probe above and block later
    // lookups.
    if (info.contains(f) && !info[f].is_null()) (*rec)[f] = info[f];
  }
}

// Estimates the profit or loss at the given price, signed by side: a buy gains above its entry, a
// sell below. The scale comes from the first usable source, in the order point value, tick value,
// contract size, bare distance. nullopt means that entry, price or side is unusable, which is not
// the same as a result of 0.
std::optional<double> TradeRaysManager::_calc_amount_to_price(const Json& facts, const Json& price) {
  std::optional<double> entry = number_of(facts, "entry");
  if (!entry) entry = number_of(facts, "price");
  if (!entry || !(*entry > 0) || !price.is_number()) return std::nullopt;
  const double p = price.get<double>();
  if (!std::isfinite(p)) return std::nullopt;
  // value() throws on a non-object, but the entry found above proves facts is an object. Sides
  // match in lower case only.
  const Json side = facts.value("side", Json());
  double diff = 0;
  if (side == "buy") diff = p - *entry;
  else if (side == "sell") diff = *entry - p;
  else return std::nullopt;
  const std::optional<double> vol = number_of(facts, "volume");
  // A missing, zero or negative volume counts as 1, so an amount still comes out.
  const double volume = vol && *vol > 0 ? *vol : 1.0;
  const auto usable = [](const std::optional<double>& v) { return v && std::fabs(*v) > 1e-12; };
  const auto point = number_of(facts, "point");
  const auto pv = number_of(facts, "point_value_usd");
  // A buy at 1.1000 with price 1.1050, point 0.0001, point value 10 and volume 0.1 gives 50 points
  // * 10 * 0.1 = 50.
  if (usable(point) && usable(pv)) return diff / *point * *pv * volume;
  const auto tick = number_of(facts, "trade_tick_size");
  const auto tick_value = number_of(facts, "trade_tick_value");
  if (usable(tick) && usable(tick_value)) return diff / *tick * *tick_value * volume;
  const auto contract = number_of(facts, "trade_contract_size");
  if (contract && *contract > 0) return diff * *contract * volume;
  // With no scale known the result is the price distance, not multiplied by volume.
  return diff;
}

QString TradeRaysManager::_format_amount(const Json& value) {
  if (!value.is_number()) return QStringLiteral("0.00");
  const double a = std::fabs(value.get<double>());
  if (!std::isfinite(a)) return QStringLiteral("0.00");
  // The bands are chosen on the value before rounding (999.999 gives 1000.00).
  if (a >= 1000) {
    const QString s = fixed(a, 2);
    const int dot = s.indexOf(QLatin1Char('.'));
    QString whole = s.left(dot);
    // Working from the right keeps the next position valid: 1234567 becomes 1234,567 at i = 4,
    // then 1,234,567 at i = 1. Stopping at i > 0 keeps 123 from becoming ,123.
    for (int i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, QLatin1Char(','));
    return whole + s.mid(dot);
  }
  if (a >= 1) return fixed(a, 2);
  if (a >= 0.01) return trim_zeros(fixed(a, 3));
  const QString s = trim_zeros(fixed(a, 5));
  return s.isEmpty() ? QStringLiteral("0") : s;
}

// Gives text such as SELL 0.1. Without a record or a known side it returns a plain BUY at once, so
// neither the volume nor the missing-stop note appears.
QString TradeRaysManager::_entry_label(int chart_id, const PositionUid& uid) const {
  const TradeLineRecord* rec = _record({chart_id, uid});
  const Json r = rec ? *rec : Json::object();
  const Json side = r.value("side", Json());
  if (side != "buy" && side != "sell") return QStringLiteral("BUY");
  QString s = QString::fromStdString(side.get<std::string>()).toUpper();
  const std::optional<double> vol = number_of(r, "volume");
  if (vol && *vol > 0) s += QLatin1Char(' ') + QString::number(*vol, 'g', 6);
  // The stop the program meant to set is missing: said on the line itself.
  if (_stop_missing_shown(chart_id, uid)) s += QStringLiteral("  no SL");
  return s;
}

QString TradeRaysManager::_level_label(int chart_id, const PositionUid& uid, const QString& role,
                                       double price) const {
  if (role != QLatin1String("sl") && role != QLatin1String("tp")) return role.toUpper();
  const TradeLineRecord* rec = _record({chart_id, uid});
  const Json r = rec ? *rec : Json::object();
  std::optional<double> amount = _calc_amount_to_price(r, Json(price));
  if (!amount) {
    const std::optional<double> entry = number_of(r, "entry");
    // When no amount can be worked out, for example with an unknown side, the distance from the
    // entry stands in, or 0 without an entry.
    amount = entry ? std::fabs(price - *entry) : 0.0;
  }
  return role + QLatin1Char('-') + _format_amount(Json(*amount));
}

QString TradeRaysManager::_human_order_kind(const QString& order_kind) {
  const QString k = order_kind.trimmed();
  if (k.isEmpty()) return QStringLiteral("ORDER");
  return QString(k).replace(QLatin1Char('_'), QLatin1Char(' ')).toUpper();
}

QString TradeRaysManager::_pending_order_label(const QString& order_kind) {
  return QStringLiteral("ORDER: ") + _human_order_kind(order_kind);
}

QString TradeRaysManager::_pending_draft_label(const QString& order_kind) {
  return QStringLiteral("SET: ") + _human_order_kind(order_kind);
}

// Takes its text from the badge, so both show the same amount: a target worth 50 reads TP, two
// spaces, P/L +50.00. Without a stored state it is the bare TP or SL.
QString TradeRaysManager::_pending_level_label(const QString& client_tag, const QString& role, double price) {
  if (role != QLatin1String("sl") && role != QLatin1String("tp")) return role.toUpper();
  return _pending_level_label_for_badge(role, _pending_level_badge(client_tag, role, price));
}

QString TradeRaysManager::_pending_level_label_for_badge(const QString& role, const std::optional<Badge>& badge) {
  if (role != QLatin1String("sl") && role != QLatin1String("tp")) return role.toUpper();
  const QString prefix = role.toUpper();
  if (badge && !badge->text.isEmpty()) return prefix + QStringLiteral("  ") + badge->text;
  return prefix;
}

QString TradeRaysManager::_format_money(double value) {
  const double a = std::fabs(value);
  if (!std::isfinite(a)) return QStringLiteral("0.00");
  const QString s = fixed(a, 2);
  const int dot = s.indexOf(QLatin1Char('.'));
  QString whole = s.left(dot);
  for (int i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, QLatin1Char(','));
  return whole + s.mid(dot);
}

// The sign picks the prefix and the colours, so the number text itself is unsigned. Amounts within
// 1e-9 of zero get the neutral badge, which keeps arithmetic noise from showing as a gain or loss.
// An absent or non-finite amount gives no badge.
std::optional<TradeRaysManager::Badge> TradeRaysManager::_amount_badge(std::optional<double> amount, bool money) {
  if (!amount || !std::isfinite(*amount)) return std::nullopt;
  const QString text = money ? _format_money(*amount) : _format_amount(Json(std::fabs(*amount)));
  if (*amount > 1e-9) {
    return Badge{QStringLiteral("P/L +") + text, QStringLiteral("rgba(52,199,89,0.14)"), QStringLiteral("#34C759"),
                 QStringLiteral("#6DFF98")};
  }
  if (*amount < -1e-9) {
    return Badge{QStringLiteral("P/L -") + text, QStringLiteral("rgba(255,69,58,0.14)"), QStringLiteral("#FF453A"),
                 QStringLiteral("#FF6A62")};
  }
  return Badge{QStringLiteral("P/L ") + text, QStringLiteral("rgba(154,164,178,0.14)"), QStringLiteral("#9AA4B2"),
               QStringLiteral("#D0D7E2")};
}

// A record without a numeric profit gets no badge, while a profit of 0 gets the neutral one.
std::optional<TradeRaysManager::Badge> TradeRaysManager::_entry_profit_badge(int chart_id,
                                                                             const PositionUid& uid) const {
  const TradeLineRecord* rec = _record({chart_id, uid});
  if (rec == nullptr) return std::nullopt;
  const std::optional<double> profit = number_of(*rec, "profit");
  if (!profit) return std::nullopt;
  // The broker's profit is money: two decimals, as the Live Trades dock shows it.
  return _amount_badge(profit, true);
}

std::optional<TradeRaysManager::Badge> TradeRaysManager::_pending_level_badge(const QString& client_tag,
                                                                              const QString& role, double price) {
  const Json state = _get_pending_state_meta(client_tag);
  if (state.empty()) return std::nullopt;
  return _pending_level_badge_from_facts(_pending_meta_with_catalog(state), role, price);
}

std::optional<TradeRaysManager::Badge> TradeRaysManager::_pending_level_badge_from_facts(const Json& facts,
                                                                                         const QString& role,
                                                                                         double price) {
  const std::optional<double> amount = _calc_amount_to_price(facts, Json(price));
  if (!amount) return std::nullopt;
  // A target always reads as a gain and a stop as a loss.
  const double signed_amount = role == QLatin1String("tp") ? std::fabs(*amount) : -std::fabs(*amount);
  return _amount_badge(signed_amount);
}

QString TradeRaysManager::_trade_entry_accent_color() const {
  QString mode;
  // A throwing host leaves mode empty, which picks the colour used for non-light themes.
  try {
    mode = _host->theme_mode();
  } catch (...) {
  }
  return mode.trimmed().toLower() == QLatin1String("light") ? QStringLiteral("#F97316") : QStringLiteral("#FFD400");
}

}  // namespace orvanta
