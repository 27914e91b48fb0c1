/*
 * Draws the closed trades as a table with a filter bar above and a hint line below, all rebuilt
 * from one state value. The constructor builds the widgets and forwards their signals; refresh()
 * then sorts the rows, empties the table and fills it again through _fill_trade_row and
 * _fill_partial_row. Both fillers leave a small map on the item in column 0, and row_meta() reads
 * it back to tell which trade or partial a table row stands for. Colours come from two places: the
 * style sheet set by _apply_trade_history_theme, and per-item colours chosen during refresh() from
 * the state's theme.
 */
#include "ui/history/trade_history_panel.h"

#include <algorithm>
#include <cmath>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "trading/money_management_rules.h"
#include "ui/history/history_values.h"
#include "ui/history/row_outline_table_widget.h"
#include "ui/history/trade_history_summary.h"
#include "ui/history/trade_history_table_model.h"
#include "ui/symbols/symbol_dock_row_widget.h"
#include "ui/trading/trade_table_format.h"
#include "ui/trading/trade_table_style.h"

namespace orvanta {

namespace {

// The table is created with this many columns, and the fill loops stop at it or at the end of the
// row's texts, whichever comes first. Adding a column means changing this together with
// _trade_history_column_defs().
constexpr int COLUMN_COUNT = 16;
// Written as HTML entities because the joined hint is shown as rich text, where a run of ordinary
// spaces would collapse into one.
const QString HINT_SEPARATOR = QStringLiteral("&nbsp;&nbsp;&nbsp;|&nbsp;&nbsp;&nbsp;");
// Shown from construction until the first refresh(), which replaces the hint text in each of its
// branches.
const QString TIP_TEXT = QStringLiteral(
    "Tip: click a header to add/toggle sorting. Ctrl+click removes that column from sorting. Click the Partials "
    "count to expand close details.");

// Per-item colours that the style sheet cannot give, since they depend on the row and column.
// base_hint is text instead of a QColor because it is pasted into the hint's HTML.
struct RefreshColours {
  QColor accent;
  QColor dim;
  QColor shade_odd;
  QColor shade_even;
  QString base_hint;
};

RefreshColours refresh_colours(bool light) {
  if (light) return {QColor("#7B4F00"), QColor("#5B6B81"), QColor("#E7F0FB"), QColor("#DDEAF8"), "#555555"};
  return {QColor("#FFD54A"), QColor("#AFC0D6"), QColor("#1C2A3D"), QColor("#22324A"), "#cfcfcf"};
}

// Looks a column up by key, so the code below does not depend on the order of the columns.
int column(const char* key) { return _trade_history_col_index(QString::fromLatin1(key)); }

// Turns an amount into a gain (true), a loss (false) or neither. Missing, non-finite and
// practically zero amounts give no sign: a rounding remainder such as 0.1 + 0.2 - 0.3, about
// 5.6e-17, is under the 1e-12 limit and is not coloured as a gain, while -2.5 gives false.
std::optional<bool> money_sign(const Json& value) {
  const std::optional<double> v = trade_value_number(value);
  if (!v || !std::isfinite(*v) || std::fabs(*v) < 1e-12) return std::nullopt;
  return *v > 0;
}

const Json& member(const Json& object, const char* key) { return mm_member(object, key); }

// A value that is not a string gives an empty tooltip; the type check comes first because
// get<std::string>() throws on other JSON types.
QString tooltip_member(const Json& row, const char* key) {
  const Json& v = member(row, key);
  return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

// Any key other than "tp" and "sl" is described as a manual close, so a new status kind needs its
// own branch here.
QString status_tooltip(const QString& key) {
  if (key == QLatin1String("tp")) return QStringLiteral("Closed by Take Profit");
  if (key == QLatin1String("sl")) return QStringLiteral("Closed by Stop Loss");
  return QStringLiteral("Closed manually");
}

// Makes a read-only item aligned by its column's definition. The caller must pass a column index
// that exists in _trade_history_column_defs(), and owns the item until setItem() hands it to the
// table.
QTableWidgetItem* make_item(const QString& text, int c) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  const bool centred = _trade_history_column_defs()[static_cast<std::size_t>(c)].centred;
  item->setTextAlignment((centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
  return item;
}

// Sets both flags at once, so a later call replaces the earlier style: a partial row's italic is
// dropped again when its profit cell is made bold.
void set_font_flags(QTableWidgetItem* item, bool bold, bool italic) {
  QFont f = item->font();
  f.setBold(bold);
  f.setItalic(italic);
  item->setFont(f);
}

// The style sheet's cell rule hides the items' own backgrounds, so the
// partial rows' shades are filled here before the cell is drawn.
class ShadedCellDelegate : public NoNativeSelectionItemDelegate {
 public:
  using NoNativeSelectionItemDelegate::NoNativeSelectionItemDelegate;
  // The fill must come before the base class paints, or it would cover the cell's text. Items
  // without a background of their own, such as those of the trade rows, skip the fill.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.canConvert<QBrush>()) {
      const QBrush brush = background.value<QBrush>();
      if (brush.style() != Qt::NoBrush) painter->fillRect(option.rect, brush);
    }
    NoNativeSelectionItemDelegate::paint(painter, option, index);
  }
};

}  // namespace

// Builds the bar, the table and the hint, then connects the signals last. Filling the combo box
// and setting the spin box already change their values, so connecting earlier would emit
// range_changed and rr_candles_changed during construction.
TradeHistoryPanel::TradeHistoryPanel(int rr_candles, QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("tradeHistoryFrame"));
  setFrameShape(QFrame::NoFrame);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 10);
  layout->setSpacing(6);

  auto* bar = new QHBoxLayout();
  bar->setContentsMargins(0, 0, 0, 0);
  bar->setSpacing(8);
  bar->addWidget(new QLabel(QStringLiteral("Range"), this));
  _trade_history_range_combo = new QComboBox(this);
  _trade_history_range_combo->setObjectName(QStringLiteral("tradeHistoryRangeCombo"));
  // The second text is the key stored as item data. The keys match TradeHistoryRanges::presets();
  // a key missing there is loaded back from the preferences as "today".
  const std::pair<const char*, const char*> presets[] = {
      {"Today", "today"},         {"Yesterday", "yesterday"},   {"Last 7 Days", "7d"}, {"Last 30 Days", "30d"},
      {"This Month", "this_month"}, {"Previous Month", "prev_month"}, {"Custom", "custom"}};
  for (const auto& [text, data] : presets) {
    _trade_history_range_combo->addItem(QString::fromLatin1(text), QString::fromLatin1(data));
  }
  bar->addWidget(_trade_history_range_combo);
  auto make_date = [this] {
    auto* edit = new QDateEdit(this);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return edit;
  };
  bar->addWidget(new QLabel(QStringLiteral("From"), this));
  _trade_history_from_edit = make_date();
  bar->addWidget(_trade_history_from_edit);
  bar->addWidget(new QLabel(QStringLiteral("To"), this));
  _trade_history_to_edit = make_date();
  bar->addWidget(_trade_history_to_edit);
  _trade_history_refresh_btn = new QPushButton(QStringLiteral("Refresh"), this);
  _trade_history_refresh_btn->setCursor(Qt::PointingHandCursor);
  bar->addWidget(_trade_history_refresh_btn);
  bar->addSpacing(20);
  _trade_history_status = new QLabel(QString(), this);
  _trade_history_status->setObjectName(QStringLiteral("tradeHistoryStatus"));
  _trade_history_status->setWordWrap(true);
  bar->addWidget(_trade_history_status, 1);
  _trade_history_show_on_chart_check = new QCheckBox(QStringLiteral("Show history on chart"), this);
  _trade_history_show_on_chart_check->setObjectName(QStringLiteral("tradeHistoryShowOnChartCheck"));
  _trade_history_show_on_chart_check->setChecked(false);
  bar->addWidget(_trade_history_show_on_chart_check);
  _trade_history_rr_candles_label = new QLabel(QStringLiteral("RR Candles"), this);
  _trade_history_rr_candles_label->setObjectName(QStringLiteral("tradeHistoryRrCandlesLabel"));
  bar->addWidget(_trade_history_rr_candles_label);
  _trade_history_rr_candles_spin = new QSpinBox(this);
  _trade_history_rr_candles_spin->setObjectName(QStringLiteral("tradeHistoryRrCandlesSpin"));
  // The range has to be set before the value: a spin box starts with a maximum of 99, so a stored
  // 200 would otherwise be cut to 99.
  _trade_history_rr_candles_spin->setRange(1, 500);
  _trade_history_rr_candles_spin->setValue(std::max(1, rr_candles));
  // Without this, typing 120 would emit rr_candles_changed for 1, 12 and 120; now the value is
  // reported once the edit is finished.
  _trade_history_rr_candles_spin->setKeyboardTracking(false);
  _trade_history_rr_candles_spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  _trade_history_rr_candles_spin->setFixedWidth(72);
  _trade_history_rr_candles_spin->setToolTip(
      QStringLiteral("How many candles wide the history RR overlay should be."));
  bar->addWidget(_trade_history_rr_candles_spin);
  bar->addStretch(1);
  layout->addLayout(bar);

  auto* t = new RowOutlineTableWidget(0, COLUMN_COUNT, this);
  _trade_history_table = t;
  t->setObjectName(QStringLiteral("tradeHistoryTable"));
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Qt's own selection is off. The chosen trade is marked by the outline row that refresh() sets,
  // so clicks do not leave a highlight behind.
  t->setSelectionMode(QAbstractItemView::NoSelection);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setFocusPolicy(Qt::NoFocus);
  t->viewport()->setFocusPolicy(Qt::NoFocus);
  t->setTabKeyNavigation(false);
  t->setAlternatingRowColors(false);
  t->setShowGrid(false);
  t->verticalHeader()->setVisible(false);
  t->verticalHeader()->setDefaultSectionSize(24);
  t->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  t->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  t->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  t->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  t->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
  // A view does not take ownership of its delegate, so the table is passed as parent to have it
  // deleted along with the table.
  t->setItemDelegate(new ShadedCellDelegate(t));
  QHeaderView* header = t->horizontalHeader();
  header->setSectionsClickable(true);
  header->setStretchLastSection(false);
  const int comment = column("comment");
  // The columns follow their contents, and the comment column takes the width that is left over.
  for (int c = 0; c < COLUMN_COUNT; ++c) {
    header->setSectionResizeMode(c, c == comment ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
  }
  layout->addWidget(t, 1);

  _trade_history_hint = new QLabel(TIP_TEXT, this);
  _trade_history_hint->setObjectName(QStringLiteral("tradeHistoryHint"));
  _trade_history_hint->setWordWrap(true);
  layout->addWidget(_trade_history_hint);

  _update_trade_history_header_labels(Json::array());

  connect(_trade_history_range_combo, &QComboBox::currentIndexChanged, this, &TradeHistoryPanel::range_changed);
  // Both date edits raise the same signal without the date, so a receiver reads from_edit() and
  // to_edit() itself. dateChanged also fires when code sets a different date, so block the edit's
  // signals where that should not count as a user edit.
  connect(_trade_history_from_edit, &QDateEdit::dateChanged, this, [this] { emit datetime_edited(); });
  connect(_trade_history_to_edit, &QDateEdit::dateChanged, this, [this] { emit datetime_edited(); });
  connect(_trade_history_refresh_btn, &QPushButton::clicked, this, [this] { emit refresh_clicked(); });
  connect(header, &QHeaderView::sectionClicked, this, &TradeHistoryPanel::header_clicked);
  // The row passed on is a table row, which counts expanded partial rows too. Use row_meta() to
  // find the trade instead of indexing the state's rows with it.
  connect(t, &QTableWidget::cellClicked, this, &TradeHistoryPanel::cell_clicked);
  connect(_trade_history_show_on_chart_check, &QCheckBox::toggled, this, &TradeHistoryPanel::show_on_chart_toggled);
  connect(_trade_history_rr_candles_spin, &QSpinBox::valueChanged, this, &TradeHistoryPanel::rr_candles_changed);
}

void TradeHistoryPanel::_update_trade_history_header_labels(const Json& sort_specs) {
  _trade_history_table->setHorizontalHeaderLabels(_trade_history_header_labels(sort_specs));
}

// Reads the map the fill methods stored under Qt::UserRole in column 0 and turns it into JSON. A
// missing item or data of another type gives null, so callers must check for that before reading
// members. The two partial keys are copied only when present: partial_count marks a trade row,
// partial_index a partial row.
Json TradeHistoryPanel::row_meta(int row) const {
  QTableWidgetItem* item = _trade_history_table->item(row, 0);
  if (!item) return nullptr;
  const QVariant data = item->data(Qt::UserRole);
  if (data.typeId() != QMetaType::QVariantMap) return nullptr;
  const QVariantMap map = data.toMap();
  Json meta = Json::object();
  meta["row_kind"] = map.value(QStringLiteral("row_kind")).toString().toStdString();
  meta["trade_id"] = map.value(QStringLiteral("trade_id")).toLongLong();
  if (map.contains(QStringLiteral("partial_count"))) {
    meta["partial_count"] = map.value(QStringLiteral("partial_count")).toLongLong();
  }
  if (map.contains(QStringLiteral("partial_index"))) {
    meta["partial_index"] = map.value(QStringLiteral("partial_index")).toLongLong();
  }
  return meta;
}

// Fills table row r, which must already be inserted, with one trade. Each cell starts as a plain
// item, and the branches add colour, font and tooltip for the columns that need them; columns
// without a branch keep the style sheet's colour.
void TradeHistoryPanel::_fill_trade_row(int r, const Json& row, bool expanded, bool light) {
  const RefreshColours colours = refresh_colours(light);
  const QStringList texts = _trade_history_trade_row_texts(row, expanded);
  const auto [kind, label] = _trade_history_status_info(row);
  const std::int64_t partials = _trade_history_partial_count(row);
  for (int c = 0; c < COLUMN_COUNT && c < texts.size(); ++c) {
    QTableWidgetItem* item = make_item(texts[c], c);
    if (c == column("profit")) {
      // The sign is taken from the row's numeric profit and not from the formatted cell text, so
      // the number format can change without affecting the colour.
      if (const auto fg = _trade_pl_cell_colors(money_sign(member(row, "profit")), light).fg) item->setForeground(*fg);
      set_font_flags(item, true, false);
    } else if (c == column("status")) {
      if (const auto fg = _trade_hit_row_background(kind, light)) item->setForeground(*fg);
      // The tooltip is chosen by the status kind, not by the label shown in the cell.
      item->setToolTip(status_tooltip(kind));
    } else if (c == column("partial_count") && partials > 0) {
      item->setForeground(colours.accent);
      set_font_flags(item, true, false);
      item->setToolTip(QStringLiteral("Click to expand partial-close details"));
    } else if (c == column("sl_histogram") || c == column("tp_histogram")) {
      const bool sl = c == column("sl_histogram");
      item->setToolTip(tooltip_member(row, sl ? "sl_histogram_tooltip" : "tp_histogram_tooltip"));
      // An empty text or "(0)" means there is nothing to point out, so the cell keeps the normal
      // text colour.
      if (!texts[c].isEmpty() && texts[c] != QLatin1String("(0)")) item->setForeground(colours.accent);
    }
    // Only column 0 carries the row's identity. The keys written here must stay in step with the
    // ones row_meta() reads.
    if (c == 0) {
      QVariantMap meta;
      meta.insert(QStringLiteral("row_kind"), QStringLiteral("trade"));
      meta.insert(QStringLiteral("trade_id"), static_cast<qlonglong>(_trade_history_row_id(row)));
      meta.insert(QStringLiteral("partial_count"), static_cast<qlonglong>(partials));
      item->setData(Qt::UserRole, meta);
    }
    _trade_history_table->setItem(r, c, item);
  }
  _trade_history_table->setRowHeight(r, ROW_HEIGHT_TRADE);
}

// Fills one partial close beneath its trade. The index starts at 1, so the first partial gets the
// odd shade, the second the even one. Every cell is first made dim and italic; the branches then
// override single columns, which is why they must come after the defaults.
void TradeHistoryPanel::_fill_partial_row(int r, const Json& row, const Json& record, int index, bool light) {
  const RefreshColours colours = refresh_colours(light);
  const QStringList texts = _trade_history_partial_row_texts(row, record, index);
  const QColor shade = index % 2 == 1 ? colours.shade_odd : colours.shade_even;
  const QString kind = _trade_history_partial_status_info(record).first;
  for (int c = 0; c < COLUMN_COUNT && c < texts.size(); ++c) {
    QTableWidgetItem* item = make_item(texts[c], c);
    item->setBackground(shade);
    item->setForeground(colours.dim);
    set_font_flags(item, false, true);
    if (c == column("profit")) {
      const auto fg = _trade_pl_cell_colors(money_sign(member(record, "profit")), light).fg;
      // Without a gain or loss colour the profit falls back to the table's normal text colour, as
      // it would otherwise keep the dim colour set above.
      item->setForeground(fg ? *fg : _trade_history_table->palette().color(QPalette::Text));
      set_font_flags(item, true, false);
    } else if (c == column("status")) {
      if (const auto fg = _trade_hit_row_background(kind, light)) item->setForeground(*fg);
    } else if (c == 0 || c == column("partial_count")) {
      item->setForeground(colours.accent);
      set_font_flags(item, true, false);
    }
    if (c == 0) {
      QVariantMap meta;
      meta.insert(QStringLiteral("row_kind"), QStringLiteral("partial"));
      // The id is that of the parent trade, so a click on a partial row still leads to its trade;
      // partial_index tells the partials apart.
      meta.insert(QStringLiteral("trade_id"), static_cast<qlonglong>(_trade_history_row_id(row)));
      meta.insert(QStringLiteral("partial_index"), index);
      item->setData(Qt::UserRole, meta);
    }
    _trade_history_table->setItem(r, c, item);
  }
  _trade_history_table->setRowHeight(r, ROW_HEIGHT_PARTIAL);
}

// Redraws everything from the state and keeps no copy of it, so each call must pass the complete
// state. Rows are drawn while loading and after an error too, so the earlier list stays visible
// with a status that explains it; only a missing connection leaves the table empty.
void TradeHistoryPanel::refresh(const TradeHistoryViewState& state) {
  const bool light = trade_theme_is_light(state.theme);
  _update_trade_history_header_labels(state.sort_specs);
  Json sorted = Json::array();
  // A failing sort gives an empty list instead of an exception, so the rest of the panel is still
  // updated. The status then counts 0 trades.
  try {
    sorted = _sorted_trade_history_rows(state.rows, state.sort_specs);
  } catch (...) {
    sorted = Json::array();
  }

  QString status;
  // The first matching case wins: a reload after a failed one shows the loading text even if
  // last_error is still set.
  if (!state.connected) {
    status = QStringLiteral("Not connected to a Trade Account.");
  } else if (state.inflight) {
    status = QStringLiteral("Loading closed trades from history...");
  } else if (!state.last_error.isEmpty()) {
    status = QStringLiteral("Refresh failed: ") + state.last_error;
  } else {
    status = QStringLiteral("Showing ") + QString::number(sorted.size()) + QStringLiteral(" closed trade(s).");
  }
  _trade_history_status->setText(status);

  if (_trade_history_show_on_chart_check->isChecked() != state.show_on_chart) {
    // Setting the box from the state must not look like a user's click. Without the blocker this
    // would emit show_on_chart_toggled back to the receiver.
    const QSignalBlocker block(_trade_history_show_on_chart_check);
    _trade_history_show_on_chart_check->setChecked(state.show_on_chart);
  }

  RowOutlineTableWidget* t = _trade_history_table;
  // Painting is held back while rows are removed and inserted, so the half-filled table is not
  // drawn. It must be switched on again below, which is why errors from single rows are caught
  // inside the loop.
  t->setUpdatesEnabled(false);
  // Deletes the old items as well, so item pointers and row numbers taken before a refresh are no
  // longer valid.
  t->setRowCount(0);
  int outline = -1;
  if (state.connected) {
    for (const Json& row : sorted) {
      try {
        const std::int64_t id = _trade_history_row_id(row);
        // An id of 0 stands for a row without a usable id and is never expanded; otherwise all
        // such rows would open together. The set holds ids as decimal text, hence the conversion.
        const bool expanded = id != 0 && state.expanded_ids.contains(QString::number(id));
        const int r = t->rowCount();
        t->insertRow(r);
        _fill_trade_row(r, row, expanded, light);
        // Keeps the first row with the selected id. The table row is stored and not the position
        // in the sorted list, because partial rows shift it: if the first trade has 3 partials
        // open, the second trade sits in row 4, not 1.
        if (state.selected_trade_id > 0 && id == state.selected_trade_id && outline < 0) outline = r;
        const Json& partials = member(row, "partials");
        // The array check protects the loop below, since the count comes from a separate function
        // and does not prove the member is a list.
        if (expanded && _trade_history_partial_count(row) > 0 && partials.is_array()) {
          int index = 0;
          for (const Json& record : partials) {
            ++index;
            const int pr = t->rowCount();
            t->insertRow(pr);
            _fill_partial_row(pr, row, record, index, light);
          }
        }
      } catch (...) {
        // A row that cannot be shown is left out.
      }
    }
  }
  // Set after the rows are in place, since the index refers to the new table. It is -1 when no
  // trade is selected, the trade is not in the list or there is no connection.
  t->set_outline_row(outline);
  t->setUpdatesEnabled(true);
  try {
    _refresh_trade_history_layout();
  } catch (...) {
  }

  if (!state.connected) {
    // The text format is set along with each text because the label switches between plain
    // messages and HTML from _hint_html().
    _trade_history_hint->setTextFormat(Qt::PlainText);
    _trade_history_hint->setText(QStringLiteral("Select a Trade Account from the Accounts tab and wait for -> Connected."));
  } else if (!state.last_error.isEmpty()) {
    _trade_history_hint->setTextFormat(Qt::PlainText);
    _trade_history_hint->setText(QStringLiteral("Try another date range or click Refresh."));
  } else {
    const QString html = _hint_html(state, sorted);
    if (html.isEmpty()) {
      _trade_history_hint->setTextFormat(Qt::PlainText);
      _trade_history_hint->setText(QStringLiteral("No closed trades found for the selected time range."));
    } else {
      _trade_history_hint->setTextFormat(Qt::RichText);
      _trade_history_hint->setText(html);
    }
  }
}

// Joins the summary, the range, the update time and the sort order into one HTML line, leaving out
// the parts that have no value. Each text is escaped before it goes into its span, so a "<" in it
// is shown and not read as a tag.
QString TradeHistoryPanel::_hint_html(const TradeHistoryViewState& state, const Json& sorted_rows) const {
  const RefreshColours colours = refresh_colours(trade_theme_is_light(state.theme));
  QStringList parts;
  try {
    // The part is appended only after every value has been read, so an exception on the way adds
    // nothing and the other parts still follow.
    const Json stats = TradeHistorySummary::_build_trade_history_summary_stats(sorted_rows);
    const QString text = QString::fromStdString(stats.value("text", std::string()));
    const QString colour = TradeHistorySummary::_trade_history_net_color(stats.value("net_total", Json(0.0)), state.theme);
    parts << QStringLiteral("<span style=\"color:%1; font-weight:700;\">%2</span>").arg(colour, text.toHtmlEscaped());
  } catch (...) {
    // A failed summary leaves its part out.
  }
  auto dim = [&](const QString& text) {
    return QStringLiteral("<span style=\"color:%1;\">%2</span>").arg(colours.base_hint, text.toHtmlEscaped());
  };
  if (!state.last_range_text.isEmpty()) parts << dim(QStringLiteral("Range ") + state.last_range_text);
  if (state.last_update_ms > 0) {
    // The time is in the computer's local time zone.
    const QString time = QDateTime::fromMSecsSinceEpoch(state.last_update_ms, Qt::LocalTime).toString("HH:mm:ss");
    parts << dim(QStringLiteral("Updated ") + time);
  }
  const QString sort = _trade_history_sort_hint(state.sort_specs);
  if (!sort.isEmpty()) parts << dim(sort);
  return parts.join(HINT_SEPARATOR);
}

// Fits the column widths to the new contents, so refresh() calls it after the rows are filled. It
// can be called repeatedly.
void TradeHistoryPanel::_refresh_trade_history_layout() {
  RowOutlineTableWidget* t = _trade_history_table;
  QHash<int, int> mins;
  const auto& columns = _trade_history_column_defs();
  for (int c = 0; c < static_cast<int>(columns.size()); ++c) mins.insert(c, columns[static_cast<std::size_t>(c)].min_width);
  const int pl = column("profit");
  QHash<int, int> fixed;
  // The profit column keeps its present width but never less than 96 pixels: 80 becomes 96, and
  // 130 stays 130.
  fixed.insert(pl, std::max(96, t->columnWidth(pl)));
  _best_fit_table_columns(t, fixed, mins);
  QHeaderView* header = t->horizontalHeader();
  header->setSectionResizeMode(column("comment"), QHeaderView::Stretch);
  header->setStretchLastSection(true);
  t->verticalHeader()->setDefaultSectionSize(std::max(28, t->verticalHeader()->defaultSectionSize()));
  t->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  t->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  t->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  t->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Looks upwards for the nearest dock and gives it a minimum size. Doing this here and not in the
  // constructor lets it work when the panel is put into a dock later; without a dock nothing
  // happens.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* dock = qobject_cast<QDockWidget*>(w)) {
      dock->setMinimumSize(980, 260);
      break;
    }
  }
}

// Rebuilds the whole style sheet and the outline colour. Colours already set on table items are
// not touched, so a theme change also needs a refresh() with the new theme to recolour the rows.
void TradeHistoryPanel::_apply_trade_history_theme(bool light) {
  const QString border = light ? "rgba(0,0,0,46)" : "rgba(255,213,74,140)";
  const QString text = light ? "#111111" : "#f3f3f3";
  const QString sub = light ? "#555555" : "#cfcfcf";
  const QString grid = light ? "rgba(0,0,0,18)" : "rgba(255,213,74,35)";
  const QString header_bg = light ? "rgba(0,0,0,8)" : "rgba(255,255,255,8)";
  const QString accent = light ? "#2563EB" : "#FFD54A";
  const QString outline = light ? "#9CA3AF" : "#FFD54A";
  QString css;
  // The rules select widgets by object name, so the names set in the constructor must stay the
  // same as the ones used here.
  css += QStringLiteral("QFrame#tradeHistoryFrame { background: transparent; border: 1px solid %1; border-radius: 10px; }\n").arg(border);
  css += QStringLiteral("QLabel#tradeHistoryStatus, QLabel#tradeHistoryHint { color: %1; }\n").arg(sub);
  css += QStringLiteral("QLabel#tradeHistoryRrCandlesLabel { color: %1; font-weight: 600; }\n").arg(sub);
  css += QStringLiteral(
             "QCheckBox#tradeHistoryShowOnChartCheck { color: %1; font-weight: 600; padding-left: 4px; }\n"
             "QCheckBox#tradeHistoryShowOnChartCheck::indicator { width: 16px; height: 16px; border-radius: 4px; "
             "border: 1px solid %2; background: transparent; }\n"
             "QCheckBox#tradeHistoryShowOnChartCheck::indicator:checked { background: %3; border: 1px solid %3; }\n")
             .arg(text, border, accent);
  css += QStringLiteral(
             "QSpinBox#tradeHistoryRrCandlesSpin { color: %1; background: %2; border: 1px solid %3; border-radius: 6px; "
             "padding: 2px 6px; }\n"
             "QSpinBox#tradeHistoryRrCandlesSpin::up-button, QSpinBox#tradeHistoryRrCandlesSpin::down-button { "
             "width: 16px; border: none; background: transparent; }\n")
             .arg(text, header_bg, border);
  css += QStringLiteral(
             "QTableWidget#tradeHistoryTable { border: none; background: transparent; color: %1; outline: none; "
             "selection-background-color: transparent; }\n"
             "QTableWidget#tradeHistoryTable::item { padding: 4px 6px; border-bottom: 1px solid %2; }\n"
             "QTableWidget#tradeHistoryTable::item:selected, QTableWidget#tradeHistoryTable::item:hover { "
             "background: transparent; }\n"
             "QTableWidget#tradeHistoryTable QHeaderView, QTableWidget#tradeHistoryTable QTableCornerButton::section { "
             "background: transparent; }\n"
             "QTableWidget#tradeHistoryTable QHeaderView::section { color: %1; background: %3; padding: 4px 6px; "
             "border: none; border-bottom: 1px solid %2; }\n")
             .arg(text, grid, header_bg);
  setStyleSheet(css);
  // The outline colour is handed to the table directly, as it is not part of the style sheet.
  _trade_history_table->set_selection_outline_color(QColor(outline));
}

}  // namespace orvanta
