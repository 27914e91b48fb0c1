/*
 * Shows one snapshot of a trading account as a table of open positions with a status line above
 * and a summary line below. refresh sorts the positions newest first, rebuilds every row, fits the
 * columns and then writes the summary. A close button emits close_requested and stays busy until
 * its row is rebuilt. The tickets whose stop loss is missing are kept apart from the snapshot, so
 * both refresh and set_stop_missing_tickets draw that mark. The light or dark flag is stored too,
 * since cells made later need it.
 */
#include "ui/trading/live_trades_panel.h"

#include <QDateTime>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <vector>

#include "ui/trading/trade_table_format.h"
#include "ui/trading/trade_table_style.h"

namespace orvanta {
namespace {

constexpr int PL_WIDTH = 220;
constexpr int ACTION_WIDTH = 56;
constexpr int ACTION_MIN_WIDTH = 54;
constexpr int ROW_HEIGHT = 32;
// Amounts this close to zero count as zero when the margin level is chosen: margin 0 with equity
// 500 shows the infinity sign, even if a margin_level figure is present.
constexpr double TINY = 1e-12;
// Also serves as a state: the click handler compares the button's text with it to recognise a
// close already under way.
const QString IN_FLIGHT_TEXT = QStringLiteral("\u2026");
const QString CLOSE_TEXT = QStringLiteral("\u00d7");
const QString PART_SEPARATOR = QStringLiteral("   |   ");

// Returns a reference into obj, or to one shared null when obj is no object or lacks the key. The
// caller must keep obj alive while using the result, so a temporary must not be passed.
const Json& member(const Json& obj, const char* key) {
  static const Json null_value;
  if (!obj.is_object()) return null_value;
  const auto it = obj.find(key);
  return it == obj.end() ? null_value : *it;
}

// A member, or the fallback member when the first is missing, null or empty.
const Json& member_or(const Json& obj, const char* key, const char* fallback) {
  const Json& v = member(obj, key);
  return json_truthy(v) ? v : member(obj, fallback);
}

std::optional<double> figure(const Json& obj, const char* key) { return trade_value_number(member(obj, key)); }

// NaN and infinity become 0 as well: a NaN among the sort keys would break the ordering the sort
// relies on, and one in a sum would spoil the total.
double number_or_zero(const Json& v) {
  const std::optional<double> n = trade_value_number(v);
  return n && std::isfinite(*n) ? *n : 0.0;
}

std::int64_t whole_or_zero(const Json& v) {
  const double d = number_or_zero(v);
  // Converting a double outside the 64-bit range is undefined, so the limit is tested first; 9e18
  // lies just below the largest value, about 9.22e18. A fraction is cut off, 12.9 giving 12.
  if (std::fabs(d) > 9e18) return 0;
  return static_cast<std::int64_t>(d);
}

// 0 stands for no usable ticket: the ID cell then shows a dash and the close button is disabled.
std::int64_t position_ticket(const Json& p) { return whole_or_zero(member_or(p, "ticket", "position")); }

// Only the values 0 and 1 name a side; a missing type or another number gives a dash rather than a
// guess.
QString side_text(const Json& p) {
  const std::optional<double> t = trade_value_number(member(p, "type"));
  if (t && *t == 0.0) return QStringLiteral("BUY");
  if (t && *t == 1.0) return QStringLiteral("SELL");
  return QStringLiteral("-");
}

QString json_text_or_dash(const Json& v) {
  if (v.is_string()) {
    const QString s = QString::fromStdString(v.get<std::string>());
    return s.isEmpty() ? QStringLiteral("-") : s;
  }
  // Other values appear as their JSON text, so a number 15 reads "15".
  if (!json_truthy(v)) return QStringLiteral("-");
  return QString::fromStdString(v.dump());
}

QTableWidgetItem* centred_item(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(Qt::AlignCenter);
  item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  return item;
}

}  // namespace

Json _sorted_live_positions(const Json& positions) {
  // Anything but an array yields an empty array, so refresh can take the size and loop without
  // checks of its own.
  if (!positions.is_array()) return Json::array();
  std::vector<size_t> order(positions.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::vector<double> keys(positions.size());
  for (size_t i = 0; i < positions.size(); ++i) keys[i] = number_or_zero(member_or(positions[i], "time_update", "time"));
  // Sorts positions by index, with each key read only once. Times 10, 30, 30 give the order 1, 2,
  // 0: newest first, and equal times keep their incoming order, so rows do not swap places between
  // refreshes that deliver the same order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] > keys[b]; });
  Json out = Json::array();
  for (size_t i : order) out.push_back(positions[i]);
  return out;
}

// Joins the known figures into one line; a balance, equity or margin that is missing leaves its
// part out instead of showing zero, while the open and pending counts are always there.
QString _build_live_trades_summary_line(const Json& positions, const Json& pending_orders, const Json& account_info,
                                        std::int64_t last_update_ms, std::int64_t account_info_last_update_ms) {
  const std::optional<double> balance = figure(account_info, "balance");
  const std::optional<double> equity = figure(account_info, "equity");
  const std::optional<double> margin = figure(account_info, "margin");
  std::optional<double> free_margin = figure(account_info, "margin_free");
  if (!free_margin) free_margin = figure(account_info, "free_margin");
  const std::optional<double> margin_level = figure(account_info, "margin_level");
  const size_t open_count = positions.is_array() ? positions.size() : 0;

  std::optional<double> floating;
  // Equity minus balance is preferred: 1050 and 1000 give 50. If either is missing, the positions
  // are added up, so profit 30, swap -2 and commission -3 give 25. With neither source there is no
  // Float part.
  if (equity && balance) {
    floating = *equity - *balance;
  } else if (open_count > 0) {
    double sum = 0.0;
    for (const Json& p : positions)
      sum += number_or_zero(member(p, "profit")) + number_or_zero(member(p, "swap")) +
             number_or_zero(member(p, "commission"));
    floating = sum;
  }

  QStringList parts;
  auto money = [&](const char* label, const std::optional<double>& v) {
    if (v) parts << QString::fromLatin1(label) + _format_trade_account_money_text(*v);
  };
  money("Balance ", balance);
  money("Equity ", equity);
  money("Margin ", margin);
  money("Free ", free_margin);
  // No margin in use while the account holds money: the level is unbounded.
  if (margin && std::fabs(*margin) <= TINY && equity && std::fabs(*equity) > TINY)
    parts << QStringLiteral("Margin Level \u221e");
  else if (margin_level)
    parts << QStringLiteral("Margin Level ") + _format_trade_percent_text(*margin_level);
  if (floating) parts << QStringLiteral("Float ") + _format_trade_account_money_text(*floating, true);
  parts << QStringLiteral("Open %1").arg(open_count);
  parts << QStringLiteral("Pending %1").arg(pending_orders.is_array() ? pending_orders.size() : 0);
  // The snapshot's own time comes first, the account's time stands in when that is not positive,
  // and without either the line ends at the pending count.
  const std::int64_t updated = last_update_ms > 0 ? last_update_ms : account_info_last_update_ms;
  if (updated > 0)
    parts << QStringLiteral("Updated ") +
                 QDateTime::fromMSecsSinceEpoch(updated, Qt::LocalTime).toString(QStringLiteral("HH:mm:ss"));
  return parts.join(PART_SEPARATOR);
}

LiveTradesPanel::LiveTradesPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("liveTradesFrame"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 10);
  layout->setSpacing(6);

  _live_trades_status = new QLabel(this);
  _live_trades_status->setObjectName(QStringLiteral("liveTradesStatus"));
  _live_trades_status->setWordWrap(true);
  // Carries the broker's error text.
  _live_trades_status->setTextFormat(Qt::PlainText);
  layout->addWidget(_live_trades_status);

  // Starts without rows; refresh sets their number. The table has a parent and a layout, so Qt
  // deletes it with the panel.
  auto* t = new QTableWidget(0, COLUMN_COUNT, this);
  _live_trades_table = t;
  t->setObjectName(QStringLiteral("liveTradesTable"));
  t->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("Symbol"), QStringLiteral("Side"),
                                QStringLiteral("Volume"), QStringLiteral("Entry"), QStringLiteral("SL"),
                                QStringLiteral("TP"), QStringLiteral("Swap"), QStringLiteral("P/L"),
                                QStringLiteral("Time"), QStringLiteral("Action")});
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
  t->verticalHeader()->setDefaultSectionSize(ROW_HEIGHT);
  t->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  t->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  t->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  t->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Keeps the table's size hint independent of its contents, so more positions bring scroll bars
  // instead of a larger panel.
  t->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
  QHeaderView* header = t->horizontalHeader();
  header->setStretchLastSection(false);
  header->setDefaultAlignment(Qt::AlignCenter);
  // The P/L and action columns have set widths and do not follow their contents; the other columns
  // size themselves to their texts.
  for (int c = 0; c < COLUMN_COUNT; ++c) {
    if (c == PL_COLUMN || c == ACTION_COLUMN) {
      header->setSectionResizeMode(c, QHeaderView::Fixed);
      header->resizeSection(c, c == PL_COLUMN ? PL_WIDTH : ACTION_WIDTH);
    } else {
      header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
  }
  layout->addWidget(t, 1);

  _live_trades_hint = new QLabel(this);
  _live_trades_hint->setObjectName(QStringLiteral("liveTradesHint"));
  _live_trades_hint->setWordWrap(true);
  _live_trades_hint->setTextFormat(Qt::PlainText);
  layout->addWidget(_live_trades_hint);
}

// The cell is made without a parent because setCellWidget hands it to the table, which then
// removes it along with its row.
QWidget* LiveTradesPanel::_make_live_trades_close_cell(std::int64_t ticket, const QString& symbol, bool inflight) {
  auto* wrap = new QWidget();
  wrap->setObjectName(QStringLiteral("liveTradesCloseWrap"));
  wrap->setFocusPolicy(Qt::NoFocus);
  auto* layout = new QHBoxLayout(wrap);
  layout->setContentsMargins(6, 0, 6, 10);
  layout->setSpacing(0);
  layout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

  auto* button = new QPushButton(inflight ? IN_FLIGHT_TEXT : CLOSE_TEXT, wrap);
  button->setObjectName(QStringLiteral("liveTradesCloseBtn"));
  // Without a positive ticket there is nothing to name in a close request, and a close under way
  // must not be sent twice.
  button->setEnabled(ticket > 0 && !inflight);
  _style_live_close_button(button, _light);
  layout->addWidget(button);

  // Ticket and symbol are captured by value, as the row may show another position later. The
  // wrapper is the connection's context, so the connection ends with the cell, and the guarded
  // pointer covers a panel that is gone.
  QPointer<LiveTradesPanel> self(this);
  connect(button, &QPushButton::clicked, wrap, [self, button, ticket, symbol] {
    // The second click of a double click must not send a second close: the
    // button stays busy until the next refresh rebuilds the row.
    if (!button->isEnabled() || button->text() == IN_FLIGHT_TEXT) return;
    // Both changes come before the signal, and the button is not touched after it, because a
    // listener that rebuilds the rows discards this button.
    button->setEnabled(false);
    button->setText(IN_FLIGHT_TEXT);
    if (self) emit self->close_requested(ticket, symbol);  // the listener may rebuild the rows
  });
  return wrap;
}

// Marks the SL cell only for a valid ticket in the missing set whose position has no positive stop
// level; a stop that does exist outranks the set. setItem deletes the item it replaces, so the
// cell must be filled before this call, not after.
void LiveTradesPanel::_show_stop_mark(int row, std::int64_t ticket, const Json& sl) {
  if (ticket <= 0 || _stop_missing.count(ticket) == 0) return;
  const std::optional<double> level = trade_value_number(sl);
  if (level && *level > 0.0) return;
  QTableWidgetItem* item = centred_item(QStringLiteral("no SL"));
  QFont bold = item->font();
  bold.setBold(true);
  item->setFont(bold);
  item->setForeground(QColor(QStringLiteral("#FF453A")));
  item->setToolTip(QStringLiteral("The stop loss could not be set on this position."));
  _live_trades_table->setItem(row, 5, item);
}

// Updates the marks in the rows already shown, without waiting for a snapshot. If the set goes
// from 11 to 12, the row of 11 changes from "no SL" back to a dash, and the row of 12 gets the
// mark if its cell shows a dash.
void LiveTradesPanel::set_stop_missing_tickets(std::set<std::int64_t> tickets) {
  if (tickets == _stop_missing) return;
  _stop_missing = std::move(tickets);
  QTableWidget* t = _live_trades_table;
  for (int row = 0; row < t->rowCount(); ++row) {
    const QTableWidgetItem* id = t->item(row, 0);
    const QTableWidgetItem* sl = t->item(row, 5);
    if (id == nullptr || sl == nullptr) continue;
    bool ok = false;
    // The ticket is read back from the ID cell; a row that shows a dash there does not parse and
    // is skipped.
    const std::int64_t ticket = id->text().toLongLong(&ok);
    if (!ok) continue;
    if (_stop_missing.count(ticket) > 0) {
      // Only a dash is replaced, so a cell that shows a price stays as it is. The null level
      // passed on stands for that absent stop.
      if (sl->text() == QLatin1String("-")) _show_stop_mark(row, ticket, Json());
    } else if (sl->text() == QLatin1String("no SL")) {
      t->setItem(row, 5, centred_item(QStringLiteral("-")));
    }
  }
}

void LiveTradesPanel::refresh(const LiveTradesSnapshot& snap) {
  const Json positions = _sorted_live_positions(snap.positions);
  // A lost connection outranks an error text. After a failed refresh the rows are still built from
  // whatever positions the snapshot carries.
  if (!snap.connected)
    _live_trades_status->setText(QStringLiteral("Not connected to a Trade Account."));
  else if (!snap.last_error.isEmpty())
    _live_trades_status->setText(QStringLiteral("Refresh failed: ") + snap.last_error);
  else
    _live_trades_status->setText(QStringLiteral("Monitoring %1 open position(s).").arg(positions.size()));

  QTableWidget* t = _live_trades_table;
  // Dropping all rows first removes the old items and cell widgets, including close buttons left
  // busy by a click. Without a connection the table stays empty.
  t->setRowCount(0);
  if (snap.connected) {
    t->setRowCount(static_cast<int>(positions.size()));
    int row = 0;
    for (const Json& p : positions) {
      const std::int64_t ticket = position_ticket(p);
      const QString symbol = json_text_or_dash(member(p, "symbol"));
      t->setItem(row, 0, centred_item(ticket == 0 ? QStringLiteral("-") : QString::number(ticket)));
      t->setItem(row, 1, centred_item(symbol));
      t->setItem(row, 2, centred_item(side_text(p)));
      t->setItem(row, 3, centred_item(_format_trade_price_text(member(p, "volume"))));
      t->setItem(row, 4, centred_item(_format_trade_price_text(member(p, "price_open"))));
      t->setItem(row, 5, centred_item(_format_trade_price_text(member(p, "sl"))));
      // Has to follow the SL item set just before, which would otherwise overwrite the mark.
      _show_stop_mark(row, ticket, member(p, "sl"));
      t->setItem(row, 6, centred_item(_format_trade_price_text(member(p, "tp"))));
      t->setItem(row, 7, centred_item(_format_trade_money_text(member(p, "swap"))));

      const Json& profit = member(p, "profit");
      const QString pl_text = _format_trade_money_text(profit);
      // Stays empty for a profit that is zero, missing or not finite, so that such a row counts as
      // neither gain nor loss.
      std::optional<bool> positive;
      if (const std::optional<double> v = trade_value_number(profit); v && std::isfinite(*v) && *v != 0.0)
        positive = *v > 0.0;
      const TradeCellColors colors = _trade_pl_cell_colors(positive, _light);
      QTableWidgetItem* pl = centred_item(pl_text);
      QFont bold = pl->font();
      bold.setBold(true);
      pl->setFont(bold);
      if (colors.fg) pl->setForeground(*colors.fg);
      t->setItem(row, PL_COLUMN, pl);
      t->setCellWidget(row, PL_COLUMN,
                       _make_trade_table_cell_widget(pl_text, QStringLiteral("center"), colors.fg, true));

      // Uses the same member and fallback as the sort, so the times shown agree with the order of
      // the rows.
      t->setItem(row, 9, centred_item(_format_trade_cell_time_text(member_or(p, "time_update", "time"))));
      // A symbol of "-" stands for none; the close gets the raw text.
      const QString close_symbol = member(p, "symbol").is_string()
                                       ? QString::fromStdString(member(p, "symbol").get<std::string>())
                                       : QString();
      // A ticket whose close is still under way gets a busy button again, so rebuilding the rows
      // does not allow a second request.
      t->setCellWidget(row, ACTION_COLUMN,
                       _make_live_trades_close_cell(ticket, close_symbol, snap.close_inflight.contains(ticket)));
      ++row;
    }
  }
  // Runs after the rows are filled, since the column fit has to see their texts.
  _refresh_live_trades_layout();
  if (!snap.connected)
    _live_trades_hint->setText(QStringLiteral("Select a Trade Account from the Accounts tab and wait for -> Connected."));
  else
    _live_trades_hint->setText(_build_live_trades_summary_line(positions, snap.pending_orders, snap.account_info,
                                                               snap.last_update_ms, snap.account_info_last_update_ms));
}

// Restores the table's sizes and scroll settings after a rebuild. The P/L column may be wider than
// its base width but not narrower: 300 stays 300, while 180 or 0 becomes 220.
void LiveTradesPanel::_refresh_live_trades_layout() {
  QTableWidget* t = _live_trades_table;
  int pl_width = t->columnWidth(PL_COLUMN);
  if (pl_width <= 0) pl_width = PL_WIDTH;
  pl_width = std::max(pl_width, PL_WIDTH);
  _best_fit_table_columns(t, {{PL_COLUMN, pl_width}}, {{ACTION_COLUMN, ACTION_MIN_WIDTH}});
  QHeaderView* rows = t->verticalHeader();
  // Row height can grow beyond 32 but does not fall below it, even if the header's default was
  // made smaller.
  rows->setDefaultSectionSize(std::max(rows->defaultSectionSize(), ROW_HEIGHT));
  t->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  t->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  t->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  t->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Applies only when the panel sits directly in a dock; under another parent the cast gives null
  // and no minimum is set.
  if (auto* dock = qobject_cast<QDockWidget*>(parentWidget())) dock->setMinimumSize(360, 210);
}

// Stores the flag before restyling, as close cells and P/L colours made by later refreshes read
// it. Buttons already in the table are found by object name, so that name must match the one given
// in _make_live_trades_close_cell.
void LiveTradesPanel::_apply_live_trades_theme(bool light) {
  _light = light;
  setStyleSheet(live_trades_frame_style_sheet(light));
  for (QPushButton* b : _live_trades_table->findChildren<QPushButton*>(QStringLiteral("liveTradesCloseBtn")))
    _style_live_close_button(b, light);
}

}  // namespace orvanta
