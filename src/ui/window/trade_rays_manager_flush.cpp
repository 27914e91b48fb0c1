// The per-chart flush: batching redraw requests and rebuilding one chart's
// trade lines from the records and the pending-order states.

#include <algorithm>
#include <cmath>

#include "ui/window/trade_lines_view.h"
#include "ui/window/trade_rays_manager.h"

namespace orvanta {

namespace {

// A missing key, a non-object and a value that is not a string all give an empty string, so a
// number stored under the key reads as absent and callers need a single isEmpty() test.
QString text_of(const Json& obj, const char* key) {
  if (!obj.is_object()) return QString();
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return QString();
  return QString::fromStdString(it->get<std::string>());
}

std::string std_of(const QString& s) { return s.toStdString(); }

QString style_tag(const Json& shape) {
  if (!shape.is_object()) return QString();
  const auto style = shape.find("style");
  if (style == shape.end() || !style->is_object()) return QString();
  return text_of(*style, "tag").trimmed().toLower();
}

// These are the tags that _build_position_shapes and _build_pending_shapes_from write. The export
// step drops shapes by them, so a new tag in a builder must be added here or its old lines would
// pile up with each flush.
bool is_trade_line_tag(const QString& tag) {
  return tag == QLatin1String("trade_sltp") || tag == QLatin1String("trade_pending_order");
}

// An absent level is written as JSON null, not 0; _normalize_level turns it back into nullopt when
// the shapes are built.
Json opt_level(const std::optional<double>& v) { return v ? Json(*v) : Json(); }

// The badge's four keys, each written as text.
void put_badge(Json& style, const std::optional<TradeRaysManager::Badge>& badge) {
  if (!badge) return;
  style["profitBadgeText"] = std_of(badge->text);
  style["profitBadgeFill"] = std_of(badge->fill);
  style["profitBadgeStroke"] = std_of(badge->stroke);
  style["profitBadgeTextColor"] = std_of(badge->text_color);
}

}  // namespace

void TradeRaysManager::_ensure_batch_state() {
  if (!_chart_flush_pending) _chart_flush_pending.emplace();
  if (!_chart_flush_account) _chart_flush_account.emplace();
}

// Merges redraw requests per chart: requests at 0 ms and 10 ms with a 35 ms delay give one flush
// at about 35 ms.
void TradeRaysManager::_schedule_chart_flush(int chart_id, const std::optional<QString>& account_key, int delay_ms) {
  if (chart_id <= 0) return;
  _ensure_batch_state();
  const std::optional<QString> acct = _account_or_active(account_key);
  // Stored before the waiting check, so a later request can still change the account that an
  // already waiting flush will draw.
  if (acct) (*_chart_flush_account)[chart_id] = *acct;
  bool& waiting = (*_chart_flush_pending)[chart_id];
  // A waiting redraw serves: a shorter delay never brings it forward.
  if (waiting) return;
  waiting = true;
  _host->single_shot(std::max(0, delay_ms), [this, chart_id] { _flush_chart_trade_shapes(chart_id, 0); });
}

// Redraws one chart in two steps: position lines go to the view as their own state, then pending
// lines are merged into the exported drawings. The steps have separate try blocks, so a failure in
// the first does not stop the second.
void TradeRaysManager::_flush_chart_trade_shapes(int chart_id, int attempt) {
  if (chart_id <= 0) return;
  // The waiting flag is lowered before the early returns below. If it stayed up when the panel or
  // view is absent, _schedule_chart_flush would refuse every later request for this chart.
  _ensure_batch_state();
  (*_chart_flush_pending)[chart_id] = false;
  TradeLinesView* view = nullptr;
  try {
    if (!_host->has_panel(chart_id)) return;
    view = _host->panel_view(chart_id);
  } catch (...) {
    return;
  }
  if (view == nullptr) return;
  if (_trade_chart_sync_is_suspended(chart_id)) {
    // Attempts 0 to 59 each book another try 180 ms later, which is about 10.8 seconds of waiting.
    // Attempt 60 books nothing and leaves the flag down, so the next request starts afresh.
    if (attempt < SUSPENDED_MAX_ATTEMPTS) {
      (*_chart_flush_pending)[chart_id] = true;
      // The flag was raised again just above, so requests arriving during a drag join this retry
      // instead of starting a second timer chain.
      _host->single_shot(SUSPENDED_RETRY_MS,
                         [this, chart_id, attempt] { _flush_chart_trade_shapes(chart_id, attempt + 1); });
    }
    return;
  }
  // The account named by the latest request wins; the active account is asked for when none was
  // remembered or the remembered one is empty.
  std::optional<QString> acct;
  const auto remembered = _chart_flush_account->find(chart_id);
  if (remembered != _chart_flush_account->end() && !remembered->second.isEmpty()) acct = remembered->second;
  else acct = _get_active_account_key();

  std::pair<std::vector<Json>, std::vector<Json>> rows;
  try {
    rows = _collect_trade_cache_for_chart(chart_id, acct);
  } catch (...) {
  }
  try {
    Json shapes = Json::array();
    for (const Json& row : rows.first) {
      // Caught per row, so a record that cannot be built costs its own lines and not those of the
      // other positions.
      try {
        for (Json& s : _build_position_shapes(chart_id, row)) shapes.push_back(std::move(s));
      } catch (...) {
      }
    }
    const Json payload{{"v", 1}, {"engine", "native-trade"}, {"shapes", std::move(shapes)}};
    view->set_trade_positions_state(QString::fromStdString(json_ordinary(payload)), false);
  } catch (...) {
  }
  // Hands the pending rows to the export step, which would otherwise collect them a second time
  // for the same redraw.
  _flush_pending_rows = std::move(rows.second);
  try {
    const QString exported = view->export_drawings_state();
    _on_flush_trade_shapes_export(chart_id, acct, *view, exported);
  } catch (...) {
  }
  // Also needed when the export throws before the rows are taken; leftover rows would be drawn by
  // a later call as if they were current.
  _flush_pending_rows.reset();
}

// Swaps the pending lines inside the chart's full drawing list. Other drawings in the export pass
// through unchanged and in order, and the new pending lines follow them.
void TradeRaysManager::_on_flush_trade_shapes_export(int chart_id, const std::optional<QString>& account_key,
                                                     TradeLinesView& view, const QString& drawings_json) {
  Json payload;
  if (drawings_json.trimmed().isEmpty()) {
    payload = Json{{"v", 2}, {"shapes", Json::array()}};
  } else {
    std::optional<Json> parsed = json_parse(drawings_json);
    // Never write an empty list over drawings that could not be read.
    if (!parsed || !parsed->is_object() || !parsed->contains("shapes") || !(*parsed)["shapes"].is_array()) return;
    payload = std::move(*parsed);
  }
  // Old position lines are dropped here as well as pending ones, but only pending lines are added
  // back, since positions travel through set_trade_positions_state.
  Json kept = Json::array();
  for (Json& shape : payload["shapes"]) {
    if (!is_trade_line_tag(style_tag(shape))) kept.push_back(std::move(shape));
  }
  std::vector<Json> pending_rows;
  // A call outside a flush finds no stored rows and collects its own for the given account.
  if (_flush_pending_rows) pending_rows = std::move(*_flush_pending_rows);
  else pending_rows = _collect_trade_cache_for_chart(chart_id, account_key).second;
  _flush_pending_rows.reset();
  for (Json& row : pending_rows) {
    try {
      for (Json& s : _build_pending_shapes_from(chart_id, std::move(row))) kept.push_back(std::move(s));
    } catch (...) {
    }
  }
  payload["shapes"] = std::move(kept);
  payload["ts"] = _host->now_ms();
  view.replace_trade_overlays_and_set_drawings(QString::fromStdString(json_ordinary(payload)));
}

// Gathers the position rows and pending rows that belong on one chart, with prices normalized and
// in a fixed order. It changes no records; each row is a copy the builders can use freely.
std::pair<std::vector<Json>, std::vector<Json>> TradeRaysManager::_collect_trade_cache_for_chart(
    int chart_id, const std::optional<QString>& account_key) {
  QString panel_symbol;
  try {
    if (_host->has_panel(chart_id)) panel_symbol = _host->panel_symbol(chart_id).trimmed().toUpper();
  } catch (...) {
  }
  // An empty account here, or on a record or state, matches any account; a row is skipped when
  // both sides are named and differ.
  const QString acct = account_key.value_or(QString()).trimmed();

  std::vector<Json> positions;
  for (const auto& [key, rec] : _meta) {
    if (key.first != chart_id) continue;
    const QString sym = text_of(rec, "symbol").trimmed().toUpper();
    // A record without a symbol passes this filter, and so does every record while the panel's
    // symbol is unknown.
    if (!sym.isEmpty() && !panel_symbol.isEmpty() && sym != panel_symbol) continue;
    const QString rec_acct = text_of(rec, "account_key").trimmed();
    if (!rec_acct.isEmpty() && !acct.isEmpty() && rec_acct != acct) continue;
    const std::int64_t ticket = _safe_int(rec.value("ticket", Json()), 0);
    const std::optional<double> entry = _safe_float(rec.value("entry", Json()));
    if (ticket <= 0 || !entry || !(*entry > 0)) continue;
    // The levels come from _last_prices and overwrite any sl or tp in the copied record. A key
    // without an entry there gets null for both, and so no stop or target line.
    Json row = rec;
    row["uid"] = std_of(key.second);
    row["ticket"] = ticket;
    row["entry"] = *entry;
    const auto lp = _last_prices.find(key);
    row["sl"] = lp != _last_prices.end() ? opt_level(_normalize_level(lp->second.first)) : Json();
    row["tp"] = lp != _last_prices.end() ? opt_level(_normalize_level(lp->second.second)) : Json();
    positions.push_back(std::move(row));
  }

  std::vector<Json> pending;
  const Json& states = _host->pending_order_states();
  if (states.is_object()) {
    for (auto it = states.begin(); it != states.end(); ++it) {
      const Json& st = it.value();
      if (!st.is_object()) continue;
      QString tag = text_of(st, "client_tag").trimmed();
      // A state without its own client_tag is known by the key it is stored under.
      if (tag.isEmpty()) tag = QString::fromStdString(it.key()).trimmed();
      if (tag.isEmpty()) continue;
      const QString sym = text_of(st, "symbol").trimmed().toUpper();
      // Stricter than for positions: once the panel's symbol is known, a pending order with no
      // symbol is left out.
      if (!panel_symbol.isEmpty() && sym != panel_symbol) continue;
      const QString st_acct = text_of(st, "account_key").trimmed();
      if (!st_acct.isEmpty() && !acct.isEmpty() && st_acct != acct) continue;
      // With no panel symbol to compare, the chart the order was placed from decides. For chart 3,
      // a state with chart_id 2 is skipped, while one with 0 or no chart_id is kept.
      if (panel_symbol.isEmpty()) {
        const std::int64_t placed_from = _safe_int(st.value("chart_id", Json()), 0);
        if (placed_from > 0 && placed_from != chart_id) continue;
      }
      // An unusable price falls back to entry: price 0 with entry 1.25 gives 1.25. With neither,
      // there is nowhere to draw the line and the state is skipped.
      std::optional<double> price = _normalize_level(st.value("price", Json()));
      if (!price) price = _normalize_level(st.value("entry", Json()));
      if (!price) continue;
      // The normalized members are written after the catalog merge so that they replace the raw
      // values copied from the state.
      Json row = _pending_meta_with_catalog(st);
      row["client_tag"] = std_of(tag);
      row["price"] = *price;
      row["entry"] = *price;
      row["sl"] = opt_level(_normalize_level(st.value("sl", Json())));
      row["tp"] = opt_level(_normalize_level(st.value("tp", Json())));
      pending.push_back(std::move(row));
    }
  }

  // Ordered by symbol and then ticket, so the shape list does not depend on the order in which
  // records were created.
  std::stable_sort(positions.begin(), positions.end(), [](const Json& a, const Json& b) {
    const QString sa = text_of(a, "symbol"), sb = text_of(b, "symbol");
    if (sa != sb) return sa < sb;
    return _safe_int(a.value("ticket", Json()), 0) < _safe_int(b.value("ticket", Json()), 0);
  });
  // Orders without a ticket count as 0 and come before ticketed ones of the same symbol;
  // client_tag then settles the tie between them.
  std::stable_sort(pending.begin(), pending.end(), [](const Json& a, const Json& b) {
    const QString sa = text_of(a, "symbol").trimmed().toUpper(), sb = text_of(b, "symbol").trimmed().toUpper();
    if (sa != sb) return sa < sb;
    const std::int64_t ta = _safe_int(a.value("order_ticket", Json()), 0);
    const std::int64_t tb = _safe_int(b.value("order_ticket", Json()), 0);
    if (ta != tb) return ta < tb;
    return text_of(a, "client_tag") < text_of(b, "client_tag");
  });
  return {std::move(positions), std::move(pending)};
}

// Turns one row into an entry line plus a stop and a target line where those levels exist, so one
// to three shapes. A row without a positive ticket, a usable entry or a symbol gives none.
std::vector<Json> TradeRaysManager::_build_position_shapes(int chart_id, const Json& row) {
  const std::int64_t ticket = _safe_int(row.value("ticket", Json()), 0);
  const std::optional<double> entry = _normalize_level(row.value("entry", Json()));
  const QString sym = text_of(row, "symbol").trimmed().toUpper();
  if (ticket <= 0 || !entry || sym.isEmpty()) return {};
  const PositionUid uid = text_of(row, "uid");
  const QString slug = _uid_slug(uid);
  const QString side = text_of(row, "side").trimmed().toLower();
  const std::optional<double> volume = _safe_float(row.value("volume", Json()));

  Json base = Json::object();
  base["tag"] = "trade_sltp";
  base["uid"] = std_of(uid);
  base["ticket"] = ticket;
  base["account_key"] = std_of(text_of(row, "account_key"));
  base["symbol"] = std_of(sym);
  base["lineWidth"] = 1;
  base["dash"] = Json::array({2, 4});
  base["fontSize"] = 11;
  base["textAlign"] = "right";
  base["textVAlign"] = "middle";
  // Symbol facts are copied only when present and not null, so a missing tick value stays missing
  // in the style instead of appearing as null.
  for (const char* f : {"trade_tick_size", "trade_tick_value", "trade_contract_size", "point", "digits",
                        "currency_profit"}) {
    const auto it = row.find(f);
    if (it != row.end() && !it->is_null()) base[f] = *it;
  }
  if (side == QLatin1String("buy") || side == QLatin1String("sell")) base["side"] = std_of(side);
  if (volume && *volume > 0) base["volume"] = row["volume"];

  std::vector<Json> out;
  // Each line copies the shared style and adds its role. The id is built from slug and role, so it
  // stays the same from one flush to the next. src is the zero-based chart number: chart 3 gives
  // 2.
  const auto line = [&](const char* role, double price, bool locked, const QString& color, const QString& text,
                        const std::optional<Badge>& badge) {
    Json style = base;
    style["role"] = role;
    style["strokeColor"] = std_of(color);
    style["textColor"] = std_of(color);
    style["text"] = std_of(text);
    put_badge(style, badge);
    out.push_back(Json{{"type", "hline"},
                       {"p", price},
                       {"locked", locked},
                       {"id", std_of(QStringLiteral("trade-") + slug + QLatin1Char('-') + QLatin1String(role))},
                       {"src", std::max(0, chart_id - 1)},
                       {"style", std::move(style)}});
  };
  // The entry line is locked because the open price is fixed; the stop and target lines below are
  // unlocked so they can be dragged.
  line("entry", *entry, true, _trade_entry_accent_color(), _entry_label(chart_id, uid),
       _entry_profit_badge(chart_id, uid));
  if (const auto sl = _normalize_level(row.value("sl", Json()))) {
    line("sl", *sl, false, QStringLiteral("#FF3B30"), _level_label(chart_id, uid, QStringLiteral("sl"), *sl),
         std::nullopt);
  }
  if (const auto tp = _normalize_level(row.value("tp", Json()))) {
    line("tp", *tp, false, QStringLiteral("#34C759"), _level_label(chart_id, uid, QStringLiteral("tp"), *tp),
         std::nullopt);
  }
  return out;
}

std::vector<Json> TradeRaysManager::_build_pending_shapes(int chart_id, const Json& row) {
  return _build_pending_shapes_from(chart_id, row);
}

// Takes the row by value because the order's current state and the catalog are merged into it.
// Drafts give a single order line; other states also get stop and target lines.
std::vector<Json> TradeRaysManager::_build_pending_shapes_from(int chart_id, Json facts) {
  const QString tag = text_of(facts, "client_tag").trimmed();
  if (tag.isEmpty() || text_of(facts, "symbol").trimmed().isEmpty()) return {};
  // Merged in place: the state mostly repeats the row, so equal members cost no copy.
  const Json& states = _host->pending_order_states();
  // Looks the state up by tag again, so a row collected earlier is still drawn with the latest
  // values.
  const auto current = states.is_object() ? states.find(tag.toStdString()) : states.end();
  const bool has_state = states.is_object() && current != states.end() && current->is_object() && !current->empty();
  if (has_state) {
    for (auto it = current->begin(); it != current->end(); ++it) {
      Json& slot = facts[it.key()];
      if (slot != it.value()) slot = it.value();
    }
  }
  // Comes after the state merge, so the facts used for labels and badges below hold both the state
  // and the catalog.
  _apply_catalog_in_place(facts);
  // Normalized again because the merge may have put the state's raw price back over the row's
  // cleaned one. The entry fallback is repeated for the same reason.
  std::optional<double> price = _normalize_level(facts.value("price", Json()));
  if (!price) price = _normalize_level(facts.value("entry", Json()));
  if (!price) return {};
  // An order with no state is treated as a draft, which decides its colour, label, button and
  // whether it can be moved.
  QString state = text_of(facts, "state").trimmed().toLower();
  if (state.isEmpty()) state = QStringLiteral("draft");
  const bool draft = state == QLatin1String("draft");
  const QString kind = text_of(facts, "order_kind").trimmed().toLower();
  const QString side = text_of(facts, "side").trimmed().toLower();
  const std::int64_t order_ticket = std::max<std::int64_t>(0, _safe_int(facts.value("order_ticket", Json()), 0));
  const std::optional<double> volume = _safe_float(facts.value("volume", Json()));
  const QString slug = _uid_slug(tag);

  const auto style_for = [&](const char* role, int font, const QString& color, const QString& text) {
    Json style = Json::object();
    style["tag"] = "trade_pending_order";
    style["role"] = role;
    style["client_tag"] = std_of(tag);
    style["ticket"] = order_ticket;
    style["order_ticket"] = order_ticket;
    style["account_key"] = std_of(text_of(facts, "account_key"));
    style["symbol"] = std_of(text_of(facts, "symbol").trimmed().toUpper());
    style["order_kind"] = std_of(kind);
    // Unlike position lines, side is always written here, as an empty string when it is neither
    // buy nor sell.
    style["side"] = side == QLatin1String("buy") || side == QLatin1String("sell") ? std_of(side) : std::string();
    style["volume"] = volume ? Json(*volume) : Json();
    style["lineWidth"] = 1;
    style["dash"] = Json::array({2, 4});
    style["fontSize"] = font;
    style["textAlign"] = "right";
    style["textVAlign"] = "middle";
    style["strokeColor"] = std_of(color);
    style["textColor"] = std_of(color);
    style["text"] = std_of(text);
    style["state"] = std_of(state);
    return style;
  };
  // Stop and target lines carry the order's price as entry_price too, since their own p holds the
  // level and not the entry.
  const auto put_facts = [&](Json& style) {
    style["entry_price"] = *price;
    for (const char* f : {"point", "digits", "point_value_usd", "currency_profit"}) {
      const auto it = facts.find(f);
      if (it != facts.end() && !it->is_null()) style[f] = *it;
    }
  };
  const auto shape = [&](const char* role, double p, bool locked, Json style) {
    return Json{{"type", "hline"},
                {"p", p},
                {"locked", locked},
                {"id", std_of(QStringLiteral("pending-") + slug + QLatin1Char('-') + QLatin1String(role))},
                {"src", std::max(0, chart_id - 1)},
                {"style", std::move(style)}};
  };

  std::vector<Json> out;
  // Only a JSON true counts as locked; a missing value, 1 or "true" does not.
  const bool locked_flag = facts.value("locked", Json()) == Json(true);
  Json order = style_for("order", 11, draft ? QStringLiteral("#FF3B30") : QStringLiteral("#69C9FF"),
                         draft ? _pending_draft_label(kind) : _pending_order_label(kind));
  order["showSetButtons"] = draft;
  order["setButtonText"] = "SET";
  put_facts(order);
  // A draft can be moved unless its locked flag is set. Any other state is locked whatever the
  // flag says.
  out.push_back(shape("order", *price, !draft || locked_flag, std::move(order)));
  // A draft's sl and tp are not drawn even when they are set.
  if (draft) return out;
  for (const char* role : {"sl", "tp"}) {
    const auto level = _normalize_level(facts.value(role, Json()));
    if (!level) continue;
    const bool is_sl = role[0] == 's';
    // The badge's facts are the state with the catalog, which the merged facts hold.
    const std::optional<Badge> badge =
        has_state ? _pending_level_badge_from_facts(facts, QLatin1String(role), *level) : std::nullopt;
    // Without a stored state there is no badge, and the label is then made from the role alone.
    // The badge is worked out once and shared by label and style.
    Json style = style_for(role, 8, is_sl ? QStringLiteral("#FF3B30") : QStringLiteral("#34C759"),
                           _pending_level_label_for_badge(QLatin1String(role), badge));
    put_facts(style);
    put_badge(style, badge);
    out.push_back(shape(role, *level, false, std::move(style)));
  }
  return out;
}

// Builds the same payload shape that a flush sends for positions, but from a fresh collection and
// without touching the view or the waiting flag.
Json TradeRaysManager::_position_shapes_payload(int chart_id, const std::optional<QString>& account_key) {
  Json shapes = Json::array();
  for (const Json& row : _collect_trade_cache_for_chart(chart_id, account_key).first) {
    try {
      for (Json& s : _build_position_shapes(chart_id, row)) shapes.push_back(std::move(s));
    } catch (...) {
    }
  }
  return Json{{"v", 1}, {"engine", "native-trade"}, {"shapes", std::move(shapes)}};
}

}  // namespace orvanta
