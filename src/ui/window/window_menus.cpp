/*
 * Builds the window's menu bar and its corner bar, and connects their entries to window
 * operations. An entry either passes an operation's name to w._safe_call or calls a window or
 * feature method directly. The File and Storage step has to run first because it installs the
 * special menu bar that the other steps fetch from the window. The accounts menu must be built
 * before it is filled or taken off the bar. Each step stores its widgets in members and appends to
 * what is there, so running one twice would duplicate entries.
 */
#include "ui/window/window_menus.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <QWidgetAction>

#include "ui/window/main_window.h"
#include "ui/window/window_auth.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_plans.h"
#include "ui/window/window_sessions.h"
#include "ui/window/window_theme.h"
#include "ui/window/window_workspace.h"
#include "widgets/better_combo_box.h"
#include "widgets/safe_dispatch.h"
#include "widgets/theme_toggle.h"

namespace orvanta {

namespace {

// QMenuBar filters the events of its window for Alt navigation and its
// corner widgets, and asks the style sheet style on each one. A repaint
// request and a queued call reach the window with every live tick and mean
// nothing to it, so they skip that filter. No Q_OBJECT: style sheet rules
// see a plain QMenuBar.
class TickQuietMenuBar : public QMenuBar {
 public:
  using QMenuBar::QMenuBar;

 protected:
  // False means the event is not consumed, so the window still receives it and only QMenuBar's own
  // handling is skipped. Returning true would swallow repaint requests and queued calls, and the
  // window would stop updating.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::UpdateRequest || type == QEvent::MetaCall) return false;
    return QMenuBar::eventFilter(watched, event);
  }
};

}  // namespace

WindowMenus::WindowMenus(MainWindow& window) : WindowFeature(window) {}

void WindowMenus::build_file_and_storage_menus() {
  // menuWidget() is tested because menuBar() would create a plain QMenuBar when none exists, and
  // the test would then always find one. A menu widget that is already set is kept.
  if (!w.menuWidget()) w.setMenuBar(new TickQuietMenuBar(&w));
  QMenuBar* bar = w.menuBar();
  _file_menu = bar->addMenu(QStringLiteral("File"));
  QAction* exit = _file_menu->addAction(QStringLiteral("Exit"));
  QObject::connect(exit, &QAction::triggered, &w, [this] { w.close(); });

  _storage_menu = bar->addMenu(QStringLiteral("Storage"));
  QAction* reset = _storage_menu->addAction(QStringLiteral("reset cache"));
  // The operation is looked up by its text name, so renaming it means changing this string as
  // well; the compiler will not notice a mismatch.
  QObject::connect(reset, &QAction::triggered, &w, [this] { w._safe_call(QStringLiteral("_on_reset_storage_cache")); });
}

// Creates the empty menu and its action group, both of which fill_trade_accounts_menu uses without
// a null test. The group is exclusive: checking one of its actions unchecks the other.
void WindowMenus::build_trade_accounts_menu() {
  _trade_accounts_menu = w.menuBar()->addMenu(QStringLiteral("Trade Accounts"));
  _trade_accounts_group = new QActionGroup(&w);
  _trade_accounts_group->setExclusive(true);
  _trade_account_actions.clear();
}

// Appends the entries in the order they are shown. Only the two checkable entries join the
// exclusive group; the demo and remote entries are plain commands, so choosing one of them leaves
// the check mark where it is. The menu is not cleared first.
void WindowMenus::fill_trade_accounts_menu() {
  QMenu* menu = _trade_accounts_menu;
  _act_trade_only_orvanta = menu->addAction(QStringLiteral("Only data from Orvanta servers"));
  _act_trade_only_orvanta->setCheckable(true);
  _trade_accounts_group->addAction(_act_trade_only_orvanta);
  QObject::connect(_act_trade_only_orvanta, &QAction::triggered, &w,
                   [this] { w._safe_call(QStringLiteral("_select_trade_account_orvanta")); });
  menu->addSeparator();

  QAction* demo = menu->addAction(QString::fromUtf8("Orvanta \u2013 Demo Account"));
  QObject::connect(demo, &QAction::triggered, &w, [this] {
    _trade_accounts_menu->close();
    // Demo and remote share one operation and differ only in the argument, "demo" or "remote",
    // which tells the manager how it was opened.
    w._safe_call(QStringLiteral("_open_trade_accounts_manager"), {QStringLiteral("demo")});
  });
  QAction* remote = menu->addAction(QString::fromUtf8("Orvanta \u2013 Remote Account"));
  QObject::connect(remote, &QAction::triggered, &w, [this] {
    _trade_accounts_menu->close();
    w._safe_call(QStringLiteral("_open_trade_accounts_manager"), {QStringLiteral("remote")});
  });

  _act_trade_tarsel_placeholder = menu->addAction(QStringLiteral("TARSEL-Finance-Account"));
  _act_trade_tarsel_placeholder->setCheckable(true);
  _trade_accounts_group->addAction(_act_trade_tarsel_placeholder);
  QObject::connect(_act_trade_tarsel_placeholder, &QAction::triggered, &w,
                   [this] { w._safe_call(QStringLiteral("_select_trade_account_tarsel_placeholder")); });
  // QMenu hides a separator at the end of a menu by default, so this one shows up only once
  // further entries follow it.
  menu->addSeparator();
}

// Takes the menu's title off the bar while _trade_accounts_menu and its actions stay usable.
// Removing an action from a widget does not delete it, so the pointers held in the members remain
// valid.
void WindowMenus::remove_trade_accounts_menu_from_bar() {
  // The accounts are chosen from the Accounts dock; the menu object stays
  // alive for its entries.
  QAction* action = _trade_accounts_menu->menuAction();
  try {
    w.menuBar()->removeAction(action);
  } catch (...) {
    action->setVisible(false);
  }
  // Covers a removal that returned normally but left the action in the bar; hiding it gives the
  // same visible result.
  if (w.menuBar()->actions().contains(action)) action->setVisible(false);
}

void WindowMenus::build_help_and_setting_menus() {
  QMenuBar* bar = w.menuBar();
  _help_menu = bar->addMenu(QStringLiteral("Help"));
  // A menu action takes no style sheet of its own, so the red text needs a real button placed in
  // the menu through a QWidgetAction.
  _bug_report_btn = new QToolButton(_help_menu);
  _bug_report_btn->setText(QStringLiteral("Bug Report"));
  _bug_report_btn->setToolButtonStyle(Qt::ToolButtonTextOnly);
  _bug_report_btn->setAutoRaise(true);
  _bug_report_btn->setCursor(Qt::PointingHandCursor);
  _bug_report_btn->setStyleSheet(QStringLiteral("color: red; padding: 4px 12px;"));
  auto* bug_action = new QWidgetAction(_help_menu);
  // The widget action takes ownership of the button; _bug_report_btn is only a view of it and must
  // not be deleted separately.
  bug_action->setDefaultWidget(_bug_report_btn);
  _help_menu->addAction(bug_action);
  QObject::connect(_bug_report_btn, &QToolButton::clicked, &w, [this] {
    // A click on an embedded widget does not close the menu as a normal entry does, so it is
    // closed by hand before the report opens.
    _help_menu->close();
    // This call goes straight to the auth feature and not through _safe_call, so it brings its own
    // guarded wrapper.
    guarded([this] { w.auth()._on_bug_report(); });
  });

  QAction* tools_report = _help_menu->addAction(QStringLiteral("trade-tools-report"));
  QObject::connect(tools_report, &QAction::triggered, &w, [this] {
    _help_menu->close();
    w._safe_call(QStringLiteral("_on_trade_tools_report"));
  });
  _act_update = _help_menu->addAction(QStringLiteral("Update"));
  QObject::connect(_act_update, &QAction::triggered, &w, [this] { w._safe_call(QStringLiteral("_open_update_dialog")); });
  QAction* about = _help_menu->addAction(QStringLiteral("About"));
  QObject::connect(about, &QAction::triggered, &w, [this] { w._safe_call(QStringLiteral("_open_about_dialog")); });

  _setting_menu = bar->addMenu(QStringLiteral("Setting"));
  // Each row pairs the visible label with the operation's name, and a new entry needs just one
  // more row. "General", for example, ends in w._safe_call("_open_general_settings").
  const std::pair<const char*, const char*> entries[] = {
      {"General", "_open_general_settings"},
      {"Authentication", "_open_authentication"},
      {"Chart Panel", "_open_chart_panel_settings"},
      {"Sessions", "_open_sessions_settings"},
  };
  for (const auto& [text, operation] : entries) {
    QAction* action = _setting_menu->addAction(QString::fromLatin1(text));
    // Captured by value, since the lambda runs long after this loop's variables are gone.
    const QString name = QString::fromLatin1(operation);
    QObject::connect(action, &QAction::triggered, &w, [this, name] { w._safe_call(name); });
  }
}

// Makes a shortcut button without a parent and without an icon; the caller has to put it in a
// layout or give it a parent. The icon key appears twice: "live_trades" gives the object name
// "shortcut_live_trades" for style rules and the bare value in the iconKey property.
QToolButton* WindowMenus::_mk_shortcut_btn(const QString& tooltip, const QString& icon_key) {
  auto* button = new QToolButton();
  button->setObjectName(QStringLiteral("shortcut_") + icon_key);
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button->setAutoRaise(false);
  button->setCursor(Qt::PointingHandCursor);
  // A click leaves the keyboard focus where it was, for example in a chart.
  button->setFocusPolicy(Qt::NoFocus);
  button->setFixedSize(34, 26);
  button->setIconSize(QSize(18, 18));
  button->setToolTip(tooltip);
  button->setProperty("iconKey", icon_key);
  return button;
}

// The combo is made editable only to obtain a line edit, whose text can be centred; read-only then
// stops typing. lineEdit() returns null until setEditable(true) has run, so that call has to come
// first.
BetterComboBox* WindowMenus::_mk_corner_combo(const QString& object_name, int min_width, int max_width) {
  auto* combo = new BetterComboBox();
  combo->setObjectName(object_name);
  combo->setEditable(true);
  if (QLineEdit* edit = combo->lineEdit()) {
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignCenter);
  }
  combo->setInsertPolicy(QComboBox::NoInsert);
  guarded([&] { combo->setMinimumWidth(min_width); });
  guarded([&] { combo->setMaximumWidth(max_width); });
  return combo;
}

// The dividers share one object name, so a single style rule reaches them all.
QLabel* WindowMenus::_mk_divider() {
  auto* divider = new QLabel(QStringLiteral("|"));
  divider->setObjectName(QStringLiteral("replyPipeDivider"));
  divider->setAlignment(Qt::AlignCenter);
  divider->setFixedWidth(10);
  return divider;
}

// Creates the widgets without parents, lets the layouts adopt them, hangs the finished bar on the
// menu bar and connects the signals last. Setting initial values therefore triggers no window
// operation.
void WindowMenus::build_corner_bar(const QString& theme_mode) {
  // 1. Theme switch, checked for dark before its signal is connected.
  _theme_switch = new ThemeToggle();
  // Any mode other than "dark" leaves the switch unchecked. Connected earlier, this change of
  // state could run _on_theme_toggled while the window is still being built.
  _theme_switch->setChecked(theme_mode == QLatin1String("dark"));

  // 2-4. Plan selector, plan manager button, hidden single-symbol selector.
  plan_combo = _mk_corner_combo(QStringLiteral("mainPlanCombo"), 105, 145);
  manage_btn = new QPushButton(QString());
  manage_btn->setFixedWidth(34);
  try {
    const auto path =
        WindowSessions::_resolve_bundled_icon_path({QStringLiteral("nexo.svg"), QStringLiteral("nexo_gold.svg")});
    // An unresolved path gives an empty icon. The text label further down is used only when the
    // lookup or the icon step throws.
    manage_btn->setIcon(path ? QIcon(*path) : QIcon());
    guarded([this] { manage_btn->setIconSize(QSize(18, 18)); });
  } catch (...) {
    manage_btn->setText(QStringLiteral("NEXO"));
  }
  single_symbol_combo = _mk_corner_combo(QStringLiteral("mainSymbolCombo"), 77, 110);
  single_symbol_combo->hide();

  // 5-8. Replay-plan label, backtest and Replay buttons, dividers.
  _reply_plan_label = new QLabel(QString());
  _reply_plan_label->setObjectName(QStringLiteral("replyPlanName"));
  _reply_plan_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  guarded([this] { _reply_plan_label->setMaximumWidth(170); });

  _reply_btn = new QPushButton(QStringLiteral("backtest"));
  _reply_btn->setObjectName(QStringLiteral("replyProjectBtn"));
  _reply_btn->setToolTip(QStringLiteral("backtest project"));
  _reply_btn->setCursor(Qt::PointingHandCursor);
  guarded([this] { _reply_btn->setFixedHeight(26); });

  _reply_action_btn = new QPushButton(QStringLiteral("Replay"));
  _reply_action_btn->setObjectName(QStringLiteral("replyActionBtn"));
  _reply_action_btn->setToolTip(QStringLiteral("Replay"));
  _reply_action_btn->setCursor(Qt::PointingHandCursor);
  guarded([this] { _reply_action_btn->setFixedHeight(26); });

  _reply_pipe = _mk_divider();
  _reply_pipe_sym = _mk_divider();
  _reply_pipe2 = _mk_divider();

  // 9-10. Shortcut buttons; only money management sits in "tradeShortcuts".
  _live_trades_btn = _mk_shortcut_btn(QStringLiteral("Live Trades"), QStringLiteral("live_trades"));
  guarded([this] { _live_trades_btn->setIconSize(QSize(24, 24)); });
  _trade_history_btn = _mk_shortcut_btn(QStringLiteral("Trade History"), QStringLiteral("trade_history"));
  guarded([this] { _trade_history_btn->setIconSize(QSize(20, 20)); });
  _mm_setting_btn =
      _mk_shortcut_btn(QStringLiteral("Money Management Setting"), QStringLiteral("money_management_setting"));
  guarded([this] { _mm_setting_btn->setIconSize(QSize(18, 18)); });
  _symbol_list_btn = _mk_shortcut_btn(QStringLiteral("Symbol List"), QStringLiteral("symbol_list"));
  guarded([this] { _symbol_list_btn->setIconSize(QSize(20, 20)); });
  // These two buttons are built and connected like the others but left out of the layout.
  _live_trades_btn->hide();
  _trade_history_btn->hide();

  _trade_shortcuts = new QWidget();
  _trade_shortcuts->setObjectName(QStringLiteral("tradeShortcuts"));
  auto* shortcuts_layout = new QHBoxLayout(_trade_shortcuts);
  shortcuts_layout->setContentsMargins(0, 0, 0, 0);
  shortcuts_layout->setSpacing(3);
  shortcuts_layout->addWidget(_mm_setting_btn);

  // 11. Layout.
  auto* combo_group = new QWidget();
  auto* group_layout = new QHBoxLayout(combo_group);
  group_layout->setContentsMargins(0, 0, 0, 0);
  group_layout->setSpacing(3);
  // Items appear from left to right in the order they are added, so the dividers' places depend on
  // this sequence.
  group_layout->addWidget(_reply_plan_label);
  group_layout->addSpacing(4);
  group_layout->addWidget(_reply_btn);
  group_layout->addWidget(_reply_action_btn);
  group_layout->addWidget(_reply_pipe);
  group_layout->addWidget(_symbol_list_btn);
  group_layout->addWidget(_reply_pipe_sym);
  group_layout->addWidget(_trade_shortcuts);
  group_layout->addWidget(_reply_pipe2);
  group_layout->addWidget(plan_combo);
  group_layout->addWidget(single_symbol_combo);
  // The selector keeps its place in the layout, where a hidden widget takes no space, so showing
  // it later needs no rebuilding.
  single_symbol_combo->hide();

  _corner_widget = new QWidget();
  _corner_widget->setObjectName(QStringLiteral("mainCornerBar"));
  auto* corner_layout = new QHBoxLayout(_corner_widget);
  corner_layout->setContentsMargins(6, 0, 5, 0);
  corner_layout->setSpacing(8);
  corner_layout->addWidget(combo_group);
  corner_layout->addWidget(manage_btn);
  corner_layout->addWidget(_theme_switch);
  // The menu bar becomes the parent of the corner widget and, through it, of everything in the
  // layouts; the members are plain pointers that do not own.
  w.menuBar()->setCornerWidget(_corner_widget, Qt::TopRightCorner);
  // The hidden shortcuts belong to no layout; the window keeps them alive.
  _live_trades_btn->setParent(_corner_widget);
  _trade_history_btn->setParent(_corner_widget);
  // Qt shows children together with their parent unless they were hidden explicitly. Without a
  // layout these two would turn up at the bar's top left corner, over other widgets.
  _live_trades_btn->hide();
  _trade_history_btn->hide();

  // Wiring.
  auto call = [this](QPushButton* button, const char* operation) {
    const QString name = QString::fromLatin1(operation);
    QObject::connect(button, &QPushButton::clicked, &w, [this, name] { w._safe_call(name); });
  };
  auto call_tool = [this](QToolButton* button, const char* operation) {
    const QString name = QString::fromLatin1(operation);
    QObject::connect(button, &QToolButton::clicked, &w, [this, name] { w._safe_call(name); });
  };
  call(_reply_btn, "_open_reply_plan_manager");
  call(_reply_action_btn, "_on_reply_placeholder_clicked");
  call_tool(_symbol_list_btn, "_open_symbol_list_dialog");
  call_tool(_mm_setting_btn, "_open_money_management_setting_dialog");
  call_tool(_live_trades_btn, "_open_live_trades_window");
  call_tool(_trade_history_btn, "_open_trade_history_window");
  // Nothing has been added to the combos here. Putting the first item into an empty combo moves
  // its index from -1 to 0, so a later fill calls _on_plan_changed(0) unless signals are blocked
  // around it.
  QObject::connect(plan_combo, &QComboBox::currentIndexChanged, &w,
                   [this](int index) { guarded([&] { w.plans()._on_plan_changed(index); }); });
  QObject::connect(single_symbol_combo, &QComboBox::currentIndexChanged, &w,
                   [this](int index) { guarded([&] { w.workspace()._on_single_symbol_changed(index); }); });
  QObject::connect(manage_btn, &QPushButton::clicked, &w,
                   [this] { guarded([this] { w.plans()._open_plan_manager(); }); });
  QObject::connect(_theme_switch, &ThemeToggle::toggled, &w,
                   [this](bool checked) { guarded([&] { w.theme()._on_theme_toggled(checked); }); });
}

}  // namespace orvanta
