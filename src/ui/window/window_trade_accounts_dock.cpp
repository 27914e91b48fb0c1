// WindowTradeAccounts: the Accounts dock (a tree of the cached accounts) and
// the hidden Trade Accounts menu. Neither selects on its own: every choice
// goes to the selection operations, which call back to move the highlight and
// the check marks.
#include <QAction>
#include <QActionGroup>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "storage/candle_store.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_constants.h"
#include "ui/window/window_docks.h"
#include "ui/window/window_menus.h"
#include "ui/window/window_trade_accounts.h"
#include "widgets/dock_grip_title_bar.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

constexpr int ROLE_ITEM = Qt::UserRole;         // the row's payload (kind, id, account_no, selection_key)
// Kept on the row because its grey colour depends on the theme: _apply_trade_accounts_dock_theme
// reads this mark to colour the row again after a switch.
constexpr int ROLE_MUTED = Qt::UserRole + 1;
constexpr int ROLE_GROUP = Qt::UserRole + 2;
constexpr int DEMO_ACCOUNTS_READ = 500;
constexpr int REMOTE_ACCOUNTS_READ = 50;
// Applied after the read, so of 50 cached remote accounts the menu and the dock show the first 10.
// A selected account beyond those is still valid, which is why _refresh_trade_accounts_menu also
// asks the store for it by id.
constexpr int REMOTE_ACCOUNTS_LISTED = 10;

// Colours as text, since most go straight into style sheets. group_text, group_bg and muted are
// handed to QColor by name instead, and QColor does not parse the "rgba(...)" form, so these three
// must stay "#RRGGBB".
struct Palette {
  const char* tree_bg;
  const char* tree_border;
  const char* hover_bg;
  const char* selected_bg;
  const char* selected_border;
  const char* text;
  const char* hint;
  const char* group_text;
  const char* group_bg;
  const char* muted;
};

// The values are matched to the fields by position, so a field added or moved in Palette must be
// added or moved in both themes as well.
constexpr Palette LIGHT = {"rgba(0,0,0,4)",    "rgba(0,0,0,42)", "rgba(0,0,0,10)", "rgba(37,99,235,28)", "#2563EB",
                           "#111111",          "#5F6368",        "#111827",        "#E5E7EB",            "#6B7280"};
constexpr Palette DARK = {"rgba(255,255,255,4)", "rgba(255,213,74,120)", "rgba(255,213,74,16)", "rgba(255,213,74,20)",
                          "#FFD54A",             "#F5F5F5",              "#C9C9C9",             "#F9FAFB",
                          "#3F3320",             "#C9C9C9"};

// Turns a palette string into a QColor for painting, which needs the alpha that QColor's own name
// parser cannot read from this form: "rgba(37,99,235,28)" becomes QColor(37, 99, 235, 28), with
// alpha on the 0 to 255 scale. The pattern allows no spaces after the commas. Text that does not
// match goes to QColor as a colour name and gives an invalid colour if it is none.
QColor css_color(const QString& text) {
  static const QRegularExpression re(QStringLiteral(R"(rgba\((\d+),(\d+),(\d+),(\d+)\))"));
  const QRegularExpressionMatch m = re.match(text);
  if (m.hasMatch()) return QColor(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
  return QColor(text);
}

// Builds what a row carries under ROLE_ITEM. An empty kind marks a row that only informs, such as
// "No demo accounts saved": the selection handler ignores it and the leaf walk leaves it out. An
// empty selection_key means the row can be clicked but never holds the highlight, as with the two
// manage rows.
QVariantMap payload(const QString& kind, std::int64_t id = 0, const QString& account_no = QString(),
                    const QString& key = QString()) {
  return QVariantMap{{QStringLiteral("kind"), kind},
                     {QStringLiteral("id"), QVariant::fromValue<qlonglong>(id)},
                     {QStringLiteral("account_no"), account_no.trimmed()},
                     {QStringLiteral("selection_key"), key}};
}

struct AccountLists {
  std::vector<DemoAccountCacheRow> demo;
  std::vector<Json> remote;
};

// Reads both caches, each in its own try block, so a failing demo read still leaves the remote
// accounts listed. Callers cannot tell a failed read from an empty cache; both give an empty list.
AccountLists read_accounts(CandleStore& store) {
  AccountLists out;
  try {
    out.demo = store.list_demo_accounts_cache(DEMO_ACCOUNTS_READ);
  } catch (...) {
  }
  try {
    out.remote = store.list_remote_accounts_cache(REMOTE_ACCOUNTS_READ);
    // The size test keeps resize from growing the list: with 3 accounts, resizing to 10 would
    // append 7 empty Json values.
    if (out.remote.size() > static_cast<size_t>(REMOTE_ACCOUNTS_LISTED)) out.remote.resize(REMOTE_ACCOUNTS_LISTED);
  } catch (...) {
  }
  return out;
}

// Returns 0 for a missing id and for one that is not a JSON integer, such as the string "12".
// Callers skip ids of 0 or below, so such an account is not listed.
std::int64_t id_of(const Json& item) {
  const auto it = item.find("id");
  if (it == item.end() || !it->is_number_integer()) return 0;
  return it->get<std::int64_t>();
}

// Prefers the cached display name and falls back to "name" in the raw record when it is blank. The
// result can still be blank if neither holds text.
QString demo_name(const DemoAccountCacheRow& row) {
  QString name = row.display_name;
  if (name.trimmed().isEmpty()) {
    const auto it = row.raw.find("name");
    if (it != row.raw.end() && it->is_string()) name = QString::fromStdString(it->get<std::string>());
  }
  return name;
}

}  // namespace

// Draws the selected row as a rounded fill with a border in the tree's
// colours; everything else as usual.
class TradeAccountsTreeItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Paints the highlight itself and then lets the base class draw the row as if it were not
  // selected. The colours come from dynamic properties that _apply_trade_accounts_dock_theme sets
  // on the tree, so a theme switch needs no new delegate.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt(option);
    if (opt.state & QStyle::State_Selected) {
      const QWidget* tree = opt.widget;
      const QColor fill = css_color(tree ? tree->property("tradeAccountsSelectedBg").toString() : QString());
      const QColor border = css_color(tree ? tree->property("tradeAccountsSelectedBorder").toString() : QString());
      const QColor text = css_color(tree ? tree->property("tradeAccountsSelectedText").toString() : QString());
      // The painter is shared with the rows drawn after this one, so the antialiasing and the pen
      // must not outlive the highlight.
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing, true);
      QPainterPath path;
      // The inset keeps the border within the row: a pen 1.2 wide reaches 0.6 beyond the path,
      // which leaves 0.9 of the 1.5 free on each side. Without it the edges would be clipped or
      // run into the neighbouring rows.
      path.addRoundedRect(QRectF(opt.rect).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
      painter->fillPath(path, fill);
      painter->setPen(QPen(border, 1.2));
      painter->drawPath(path);
      painter->restore();
      // With the flag left on, the base class would draw its own selection over the rounded fill.
      // Clearing it also makes the text use the normal Text role, which is why the next line sets
      // that one.
      opt.state &= ~QStyle::State_Selected;
      if (text.isValid()) opt.palette.setColor(QPalette::Text, text);
    }
    QStyledItemDelegate::paint(painter, opt, index);
  }
};

namespace {

// The Accounts dock: hidden at start and in most runs never opened, so its
// contents are made just before it is first shown, ahead of the layout's
// activation (a show event would come after it). No Q_OBJECT: the style
// sheets see a QDockWidget as before.
class TradeAccountsDock : public QDockWidget {
 public:
  using QDockWidget::QDockWidget;
  // Runs at most once, on the first setVisible(true); hiding the dock leaves it pending.
  std::function<void()> before_first_show;

  void setVisible(bool visible) override {
    if (visible && before_first_show) {
      // The callback is moved out and the member cleared before the call. A nested show then
      // cannot run it a second time, and _make_trade_accounts_dock_body can reset the member while
      // the callback is still executing.
      const std::function<void()> make = std::move(before_first_show);
      before_first_show = nullptr;
      make();
    }
    QDockWidget::setVisible(visible);
  }
};

}  // namespace

// Builds only the shell: the dock, its title bar and an empty body with a layout. The header, tree
// and hint follow in _make_trade_accounts_dock_body; until then the refresh at the end leaves its
// lists and highlight in the two held fields.
QDockWidget* WindowTradeAccounts::_build_trade_accounts_dock() {
  auto* dock = new TradeAccountsDock(QStringLiteral("Accounts"));
  dock->setObjectName(QStringLiteral("tradeAccountsDock"));
  dock->setWidget(new QWidget(dock));
  _trade_accounts_dock = dock;
  w.docks()._configure_dock_widget(dock, Qt::LeftDockWidgetArea);
  dock->setTitleBarWidget(new DockGripTitleBar(dock));

  auto* body = new QWidget(dock);
  auto* v = new QVBoxLayout(body);
  v->setContentsMargins(12, 12, 12, 12);
  v->setSpacing(10);
  // Must be set before the refresh below, because _fill_trade_accounts_dock keeps the lists for
  // later only when a body exists and otherwise drops them.
  _trade_accounts_dock_body = body;
  // Made here, the tree would have followed the last focusable widget so far.
  _dock_tab_anchor = nullptr;
  // Walks the focus chain backwards and stops at the first widget that accepts focus. The chain is
  // a ring, so coming back to the start means there is none, and the anchor stays null.
  for (QWidget* x = w.previousInFocusChain(); x != nullptr && x != &w; x = x->previousInFocusChain()) {
    if (x->focusPolicy() != Qt::NoFocus) {
      _dock_tab_anchor = x;
      break;
    }
  }
  dock->setWidget(body);
  _dock_lists_given.reset();
  _dock_target_given.reset();
  dock->before_first_show = [this] { guarded([this] { _make_trade_accounts_dock_body(); }); };
  // With false, this fills the menu and hands the lists to the dock without running a selection
  // operation, so building the dock does not switch accounts.
  _refresh_trade_accounts_menu(false);
  return dock;
}

// Safe to call repeatedly: once the tree exists it returns true at once. It returns false when the
// dock has no body or the body lacks its QVBoxLayout, and then nothing has been created.
bool WindowTradeAccounts::_make_trade_accounts_dock_body() {
  if (_trade_accounts_dock_list) return true;
  QWidget* body = _trade_accounts_dock_body;
  auto* v = body != nullptr ? qobject_cast<QVBoxLayout*>(body->layout()) : nullptr;
  if (v == nullptr) return false;
  // The body can also be asked for without showing the dock; the pending callback then has nothing
  // left to do.
  if (auto* dock = dynamic_cast<TradeAccountsDock*>(_trade_accounts_dock.data())) dock->before_first_show = nullptr;
  auto* header = new QLabel(QStringLiteral("Trade Accounts"), body);
  header->setStyleSheet(QStringLiteral("font-weight: 800; font-size: 14px;"));
  v->addWidget(header);

  auto* tree = new QTreeWidget(body);
  tree->setObjectName(QStringLiteral("tradeAccountsDockTree"));
  tree->setHeaderHidden(true);
  tree->setRootIsDecorated(false);
  tree->setIndentation(18);
  tree->setUniformRowHeights(false);
  tree->setExpandsOnDoubleClick(false);
  tree->setItemsExpandable(false);
  tree->setAnimated(true);
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  tree->setSelectionBehavior(QAbstractItemView::SelectRows);
  tree->setAllColumnsShowFocus(false);
  tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A view does not take ownership of its delegate, so the tree is made its parent to have it
  // deleted along with the tree.
  tree->setItemDelegate(new TradeAccountsTreeItemDelegate(tree));
  v->addWidget(tree, 1);
  _trade_accounts_dock_list = tree;

  auto* hint = new QLabel(body);
  hint->setObjectName(QStringLiteral("tradeAccountsDockHint"));
  hint->setAlignment(Qt::AlignCenter);
  hint->setWordWrap(true);
  hint->setTextFormat(Qt::PlainText);
  v->addWidget(hint);
  _trade_accounts_dock_hint = hint;
  // A widget made this late joins the end of the Tab order. This moves the tree behind the widget
  // it would have followed; if that one has been deleted meanwhile, the QPointer is null and the
  // order is left alone.
  if (_dock_tab_anchor) QWidget::setTabOrder(_dock_tab_anchor, tree);

  if (!_trade_accounts_dock_hooked) {
    // Connected before the rows exist, which is harmless because filling blocks the tree's signals
    // and moving the highlight sets _trade_accounts_dock_syncing. Only a change made by the user
    // gets through to a selection operation.
    QObject::connect(tree, &QTreeWidget::itemSelectionChanged, &w,
                     [this] { w._safe_call(QStringLiteral("_on_trade_accounts_dock_selection_changed")); });
    _trade_accounts_dock_hooked = true;
  }
  // Needed for the case where no lists were held; otherwise the fill below applies the theme again
  // for its new rows.
  _apply_trade_accounts_dock_theme();
  // What the tree was given meanwhile, in the same order: the lists, then
  // the last highlight.
  const auto lists = std::move(_dock_lists_given);
  const auto target = std::move(_dock_target_given);
  // Moving from an optional leaves it engaged with a moved-from value, so both are reset
  // explicitly to mean "nothing held".
  _dock_lists_given.reset();
  _dock_target_given.reset();
  // The lists must go first: filling clears the tree and would drop a highlight set before it.
  if (lists) _fill_trade_accounts_dock(lists->first, lists->second);
  if (target) _show_trade_accounts_dock_target(*target);
  return true;
}

// Themes the tree in two ways. The style sheet covers the frame, plain rows and hover, and keeps
// the selected row transparent so that the delegate's fill shows; the properties carry the
// delegate's colours. Without a tree it does nothing, since the tree is themed when it is made.
void WindowTradeAccounts::_apply_trade_accounts_dock_theme() {
  QTreeWidget* tree = _trade_accounts_dock_list;
  if (tree == nullptr) return;
  // Any mode other than "light" gets the dark palette.
  const Palette& p = w._theme == QLatin1String("light") ? LIGHT : DARK;
  tree->setProperty("tradeAccountsSelectedBg", QString::fromLatin1(p.selected_bg));
  tree->setProperty("tradeAccountsSelectedBorder", QString::fromLatin1(p.selected_border));
  tree->setProperty("tradeAccountsSelectedText", QString::fromLatin1(p.text));
  tree->setStyleSheet(
      QStringLiteral(
          "QTreeWidget#tradeAccountsDockTree { background: %1; border: 1px solid %2; border-radius: 10px;"
          " padding: 6px; outline: 0; selection-background-color: transparent; }"
          "QTreeWidget#tradeAccountsDockTree::item { padding: 6px 8px; border-radius: 6px; color: %3; }"
          "QTreeWidget#tradeAccountsDockTree::item:hover { background: %4; }"
          "QTreeWidget#tradeAccountsDockTree::item:selected { background: transparent; border: none; color: %3; }"
          "QTreeWidget#tradeAccountsDockTree::branch, QTreeWidget#tradeAccountsDockTree::branch:selected"
          " { background: transparent; border: none; image: none; }")
          .arg(QLatin1String(p.tree_bg), QLatin1String(p.tree_border), QLatin1String(p.text),
               QLatin1String(p.hover_bg)));
  // Heading and muted colours are stored on the items, not in the style sheet, so they have to be
  // set again after each theme switch and each refill.
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* group = tree->topLevelItem(i);
    group->setForeground(0, QColor(QLatin1String(p.group_text)));
    group->setBackground(0, QColor(QLatin1String(p.group_bg)));
    for (int j = 0; j < group->childCount(); ++j) {
      QTreeWidgetItem* row = group->child(j);
      if (row->data(0, ROLE_MUTED).toBool()) row->setForeground(0, QColor(QLatin1String(p.muted)));
    }
  }
  if (_trade_accounts_dock_hint) {
    _trade_accounts_dock_hint->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(p.hint)));
  }
}

// Reads the caches again for the dock alone and leaves the menu as it is. It also works before the
// tree is made, in which case the fresh lists replace the held ones.
void WindowTradeAccounts::_refresh_trade_accounts_dock() {
  if (_trade_accounts_dock_list == nullptr && _trade_accounts_dock_body == nullptr) return;
  const AccountLists lists = read_accounts(w._store);
  _fill_trade_accounts_dock(lists.demo, lists.remote);
}

// Rebuilds the whole tree from the given lists instead of updating rows, then restores what the
// rebuild loses: the expansion, the item colours and the highlight.
void WindowTradeAccounts::_fill_trade_accounts_dock(const std::vector<DemoAccountCacheRow>& demo_accounts,
                                                    const std::vector<Json>& remote_accounts) {
  QTreeWidget* tree = _trade_accounts_dock_list;
  if (tree == nullptr) {
    if (_trade_accounts_dock_body != nullptr) {
      // A later call replaces the earlier lists, so the tree starts with the latest ones only.
      _dock_lists_given.emplace(demo_accounts, remote_accounts);
      _sync_trade_accounts_dock_selection();
    }
    return;
  }
  {
    // Clearing a tree with a selected row changes the selection. Unblocked, that would reach the
    // selection handler as if the user had chosen something.
    const QSignalBlocker block(tree);
    tree->clear();
    const auto group = [tree](const QString& text) {
      auto* g = new QTreeWidgetItem(tree, QStringList{text});
      // Without ItemIsSelectable a heading cannot be selected, so clicking it leaves the highlight
      // where it is.
      g->setFlags(Qt::ItemIsEnabled);
      g->setFirstColumnSpanned(true);
      QFont f = g->font(0);
      f.setBold(true);
      g->setFont(0, f);
      g->setData(0, ROLE_GROUP, true);
      return g;
    };
    const auto row = [](QTreeWidgetItem* parent, const QString& text, const QVariantMap& item, bool muted = false) {
      auto* r = new QTreeWidgetItem(parent, QStringList{text});
      r->setData(0, ROLE_ITEM, item);
      r->setData(0, ROLE_MUTED, muted);
      if (muted) {
        QFont f = r->font(0);
        f.setItalic(true);
        r->setFont(0, f);
      }
      return r;
    };
    QTreeWidgetItem* data = group(QStringLiteral("Orvanta Data"));
    row(data, QStringLiteral("Only data from Orvanta servers"),
        payload(QStringLiteral("orvanta"), 0, QString(), make_orvanta_data_only_key()));

    QTreeWidgetItem* demo = group(QStringLiteral("Demo Accounts (%1)").arg(demo_accounts.size()));
    row(demo, QStringLiteral("Manage demo accounts..."), payload(QStringLiteral("manage-demo")), true);
    // The empty kind makes this row informational: selecting it runs no operation.
    if (demo_accounts.empty()) row(demo, QStringLiteral("No demo accounts saved"), payload(QString()), true);
    for (const DemoAccountCacheRow& a : demo_accounts) {
      const QString no = a.account_no.trimmed();
      if (no.isEmpty()) continue;
      row(demo, _format_demo_account_label(no, demo_name(a)),
          payload(QStringLiteral("demo-account"), 0, no, make_orvanta_demo_key(no)));
    }

    QTreeWidgetItem* remote = group(QStringLiteral("Remote Accounts (%1)").arg(remote_accounts.size()));
    row(remote, QStringLiteral("Manage remote accounts..."), payload(QStringLiteral("manage-remote")), true);
    if (remote_accounts.empty()) row(remote, QStringLiteral("No remote accounts synced yet"), payload(QString()), true);
    for (const Json& a : remote_accounts) {
      const std::int64_t id = id_of(a);
      if (id <= 0) continue;
      row(remote, _format_trade_account_label(a),
          payload(QStringLiteral("remote-account"), id, QString(), make_orvanta_remote_key(QVariant::fromValue<qlonglong>(id))));
    }

    QTreeWidgetItem* other = group(QStringLiteral("Other Providers"));
    row(other, QStringLiteral("TARSEL-Finance-Account"),
        payload(QStringLiteral("tarsel"), 0, QString(), make_tarsel_placeholder_key()));
  }
  // Clearing dropped the expanded state, and the tree is set up without branch arrows and with
  // expanding turned off, so the user could not open a closed group.
  tree->expandAll();
  if (_trade_accounts_dock_hint) {
    _trade_accounts_dock_hint->setText(QStringLiteral("%1 demo account(s) cached | %2 remote account(s) synced.")
                                           .arg(demo_accounts.size())
                                           .arg(remote_accounts.size()));
  }
  _apply_trade_accounts_dock_theme();
  // Comes last because it looks for the selected key among the new rows. It runs outside the
  // signal block and relies on the syncing flag instead.
  _sync_trade_accounts_dock_selection();
}

// Collects, in display order, the rows whose payload has a kind. Headings carry no payload and
// informational rows have an empty kind, so both are left out; the manage rows are included.
QList<QTreeWidgetItem*> WindowTradeAccounts::_trade_accounts_dock_leaf_items() const {
  QList<QTreeWidgetItem*> out;
  QTreeWidget* tree = _trade_accounts_dock_list;
  if (tree == nullptr) return out;
  std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
    if (!item->data(0, ROLE_ITEM).toMap().value(QStringLiteral("kind")).toString().trimmed().isEmpty()) {
      out.push_back(item);
    }
    for (int i = 0; i < item->childCount(); ++i) walk(item->child(i));
  };
  for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i));
  return out;
}

// A failing read of the selection falls back to the data-only key, so the dock highlights the
// "Orvanta Data" row.
QString WindowTradeAccounts::_trade_accounts_dock_target() {
  try {
    return _get_selected_trade_account_state().trimmed();
  } catch (...) {
    return make_orvanta_data_only_key();
  }
}

void WindowTradeAccounts::_sync_trade_accounts_dock_selection() {
  if (_trade_accounts_dock_list == nullptr) {
    // Only the last target is held; _make_trade_accounts_dock_body shows it once the rows exist.
    if (_trade_accounts_dock_body != nullptr) _dock_target_given = _trade_accounts_dock_target();
    return;
  }
  _show_trade_accounts_dock_target(_trade_accounts_dock_target());
}

void WindowTradeAccounts::_show_trade_accounts_dock_target(const QString& target) {
  QTreeWidget* tree = _trade_accounts_dock_list;
  if (tree == nullptr) return;
  // setCurrentItem emits itemSelectionChanged, and the handler would take that for a choice and
  // select the account again. The flag is lowered after the guarded block, not inside it, so
  // leaving the block early does not skip the reset.
  _trade_accounts_dock_syncing = true;
  guarded([&] {
    bool found = false;
    for (QTreeWidgetItem* item : _trade_accounts_dock_leaf_items()) {
      const QString key = item->data(0, ROLE_ITEM).toMap().value(QStringLiteral("selection_key")).toString();
      // Manage rows have an empty key; without the first test an empty target would match one of
      // them.
      if (!key.isEmpty() && key == target) {
        tree->setCurrentItem(item);
        tree->scrollToItem(item, QAbstractItemView::PositionAtCenter);
        found = true;
        break;
      }
    }
    // The selected account may not be listed, for example a remote one beyond the ten shown. No
    // highlight is then better than one left on another account.
    if (!found) {
      tree->clearSelection();
      tree->setCurrentItem(nullptr);
    }
  });
  _trade_accounts_dock_syncing = false;
}

// Turns the user's row choice into the matching selection operation. It does not mark the row as
// chosen itself.
void WindowTradeAccounts::_on_trade_accounts_dock_selection_changed() {
  QTreeWidget* tree = _trade_accounts_dock_list;
  if (_trade_accounts_dock_syncing || tree == nullptr || tree->currentItem() == nullptr) return;
  const QVariantMap item = tree->currentItem()->data(0, ROLE_ITEM).toMap();
  const QString kind = item.value(QStringLiteral("kind")).toString().trimmed().toLower();
  if (kind.isEmpty()) return;
  if (kind == QLatin1String("orvanta")) {
    _select_trade_account_orvanta();
  } else if (kind == QLatin1String("manage-demo") || kind == QLatin1String("manage-remote")) {
    // "manage-" is 7 characters long, so mid(7) leaves the section name: "manage-demo" gives
    // "demo" and "manage-remote" gives "remote".
    guarded([&] { _open_trade_accounts_manager(kind.mid(7)); });
    // The click moved the highlight to the manage row, which is no account; this puts it back on
    // the stored selection.
    _sync_trade_accounts_dock_selection();
  } else if (kind == QLatin1String("demo-account")) {
    const QString no = item.value(QStringLiteral("account_no")).toString();
    if (!no.isEmpty()) _select_trade_account_demo(no);
  } else if (kind == QLatin1String("remote-account")) {
    const std::int64_t id = item.value(QStringLiteral("id")).toLongLong();
    if (id > 0) _select_trade_account(id);
  } else if (kind == QLatin1String("tarsel")) {
    _select_trade_account_tarsel_placeholder();
  }
}

// Rebuilds the account entries of the menu, passes the same lists to the dock and then settles the
// selection. With reapply_selection the stored account is selected again through its operation, or
// data-only when it can no longer be found; without it only the marks are updated.
void WindowTradeAccounts::_refresh_trade_accounts_menu(bool reapply_selection) {
  WindowMenus& menus = w.menus();
  for (QAction* a : menus._trade_account_actions) {
    if (menus._trade_accounts_menu) menus._trade_accounts_menu->removeAction(a);
    if (menus._trade_accounts_group) menus._trade_accounts_group->removeAction(a);
    // Deletion waits for the event loop, so an action whose own signal led to this refresh is not
    // destroyed while it is still emitting.
    a->deleteLater();
  }
  menus._trade_account_actions.clear();

  const AccountLists lists = read_accounts(w._store);
  if (QMenu* menu = menus._trade_accounts_menu) {
    for (const DemoAccountCacheRow& a : lists.demo) {
      const QString no = a.account_no.trimmed();
      if (no.isEmpty()) continue;
      QAction* act = menu->addAction(_format_demo_account_label(no, demo_name(a)));
      act->setCheckable(true);
      // The same key format as the stored selection; both the check marks and the remote lookup
      // below find an entry by comparing it.
      act->setData(make_orvanta_demo_key(no));
      if (menus._trade_accounts_group) menus._trade_accounts_group->addAction(act);
      QObject::connect(act, &QAction::triggered, &w,
                       [this, no] { w._safe_call(QStringLiteral("_select_trade_account_demo"), {no}); });
      menus._trade_account_actions.push_back(act);
    }
    for (const Json& a : lists.remote) {
      const std::int64_t id = id_of(a);
      if (id <= 0) continue;
      QAction* act = menu->addAction(_format_trade_account_label(a));
      act->setCheckable(true);
      act->setData(make_orvanta_remote_key(QVariant::fromValue<qlonglong>(id)));
      if (menus._trade_accounts_group) menus._trade_accounts_group->addAction(act);
      QObject::connect(act, &QAction::triggered, &w, [this, id] {
        w._safe_call(QStringLiteral("_select_trade_account"), {QVariant::fromValue<qlonglong>(id)});
      });
      menus._trade_account_actions.push_back(act);
    }
  }
  // The dock lists what the menu just read.
  _fill_trade_accounts_dock(lists.demo, lists.remote);

  QString stored;
  try {
    stored = w._store.get_state(QString::fromLatin1(STATE_KEY_TRADE_ACCOUNT_SELECTED));
  } catch (...) {
  }
  const SelectedTradeAccount r = parse_selected_trade_account_state(stored);
  // Ends before any selection operation: the check marks and the highlight follow the stored key,
  // and a blank key counts as data-only.
  if (!reapply_selection) {
    _sync_trade_accounts_menu_checks(r.key.isEmpty() ? make_orvanta_data_only_key() : r.key);
    _sync_trade_accounts_dock_selection();
    return;
  }
  if (r.is_orvanta_data_only()) {
    _select_trade_account_orvanta();
  } else if (r.is_demo()) {
    // A demo account is selected again only if it is in the list just read; one removed from the
    // cache falls back to data-only.
    const bool cached = std::any_of(lists.demo.begin(), lists.demo.end(), [&](const DemoAccountCacheRow& a) {
      return a.account_no.trimmed() == r.account_no;
    });
    if (cached && !r.account_no.isEmpty()) {
      _sync_trade_accounts_menu_checks(r.key);
      _select_trade_account_demo(r.account_no);
    } else {
      _select_trade_account_orvanta();
    }
  } else if (r.is_tarsel()) {
    _sync_trade_accounts_menu_checks(r.key);
    _select_trade_account_tarsel_placeholder();
  } else if (!r.is_remote() || r.local_account_id <= 0) {
    _select_trade_account_orvanta();
  } else {
    bool found = false;
    for (QAction* a : menus._trade_account_actions) {
      if (a->data().toString() == r.key) {
        const QSignalBlocker block(a);
        a->setChecked(true);
        found = true;
        break;
      }
    }
    // The menu holds at most ten remote accounts, so the eleventh is missing there although it is
    // cached. The store is asked by id before the selection is given up; if that read fails, item
    // stays empty and data-only is selected.
    if (!found) {
      std::optional<Json> item;
      guarded([&] { item = w._store.get_remote_account_cache(r.local_account_id); });
      found = item.has_value();
    }
    if (found) {
      _select_trade_account(r.local_account_id);
    } else {
      _select_trade_account_orvanta();
    }
  }
}

// Checks the entry whose key equals the given one and unchecks the others, with signals blocked so
// that no toggled signal goes out. A key without an entry, such as an unlisted remote account,
// leaves nothing checked.
void WindowTradeAccounts::_sync_trade_accounts_menu_checks(const QString& selection_key) {
  WindowMenus& menus = w.menus();
  const QString target = selection_key.trimmed();
  const auto set = [](QAction* a, bool on) {
    if (a == nullptr) return;
    const QSignalBlocker block(a);
    a->setChecked(on);
  };
  // The exclusive group refuses to uncheck its checked entry directly.
  const bool exclusive = menus._trade_accounts_group && menus._trade_accounts_group->isExclusive();
  // ExclusiveOptional permits a group with no checked entry, which the loop passes through and may
  // end in. The strict policy is restored at the end so that a click on the checked entry cannot
  // uncheck it.
  if (exclusive) menus._trade_accounts_group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (QAction* a : menus._trade_account_actions) set(a, !target.isEmpty() && a->data().toString() == target);
  set(menus._act_trade_only_orvanta, target == make_orvanta_data_only_key());
  set(menus._act_trade_tarsel_placeholder, target == make_tarsel_placeholder_key());
  if (exclusive) menus._trade_accounts_group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
}

}  // namespace orvanta
