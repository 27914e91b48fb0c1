/*
 * Turns JSON fields of uncertain type into plain values, where a missing or unfit field becomes an
 * empty text, 0 or no value. The readers build on member, while level_json and key_json go the
 * other way and write an absent value as null. Lines passes line requests on to the trade rays
 * manager; it holds only a reference to the chart trading object, so probe and manager are looked
 * up at each call. Without a manager a request ends once the probe has heard it.
 */
#pragma once

// Small readers of pending-order records shared by the drag and the book
// sync sources, and the trade line manager's requests with the test probe.

#include <cmath>
#include <cstdint>
#include <optional>
#include <set>

#include <QString>

#include "core/json_text.h"
#include "trading/money_management_rules.h"
#include "trading/pending_order_state.h"
#include "ui/window/main_window.h"
#include "ui/window/trade_rays_manager.h"
#include "ui/window/window_chart_trading.h"

namespace orvanta::pending_drag {

inline const Json& member(const Json& object, const char* key) { return mm_member(object, key); }

// A value that isn't a string, a number for instance, reads as empty text and is not converted.
inline QString text(const Json& object, const char* key) {
  const Json& v = member(object, key);
  return v.is_string() ? QString::fromStdString(v.get<std::string>()).trimmed() : QString();
}

// Both level readers share one normalising rule, so a price taken from a record and one taken from
// a live value can be compared.
inline std::optional<double> level(const Json& v) { return _pending_order_norm_level(v); }
inline std::optional<double> level_of(const Json& object, const char* key) { return level(member(object, key)); }

inline Json level_json(std::optional<double> v) { return v ? Json(*v) : Json(nullptr); }

inline bool flag(const Json& object, const char* key) { return json_truthy(member(object, key)); }

// A missing field and a stored 0 both come out as 0; a caller that must tell them apart needs
// mm_whole itself.
inline std::int64_t whole(const Json& object, const char* key) { return mm_whole(member(object, key)).value_or(0); }

// A finite number above 0, else none.
inline std::optional<double> positive(const Json& v) {
  // Text holding digits is turned down here, since only a JSON number counts.
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  return std::isfinite(d) && d > 0 ? std::optional<double>(d) : std::nullopt;
}
inline std::optional<double> positive_of(const Json& object, const char* key) { return positive(member(object, key)); }

// Empty text stands for no key, which key_json below then writes as null.
inline std::optional<QString> opt_text(const QString& s) {
  return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
}

inline Json key_json(const std::optional<QString>& key) { return key ? Json(key->toStdString()) : Json(nullptr); }

// `_pending_order_apply_drag_hold` written into the record itself, for a
// caller that keeps the result in its place anyway.
void apply_drag_hold_in_place(WindowChartTrading& t, Json& rec, const Json& live_price, const Json& live_sl,
                              const Json& live_tp, std::int64_t now_ms);

// The trade line manager's requests; the probe hears each first.
struct Lines {
  // A plain reference, so the chart trading object has to outlive this helper.
  WindowChartTrading& t;

  void probe(const char* call, const Json& args) const {
    if (t._pending_lines_probe) t._pending_lines_probe(QString::fromLatin1(call), args);
  }
  // Lines asked for here are unlocked and in the state "placed". The probe isn't told the kind,
  // the side or the account key, so a test can't check those through it.
  void create_pending(int chart_id, const QString& symbol, const QString& tag, const QString& kind, const Json& price,
                      const Json& volume, const Json& side, const std::optional<QString>& account_key,
                      const Json& ticket, const Json& sl, const Json& tp, int delay_ms) const {
    // The probe's arguments are built only for a listener: every poll asks
    // for every order's line.
    if (t._pending_lines_probe) {
      probe("create_pending_order_line", Json{{"chart_id", chart_id},
                                              {"symbol", symbol.toStdString()},
                                              {"client_tag", tag.toStdString()},
                                              {"price", price},
                                              {"volume", volume},
                                              {"order_ticket", ticket},
                                              {"sl", sl},
                                              {"tp", tp},
                                              {"delay_ms", delay_ms}});
    }
    if (t._trade_rays == nullptr) return;
    t._trade_rays->create_pending_order_line(chart_id, symbol, tag, kind, price, volume, side, account_key, ticket,
                                             /*locked=*/false, QStringLiteral("placed"), sl, tp, Json(delay_ms));
  }
  // The ticket goes along with the tag, and the probe's arguments are built here even when nobody
  // listens.
  void remove_pending(const QString& tag, std::int64_t ticket, const std::optional<QString>& account_key) const {
    probe("remove_pending_order_line",
          Json{{"client_tag", tag.toStdString()}, {"order_ticket", ticket}, {"account_key", key_json(account_key)}});
    if (t._trade_rays != nullptr) t._trade_rays->remove_pending_order_line(tag, ticket, account_key);
  }
  // The keep set names the tags whose lines stay; the probe receives it as an array in the set's
  // sorted order.
  void prune(const std::set<QString>& keep, const std::optional<QString>& account_key) const {
    if (t._pending_lines_probe) {
      Json tags = Json::array();
      for (const QString& k : keep) tags.push_back(k.toStdString());
      probe("prune_pending_orders", Json{{"keep", tags}, {"account_key", key_json(account_key)}});
    }
    if (t._trade_rays != nullptr) t._trade_rays->prune_pending_orders(keep, account_key);
  }
  void clear_all() const {
    probe("clear_all_pending_order_lines", Json::object());
    if (t._trade_rays != nullptr) t._trade_rays->clear_all_pending_order_lines();
  }
};

}  // namespace orvanta::pending_drag
