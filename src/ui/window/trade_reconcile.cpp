/*
 * Turns broker rows, whose numbers may arrive as text, into checked values and reconciles them
 * with what was kept from earlier polls. For a pending order, resolve_pending_client_tag finds the
 * identity, pending_order_facts reads the values, and merge_pending_order_state_into writes them
 * into the stored state. For positions, mark_close_hold hides a ticket for a time and
 * filter_held_positions leaves it out until the hold runs out. Holds and states belong to the
 * caller and the time is passed in; the one thing kept here is a per-thread cache of comment tags.
 */
#include "ui/window/trade_reconcile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include <QRegularExpression>

#include "trading/json_member.h"

namespace orvanta {

namespace {

// Reads a ticket from an integer, a float or text; zero and below give nullopt. Floats are cut to
// whole numbers, so 12.7 gives 12, and the 9e18 bound keeps the cast inside the 64-bit range. Text
// must be a whole number: "12.0" is refused.
std::optional<std::int64_t> positive_whole(const Json& v) {
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    return n > 0 ? std::optional(n) : std::nullopt;
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && d >= 1 && d < 9e18) return static_cast<std::int64_t>(d);
    return std::nullopt;
  }
  if (v.is_string()) {
    bool ok = false;
    const qlonglong n = QString::fromStdString(v.get<std::string>()).trimmed().toLongLong(&ok);
    if (ok && n > 0) return n;
  }
  return std::nullopt;
}

const Json& member_ref(const Json& row, const char* key) { return json_member_or_null(row, key); }

QString text_of(const Json& row, const char* key) {
  const Json* v = json_member(row, key);
  if (v == nullptr || !v->is_string()) return {};
  return QString::fromStdString(v->get_ref<const std::string&>());
}

Json positive_or_null(const Json& v) {
  const std::optional<double> d = trade_sync_number(v);
  return d && *d > 0 ? Json(*d) : Json();
}

// Text that reads as zero, or as no number at all, counts as missing too.
bool missing_or_zero(const Json& state, const char* key) {
  const Json* v = json_member(state, key);
  if (v == nullptr) return true;
  const std::optional<double> d = trade_sync_number(*v);
  return !d || *d == 0;
}

QString hold_key(std::int64_t ticket) { return QString::number(ticket); }

// True when `utf8` is `value` in UTF-8 and `value` is ASCII; false when
// unsure. An ASCII text is its own UTF-8, so no conversion is needed.
bool same_ascii_text(const std::string& utf8, const QString& value) {
  // ASCII takes one byte per character, so a different length already rules out a match.
  if (static_cast<qsizetype>(utf8.size()) != value.size()) return false;
  const QChar* c = value.constData();
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char16_t u = c[i].unicode();
    if (u >= 0x80 || static_cast<unsigned char>(utf8[i]) != u) return false;
  }
  return true;
}

// A text member written only when it differs: most polls repeat every text.
void put_text(Json& obj, const char* key, const QString& value) {
  Json& slot = json_slot(obj, key);
  if (slot.is_string() && same_ascii_text(slot.get_ref<const std::string&>(), value)) return;
  const QByteArray utf8 = value.toUtf8();
  if (slot.is_string()) {
    const std::string& now = slot.get_ref<const std::string&>();
    if (std::string_view(now) == std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))) return;
  }
  slot = std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

}  // namespace

QString pending_client_tag_of_comment(const Json& comment) {
  if (!comment.is_string()) return {};
  const std::string& text = comment.get_ref<const std::string&>();
  if (text.empty()) return {};
  // The same few comments come back on every poll: the regex runs once per text.
  thread_local std::unordered_map<std::string, QString> seen;
  const auto it = seen.find(text);
  if (it != seen.end()) return it->second;
  // A full cache is emptied rather than trimmed, which bounds its memory at the cost of running
  // the regex again.
  if (seen.size() >= 4096) seen.clear();
  return seen.emplace(text, _extract_pending_client_tag_from_comment(QString::fromStdString(text))).first->second;
}

// A ticket of 0 or an unreadable one does not end the search: the alt member is tried next. 0
// means no ticket.
std::int64_t trade_row_ticket(const Json& row, const char* alt) {
  if (!row.is_object()) return 0;
  for (const char* key : {"ticket", alt}) {
    const Json* v = json_member(row, key);
    if (v == nullptr) continue;
    if (const auto n = positive_whole(*v)) return *n;
  }
  return 0;
}

std::optional<double> trade_sync_number(const Json& value) {
  if (value.is_number()) {
    const double d = value.get<double>();
    return std::isfinite(d) ? std::optional(d) : std::nullopt;
  }
  if (value.is_string()) {
    bool ok = false;
    const double d = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
    if (ok && std::isfinite(d)) return d;
  }
  return std::nullopt;
}

// Zero counts as not given, so a volume_current of 0 falls through to volume_initial. Negative
// numbers are returned as they are.
std::optional<double> trade_row_first_number(const Json& row, std::initializer_list<const char*> keys) {
  if (!row.is_object()) return std::nullopt;
  for (const char* key : keys) {
    const Json* v = json_member(row, key);
    if (v == nullptr) continue;
    const std::optional<double> d = trade_sync_number(*v);
    if (d && *d != 0) return d;
  }
  return std::nullopt;
}

bool _trade_sync_value_changed(const Json& a, const Json& b, double rel, double abs_tol) {
  return trade_sync_numbers_changed(trade_sync_number(a), trade_sync_number(b), rel, abs_tol);
}

bool trade_sync_numbers_changed(std::optional<double> a, std::optional<double> b, double rel, double abs_tol) {
  auto norm = [abs_tol](std::optional<double> d) -> std::optional<double> {
    if (!d || !std::isfinite(*d)) return std::nullopt;
    return std::fabs(*d) <= abs_tol ? 0.0 : *d;
  };
  const std::optional<double> x = norm(a), y = norm(b);
  if (!x || !y) return x.has_value() != y.has_value();
  const double tol = std::max(abs_tol, rel * std::max({std::fabs(*x), std::fabs(*y), 1.0}));
  return std::fabs(*x - *y) > tol;
}

// Drops ids of 0 and below. The sort must precede unique, which removes only neighbouring
// duplicates.
std::vector<int> ascending_chart_set(std::vector<int> ids) {
  ids.erase(std::remove_if(ids.begin(), ids.end(), [](int id) { return id <= 0; }), ids.end());
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// The tag in the order's comment wins. Failing that, a stored state with the same ticket gives its
// key; states of another account are passed over, while a state without an account may match. The
// last resort is built from the ticket, so order 123 is mt5-order-123 on each poll.
QString resolve_pending_client_tag(const Json& order, const Json& pending_states, const QString& account_key) {
  const QString tagged =
      order.is_object() ? pending_client_tag_of_comment(member_ref(order, "comment")) : QString();
  if (!tagged.isEmpty()) return tagged;
  const std::int64_t ticket = trade_row_ticket(order, "order");
  if (pending_states.is_object()) {
    const QString acct = account_key.trimmed();
    for (auto it = pending_states.begin(); it != pending_states.end(); ++it) {
      const Json& state = it.value();
      if (!state.is_object()) continue;
      const QString own = text_of(state, "account_key").trimmed();
      if (!own.isEmpty() && own != acct) continue;
      const auto t = positive_whole(state.value("order_ticket", Json()));
      if (t && *t == ticket) return QString::fromStdString(it.key());
    }
  }
  return QStringLiteral("mt5-order-") + QString::number(ticket);
}

PendingOrderFacts pending_order_facts(const Json& order) {
  PendingOrderFacts f;
  f.ticket = trade_row_ticket(order, "order");
  f.symbol = text_of(order, "symbol").trimmed().toUpper();
  f.order_kind = _normalize_pending_order_type_name(order);
  f.volume = trade_row_first_number(order, {"volume_current", "volume_initial", "volume"});
  f.price = trade_row_first_number(order, {"price_open", "price_current", "price"});
  f.sl = positive_or_null(member_ref(order, "sl"));
  f.tp = positive_or_null(member_ref(order, "tp"));
  f.comment = text_of(order, "comment");
  return f;
}

// A state marked book_authoritative keeps its own price, stops, volume and chart, and the broker
// fills only the gaps. Otherwise the broker's values replace them, with the price taken from
// m.price. Identity, ticket and last-seen time are written either way. broker_volume is stored
// beside volume, so an authoritative state can differ from the broker without losing the broker's
// figure.
void merge_pending_order_state_into(Json& s, const PendingOrderFacts& facts, const PendingOrderMerge& m) {
  if (!s.is_object()) s = Json::object();
  const bool had = !s.empty();
  const bool authoritative = had && json_truthy(member_ref(s, "book_authoritative"));
  // front() is the smallest id only if charts is sorted, as ascending_chart_set leaves it.
  const std::optional<int> smallest = m.charts.empty() ? std::nullopt : std::optional(m.charts.front());
  const std::optional<double> broker_volume =
      facts.volume && *facts.volume > 0 ? facts.volume : std::optional<double>();
  const Json* chart_at = json_member(s, "chart_id");
  // Copied out because the chart_id slot is itself rewritten below.
  const Json prev_chart = chart_at != nullptr ? *chart_at : Json(0);
  if (authoritative) {
    if (missing_or_zero(s, "price") && facts.price) json_slot(s, "price") = *facts.price;
    // Only an absent entry is filled: a null stop is the user's own choice.
    if (json_member(s, "sl") == nullptr) json_slot(s, "sl") = facts.sl;
    if (json_member(s, "tp") == nullptr) json_slot(s, "tp") = facts.tp;
    if (missing_or_zero(s, "volume") && broker_volume) json_slot(s, "volume") = *broker_volume;
    const std::optional<double> own_chart = trade_sync_number(prev_chart);
    if (!(own_chart && *own_chart > 0)) json_slot(s, "chart_id") = smallest ? Json(*smallest) : prev_chart;
    if (m.side) put_text(s, "side", *m.side);
    if (!m.order_kind.isEmpty()) put_text(s, "order_kind", m.order_kind);
    if (broker_volume) json_slot(s, "broker_volume") = *broker_volume;
    json_slot(s, "book_authoritative") = true;
  } else {
    json_slot(s, "chart_id") = smallest ? Json(*smallest) : prev_chart;
    if (m.side) put_text(s, "side", *m.side);
    else json_slot(s, "side") = Json();
    put_text(s, "order_kind", m.order_kind);
    json_slot(s, "price") = m.price;
    json_slot(s, "sl") = facts.sl;
    json_slot(s, "tp") = facts.tp;
    // Without a positive broker volume, the volume already stored stays.
    if (broker_volume) {
      json_slot(s, "volume") = *broker_volume;
      json_slot(s, "broker_volume") = *broker_volume;
    }
  }
  put_text(s, "client_tag", m.client_tag);
  put_text(s, "symbol", facts.symbol);
  put_text(s, "account_key", m.account_key);
  json_slot(s, "order_ticket") = facts.ticket;
  // An empty broker comment does not wipe a stored one; it is written only to create the member.
  if (!facts.comment.isEmpty() || json_member(s, "comment") == nullptr) put_text(s, "comment", facts.comment);
  put_text(s, "state", QStringLiteral("placed"));
  json_slot(s, "last_seen_ms") = m.now_ms;
  // The order was just seen, so a running absence count starts over.
  json_slot(s, "missing_since_ms") = 0;
}

Json merge_pending_order_state(const Json& previous, const PendingOrderFacts& facts, const PendingOrderMerge& m) {
  Json s = previous.is_object() ? previous : Json::object();
  merge_pending_order_state_into(s, facts, m);
  return s;
}

// Finds the broker's ticket for a client tag by the tag in each order's comment. Symbols are
// compared only when both sides have one. 0 means no match or a blank tag.
std::int64_t find_pending_order_ticket(const Json& orders, const QString& client_tag, const QString& symbol) {
  const QString tag = client_tag.trimmed();
  const QString sym = symbol.trimmed().toUpper();
  if (tag.isEmpty() || !orders.is_array()) return 0;
  for (const Json& o : orders) {
    if (!o.is_object()) continue;
    const std::int64_t ticket = trade_row_ticket(o, "order");
    if (ticket <= 0) continue;
    const QString osym = text_of(o, "symbol").trimmed().toUpper();
    if (!sym.isEmpty() && !osym.isEmpty() && osym != sym) continue;
    if (_extract_pending_client_tag_from_comment(text_of(o, "comment")) == tag) return ticket;
  }
  return 0;
}

// Hides the ticket for at least MIN_CLOSE_HOLD_MS, even if a shorter or negative time is asked
// for. A second call replaces the earlier end time.
void mark_close_hold(Json& holds, std::int64_t ticket, std::int64_t hold_ms, std::int64_t now_ms) {
  if (ticket <= 0) return;
  if (!holds.is_object()) holds = Json::object();
  holds[hold_key(ticket).toStdString()] = now_ms + std::max(MIN_CLOSE_HOLD_MS, hold_ms);
}

// Also cleans up: a hold that has run out or cannot be read is erased when asked about, which is
// why holds is not const. A hold ending exactly at now_ms is over.
bool close_hold_active(Json& holds, std::int64_t ticket, std::int64_t now_ms) {
  if (ticket <= 0 || !holds.is_object() || holds.empty()) return false;
  const std::string key = hold_key(ticket).toStdString();
  const auto it = holds.find(key);
  if (it == holds.end()) return false;
  const std::optional<double> until = trade_sync_number(*it);
  if (!until || *until <= static_cast<double>(now_ms)) {
    holds.erase(key);
    return false;
  }
  return true;
}

// Rows without a ticket cannot be held and pass through; entries that are not objects are dropped.
Json filter_held_positions(Json& holds, const Json& positions, std::int64_t now_ms) {
  Json out = Json::array();
  if (!positions.is_array()) return out;
  for (const Json& row : positions) {
    if (!row.is_object()) continue;
    const std::int64_t ticket = trade_row_ticket(row);
    if (ticket > 0 && close_hold_active(holds, ticket, now_ms)) continue;
    out.push_back(row);
  }
  return out;
}

bool same_json(const Json& a, const Json& b) {
  if (a.type() != b.type()) return false;
  // Every poll holds each row against the kept one: the usual member types
  // are compared here, the rest by the library.
  switch (a.type()) {
    case Json::value_t::object: {
      const auto& x = a.get_ref<const Json::object_t&>();
      const auto& y = b.get_ref<const Json::object_t&>();
      if (x.size() != y.size()) return false;
      for (auto xi = x.begin(), yi = y.begin(); xi != x.end(); ++xi, ++yi) {
        if (xi->first != yi->first || !same_json(xi->second, yi->second)) return false;
      }
      return true;
    }
    case Json::value_t::array: {
      const auto& x = a.get_ref<const Json::array_t&>();
      const auto& y = b.get_ref<const Json::array_t&>();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!same_json(x[i], y[i])) return false;
      }
      return true;
    }
    case Json::value_t::number_float: {
      const double x = a.get<double>(), y = b.get<double>();
      // Comparing bytes makes a NaN equal to an identical NaN, so such a row does not look changed
      // on each poll; 0.0 and -0.0 differ.
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case Json::value_t::number_integer:
      return a.get<std::int64_t>() == b.get<std::int64_t>();
    case Json::value_t::number_unsigned:
      return a.get<std::uint64_t>() == b.get<std::uint64_t>();
    case Json::value_t::string:
      return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
    case Json::value_t::boolean:
      return a.get<bool>() == b.get<bool>();
    case Json::value_t::null:
      return true;
    default:
      return a == b;
  }
}

// True when filtering would give the kept rows again, so the caller can skip the copy. With holds
// present the answer is false, since a row may have to be hidden or come back. A row that is not
// an object also gives false, because the filter would drop it.
bool held_filter_keeps(const Json& holds, const Json& positions, const Json& kept) {
  if (holds.is_object() && !holds.empty()) return false;
  if (!positions.is_array() || !kept.is_array() || positions.size() != kept.size()) return false;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (!positions[i].is_object() || !same_json(positions[i], kept[i])) return false;
  }
  return true;
}

// A last update of 0 means none yet, so the information is wanted at once; afterwards it must
// reach the minimum age.
bool live_trades_account_info_wanted(bool dock_built, std::int64_t last_update_ms, std::int64_t now_ms) {
  return dock_built && (last_update_ms == 0 || now_ms - last_update_ms >= ACCOUNT_INFO_MIN_AGE_MS);
}

std::vector<std::int64_t> trade_row_tickets(const Json& rows) {
  std::vector<std::int64_t> out;
  if (!rows.is_array()) return out;
  for (const Json& row : rows) {
    const std::int64_t t = trade_row_ticket(row);
    if (t > 0) out.push_back(t);
  }
  return out;
}

}  // namespace orvanta
