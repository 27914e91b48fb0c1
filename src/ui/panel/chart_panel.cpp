/*
 * Builds the panel around a native chart view and keeps its floating pieces in place. The
 * constructor lays the header, bottom bar, trade bar, badges and full loading cover on one
 * overlay, with a transparent placeholder where the chart goes. ensure_chart_body later swaps in
 * the real view and hands it the state gathered until then. The panel filters the overlay's
 * events, and a resize there runs the placing methods in order. They build on each other: the
 * trade bar is placed from the header's height, the live badge from the trade bar, and the
 * countdown after the badge.
 */
#include "ui/panel/chart_panel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QSet>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "charting/native/chart_factory.h"
#include "charting/view/native_chart_bridge.h"
#include "charting/view/native_chart_view.h"
#include "core/app_config.h"
#include "core/settings_file.h"
#include "ui/panel/candle_countdown.h"
#include "ui/panel/chart_panel_load_link.h"
#include "ui/panel/chart_panel_price_scale_toggle.h"
#include "ui/panel/chart_panel_view_calls.h"
#include "ui/panel/live_feed_badge.h"
#include "ui/panel/overlay_stacking.h"
#include "ui/panel/trade_bar.h"
#include "widgets/better_combo_box.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// Serves until _apply_styles fixes the header to this height; most placing code then reads the
// header's own height instead.
constexpr int HEADER_HEIGHT = 28;

// Runs one optional step; a failing step is skipped.
void setup_picker_combo(BetterComboBox* combo, int min_width, int max_width) {
  // Editable only to get a line edit, which can centre the shown text. Read-only stops typing into
  // it, and NoInsert keeps the list as it was filled.
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  if (QLineEdit* edit = combo->lineEdit()) {
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignCenter);
  }
  combo->setMinimumWidth(min_width);
  combo->setMaximumWidth(max_width);
}

}  // namespace

// Only the input is normalised, so a table name must be upper case to be found: " m5 " is looked
// up as "M5". An unknown or empty code counts as 1 minute instead of failing.
int ChartPanel::tf_to_minutes(const QString& code) {
  const QString key = code.trimmed().toUpper();
  for (const auto& [name, minutes] : TF_TO_MINUTES) {
    if (name == key) return minutes;
  }
  return 1;
}

// The state before any setting is known: sessions and separators off, times shown. "times" and
// "colors" start as empty objects, not null, so a reader can look up keys in them at once.
Json initial_sessions_config() {
  return Json{{"enabled", false},
              {"separators", {{"day", false}, {"week", false}, {"month", false}}},
              {"times", Json::object()},
              {"colors", Json::object()},
              {"show_times", true},
              {"base_tz", "fixed:+03:30"}};
}

// ---- construction ----------------------------------------------------------------

ChartPanel::ChartPanel(const QStringList& symbols, ChangeCallback on_change, QWidget* parent, bool defer_view)
    : QWidget(parent), _on_change(std::move(on_change)), _defer_view(defer_view) {
  // 1. identity and fields
  setObjectName(QStringLiteral("chartPanelRoot"));
  // qApp is null when no application object exists; the field then keeps its initial value.
  if (qApp) _seen_app_theme = qApp->property("theme").toString();
  _load_link = std::make_unique<ChartPanelLoadLink>(*this);

  // 2. selectors
  symbol_combo = new BetterComboBox(this);
  setup_picker_combo(symbol_combo, 78, 160);
  tf_combo = new BetterComboBox(this);
  setup_picker_combo(tf_combo, 54, 67);
  tf_combo->addItems(TF_OPTIONS);
  tf_combo->setCurrentIndex(0);

  // 3. header buttons
  reset_view_btn = _mk_top_btn(QStringLiteral("view"), QStringLiteral("Reset View"), [this] { _on_reset_view(); });
  clear_all_btn = _mk_top_btn(QStringLiteral("clear"), QStringLiteral("Clear All"), [this] { _on_clear_all(); });
  load_data_btn = _mk_top_btn(QStringLiteral("reload"), QStringLiteral("Reload Data"), [this] { _on_load_data(); });
  sync_btn = _mk_top_btn(QStringLiteral("sync"), QStringLiteral("Sync Tools"), nullptr);
  sync_btn->setCheckable(true);
  // Checked before the connect below, so this first state does not run _on_sync_tools_toggled; the
  // matching field is set by hand instead.
  sync_btn->setChecked(true);
  connect(sync_btn, &QToolButton::toggled, this, [this](bool on) { _on_sync_tools_toggled(on); });
  _sync_tools_enabled = true;
  alerts_btn = _mk_top_btn(QStringLiteral("alert"), QStringLiteral("Alerts"), [this] { _on_alerts(); });
  props_btn = _mk_top_btn(QStringLiteral("properties"), QStringLiteral("Properties"), [this] { _on_properties(); });
  tools_toggle = _mk_top_btn(QStringLiteral("toggle"), QStringLiteral("Toggle Tools"), [this] { _toggle_tools(); });

  // 4. the price-scale switch (the hidden header toggles are made when asked for)
  price_scale_toggle = new PriceScaleToggle();
  price_scale_toggle->setToolTip(QStringLiteral("Price Scale"));
  connect(price_scale_toggle, &QAbstractButton::toggled, this, [this](bool on) { _on_price_scale_toggled(on); });

  // 5. bottom bar and the sessions configuration
  _bottom_bar = new QWidget();
  _bottom_bar->setObjectName(QStringLiteral("chartBottomBar"));
  _bottom_bar->setAttribute(Qt::WA_StyledBackground, true);
  {
    auto* lay = new QHBoxLayout(_bottom_bar);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(4);
    lay->addStretch(1);
    _btn_S = _mk_text_toggle_btn(QStringLiteral("S"), QStringLiteral("Sessions"));
    _btn_D = _mk_text_toggle_btn(QStringLiteral("D"), QStringLiteral("Day"));
    _btn_W = _mk_text_toggle_btn(QStringLiteral("W"), QStringLiteral("Week"));
    for (QToolButton* b : {_btn_S, _btn_D, _btn_W}) lay->addWidget(b);
    // The switch and the three buttons were created without a parent. Adding them to this layout
    // makes the bar their parent, which also deletes them.
    lay->addWidget(price_scale_toggle);
  }
  connect(_btn_S, &QToolButton::toggled, this, [this](bool on) { _on_sessions_toggled(on); });
  connect(_btn_D, &QToolButton::toggled, this, [this](bool on) { _on_day_sep_toggled(on); });
  connect(_btn_W, &QToolButton::toggled, this, [this](bool on) { _on_week_sep_toggled(on); });
  _sessions_settings = Json::object();
  _sessions_cfg = initial_sessions_config();

  // 6. header
  _header = new QWidget();
  _header->setObjectName(QStringLiteral("chartHeader"));
  _header->setAttribute(Qt::WA_StyledBackground, true);
  {
    // The selectors and buttons were created as children of the panel; adding them here moves them
    // under the header, so they follow it when it is given to the overlay.
    auto* lay = new QHBoxLayout(_header);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    lay->addWidget(tools_toggle);
    lay->addWidget(symbol_combo);
    lay->addWidget(tf_combo);
    for (QToolButton* b : {reset_view_btn, clear_all_btn, load_data_btn, sync_btn, alerts_btn, props_btn}) {
      lay->addWidget(b);
    }
    lay->addStretch(1);
  }

  // 7. small loading label (a child of the panel, below the overlay)
  _loading = new QLabel(QStringLiteral("⏳ Loading..."), this);
  _loading->setObjectName(QStringLiteral("loadingLabel"));
  _loading->setTextFormat(Qt::PlainText);
  _loading->setStyleSheet(QStringLiteral("QLabel#loadingLabel { background: rgba(0,0,0,140); color: white; "
                                         "padding: 4px 8px; border-radius: 10px; font-size: 12px; }"));
  _loading->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  _loading->hide();

  // 8. overlay with the placeholder body; header and bottom bar on it
  _overlay = new QWidget(this);
  _overlay->setObjectName(QStringLiteral("chartOverlay"));
  _overlay->setAttribute(Qt::WA_StyledBackground, true);
  _overlay_layout = new QVBoxLayout(_overlay);
  // The header floats over the layout instead of being an item in it, so this top margin is what
  // keeps the chart from lying beneath it.
  _overlay_layout->setContentsMargins(0, HEADER_HEIGHT, 0, 0);
  _overlay_layout->setSpacing(0);
  _body_placeholder = new QWidget(_overlay);
  _body_placeholder->setObjectName(QStringLiteral("chartBodyPlaceholder"));
  _body_placeholder->setAttribute(Qt::WA_StyledBackground, true);
  _body_placeholder->setStyleSheet(
      QStringLiteral("QWidget#chartBodyPlaceholder { background: transparent; border: none; }"));
  _overlay_layout->addWidget(_body_placeholder, 1);
  // setParent hides a widget, so both need the show() below. They stay outside the overlay's
  // layout and are placed by hand.
  _header->setParent(_overlay);
  _bottom_bar->setParent(_overlay);
  _header->show();
  _bottom_bar->show();
  _header->raise();
  _bottom_bar->raise();

  // 9. theme mode, trade bar
  guarded([&] {
    // Trimmed and lowered, so " Light " still selects light; an empty or unknown value gives dark.
    const QString stored = get_theme_mode().trimmed().toLower();
    _theme_mode = stored == QLatin1String("light") ? QStringLiteral("light") : QStringLiteral("dark");
  });
  _trade_panel = new TradeBar(_overlay);
  _trade_collapsed = false;
  _trade_type = QStringLiteral("market");
  connect(_trade_panel->toggle_btn, &QToolButton::clicked, this,
          [this] { guarded([&] { _set_trade_collapsed(!_trade_collapsed, true); }); });
  _wire_trade_bar();
  _position_trade_panel();
  _trade_panel->raise();

  // 10. live badge, countdown, first badge reset
  _live_feed_status = new LiveFeedBadge(_overlay);
  _candle_close_status = new CandleCountdown(_overlay);
  _candle_close_timer = new QTimer(this);
  // It fires once per start, so a running countdown needs a new start after each refresh.
  _candle_close_timer->setSingleShot(true);
  connect(_candle_close_timer, &QTimer::timeout, this,
          [this] { guarded([&] { _refresh_candle_close_status_countdown(); }); });
  guarded([&] { reset_live_feed_status(); });
  _position_live_feed_status();
  // The widget raised last lies on top: the countdown over the badge, and the loading cover,
  // raised further down, over both.
  _live_feed_status->raise();
  _candle_close_status->raise();
  guarded([&] { _update_trade_tool_visibility(); });

  // 11. full loading overlay
  _build_full_loading_overlay();
  _full_loading_overlay->raise();

  // 12. status toast: its timer now, its widgets when it first shows
  _status_toast_timer = new QTimer(this);
  _status_toast_timer->setSingleShot(true);
  connect(_status_toast_timer, &QTimer::timeout, this, [this] { guarded([&] { hide_status_toast(true); }); });

  // 13. event filters
  _overlay->installEventFilter(this);
  guarded([&] { _install_trade_panel_magic_cancel_filters(); });

  // 14. root layout
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(_overlay, 1);

  // 15. symbols; 16. change notifications only from now on
  set_symbols(symbols);
  connect(symbol_combo, &QComboBox::currentIndexChanged, this, [this](int) { _emit_change(); });
  connect(tf_combo, &QComboBox::currentIndexChanged, this, [this](int) { _emit_change(); });

  // 17. styles and the stored theme
  guarded([&] { _apply_styles(); });
  guarded([&] { _apply_toolbar_theme(); });
}

ChartPanel::~ChartPanel() {
  // The hidden toggles have no parent; nothing of theirs may call back into a
  // half-destroyed panel.
  for (const auto& b : _hidden_toggles) {
    // An entry is null for a toggle nobody asked for. The buttons are freed by their unique_ptr
    // members only after this body has run.
    if (b) b->disconnect(this);
  }
}

// Makes the toggle on first request and returns the same button from then on. The panel keeps
// ownership, so a caller must not delete it; a kind outside the four known ones gives null.
QToolButton* ChartPanel::hidden_toggle(int kind) {
  if (kind < HIDDEN_SESSIONS || kind > HIDDEN_MONTH_SEP) return nullptr;
  std::unique_ptr<QToolButton>& owner = _hidden_toggles[kind];
  if (owner) return owner.get();
  struct Face {
    const char* text;
    const char* tooltip;
  };
  static constexpr Face FACES[4] = {
      {"S", "Sessions"}, {"D", "Day Separators"}, {"W", "Week Separators"}, {"M", "Month Separators"}};
  // The factory gives the button no parent, which leaves the unique_ptr as its only owner. With a
  // parent as well it could be deleted twice.
  owner.reset(_mk_text_toggle_btn(QString::fromLatin1(FACES[kind].text), QString::fromLatin1(FACES[kind].tooltip)));
  QToolButton* b = owner.get();
  // Takes over the state set while there was no button. It is done before the connect, so
  // restoring it neither runs a handler nor emits hidden_toggle_toggled.
  b->setChecked(_hidden_toggle_on[kind]);
  guarded([&] { _style_hidden_toggle(b); });
  connect(b, &QToolButton::toggled, this, [this, kind](bool on) {
    switch (kind) {
      case HIDDEN_SESSIONS: _on_sessions_toggled(on); break;
      case HIDDEN_DAY_SEP: _on_day_sep_toggled(on); break;
      case HIDDEN_WEEK_SEP: _on_week_sep_toggled(on); break;
      // The range check at the top leaves only HIDDEN_MONTH_SEP for this branch.
      default: _on_month_sep_toggled(on); break;
    }
    // Sent after the handler, so listeners hear of the change once the panel has dealt with it.
    emit hidden_toggle_toggled(kind, on);
  });
  return b;
}

// Once the button exists its own state is the answer, since a click changes it directly; before
// that the stored flag stands in. A kind out of range reads as off.
bool ChartPanel::hidden_toggle_checked(int kind) const {
  if (kind < HIDDEN_SESSIONS || kind > HIDDEN_MONTH_SEP) return false;
  return _hidden_toggles[kind] ? _hidden_toggles[kind]->isChecked() : _hidden_toggle_on[kind];
}

// Stores the flag even without a button, so one made later starts in this state. An existing
// button is changed with its signals blocked: no handler runs and hidden_toggle_toggled is not
// emitted, so a caller must apply the effect itself.
void ChartPanel::set_hidden_toggle_checked(int kind, bool on) {
  if (kind < HIDDEN_SESSIONS || kind > HIDDEN_MONTH_SEP) return;
  _hidden_toggle_on[kind] = on;
  if (QToolButton* b = _hidden_toggles[kind].get()) {
    const QSignalBlocker block(b);
    b->setChecked(on);
  }
}

// Builds the cover once, hidden and in its loading look. The stretches above and below keep the
// message and reload button in the vertical middle. The error look is only prepared here as a
// second style sheet, so changing state means swapping the sheet, not rebuilding widgets.
void ChartPanel::_build_full_loading_overlay() {
  _full_loading_overlay = new QWidget(_overlay);
  _full_loading_overlay->setObjectName(QStringLiteral("fullLoadingOverlay"));
  _full_loading_overlay->setAttribute(Qt::WA_StyledBackground, true);
  auto* lay = new QVBoxLayout(_full_loading_overlay);
  lay->setContentsMargins(18, 18, 18, 18);
  lay->setSpacing(0);
  lay->addStretch(1);
  _full_loading = new QLabel(QStringLiteral("Loading …"), _full_loading_overlay);
  _full_loading->setObjectName(QStringLiteral("fullLoadingLabel"));
  _full_loading->setWordWrap(true);
  _full_loading->setAlignment(Qt::AlignCenter);
  // Plain text, so a message containing markup characters is shown literally.
  _full_loading->setTextFormat(Qt::PlainText);
  lay->addWidget(_full_loading);
  lay->addSpacing(14);
  _full_reload_btn = new QPushButton(QStringLiteral("Reload Data"), _full_loading_overlay);
  _full_reload_btn->setObjectName(QStringLiteral("fullLoadingReloadButton"));
  _full_reload_btn->setCursor(Qt::PointingHandCursor);
  connect(_full_reload_btn, &QPushButton::clicked, this, [this] { _on_load_data(); });
  lay->addWidget(_full_reload_btn, 0, Qt::AlignHCenter);
  lay->addStretch(1);

  const QString button = QStringLiteral(
      "QPushButton { background: rgba(255,255,255,26); color: white; border: 1px solid rgba(255,255,255,89); "
      "padding: 8px 14px; border-radius: 10px; font-size: 14px; }"
      "QPushButton:hover { background: rgba(255,255,255,41); }"
      "QPushButton:pressed { background: rgba(255,255,255,20); }");
  _overlay_style_loading =
      QStringLiteral("QWidget#fullLoadingOverlay { background: rgba(0,0,0,89); }"
                     "QLabel { color: white; font-size: 26px; font-weight: bold; background: transparent; }") +
      button;
  _overlay_style_error =
      QStringLiteral("QWidget#fullLoadingOverlay { background: rgba(120,0,0,115); }"
                     "QLabel { color: white; font-size: 24px; font-weight: bold; background: transparent; }") +
      button;
  _full_loading_overlay->setStyleSheet(_overlay_style_loading);
  _full_loading_overlay->hide();
}

// ---- chart body --------------------------------------------------------------------

bool ChartPanel::has_chart_body() const { return view != nullptr; }

// Creates the chart on first need and is cheap to call again: with a view present it returns true
// at once. If creation throws or yields null it returns false with the placeholder still in place,
// so a later call can try again.
bool ChartPanel::ensure_chart_body() {
  if (view) return true;
  std::unique_ptr<NativeChartView> created;
  try {
    created = create_chart_view();
  } catch (...) {
    return false;
  }
  if (!created) return false;
  // From here the view has no smart pointer. It must get the overlay as its parent, through the
  // layout or the fallbacks below, for Qt to delete it.
  view = created.release();
  try {
    _overlay_layout->insertWidget(0, view, 1);
  } catch (...) {
    view->setParent(_overlay);
  }
  if (view->parentWidget() != _overlay) view->setParent(_overlay);
  view->show();
  guarded([&] {
    if (_body_placeholder) {
      _overlay_layout->removeWidget(_body_placeholder);
      // Hidden at once because deleteLater only acts when control returns to the event loop. The
      // field is cleared so nothing reaches the dying widget.
      _body_placeholder->hide();
      _body_placeholder->deleteLater();
      _body_placeholder = nullptr;
    }
  });
  _wire_internal_view_signals();
  // From here on the new view receives what the panel collected while there was no chart: scale
  // switch, ids, symbol and timeframe, precision and sessions.
  guarded([&] { view->set_price_scale_visible(price_scale_toggle->isChecked()); });
  // The view is given a positive id: 0 or -3 becomes 1, while 7 stays 7.
  guarded([&] { view->set_chart_id(chart_id > 0 ? chart_id : 1); });
  guarded([&] { view->set_panel_id(_panel_id); });
  guarded([&] { view->set_context(symbol(), timeframe()); });
  guarded([&] {
    if (_pending_precision) view->set_price_precision(_pending_precision->first, _pending_precision->second);
  });
  guarded([&] { view->set_sessions_config(_sessions_cfg); });
  // The view joined the overlay last and so lies above its older siblings. These calls place the
  // floating widgets anew and bring them back over the chart.
  _position_bottom_bar();
  _position_trade_panel();
  _position_live_feed_status();
  _position_full_loading();
  if (_status_toast && _status_toast->isVisible()) _status_toast->raise();
  return true;
}

// Connects the view's signals to the panel once. Without the flag a second call would connect
// again, and each signal would then run its handler twice.
void ChartPanel::_wire_internal_view_signals() {
  if (_internal_view_signals_wired || !view) return;
  guarded([&] {
    NativeChartBridge* bridge = view->chart_bridge();
    if (bridge) {
      connect(bridge, &NativeChartBridge::reset_view_requested, this, [this] { guarded([&] { _on_reset_view(); }); });
      connect(bridge, &NativeChartBridge::timeframe_minutes_requested, this,
              [this](int minutes) { _on_timeframe_minutes_requested(minutes); });
      connect(bridge, &NativeChartBridge::trade_tool_mode_changed, this,
              [this](const QString& tool, bool active) { guarded([&] { _on_trade_tool_mode_changed(tool, active); }); });
      connect(bridge, &NativeChartBridge::replay_event, this,
              [this](const QString&, const QString&, const QString&, qint64) {
                // The event's details are ignored; any replay event just makes the panel follow
                // the cut.
                guarded([&] { _follow_replay_cut(true); });
              });
    }
    connect(view, &NativeChartView::reload_requested, this, [this] { _on_load_data(); });
  });
  _internal_view_signals_wired = true;
}

// The pointer stays owned by the panel and is valid only as long as the panel lives.
DpLoadPanel* ChartPanel::load_panel() { return _load_link.get(); }

// ---- button factories ----------------------------------------------------------------

QToolButton* ChartPanel::_mk_top_btn(const QString& icon_key, const QString& tooltip, std::function<void()> handler) {
  auto* b = new QToolButton(this);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setFixedSize(28, 28);
  b->setIconSize(QSize(16, 16));
  b->setToolTip(tooltip);
  // Only the key is stored; the button has no icon yet when it leaves this method.
  b->setProperty("iconName", icon_key);
  // An empty function is not connected, since calling one throws. The sync button uses this,
  // because it reports through toggled.
  if (handler) {
    connect(b, &QToolButton::clicked, this, [handler = std::move(handler)] { guarded(handler); });
  }
  return b;
}

QToolButton* ChartPanel::_mk_text_toggle_btn(const QString& text, const QString& tooltip) {
  // Made without a parent on purpose: the caller decides the owner, either the bottom bar's layout
  // or the unique_ptr in hidden_toggle.
  auto* b = new QToolButton();
  b->setCheckable(true);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setFixedSize(28, 28);
  b->setIconSize(QSize(16, 16));
  // A click then leaves the keyboard focus where it was.
  b->setFocusPolicy(Qt::NoFocus);
  b->setToolTip(tooltip);
  // The label holds at most two characters, so "Week" would show as "We"; blank text shows "?".
  const QString label = text.trimmed().left(2);
  b->setText(label.isEmpty() ? QStringLiteral("?") : label);
  return b;
}

// ---- event filter ------------------------------------------------------------------

bool ChartPanel::eventFilter(QObject* watched, QEvent* event) {
  try {
    // Follows a left-button drag over the trade bar while the magic button is checked. Entering or
    // moving with the button held sets the flag, and releasing it there cancels the magic trade. A
    // press followed by a release with no move between leaves the flag false, so a plain click
    // goes through as usual.
    if (_trade_panel && _is_trade_panel_related_object(watched)) {
      const QEvent::Type type = event->type();
      const bool magic_on = _trade_panel->magic_btn && _trade_panel->magic_btn->isChecked();
      if (type == QEvent::MouseButtonPress) {
        _magic_drag_over_trade_panel = false;
      } else if (type == QEvent::Enter || type == QEvent::MouseMove) {
        if (magic_on && (QApplication::mouseButtons() & Qt::LeftButton)) _magic_drag_over_trade_panel = true;
      } else if (type == QEvent::MouseButtonRelease) {
        const auto* me = static_cast<QMouseEvent*>(event);
        // Worked out before the flag is cleared on the next line. The flag is reset on every
        // release, so one drag cannot affect the next.
        const bool cancel = _magic_drag_over_trade_panel && magic_on && me->button() == Qt::LeftButton;
        _magic_drag_over_trade_panel = false;
        if (cancel) {
          _cancel_magic_trade_from_overlay_release();
          event->accept();
          // Stops the release here; the widget under the pointer does not see it.
          return true;
        }
      } else if (type == QEvent::Leave) {
        // With the button still held the flag survives, so a drag may cross from one part of the
        // trade bar to another.
        if (!(QApplication::mouseButtons() & Qt::LeftButton)) _magic_drag_over_trade_panel = false;
      }
    }
  } catch (...) {
  }
  // The overlay already has its new size when this event arrives. The header goes first because
  // the trade bar is placed below it; the trade bar's step in turn places the live badge.
  if (watched == _overlay && event->type() == QEvent::Resize) {
    _position_header();
    _position_bottom_bar();
    _position_trade_panel();
    guarded([&] { _reposition_loading(); });
    _position_full_loading();
    guarded([&] { _position_status_toast(); });
  }
  // A resize is only observed, never consumed, so the overlay's layout still gets it.
  return QWidget::eventFilter(watched, event);
}

// ---- geometry ----------------------------------------------------------------------

void ChartPanel::_position_header() {
  guarded([&] {
    if (!_header || !_overlay) return;
    // Only the width follows the overlay; the height is the header's own.
    _header->setGeometry(0, 0, _overlay->width(), _header->height());
  });
  guarded([&] { _update_overlay_content_margins(); });
  guarded([&] { _sync_native_tools_panel_anchor(); });
}

void ChartPanel::_update_overlay_content_margins() {
  if (!_overlay_layout) return;
  const int top = _header ? _header->height() : 0;
  _overlay_layout->setContentsMargins(0, top, 0, 0);
}

// Keeps the bar in the lower right corner, moved 62 px left and 40 px up while the price scale is
// on. In an 800 by 600 overlay, a bar of 140 by 28 goes to x = 800 - 140 - 3 - 62 - 10 = 585 and y
// = 600 - 28 - 3 - 40 = 529; with the scale off, to 647 and 569. In a tiny overlay it stops 3 px
// from the left and top edges.
void ChartPanel::_position_bottom_bar() {
  guarded([&] {
    if (!_bottom_bar || !_overlay) return;
    constexpr int m = 3;
    _bottom_bar->adjustSize();
    const QSize hint = _bottom_bar->sizeHint();
    const int w = hint.width();
    const int h = hint.height();
    const bool scale_on = price_scale_toggle && price_scale_toggle->isChecked();
    const int right_gutter = scale_on ? 62 : 0;
    const int bottom_gutter = scale_on ? 40 : 0;
    const int x = std::max(3, _overlay->width() - w - m - right_gutter - 10);
    const int y = std::max(3, _overlay->height() - h - m - bottom_gutter);
    _bottom_bar->setGeometry(x, y, w, h);
  });
}

void ChartPanel::_position_trade_panel() {
  guarded([&] {
    if (!_trade_panel || !_overlay) return;
    // Comes to 51; with a header of 28 the bar's top is at 34.
    const int x = 3 + 47 + 6 - 5;
    const int y = (_header ? _header->height() : HEADER_HEIGHT) + 6;
    _trade_panel->adjustSize();
    QSize hint = _trade_panel->sizeHint();
    int w = hint.isValid() ? hint.width() : 240;
    int h = hint.isValid() ? hint.height() : 72;
    // Shrinks the bar to what is left of the overlay: at 200 px wide, 200 - 51 - 3 = 146, so a 240
    // px bar becomes 146. At 54 px or less nothing remains, and the method returns with the old
    // geometry and stacking untouched.
    w = std::min(w, std::max(0, _overlay->width() - x - 3));
    h = std::min(h, std::max(0, _overlay->height() - y - 3));
    if (w <= 0 || h <= 0) return;
    _trade_panel->setGeometry(x, y, w, h);
    _trade_panel->raise();
    guarded([&] { _sync_native_tools_panel_anchor(); });
    guarded([&] { _position_trade_toggle_btn(); });
    // Has to follow setGeometry, because the badge takes its place from the trade bar's geometry.
    guarded([&] { _position_live_feed_status(); });
    // Raised after the trade bar so that it cannot cover them; the loading cover comes last and
    // lies over all three.
    if (_header) _header->raise();
    if (_bottom_bar) _bottom_bar->raise();
    if (_full_loading_overlay) _full_loading_overlay->raise();
  });
}

void ChartPanel::_position_live_feed_status() {
  guarded([&] {
    if (!_live_feed_status || !_trade_panel || !_overlay) return;
    const QString text = _live_feed_status_full_text.trimmed();
    // Without text there is no badge, but the countdown still needs its place worked out.
    if (text.isEmpty()) {
      _live_feed_status->hide();
      guarded([&] { _position_candle_close_status(); });
      return;
    }
    const int right_gutter = (price_scale_toggle && price_scale_toggle->isChecked()) ? 80 : 18;
    const QRect tr = _trade_panel->geometry();
    const int x = tr.x() + tr.width() + 9;
    const int y = tr.y();
    // Room to the right of the trade bar. With the bar at 51 and 240 wide, x is 300; in a 700 px
    // overlay with the price scale on, 700 - 300 - 80 = 320 px remain. At 40 px or less the badge
    // is hidden.
    const int available = std::max(0, _overlay->width() - x - right_gutter);
    if (available <= 40) {
      _live_feed_status->hide();
      return;
    }
    int width = std::min(available, 360);
    int height = 24;
    bool compact = false;
    try {
      const QFontMetrics fm(_live_feed_status->font());
      const int full = _live_feed_status->text_advance(text) + 24;
      // One line if the whole text and 24 px of padding fit, several short lines otherwise. With
      // 320 px available, a text of 200 px gives a 224 px badge. A text of 400 px does not fit, so
      // the compact lines decide: the widest at 150 px makes the badge 174 px wide. The lower
      // bound of 120 px gives way when less room is available.
      compact = full > available;
      if (compact) {
        const QStringList lines = _compact_live_feed_status_lines();
        height = std::max(24, fm.height() * std::max<int>(1, lines.size()) + 10);
        int widest = 0;
        for (const QString& line : lines) widest = std::max(widest, _live_feed_status->text_advance(line));
        width = lines.isEmpty() ? std::min(available, 96 + 24) : std::min(available, std::max(120, widest + 24));
      } else {
        height = std::max(24, fm.height() + 8);
        width = std::min(available, std::max(120, full));
      }
    } catch (...) {
      // Measuring may have thrown halfway, so all three values return to the one-line defaults.
      compact = false;
      height = 24;
      width = std::min(available, 360);
    }
    _live_feed_status_compact = compact;
    // Fixed size: its text changes with every tick, its place does not.
    _live_feed_status->setFixedSize(width, height);
    _live_feed_status->move(x, y);
    _live_feed_status->show();
    raise_unless_on_top(_live_feed_status, _candle_close_status);
    guarded([&] { _refresh_live_feed_status_text(); });
    // Last, once the badge has its final size and position, since the countdown sits under it.
    guarded([&] { _position_candle_close_status(); });
  });
}

void ChartPanel::_position_full_loading() {
  guarded([&] {
    if (!_full_loading_overlay || !_overlay) return;
    // Starts below the header, so the selectors and buttons there stay usable while the cover is
    // up.
    const int top = std::max(0, _header ? _header->height() : 0);
    _full_loading_overlay->setGeometry(0, top, _overlay->width(), std::max(0, _overlay->height() - top));
    _full_loading_overlay->raise();
  });
}

// Tells the chart where its tools panel may go: between the tools button's left edge and the trade
// bar. mapTo needs the overlay to be an ancestor of both widgets. With the button at x 0, the
// trade bar at 51, 34 and an overlay 600 high, top is 7 and right is 46. 90% of 46 truncates to
// 41, so the 42 px minimum applies, and the height is 600 - 7 - 6 = 587.
void ChartPanel::_sync_native_tools_panel_anchor() {
  if (!view || !_overlay || !_trade_panel || !tools_toggle) return;
  const QPoint trade_tl = _trade_panel->mapTo(_overlay, QPoint(0, 0));
  const QPoint btn_tl = tools_toggle->mapTo(_overlay, QPoint(0, 0));
  const int left = btn_tl.x();
  const int top = trade_tl.y() - 27;
  const int right = std::max(left + 42, trade_tl.x() - 5);
  const int width = std::max(42, static_cast<int>((right - left) * 0.9));
  const int height = std::max(48, _overlay->height() - top - 6);
  view_set_tools_panel_anchor(*view, left, top, width, height);
}

// ---- styles ------------------------------------------------------------------------

void ChartPanel::_apply_styles() {
  setStyleSheet(QStringLiteral(
      "QWidget#chartPanelRoot { background: transparent; }"
      "QWidget#chartOverlay { background: transparent; }"
      "QWidget#chartHeader { border-radius: 0px; }"
      "QWidget#chartBottomBar { background: transparent; }"
      "QComboBox { padding: 3px 6px; border-radius: 8px; }"
      "QComboBox QLineEdit { background: transparent; border: none; padding: 0px; margin: 0px; }"
      "QComboBox QAbstractItemView { padding: 4px; border-radius: 10px; }"));
  // Must come before the calls below, which read the header's height for the layout margin and its
  // geometry.
  if (_header) _header->setFixedHeight(HEADER_HEIGHT);
  _update_overlay_content_margins();
  _position_header();
  _position_bottom_bar();
}

void ChartPanel::_apply_toolbar_theme() { apply_theme(_theme_mode); }

// ---- icons -------------------------------------------------------------------------

std::optional<QString> ChartPanel::_resolve_bundled_icon_path(const QStringList& names) {
  QStringList candidates;
  for (const QString& n : names) {
    const QString t = n.trimmed();
    if (!t.isEmpty()) candidates << t;
  }
  // Blank names were dropped above; with none left no directory is searched.
  if (candidates.isEmpty()) return std::nullopt;
  // Directories in order of preference: the data directory, then the assets beside the executable,
  // then the build's assets. A file in an earlier one hides its namesake in a later one.
  QStringList roots;
  guarded([&] { roots << QDir(config::data_dir()).filePath(QStringLiteral("icons")); });
  guarded([&] {
    const QString exe_dir = QCoreApplication::applicationDirPath();
    if (!exe_dir.isEmpty()) roots << QDir(exe_dir).filePath(QStringLiteral("assets/icons"));
  });
  guarded([&] {
    const QString build_assets = config::build_assets_dir();
    if (!build_assets.isEmpty()) roots << QDir(build_assets).filePath(QStringLiteral("icons"));
  });
  QSet<QString> walked;
  for (const QString& root : roots) {
    const QString key = QFileInfo(root).absoluteFilePath().toLower();
    const QString canonical = QFileInfo(root).canonicalFilePath().toLower();
    // canonicalFilePath resolves links but is empty for a path that does not exist, hence the
    // fallback to the absolute path. A directory reached by two routes is searched once.
    const QString seen = canonical.isEmpty() ? key : canonical;
    if (walked.contains(seen)) continue;
    walked.insert(seen);
    // The directory outranks the name: a second-choice name in the first directory wins over the
    // first choice in the second.
    for (const QString& name : candidates) {
      const QFileInfo fi(QDir(root).filePath(name));
      // An empty file does not count as an icon, and the search goes on to the next candidate.
      if (fi.exists() && fi.isFile() && fi.size() > 0) return fi.absoluteFilePath();
    }
  }
  return std::nullopt;
}

}  // namespace orvanta
