/*
 * Builds the pending order book from two sources and draws it as a table with action buttons.
 * Polled orders are indexed by ticket and by client tag, tracked records are matched against them
 * and merged, and orders that no record claimed are appended before the result is sorted newest
 * first. A refresh runs this merge on a snapshot and rebuilds the table from nothing, giving the
 * rows buttons that carry a copy of the row as JSON text. The light or dark flag kept by the panel
 * is read whenever buttons are styled, so it has to be set before they are restyled.
 */
#include "ui/trading/pending_orders_panel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QDateTime>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

#include "trading/money_management_rules.h"
#include "trading/pending_order_state.h"
#include "ui/trading/trade_table_format.h"
#include "ui/trading/trade_table_style.h"

namespace orvanta {

namespace {

const Json& member(const Json& object, const char* key) { return mm_member(object, key); }

// Reads a string trimmed and an integer as decimal digits, so a tag stored as 123 gives "123".
// Null, a fraction, a boolean or a container gives an empty string, which callers take as the sign
// to try their next source.
QString text_member(const Json& object, const char* key) {
  const Json& v = member(object, key);
  if (v.is_string()) return QString::fromStdString(v.get<std::string>()).trimmed();
  if (v.is_number_integer()) return QString::number(v.get<std::int64_t>());
  return {};
}

// Drops NaN and infinity as well as values that are no number, so callers can compare, sort and
// cast the result without a check of their own.
std::optional<double> finite_number(const Json& v) {
  const std::optional<double> d = trade_value_number(v);
  if (d && std::isfinite(*d)) return d;
  return std::nullopt;
}

// Key order is priority order, and a zero counts as missing: {"ticket": 0, "order": 512} read with
// ticket before order gives 512. A result of 0.0 therefore means that no key held a usable value.
// Negative numbers are returned, so callers that need a positive one check for it.
double first_nonzero(const Json& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const std::optional<double> v = finite_number(member(row, key));
    if (v && *v != 0.0) return *v;
  }
  return 0.0;
}

// The first member that is present and not zero, as it stands.
const Json& first_present(const Json& row, std::initializer_list<const char*> keys) {
  // Static because the function returns a reference, which must stay valid after the call. The
  // other results point into `row`, so they live no longer than the row does.
  static const Json none;
  for (const char* key : keys) {
    const Json& v = member(row, key);
    if (v.is_null()) continue;
    const std::optional<double> d = finite_number(v);
    if (d && *d == 0.0) continue;
    return v;
  }
  return none;
}

// Turns a level that does not normalise into an explicit JSON null, so a merged row has its sl and
// tp members in either case.
Json level_or_null(const Json& v) {
  const std::optional<double> level = _pending_order_norm_level(v);
  return level ? Json(*level) : Json(nullptr);
}

std::int64_t polled_ticket(const Json& order) {
  return static_cast<std::int64_t>(first_nonzero(order, {"ticket", "order", "order_ticket"}));
}

// Starts from a copy of the polled order, so members the merge does not touch are kept, then
// overwrites the shared ones. The tracked record wins for symbol, type, side, volume, price and
// levels, while the ticket comes from the polled order first. With a null `order` the row is built
// from the record alone.
Json merged_row(const QString& tag, const Json& state, const Json* order, const std::optional<QString>& account_key) {
  static const Json no_order = Json::object();
  const Json& o = order ? *order : no_order;
  Json row = o;
  row["client_tag"] = tag.toStdString();

  // A ticket that is missing or not positive in the poll is taken from the record, and a negative
  // one ends as 0, meaning no ticket. The number is written under three names so that readers find
  // the same value whichever key they try first.
  std::int64_t ticket = order ? polled_ticket(*order) : 0;
  if (ticket <= 0) ticket = static_cast<std::int64_t>(first_nonzero(state, {"order_ticket"}));
  if (ticket < 0) ticket = 0;
  row["ticket"] = ticket;
  row["order"] = ticket;
  row["order_ticket"] = ticket;

  QString symbol = text_member(state, "symbol");
  if (symbol.isEmpty()) symbol = text_member(o, "symbol");
  row["symbol"] = symbol.trimmed().toUpper().toStdString();

  QString kind = text_member(state, "order_kind");
  if (kind.isEmpty()) kind = _normalize_pending_order_type_name(o);
  row["type_name"] = kind.toLower().toStdString();

  QString side = text_member(state, "side");
  if (side.isEmpty()) side = text_member(o, "side");
  row["side"] = side.toLower().toStdString();

  // A volume is written only when positive, and then under the three names the table looks
  // through. With 0 in the record and volume_current 0.3 in the poll, they all become 0.3. If
  // neither source has one, the copied members stay as they were.
  double volume = first_nonzero(state, {"volume"});
  if (volume <= 0) volume = first_nonzero(o, {"volume_current", "volume_initial", "volume", "broker_volume"});
  if (volume > 0) {
    row["volume"] = volume;
    row["volume_current"] = volume;
    row["volume_initial"] = volume;
  }

  double price = first_nonzero(state, {"price"});
  if (price == 0.0) price = first_nonzero(o, {"price_open", "price_current", "price"});
  // Writes price_open too, because the Entry column reads that key before the others and would
  // otherwise show the polled price instead of the tracked one.
  if (price > 0 && std::isfinite(price)) {
    row["price"] = price;
    row["price_open"] = price;
  }

  for (const char* key : {"sl", "tp"}) {
    // The presence of the key decides here, not its value. A record with "sl": null keeps the stop
    // loss empty even when the polled order still has 1.05; the polled level is used when the
    // record has no such key at all.
    row[key] = level_or_null(state.contains(key) ? state[key] : member(o, key));
  }

  const QString st = text_member(state, "state").toLower();
  row["state"] = (st.isEmpty() ? QStringLiteral("placed") : st).toStdString();

  QString key = text_member(state, "account_key");
  if (key.isEmpty() && account_key) key = *account_key;
  row["account_key"] = key.isEmpty() ? Json(nullptr) : Json(key.toStdString());

  // Copies the record's own times so that time_key can place a row that has no polled order and
  // hence no set-up time from the poll.
  for (const char* k : {"placed_ms", "created_ms"}) {
    if (state.contains(k)) row[k] = state[k];
  }
  // Tells a row made from a tracked record (true) from a polled order that no record claimed
  // (false, set in _pending_order_book_rows).
  row["_book_row"] = true;
  return row;
}

// Set-up times come first and the record's own times after them. A row without a usable time gets
// 0.0, which puts it behind rows with a positive time in the descending sort.
double time_key(const Json& row) {
  for (const char* key : {"time_setup_msc", "time_setup", "placed_ms", "created_ms", "time"}) {
    const std::optional<double> v = finite_number(member(row, key));
    if (v && *v != 0.0) return *v;
  }
  return 0.0;
}

// The item has no owner until setItem hands it to the table, so the caller must pass the result
// on.
QTableWidgetItem* cell_item(const QString& text, bool centred) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  item->setTextAlignment(centred ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
  return item;
}

QString kind_text(const Json& row) {
  const QString kind = _normalize_pending_order_type_name(row);
  if (kind.isEmpty()) return QStringLiteral("-");
  // Works on a copy because replace changes the string in place. A kind of "buy_limit" is shown as
  // "BUY LIMIT".
  return QString(kind).replace(QLatin1Char('_'), QLatin1Char(' ')).toUpper();
}

}  // namespace

Json _pending_order_book_rows(const Json& live_pending_orders, const Json& pending_order_states,
                              const std::optional<QString>& account_key_in) {
  std::optional<QString> account_key = account_key_in;
  // A blank key is treated like an unknown one. Otherwise it would differ from the account of any
  // record that names one, and those records would all be filtered out.
  if (account_key && account_key->trimmed().isEmpty()) account_key.reset();

  // The vector is complete before the indexes are built and is not changed afterwards. That keeps
  // the stored positions and the `found` pointers into it valid through the merge.
  std::vector<Json> orders;
  if (live_pending_orders.is_array()) {
    for (const Json& o : live_pending_orders) {
      if (o.is_object()) orders.push_back(o);
    }
  }
  QHash<std::int64_t, std::size_t> by_ticket;
  QHash<QString, std::size_t> by_tag;
  // Insert replaces an existing entry, so when two polled orders share a ticket or tag, the later
  // one is the one found. An order with neither is left out of both indexes and can be matched
  // only by the search over `polled`.
  for (std::size_t i = 0; i < orders.size(); ++i) {
    const std::int64_t t = _pending_order_row_ticket(orders[i]);
    if (t > 0) by_ticket.insert(t, i);
    const QString tag = _extract_pending_client_tag_from_comment(member(orders[i], "comment"));
    if (!tag.isEmpty()) by_tag.insert(tag, i);
  }
  Json polled = Json::array();
  for (const Json& o : orders) polled.push_back(o);

  std::vector<Json> rows;
  QSet<QString> used_tags;
  QSet<std::int64_t> used_tickets;
  if (pending_order_states.is_object()) {
    for (auto it = pending_order_states.begin(); it != pending_order_states.end(); ++it) {
      const Json& state = it.value();
      if (!state.is_object()) continue;
      // The record's own client_tag is preferred, with its key in the object as the fallback. A
      // record with neither has no identity to match or report and is skipped.
      QString tag = text_member(state, "client_tag");
      if (tag.isEmpty()) tag = QString::fromStdString(it.key()).trimmed();
      if (tag.isEmpty()) continue;
      if (text_member(state, "state").toLower() == QLatin1String("draft")) continue;
      const QString state_account = text_member(state, "account_key");
      // Skips a record only when both accounts are known and differ. A record without an account
      // is kept, and merged_row then gives it the current account key.
      if (!state_account.isEmpty() && account_key && state_account != *account_key) continue;

      const Json* found = nullptr;
      // Declared outside the branches because `found` may point into it and is still read by
      // merged_row and the ticket check below. Matching goes from the client tag to the ticket,
      // and then to the search by the record's other data.
      std::optional<Json> matched;
      if (by_tag.contains(tag)) {
        found = &orders[by_tag.value(tag)];
      } else {
        const std::int64_t t = static_cast<std::int64_t>(first_nonzero(state, {"order_ticket"}));
        if (t > 0 && by_ticket.contains(t)) {
          found = &orders[by_ticket.value(t)];
        } else {
          matched = _find_pending_order_for_meta(state, polled);
          if (matched) found = &*matched;
        }
      }
      rows.push_back(merged_row(tag, state, found, account_key));
      used_tags.insert(tag);
      if (found) {
        // Claims the matched order's ticket as well as the tag. An order found by ticket may carry
        // no tag in its comment, and without this the second pass would list it again.
        const std::int64_t t = _pending_order_row_ticket(*found);
        if (t > 0) used_tickets.insert(t);
      }
    }
  }
  for (const Json& o : orders) {
    const std::int64_t t = _pending_order_row_ticket(o);
    const QString tag = _extract_pending_client_tag_from_comment(member(o, "comment"));
    if (t > 0 && used_tickets.contains(t)) continue;
    if (!tag.isEmpty() && used_tags.contains(tag)) continue;
    Json row = o;
    if (!tag.isEmpty()) {
      row["client_tag"] = tag.toStdString();
    } else if (t > 0) {
      // Gives an untagged order a tag made from its ticket, such as "mt5-order-512", so the row
      // still has an identifier. With neither tag nor ticket the row stays as polled.
      row["client_tag"] = "mt5-order-" + std::to_string(t);
    }
    row["_book_row"] = false;
    rows.push_back(std::move(row));
  }
  // Stable, so rows with equal times keep the order in which they were added, with merged rows
  // ahead of unclaimed orders, and do not swap places between refreshes.
  std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) { return time_key(a) > time_key(b); });
  Json out = Json::array();
  for (Json& r : rows) out.push_back(std::move(r));
  return out;
}

QVariant pending_row_variant(const Json& row) { return QVariant(QString::fromStdString(row.dump())); }

Json pending_row_from_variant(const QVariant& value) {
  // A row handed on as the object itself reads the same as its text.
  if (value.metaType() == QMetaType::fromType<Json>()) {
    const Json row = value.value<Json>();
    return row.is_object() ? row : Json::object();
  }
  // Text that does not parse, or parses to something other than an object, gives an empty object,
  // so receivers can look up members without testing the type first.
  const std::optional<Json> parsed = json_parse(value.toString().toStdString());
  return parsed && parsed->is_object() ? *parsed : Json::object();
}

PendingOrdersPanel::PendingOrdersPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("pendingOrdersFrame"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 10);
  layout->setSpacing(6);
  _pending_orders_status = new QLabel(QString(), this);
  _pending_orders_status->setObjectName(QStringLiteral("pendingOrdersStatus"));
  _pending_orders_status->setWordWrap(true);
  layout->addWidget(_pending_orders_status);

  // The labels below must match COLUMN_COUNT and the fixed column numbers used in refresh, with
  // Action last at ACTION_COLUMN (8).
  auto* t = new QTableWidget(0, COLUMN_COUNT, this);
  _pending_orders_table = t;
  t->setObjectName(QStringLiteral("pendingOrdersTable"));
  t->setHorizontalHeaderLabels({"ID", "Symbol", "Type", "Volume", "Entry", "SL", "TP", "Time", "Action"});
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  t->setSelectionMode(QAbstractItemView::NoSelection);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setFocusPolicy(Qt::NoFocus);
  t->viewport()->setFocusPolicy(Qt::NoFocus);
  t->setTabKeyNavigation(false);
  t->setWordWrap(false);
  t->setTextElideMode(Qt::ElideNone);
  t->setAlternatingRowColors(false);
  t->setShowGrid(false);
  t->verticalHeader()->setVisible(false);
  t->verticalHeader()->setDefaultSectionSize(32);
  t->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  t->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  t->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  t->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  t->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
  t->horizontalHeader()->setStretchLastSection(false);
  t->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  layout->addWidget(t, 1);

  _pending_orders_hint = new QLabel(QString(), this);
  _pending_orders_hint->setObjectName(QStringLiteral("pendingOrdersHint"));
  _pending_orders_hint->setWordWrap(true);
  layout->addWidget(_pending_orders_hint);
}

// The returned widget has no parent; refresh hands it to the table through setCellWidget, which
// takes ownership. The buttons and the layout belong to the wrapper and go with it.
QWidget* PendingOrdersPanel::_make_pending_action_cell(const Json& order_data) {
  auto* wrap = new QWidget();
  auto* layout = new QHBoxLayout(wrap);
  layout->setContentsMargins(2, 0, 2, 0);
  layout->setSpacing(4);
  layout->setAlignment(Qt::AlignCenter);
  auto make = [&](const QString& text, const char* name, int width) {
    auto* b = new QPushButton(text, wrap);
    b->setObjectName(QString::fromLatin1(name));
    // Keeps the nominal width apart from the fixed size, which _style_pending_action_buttons may
    // enlarge later.
    b->setProperty("pendingMinWidth", width);
    b->setFixedSize(width, 20);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(b);
    return b;
  };
  QPushButton* edit = make(QStringLiteral("Edit"), "pendingEditBtn", 38);
  QPushButton* del = make(QStringLiteral("Delete"), "pendingDeleteBtn", 50);
  QFont f = del->font();
  // A font sized in pixels reports a point size of -1, which cannot be reduced, so it is left
  // alone.
  if (f.pointSizeF() > 0) {
    f.setPointSizeF(f.pointSizeF() - 1);
    del->setFont(f);
  }
  // Captured by value in both handlers, so a click reports the row as it was when the cell was
  // made, whatever happens to the caller's object.
  const QVariant row = pending_row_variant(order_data);
  connect(edit, &QPushButton::clicked, this, [this, row] { emit edit_requested(row); });
  connect(del, &QPushButton::clicked, this, [this, row] { emit cancel_requested(row); });
  _style_pending_action_buttons(wrap);
  return wrap;
}

// Any role other than "delete" gets the blue edit look. The seventh placeholder is filled for
// Delete alone, whose smaller font helps its longer word fit.
QString PendingOrdersPanel::_pending_order_button_style(const QString& role, bool light) {
  struct Look {
    const char* border;
    const char* background;
    const char* text;
    const char* hover;
    const char* pressed;
    const char* disabled_text;
  };
  const bool del = role.trimmed().toLower() == QLatin1String("delete");
  const Look look = del ? (light ? Look{"rgba(185,28,28,132)", "rgba(239,68,68,18)", "#B91C1C", "rgba(239,68,68,28)",
                                        "rgba(239,68,68,40)", "rgba(185,28,28,140)"}
                                 : Look{"rgba(248,113,113,148)", "rgba(239,68,68,20)", "#FFFFFF", "rgba(239,68,68,32)",
                                        "rgba(239,68,68,44)", "rgba(255,255,255,140)"})
                        : (light ? Look{"rgba(37,99,235,110)", "rgba(59,130,246,14)", "#1D4ED8", "rgba(59,130,246,24)",
                                        "rgba(59,130,246,36)", "rgba(29,78,216,140)"}
                                 : Look{"rgba(147,197,253,128)", "rgba(59,130,246,18)", "#E5E7EB",
                                        "rgba(59,130,246,28)", "rgba(59,130,246,40)", "rgba(229,231,235,140)"});
  // Style sheets have no opacity for buttons: a disabled button fades its
  // text to about 55 %. 3 px at the sides: with 8 px a bold "Edit" does not
  // fit its 38 px, nor "Delete" its 50 px.
  return QStringLiteral(
             "QPushButton { padding: 0px 3px; border-radius: 4px; border: 1px solid %1; background: %2; color: %3; "
             "font-weight: 700;%7 }\n"
             "QPushButton:hover { background: %4; }\n"
             "QPushButton:pressed { background: %5; }\n"
             "QPushButton:disabled { color: %6; }\n")
      .arg(QLatin1String(look.border), QLatin1String(look.background), QLatin1String(look.text),
           QLatin1String(look.hover), QLatin1String(look.pressed), QLatin1String(look.disabled_text),
           del ? QStringLiteral(" font-size: 10px;") : QString());
}

void PendingOrdersPanel::_style_pending_action_buttons(QWidget* parent) {
  QWidget* root = parent ? parent : _pending_orders_table;
  if (!root) return;
  for (QPushButton* b : root->findChildren<QPushButton*>()) {
    if (b->objectName() == QLatin1String("pendingEditBtn")) {
      b->setStyleSheet(_pending_order_button_style(QStringLiteral("edit"), _light));
    } else if (b->objectName() == QLatin1String("pendingDeleteBtn")) {
      b->setStyleSheet(_pending_order_button_style(QStringLiteral("delete"), _light));
    } else {
      continue;
    }
    // A font too large for the nominal width widens the button instead of
    // clipping its text.
    b->ensurePolished();
    // Measured after polishing, so the hint includes the new style. Starting from the nominal
    // width each time keeps repeated restyling from adding up: a hint of 30 leaves Edit at 38, a
    // hint of 46 widens it to 46.
    const int nominal = b->property("pendingMinWidth").toInt();
    b->setFixedSize(std::max(nominal, b->sizeHint().width()), 20);
  }
}

// Status line, table and hint are all derived from the one snapshot. A failed merge counts as an
// empty book, so the panel is still redrawn.
void PendingOrdersPanel::refresh(const PendingOrdersSnapshot& s) {
  Json book = Json::array();
  try {
    book = _pending_order_book_rows(s.live_pending_orders, s.pending_order_states, s.account_key);
  } catch (...) {
    book = Json::array();
  }
  if (!s.connected) {
    _pending_orders_status->setText(QStringLiteral("Not connected to a Trade Account."));
  } else if (!s.last_error.isEmpty()) {
    _pending_orders_status->setText(QStringLiteral("Refresh failed: ") + s.last_error);
  } else {
    _pending_orders_status->setText(QStringLiteral("Monitoring ") + QString::number(book.size()) +
                                    QStringLiteral(" pending order(s)."));
  }

  QTableWidget* t = _pending_orders_table;
  // Dropping the rows also removes their items and button cells, so no button with an outdated row
  // remains.
  t->setRowCount(0);
  if (s.connected) {
    for (const Json& row : book) {
      try {
        const int r = t->rowCount();
        t->insertRow(r);
        const std::int64_t ticket = static_cast<std::int64_t>(first_nonzero(row, {"ticket", "order"}));
        const QString symbol = text_member(row, "symbol");
        t->setItem(r, 0, cell_item(ticket != 0 ? QString::number(ticket) : QStringLiteral("-"), true));
        t->setItem(r, 1, cell_item(symbol.isEmpty() ? QStringLiteral("-") : symbol, false));
        t->setItem(r, 2, cell_item(kind_text(row), false));
        t->setItem(r, 3, cell_item(_format_trade_price_text(first_present(row, {"volume_current", "volume_initial", "volume"})), true));
        t->setItem(r, 4, cell_item(_format_trade_price_text(first_present(row, {"price_open", "price_current", "price"})), true));
        t->setItem(r, 5, cell_item(_format_trade_price_text(member(row, "sl")), true));
        t->setItem(r, 6, cell_item(_format_trade_price_text(member(row, "tp")), true));
        t->setItem(r, 7, cell_item(_format_trade_time_text(first_present(row, {"time_setup_msc", "time_setup", "time"})), false));
        t->setCellWidget(r, ACTION_COLUMN, _make_pending_action_cell(row));
      } catch (...) {
        // A row that cannot be shown is left out.
      }
    }
  }
  // A failure while sizing columns is swallowed so that the dock size and the hint below are still
  // updated.
  try {
    // The action column is at least 112 px and as wide as its buttons.
    _best_fit_table_columns(t, {}, {{ACTION_COLUMN, 112}});
  } catch (...) {
  }
  t->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  t->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  t->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  t->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Walks up to the nearest enclosing dock and sets its minimum size. Without a dock among the
  // parents nothing happens.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* dock = qobject_cast<QDockWidget*>(w)) {
      dock->setMinimumSize(380, 210);
      break;
    }
  }

  if (!s.connected) {
    _pending_orders_hint->setText(QStringLiteral("Select a Trade Account from the Accounts tab and wait for -> Connected."));
  } else if (!book.empty()) {
    const QString time = s.last_update_ms > 0
                             ? QDateTime::fromMSecsSinceEpoch(s.last_update_ms, Qt::LocalTime).toString("HH:mm:ss")
                             : QString();
    _pending_orders_hint->setText(QStringLiteral("Last update: ") + time);
  } else {
    _pending_orders_hint->setText(QStringLiteral("No pending orders found in MetaTrader for the selected account."));
  }
}

void PendingOrdersPanel::_apply_pending_orders_theme(bool light) {
  // Stored first because the restyling at the end reads it, as do the cells built by later
  // refreshes.
  _light = light;
  const QString border = light ? "rgba(0,0,0,46)" : "rgba(255,213,74,140)";
  const QString sub = light ? "#555555" : "#cfcfcf";
  const QString text = light ? "#111111" : "#f3f3f3";
  const QString line = light ? "rgba(0,0,0,18)" : "rgba(255,213,74,35)";
  const QString header_bg = light ? "rgba(0,0,0,8)" : "rgba(255,255,255,8)";
  setStyleSheet(
      QStringLiteral(
          "QFrame#pendingOrdersFrame { background: transparent; border: 1px solid %1; border-radius: 10px; }\n"
          "QLabel#pendingOrdersStatus, QLabel#pendingOrdersHint { color: %2; }\n"
          "QTableWidget#pendingOrdersTable { border: none; outline: none; background: transparent; color: %3; "
          "selection-background-color: transparent; }\n"
          "QTableWidget#pendingOrdersTable::item { padding: 4px 6px; border-bottom: 1px solid %4; }\n"
          "QTableWidget#pendingOrdersTable::item:selected, QTableWidget#pendingOrdersTable::item:hover { "
          "background: transparent; }\n"
          "QTableWidget#pendingOrdersTable QHeaderView { background: transparent; }\n"
          "QTableWidget#pendingOrdersTable QTableCornerButton::section { background: transparent; border: none; }\n"
          "QTableWidget#pendingOrdersTable QHeaderView::section { color: %3; background: %5; border: none; "
          "border-bottom: 1px solid %4; padding: 4px 6px; }\n")
          .arg(border, sub, text, line, header_bg));
  // The buttons carry style sheets of their own, which the panel's sheet does not replace, so they
  // have to be restyled separately.
  _style_pending_action_buttons();
}

}  // namespace orvanta
