#pragma once

// ChartPanel: one chart slot of the main window's workspace. It wraps one
// chart view (NativeChartView, created on demand by ensure_chart_body) and
// lays over it a header toolbar (symbol and timeframe selectors, tool
// buttons), a bottom toggle bar (sessions, day and week separators, price
// scale switch), the trade bar, the live feed badge, the candle-close
// countdown, a small and a full loading overlay and a status toast.
//
// Until the chart body exists every operation that forwards to the view does
// nothing or reports failure; the state a new view needs (precision, price
// scale switch, symbol, timeframe, sessions configuration) is held here and
// pushed when the body is created.
//
// Fields with a leading underscore are the panel's internals; some of them are
// read or written by the main window (the hidden toggles, _sessions_cfg, the
// per-panel window state at the end) and so stay public.
//
// GUI thread only.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include "core/json_text.h"

class QAbstractButton;
class QButtonGroup;
class QFrame;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QSequentialAnimationGroup;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace orvanta {

class BetterComboBox;
class CandleCountdown;
class ChartPanelLoadLink;
class DpLoadPanel;
class LiveFeedBadge;
class NativeChartView;
class PriceScaleToggle;
class TradeBar;
class WheelDoubleSpinBox;

// Timeframe codes in selector order.
inline const QStringList TF_OPTIONS = {QStringLiteral("M1"),  QStringLiteral("M5"), QStringLiteral("M15"),
                                       QStringLiteral("M30"), QStringLiteral("H1"), QStringLiteral("H2"),
                                       QStringLiteral("H4"),  QStringLiteral("D1"), QStringLiteral("W1")};

// The panel's sessions configuration as handed whole to the view's
// set_sessions_config: enabled, separators {day, week, month}, times, colors,
// show_times, base_tz, and the main window's sessions_tz, calendar_tz,
// display_tz, broker_offset_sec.
Json initial_sessions_config();

class ChartPanel : public QWidget {
  Q_OBJECT

 public:
  // Called with the symbol and the timeframe, both upper case.
  using ChangeCallback = std::function<void(const QString& symbol, const QString& timeframe)>;
  // (symbol, timeframe) of a pending reload.
  using ReloadTarget = std::pair<QString, QString>;

  // Minutes of each code of TF_OPTIONS, in the same order.
  static inline const QList<QPair<QString, int>> TF_TO_MINUTES = {
      {QStringLiteral("M1"), 1},   {QStringLiteral("M5"), 5},   {QStringLiteral("M15"), 15},
      {QStringLiteral("M30"), 30}, {QStringLiteral("H1"), 60},  {QStringLiteral("H2"), 120},
      {QStringLiteral("H4"), 240}, {QStringLiteral("D1"), 1440}, {QStringLiteral("W1"), 10080}};
  // Minutes of a code (trimmed, any case); 1 for a code not in the table.
  static int tf_to_minutes(const QString& code);

  explicit ChartPanel(const QStringList& symbols, ChangeCallback on_change = {}, QWidget* parent = nullptr,
                      bool defer_view = false);
  ~ChartPanel() override;

  // ---- chart body ----
  bool has_chart_body() const;
  bool ensure_chart_body();
  void _wire_internal_view_signals();
  // The panel as the load coordinator sees it (lives as long as the panel).
  DpLoadPanel* load_panel();

  // ---- identity and sessions ----
  void set_chart_id(const QVariant& chart_id);
  void set_panel_id(const QVariant& panel_id);
  int panel_id() const { return _panel_id; }
  void set_api_base_url(const QString& url);
  void apply_sessions_settings(const Json& settings);
  void _push_sessions_cfg();
  void _on_sessions_toggled(bool on);
  void _on_day_sep_toggled(bool on);
  void _on_week_sep_toggled(bool on);
  void _on_month_sep_toggled(bool on);
  // Session hours for the overlay; may ask the data server (up to 6 s).
  Json _ensure_session_times();
  void _on_alerts();

  // ---- selectors and the change callback ----
  QString symbol() const;
  QString timeframe() const;
  int timeframe_minutes() const;
  void set_symbols(const QStringList& symbols);
  void set_selection(const QString& symbol, const QString& timeframe);
  void set_symbol_tooltips(const QMap<QString, QString>& tooltips);
  void _apply_symbol_combo_tooltips();
  void _apply_symbol_combo_best_fit_width();
  void _emit_change();
  void _on_timeframe_minutes_requested(int minutes);

  // ---- forwarding to the chart view ----
  void set_precision(int digits, double min_move);
  bool set_bars(const Json& bars);
  bool apply_live_tail_updates(const Json& bars);
  void set_panel_overrides(const Json& overrides);
  void apply_chart_panel_settings(const Json& settings, const QString& theme_mode = QStringLiteral("dark"));
  void set_reset_view_defaults(const QVariant& visible_bars, const QVariant& right_margin_bars);
  int default_zoom() const { return _default_zoom; }
  int right_margin_bars() const { return _right_margin_bars; }
  void reset_view_to_default();
  void apply_replay_default_position();

  // ---- header buttons and switches ----
  void _on_reset_view();
  void _on_clear_all();
  void _on_load_data();
  void _on_properties();
  void _toggle_tools();
  void _on_sync_tools_toggled(bool checked);
  bool sync_tools_enabled() const { return _sync_tools_enabled; }
  void set_sync_tools_enabled(bool enabled, bool emit = false);
  void _on_price_scale_toggled(bool checked);
  void _on_chart_replay();
  static void _sync_toggle_pair(QAbstractButton* first, QAbstractButton* second, bool on);

  // ---- loading and error overlays ----
  void set_loading(bool loading);
  void set_loading_message(const QString& text);
  void set_error_overlay(const QString& text);
  void _reposition_loading();

  // ---- frame: button factories, styles, geometry ----
  QToolButton* _mk_top_btn(const QString& icon_key, const QString& tooltip, std::function<void()> handler);
  QToolButton* _mk_text_toggle_btn(const QString& text, const QString& tooltip);
  void _position_header();
  void _update_overlay_content_margins();
  void _position_bottom_bar();
  void _position_trade_panel();
  void _position_live_feed_status();
  void _position_full_loading();
  void _sync_native_tools_panel_anchor();
  void _apply_styles();
  void _apply_toolbar_theme();
  // The first existing, non-empty icon file among the user's icon folder and
  // the packaged icon folders; none when nothing is found.
  static std::optional<QString> _resolve_bundled_icon_path(const QStringList& names);

  // ---- panel theme and status toast ----
  void apply_theme(const QString& theme);
  bool is_light() const { return _theme_mode == QLatin1String("light"); }
  void _apply_status_badge_theme(QLabel* badge, const QString& kind, const QString& object_name);
  void _apply_status_badge_theme(QLabel* badge, const QString& kind, const QString& object_name, bool light);
  void _apply_live_feed_status_theme();
  void show_status_toast(const QString& message, int duration_ms = 10000,
                         const std::optional<QString>& kind = std::nullopt);
  void hide_status_toast(bool animated = true);
  void _position_status_toast();
  void _apply_status_toast_style();

  // ---- trade bar ----
  // {open, trade_type}
  Json trade_ui_state() const;
  void set_trade_ui_state(const Json& state, bool emit = false);
  void set_magic_tool_active(bool active, bool from_bridge = false, bool force_apply = false);
  void set_parallel_tool_active(bool active, bool from_bridge = false, bool clear_line = true,
                                bool force_apply = false);
  // Virtual so that a test can watch the order of a change notification.
  virtual void clear_trade_tools(bool clear_parallel = true);
  void clear_parallel_trade_draft();
  void _on_trade_tool_mode_changed(const QString& tool, bool active);
  void _update_trade_tool_visibility();
  void _set_trade_collapsed(bool collapsed, bool emit = true);
  void _position_trade_toggle_btn();
  void _update_trade_toggle_icon();
  void _update_trade_mini_icons();
  void _install_trade_panel_magic_cancel_filters();
  bool _is_trade_panel_related_object(QObject* object) const;
  void _cancel_magic_trade_from_overlay_release();
  void _on_magic_btn_toggled(bool checked);
  void _on_parallel_btn_toggled(bool checked);
  void _animate_trade_mini_button(QToolButton* button, bool checked);

  // ---- live feed badge and reload guard ----
  // A symbol or timeframe left out (none) is the panel's own; a given empty
  // one is used as it is.
  virtual void reset_live_feed_status(const std::optional<QString>& symbol = std::nullopt,
                              const std::optional<QString>& timeframe = std::nullopt, bool accept_live = false,
                              const std::optional<QString>& message = std::nullopt);
  void arm_live_feed(const std::optional<QString>& symbol = std::nullopt,
                     const std::optional<QString>& timeframe = std::nullopt);
  void set_live_feed_status(const QString& symbol, const QString& timeframe, const Json& bar);
  void set_global_live_line_state(const QString& state, const std::optional<QString>& symbol = std::nullopt,
                                  const std::optional<QString>& timeframe = std::nullopt);
  void set_live_feed_error(const QString& message, const std::optional<QString>& symbol = std::nullopt,
                           const std::optional<QString>& timeframe = std::nullopt);
  bool accepts_live_feed_packets() const { return _live_feed_accepting; }
  bool is_live_feed_connected() const { return _live_feed_connected; }
  void set_reload_in_progress(bool busy, const std::optional<QString>& symbol = std::nullopt,
                              const std::optional<QString>& timeframe = std::nullopt);
  bool is_reload_in_progress() const { return _reload_in_progress; }
  ReloadTarget reload_target() const;
  QStringList _compact_live_feed_status_lines() const;
  QString _compact_live_feed_status_rich_text();
  // The badge's plain and rich texts of a bar; the plain one ends in `tail`.
  std::pair<QString, QString> _bar_texts(const QString& prefix, const Json& bar, const QString& tail);
  void _refresh_live_feed_status_text();

  // ---- replay ----
  // True while the chart shows a replay cut: the badge then reads the last
  // shown candle instead of the live bar, and the countdown shows no live
  // time. The live bar and the countdown's anchor still follow the feed, so
  // both are current again when the replay stops.
  bool _replay_cut_in_force() const;
  // Shows the line state again when the shown bar is no longer the one on the
  // badge (or always, when forced). A follower chart replays without telling
  // the panel, so live ticks and countdown steps ask this too.
  void _follow_replay_cut(bool force = false);

  // ---- candle-close countdown ----
  void seed_live_countdown(const QString& symbol, const QString& timeframe, const Json& bar);
  void update_candle_countdown_clock(const Json& payload);
  void _refresh_candle_close_status_countdown();
  void _clear_candle_close_status();
  void _position_candle_close_status();
  void _refresh_candle_close_status_text();
  void _push_last_price_countdown_text(const QString& text);
  qint64 _timeframe_seconds_for_close_status(const QString& timeframe = QString()) const;
  // Steps of the countdown clock (UTC epoch ms; mono is the monotonic ms).
  std::optional<qint64> _candle_close_trusted_now_from_payload(const Json& payload, qint64 mono);
  std::optional<qint64> _candle_close_trusted_now_at(qint64 mono, const Json* payload = nullptr);
  qint64 _candle_close_anchored_now_ms(qint64 mono);
  qint64 _candle_close_display_sync_value(qint64 mono) const;
  qint64 _candle_close_display_now_ms(qint64 mono);
  bool _anchor_candle_close_on_bar(const Json& bar, const QString& timeframe);
  void _schedule_candle_close_refresh();

  // ---- state ----
  ChangeCallback _on_change;
  int _default_zoom = 200;
  int _right_margin_bars = 20;
  bool _defer_view = false;
  NativeChartView* view = nullptr;  // the chart body once it exists
  int _panel_id = 0;
  int chart_id = 1;
  std::optional<std::pair<int, double>> _pending_precision;
  Json _panel_overrides = Json::object();
  QString _api_base_url;
  bool _sync_tools_enabled = true;
  Json _sessions_settings = Json::object();
  Json _sessions_cfg;
  QMap<QString, QString> _symbol_tooltips;
  QString _theme_mode = QStringLiteral("dark");
  // The application's theme as this panel last saw it in a style change.
  QString _seen_app_theme;
  bool _magic_drag_over_trade_panel = false;
  bool _internal_view_signals_wired = false;

  // ---- header and bottom bar ----
  QToolButton* tools_toggle = nullptr;
  BetterComboBox* symbol_combo = nullptr;
  BetterComboBox* tf_combo = nullptr;
  QToolButton* reset_view_btn = nullptr;
  QToolButton* clear_all_btn = nullptr;
  QToolButton* load_data_btn = nullptr;
  QToolButton* sync_btn = nullptr;
  QToolButton* alerts_btn = nullptr;
  QToolButton* props_btn = nullptr;
  QToolButton* _btn_S = nullptr;
  QToolButton* _btn_D = nullptr;
  QToolButton* _btn_W = nullptr;
  PriceScaleToggle* price_scale_toggle = nullptr;
  // Hidden header toggles: no parent, in no layout, never shown; the main
  // window reads, sets and connects them. Each is made when first asked for,
  // since every theme switch would re-polish it; until then the panel keeps
  // its checked state. Kinds in the window's order.
  static constexpr int HIDDEN_SESSIONS = 0;
  static constexpr int HIDDEN_DAY_SEP = 1;
  static constexpr int HIDDEN_WEEK_SEP = 2;
  static constexpr int HIDDEN_MONTH_SEP = 3;
  QToolButton* hidden_toggle(int kind);
  QToolButton* session_btn() { return hidden_toggle(HIDDEN_SESSIONS); }
  QToolButton* day_sep_btn() { return hidden_toggle(HIDDEN_DAY_SEP); }
  QToolButton* week_sep_btn() { return hidden_toggle(HIDDEN_WEEK_SEP); }
  QToolButton* month_sep_btn() { return hidden_toggle(HIDDEN_MONTH_SEP); }
  bool hidden_toggle_checked(int kind) const;
  // As `setChecked` under a signal blocker: no signal, no handler.
  void set_hidden_toggle_checked(int kind, bool on);
  // Owned here, as they have no parent; the state of those not made yet.
  std::array<std::unique_ptr<QToolButton>, 4> _hidden_toggles;
  std::array<bool, 4> _hidden_toggle_on{};

  // ---- frame widgets ----
  QLabel* _loading = nullptr;
  QWidget* _overlay = nullptr;
  QVBoxLayout* _overlay_layout = nullptr;
  QWidget* _body_placeholder = nullptr;
  QWidget* _header = nullptr;
  QWidget* _bottom_bar = nullptr;
  QWidget* _full_loading_overlay = nullptr;
  QLabel* _full_loading = nullptr;
  QPushButton* _full_reload_btn = nullptr;
  QString _overlay_style_loading;
  QString _overlay_style_error;

  // ---- status toast ----
  QWidget* _status_toast = nullptr;
  QToolButton* _status_toast_close = nullptr;
  QLabel* _status_toast_label = nullptr;
  QGraphicsOpacityEffect* _status_toast_fx = nullptr;
  QPointer<QPropertyAnimation> _status_toast_anim;
  QString _status_toast_kind = QStringLiteral("error");
  QTimer* _status_toast_timer = nullptr;

  // ---- trade bar ----
  TradeBar* _trade_panel = nullptr;
  QString _trade_type = QStringLiteral("market");
  bool _trade_collapsed = false;
  QMap<QToolButton*, QPointer<QSequentialAnimationGroup>> _trade_mini_anims;

  // ---- live feed badge ----
  LiveFeedBadge* _live_feed_status = nullptr;
  QString _live_feed_status_kind = QStringLiteral("idle");
  QString _live_feed_status_full_text;
  QString _live_feed_status_rich_text;
  QString _live_feed_snapshot_full_text;
  QString _live_feed_snapshot_rich_text;
  bool _live_feed_status_compact = false;
  bool _live_feed_accepting = false;
  bool _live_feed_connected = false;
  bool _reload_in_progress = false;
  QString _reload_target_symbol;
  QString _reload_target_timeframe = QStringLiteral("M1");
  // The last line state shown with its symbol and timeframe; empty while the
  // badge shows a reset message or an error.
  QString _live_feed_line_state;
  QString _live_feed_line_symbol;
  QString _live_feed_line_timeframe;
  // The time of the replayed candle on the badge; 0 when it shows live data.
  qint64 _live_feed_replay_bar_time = 0;
  // The badge's texts made last, with what they were made from: most ticks
  // bring the prices it already shows, and each tick asks for its lines
  // twice. `on` false makes every text anew (tests).
  struct LiveTextMemo {
    bool on = true;
    bool bar_valid = false;
    QString prefix;
    QString tail;
    std::array<std::optional<Json>, 4> prices;  // open, high, low, close; unset: absent
    std::pair<QString, QString> bar_texts;      // plain, rich
    bool rich_valid = false;
    QString rich;
    QString rich_lines;  // joined with line breaks
    bool plain_valid = false;
    QString plain;
    QStringList plain_lines;
  };
  mutable LiveTextMemo _live_text_memo;

  // ---- candle-close countdown ----
  CandleCountdown* _candle_close_status = nullptr;
  QString _candle_close_status_kind = QStringLiteral("idle");
  QString _candle_close_status_full_text;
  bool _candle_close_force_hidden = false;
  QTimer* _candle_close_timer = nullptr;
  qint64 _candle_close_trusted_now_ms = 0;
  qint64 _candle_close_trusted_now_mono_ms = 0;
  std::optional<int> _candle_close_broker_offset_minutes;
  qint64 _candle_close_anchor_open_ms = 0;
  qint64 _candle_close_anchor_close_ms = 0;
  qint64 _candle_close_anchor_tf_ms = 0;
  qint64 _candle_close_anchor_recv_wall_ms = 0;
  qint64 _candle_close_anchor_recv_mono_ms = 0;
  bool _candle_close_anchor_predicted = false;
  qint64 _candle_close_display_sync_start_ms = 0;
  qint64 _candle_close_display_sync_target_ms = 0;
  qint64 _candle_close_display_sync_start_mono_ms = 0;
  qint64 _candle_close_display_sync_duration_ms = 0;

  // ---- per-panel state the main window keeps for its own use ----
  // The panel never reads these.
  bool _force_reset_view_once = false;
  bool _skip_saved_view_once = false;
  int _reset_view_token = 0;
  bool _main_window_view_signals_wired = false;
  std::optional<QString> _startup_view_restore_state;
  std::optional<double> _last_price;
  QString _stream_chart_id;  // the data feed's "chart-N" name of this panel
  int _live_attach_token = 0;

 signals:
  void sync_tools_toggled(bool enabled);
  void load_data_requested();
  void replay_requested();
  void properties_requested();
  void alerts_requested();
  void session_times_updated(const orvanta::Json& times);
  void trade_ui_changed(const orvanta::Json& state);
  void trade_action_requested(const orvanta::Json& payload);
  // The panel's own theme step starts; the mode is already normalised.
  void theme_applying(const QString& mode);
  // A hidden toggle's own `toggled`, after the panel's handler has run.
  void hidden_toggle_toggled(int kind, bool on);

 public:
  bool eventFilter(QObject* watched, QEvent* event) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void _build_full_loading_overlay();
  void _build_status_toast();
  bool _set_panel_look(bool light);
  void _restyle_panel_look();
  void _wire_trade_bar();

  void _style_hidden_toggle(QToolButton* button);

  std::unique_ptr<ChartPanelLoadLink> _load_link;
};

}  // namespace orvanta

