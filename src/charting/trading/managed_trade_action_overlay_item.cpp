/*
 * Draws and handles the row of label, buttons and drop-down menu that sits on a trade line at the
 * right of the plot. sync_geometry asks the trading tools for the line's state, computes the
 * rectangles in scene pixels and moves them clear of other rows; painting and hit testing then use
 * those stored rectangles, so a sync has to follow a change of price, view or state. A click is a
 * press and release on the same target: it either toggles the menu or emits action_requested. Open
 * menus and held buttons are also recorded with the trading tools, and these records must be
 * cleared again for held-back renders to resume.
 */
#include "charting/trading/managed_trade_action_overlay_item.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "charting/trading/chart_trading_tools.h"
#include "charting/view/native_chart_view.h"

namespace orvanta {

namespace {

constexpr double kRowHeight = 18.0;
constexpr double kButtonGap = 4.0;
constexpr double kAnchorInset = 8.0;
constexpr double kMinLeftInset = 10.0;
constexpr double kMenuOffset = 6.0;
constexpr double kMenuButtonHeight = 20.0;
constexpr double kMenuButtonGap = 4.0;
constexpr double kMenuPadding = 4.0;
constexpr double kBoundsMargin = 3.0;
constexpr double kCollisionGap = 6.0;
// Rows up to 2 pixels apart still count as sharing a band, so labels that nearly touch are
// separated as well.
constexpr double kBandTolerance = 2.0;
constexpr int kMaxPasses = 4;
// A pass that moves the label by half a pixel or less counts as no progress and ends the collision
// loop early.
constexpr double kProgressThreshold = 0.5;
constexpr double kPinGap = 5.0;
constexpr double kPinAccuracy = 0.75;
const QString kCaret = QStringLiteral(" \u25BE");
const QString kPnlPrefix = QStringLiteral("P/L ");

// An action needs both an id and a label; without them it gets no rectangle and so can be neither
// seen nor clicked.
bool usable(const ManagedTradeAction& a) { return !a.id.isEmpty() && !a.label.isEmpty(); }

// Tests for vertical contact within the tolerance. For rows 18 high with tops at 100 and 120, the
// first ends at 118 and 118 >= 120 - 2, so they meet; with the second at 121 they do not.
bool meets_vertically(const QRectF& a, const QRectF& b, double tolerance) {
  return a.top() <= b.bottom() + tolerance && a.bottom() >= b.top() - tolerance;
}

QColor valid_or(const QString& text, const QColor& fallback) {
  const QColor c(text.trimmed());
  return c.isValid() ? c : fallback;
}

struct Palette {
  QColor background;
  QColor text;
  QColor border;
  QColor accent_background;
  QColor accent_text;
};

Palette palette_for(const QString& theme, const QString& line_color) {
  Palette p;
  if (theme == QLatin1String("light")) {
    p.background = QColor(255, 255, 255, 238);
    p.text = QColor("#111827");
    p.border = QColor(17, 24, 39, 36);
  } else {
    p.background = QColor(16, 19, 22, 232);
    p.text = QColor("#f8fafc");
    p.border = QColor(255, 255, 255, 34);
  }
  // The accent follows the trade line's colour, so the emphasised button matches its line. A
  // colour that does not parse falls back to the fixed one.
  p.accent_background = valid_or(line_color, QColor("#a855f7"));
  p.accent_text = QColor("#ffffff");
  return p;
}

void paint_button(QPainter* painter, const QRectF& rect, const QString& text, bool accent, bool hovered,
                  const Palette& palette) {
  QColor background = accent ? palette.accent_background : palette.background;
  const QColor border = accent ? palette.accent_background : palette.border;
  const QColor text_color = accent ? palette.accent_text : palette.text;
  if (hovered) background = background.lighter(110);
  painter->setPen(QPen(border, 1));
  painter->setBrush(background);
  painter->drawRoundedRect(rect, 6, 6);
  painter->setPen(text_color);
  painter->drawText(rect, Qt::AlignCenter, text);
}

}  // namespace

namespace {
// Created on first use, so it exists before the first overlay registers, whatever the order in
// which static objects are set up.
QSet<const ManagedTradeActionOverlayItem*>& live_overlays() {
  static QSet<const ManagedTradeActionOverlayItem*> live;
  return live;
}
}  // namespace

// Stands for the label in hit tests, which otherwise return action ids. The leading control
// character keeps it apart from an ordinary id.
const QString ManagedTradeActionOverlayItem::_LABEL_TARGET = QStringLiteral("\x01label");

ManagedTradeActionOverlayItem::ManagedTradeActionOverlayItem(NativeChartView* owner, const QString& shape_id,
                                                             const QString& theme)
    : _owner(owner), _shape_id(shape_id) {
  set_theme(theme);
  _font.setBold(true);
  _font.setPointSizeF(8.5);
  setAcceptedMouseButtons(Qt::LeftButton);
  setAcceptHoverEvents(true);
  setZValue(205);
  // The item starts hidden and without rectangles; the first sync_geometry that finds something to
  // place shows it.
  hide();
  live_overlays().insert(this);
}

// Leaves the register at once, since all_overlays reads the scene of the registered pointers and
// must not meet a destroyed item.
ManagedTradeActionOverlayItem::~ManagedTradeActionOverlayItem() { live_overlays().remove(this); }

const QSet<const ManagedTradeActionOverlayItem*>& ManagedTradeActionOverlayItem::_live_overlays() {
  return live_overlays();
}

void ManagedTradeActionOverlayItem::set_theme(const QString& theme) {
  _theme = theme.trimmed().toLower() == QLatin1String("light") ? QStringLiteral("light") : QStringLiteral("dark");
  update();
}

QRectF ManagedTradeActionOverlayItem::button_rect(const QString& action_id) const {
  for (const auto& [id, rect] : _button_rects) {
    if (id == action_id) return rect;
  }
  return {};
}

QRectF ManagedTradeActionOverlayItem::menu_button_rect(const QString& action_id) const {
  for (const auto& [id, rect] : _menu_button_rects) {
    if (id == action_id) return rect;
  }
  return {};
}

QStringList ManagedTradeActionOverlayItem::button_ids() const {
  QStringList out;
  for (const auto& entry : _button_rects) out << entry.first;
  return out;
}

QStringList ManagedTradeActionOverlayItem::menu_button_ids() const {
  QStringList out;
  for (const auto& entry : _menu_button_rects) out << entry.first;
  return out;
}

// Covers the label and the buttons but not the menu. Collisions between rows are judged by this
// rectangle, so an open menu does not push other rows aside.
QRectF ManagedTradeActionOverlayItem::layout_union() const {
  QRectF u = _label_rect;
  for (const auto& entry : _button_rects) u = u.isNull() ? entry.second : u.united(entry.second);
  return u;
}

// A lower number holds its place and a higher one steps aside: entry and order rows stay, then
// stops, then targets, then rows of any other role.
int ManagedTradeActionOverlayItem::label_priority() const {
  if (_role == QLatin1String("entry") || _role == QLatin1String("order")) return 0;
  if (_role == QLatin1String("sl")) return 1;
  if (_role == QLatin1String("tp")) return 2;
  return 10;
}

ManagedTradeOverlayState ManagedTradeActionOverlayItem::_read_state() const {
  try {
    if (_owner && _owner->trading_tools()) return _owner->trading_tools()->_managed_trade_overlay_state(_shape_id);
  } catch (...) {
  }
  return {};
}

// Hides the item without telling the trading tools, so the open-menu record there can outlive the
// visible menu until hide_menu clears it.
void ManagedTradeActionOverlayItem::_hide_now() {
  _menu_visible = false;
  hide();
  update();
}

// Rebuilds the layout from scratch, so it can be called at any time and repeated calls do not
// accumulate shifts. It ends either hidden or with rectangles, bounds and visibility in agreement.
void ManagedTradeActionOverlayItem::sync_geometry() {
  // 1. Start from nothing.
  const QRectF old_bounds = _bounds;
  // Qt requires this before the bounding rectangle changes; otherwise the scene's index keeps the
  // old area, and hits and repaints go wrong.
  prepareGeometryChange();
  _bounds = QRectF();
  _label_rect = QRectF();
  _button_rects.clear();
  _menu_rect = QRectF();
  _menu_button_rects.clear();
  _label_text.clear();
  _label_main_text.clear();
  _label_pnl_text.clear();
  _label_pnl_color = QColor();
  _label_clickable = false;
  _collision_passes_run = 0;

  // 2-3. State and role.
  const ManagedTradeOverlayState state = _read_state();
  _role = state.role.trimmed().toLower();
  if (!state.visible) {
    _hide_now();
    return;
  }

  // 4. Plot, axis and the row's scene y.
  QRectF plot;
  QRectF axis;
  std::optional<double> scene_y;
  ChartTradingTools* trading = _owner ? _owner->trading_tools() : nullptr;
  try {
    if (_owner) {
      plot = _owner->_plot_data_scene_rect();
      axis = _owner->_right_axis_scene_rect();
      double price = state.price;
      if (trading) {
        // Asks for the live price once more at placement time, but accepts only a positive one;
        // otherwise the price in the state is used.
        if (const auto live = trading->_managed_trade_live_price(_shape_id); live && *live > 0) price = *live;
      }
      scene_y = _owner->_scene_y_for_price(price);
    }
  } catch (...) {
    plot = QRectF();
    scene_y.reset();
  }

  // 5-6. Actions, the owner's menu record, label texts.
  const QList<ManagedTradeAction>& actions = state.actions;
  const QList<ManagedTradeAction>& menu_actions = state.menu_actions;
  if (!menu_actions.isEmpty()) {
    try {
      // The record kept by the trading tools decides, not this item's own flag, so an overlay
      // built anew for the same shape shows its menu open again. Whoever toggles the menu has to
      // update the record before syncing.
      _menu_visible = trading && trading->_managed_trade_menu_is_open(_shape_id);
    } catch (...) {
      _menu_visible = false;
    }
  }
  const QString label = state.label.trimmed();
  const QString label_main = state.label_main.trimmed();
  const QString label_pnl = state.label_pnl.trimmed();
  const bool any_text = !label.isEmpty() || !label_main.isEmpty() || !label_pnl.isEmpty();
  _label_clickable = !menu_actions.isEmpty() && any_text;

  // 7. Nothing to place.
  if (!scene_y || plot.isEmpty() || (actions.isEmpty() && !any_text)) {
    _label_clickable = false;
    _hide_now();
    return;
  }

  // 8. Row top, the lower bound winning.
  double top = *scene_y - 9.0;
  top = std::min(top, plot.bottom() - 20.0);
  top = std::max(top, plot.top() + 2.0);

  // Rows end 8 pixels left of the price axis, or of the plot's right edge while the axis has no
  // usable rectangle.
  const double anchor = (axis.isValid() && !axis.isEmpty()) ? axis.left() - kAnchorInset : plot.right() - kAnchorInset;
  const double min_left = plot.left() + kMinLeftInset;
  // Whole-pixel text widths keep the rectangles on the pixel grid.
  const QFontMetrics fm(_font);

  // 9. Buttons, right to left from the last action.
  double right = anchor;
  for (qsizetype i = actions.size() - 1; i >= 0; --i) {
    const ManagedTradeAction& a = actions.at(i);
    if (!usable(a)) continue;
    const double width = std::max(18.0, fm.horizontalAdvance(a.label) + 10.0);
    const double left = std::max(min_left, right - width);
    // Placement runs from right to left, but prepending keeps the stored order equal to the action
    // order. With the anchor at 992, an X 18 wide takes 974 to 992, and a SET 30 wide before it
    // ends at 970 and starts at 940.
    _button_rects.prepend({a.id, QRectF(left, top, width, kRowHeight)});
    right = left - kButtonGap;
  }

  // 10. Label.
  if (any_text) {
    double width = 0.0;
    if (!label_main.isEmpty() || !label_pnl.isEmpty()) {
      QString prefix;
      QString value = label_pnl;
      // The prefix is measured apart from the value because paint draws the two separately; the 4
      // is the prefix's length in characters. Both places must split the text in the same way.
      if (label_pnl.startsWith(kPnlPrefix, Qt::CaseInsensitive)) {
        prefix = label_pnl.left(4);
        value = label_pnl.mid(4);
      }
      // Adds room for the gap before the profit text, the caret and the side padding. Texts of 60
      // and 40 pixels on a clickable label give 60 + 40 + 14 + 12 + 16 = 142.
      width = fm.horizontalAdvance(label_main) + fm.horizontalAdvance(prefix) + fm.horizontalAdvance(value) +
              (label_pnl.isEmpty() ? 0.0 : 14.0) + (_label_clickable ? 12.0 : 0.0) + 16.0;
      width = std::max(42.0, width);
    } else {
      width = std::max(42.0, fm.horizontalAdvance(label) + 16.0);
    }
    const double left = std::max(min_left, right - width);
    _label_rect = QRectF(left, top, width, kRowHeight);
    _label_text = !label.isEmpty() ? label : (!label_main.isEmpty() ? label_main : label_pnl);
    _label_main_text = label_main;
    _label_pnl_text = label_pnl;
    const QColor pnl_color(state.label_pnl_color.trimmed());
    if (pnl_color.isValid()) _label_pnl_color = pnl_color;
  }

  // 11-12. Menu.
  if (menu_actions.isEmpty()) _menu_visible = false;
  if (_menu_visible && !_label_rect.isNull() && !menu_actions.isEmpty()) {
    double widest = 0.0;
    for (const ManagedTradeAction& a : menu_actions) {
      if (usable(a)) widest = std::max(widest, static_cast<double>(fm.horizontalAdvance(a.label)));
    }
    const double width = std::max(58.0, widest + 20.0);
    const double n = static_cast<double>(menu_actions.size());
    // Five entries need 5 * 20 for the buttons, 4 * 4 for the gaps and 2 * 4 for the padding, 124
    // in all.
    const double height = kMenuButtonHeight * n + kMenuButtonGap * (n - 1) + 2 * kMenuPadding;
    // The inner max keeps the upper limit from falling below min_left in a narrow plot, which
    // std::clamp requires.
    const double left = std::clamp(_label_rect.left(), min_left, std::max(min_left, plot.right() - width - 6.0));
    double menu_top = _label_rect.bottom() + kMenuOffset;
    // A menu that would run past the bottom moves up, even over its own row: with a plot from 0 to
    // 400 and a height of 124 its top is at most 272. This is why _action_at tests the menu before
    // the buttons.
    menu_top = std::min(menu_top, std::max(plot.top() + 4.0, plot.bottom() - height - 4.0));
    _menu_rect = QRectF(left, menu_top, width, height);
    double y = menu_top + kMenuPadding;
    for (const ManagedTradeAction& a : menu_actions) {
      if (!usable(a)) continue;
      _menu_button_rects.append({a.id, QRectF(left + kMenuPadding, y, width - 2 * kMenuPadding, kMenuButtonHeight)});
      y += kMenuButtonHeight + kMenuButtonGap;
    }
  }

  // 13. Out of the way of other labels.
  _resolve_label_collisions(kCollisionGap, min_left);

  // 14. Nothing left.
  if (_button_rects.isEmpty() && _label_rect.isNull() && _menu_button_rects.isEmpty()) {
    _hide_now();
    return;
  }

  // 15. Bounds, show, repaint.
  QRectF u = layout_union();
  if (!_menu_rect.isNull()) u = u.isNull() ? _menu_rect : u.united(_menu_rect);
  _bounds = u.adjusted(-kBoundsMargin, -kBoundsMargin, kBoundsMargin, kBoundsMargin);
  show();
  // The old area is included so that what the row uncovered is repainted too; updating only the
  // new bounds could leave traces of the previous position.
  if (QGraphicsScene* s = scene()) s->update(old_bounds.isNull() ? _bounds : old_bounds.united(_bounds));
  update();
}

void ManagedTradeActionOverlayItem::hide_menu() {
  if (_menu_visible) {
    _menu_visible = false;
    // The record is cleared before the sync, because sync_geometry reads it back and would
    // otherwise open the menu again.
    if (_owner && _owner->trading_tools()) _owner->trading_tools()->_set_managed_trade_menu_open(_shape_id, false);
    sync_geometry();
    return;
  }
  // A hidden item clears its flag without telling the owner; a record left
  // open would hold back every trade-positions render.
  ChartTradingTools* trading = _owner ? _owner->trading_tools() : nullptr;
  if (trading && trading->_managed_trade_menu_is_open(_shape_id))
    trading->_set_managed_trade_menu_open(_shape_id, false);
}

// Uses the whole bounds, margin and menu included, so points between two buttons count as inside.
// Without a point, without a layout or while hidden the answer is false.
bool ManagedTradeActionOverlayItem::contains_scene_pos(std::optional<QPointF> scene_pos) const {
  if (!scene_pos || _bounds.isEmpty() || !isVisible()) return false;
  return _bounds.contains(mapFromScene(*scene_pos));
}

// ---- collisions and pinning ----------------------------------------------------

QList<const ManagedTradeActionOverlayItem*> ManagedTradeActionOverlayItem::_visible_siblings() const {
  QList<const ManagedTradeActionOverlayItem*> out;
  QGraphicsScene* s = scene();
  if (!s) return out;
  // Siblings are judged by the rectangles of their last sync, so the outcome depends on the order
  // in which overlays are synced. Hidden ones take no space and are left out.
  for (QGraphicsItem* item : s->items()) {
    auto* other = dynamic_cast<const ManagedTradeActionOverlayItem*>(item);
    if (other && other != this && other->isVisible()) out.append(other);
  }
  return out;
}

double ManagedTradeActionOverlayItem::_layout_left() const {
  const QRectF u = layout_union();
  double left = u.isNull() ? _label_rect.left() : u.left();
  // An open menu can start left of the row when it was clamped to the plot, so it limits how far
  // the layout may still move.
  if (!_menu_rect.isNull()) left = std::min(left, _menu_rect.left());
  return left;
}

// Moves label, buttons and menu together, so that hit areas keep matching what is drawn. The
// caller sets _bounds afterwards, and so it is not shifted here.
void ManagedTradeActionOverlayItem::_shift_layout(double dx) {
  if (dx == 0.0) return;
  if (!_label_rect.isNull()) _label_rect.translate(dx, 0);
  for (auto& entry : _button_rects) entry.second.translate(dx, 0);
  if (!_menu_rect.isNull()) _menu_rect.translate(dx, 0);
  for (auto& entry : _menu_button_rects) entry.second.translate(dx, 0);
}

// Moves this row left until it clears the rows that outrank it. Stops and targets first try to sit
// beside an entry or order row, and only if that does not succeed does the general loop run.
// Several passes are needed because a move can bring the row up against another sibling; the limit
// keeps the loop finite.
void ManagedTradeActionOverlayItem::_resolve_label_collisions(double gap, double min_left) {
  if (_label_rect.isNull()) return;
  if (_pin_beside_primary_overlay(min_left)) return;
  // Entry and order rows step aside only for one another (priority 0 meets
  // only 0), so two positions at nearby prices never hide one label.

  const int own_priority = label_priority();
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    ++_collision_passes_run;
    // A counted sibling calls for a move when its label, widened by the gap
    // on both sides, overlaps this label horizontally; the move is the
    // largest such overlap.
    double wanted = 0.0;
    // Entry and order rows carry their buttons beside the label: the whole
    // row steps aside, or a button would sit on the other row's label.
    const bool primary = own_priority == 0;
    const QRectF own = primary ? layout_union() : _label_rect;
    for (const ManagedTradeActionOverlayItem* other : _visible_siblings()) {
      const QRectF theirs = primary ? other->layout_union() : other->_label_rect;
      if (theirs.isNull() || other->_label_rect.isNull()) continue;
      if (!meets_vertically(theirs, own, kBandTolerance)) continue;
      const int their_priority = other->label_priority();
      if (their_priority > own_priority) continue;
      // Between equal priorities only the row with the greater id moves. Of "a" and "b", "b" steps
      // aside and "a" stays; without this rule both would move and could meet again.
      if (their_priority == own_priority && !(other->_shape_id < _shape_id)) continue;
      const double lo = theirs.left() - gap;
      const double hi = theirs.right() + gap;
      // With this row at 900 to 992, the other at 920 to 990 and a gap of 6, lo is 914 and the
      // move is 992 - 914 = 78. The row then ends at 914, exactly the gap left of the other.
      if (lo < own.right() && hi > own.left()) wanted = std::max(wanted, own.right() - lo);
    }
    if (wanted <= 0.0) return;
    // The row never moves past min_left. When there is no room left the move is 0 and the progress
    // test below ends the loop.
    const double room = std::max(0.0, _layout_left() - min_left);
    const double move = std::min(wanted, room);
    const double before = _label_rect.left();
    _shift_layout(-move);
    if (std::fabs(_label_rect.left() - before) <= kProgressThreshold) return;
  }
}

// Places a stop or target row directly left of the entry or order row in its band. Returns true
// only if it reached that place; false means there was no such neighbour or too little room, and
// the caller goes on with the general collision loop.
bool ManagedTradeActionOverlayItem::_pin_beside_primary_overlay(double min_left) {
  if (_role != QLatin1String("sl") && _role != QLatin1String("tp")) return false;
  const QRectF own = layout_union();
  if (own.isEmpty() || !scene()) return false;

  std::optional<QRectF> anchor;
  for (const ManagedTradeActionOverlayItem* other : _visible_siblings()) {
    if (other->_role != QLatin1String("entry") && other->_role != QLatin1String("order")) continue;
    const QRectF theirs = other->layout_union();
    if (theirs.isEmpty() || !meets_vertically(theirs, own, kBandTolerance)) continue;
    // Entries of a band lie side by side: the stop goes left of them all.
    if (!anchor || theirs.left() < anchor->left()) anchor = theirs;
  }
  if (!anchor) return false;

  const double target_right = anchor->left() - kPinGap;
  const double wanted = target_right - own.right();
  double move = wanted;
  // A move to the left stops at min_left. With the neighbour's left at 880 the target is 875, so a
  // row ending at 992 wants -117; if it starts at 60 and min_left is 10 it gets only -50 and the
  // result is false. Moves to the right are not limited.
  if (wanted < 0.0) move = std::max(wanted, std::min(0.0, min_left - own.left()));
  _shift_layout(move);
  return std::fabs(move - wanted) <= kPinAccuracy || std::fabs(layout_union().right() - target_right) <= kPinAccuracy;
}

// ---- input ---------------------------------------------------------------------

QString ManagedTradeActionOverlayItem::_action_at(QPointF pos) const {
  // The menu is tested first because it can lie over the row, and a click there must reach the
  // entry on top.
  for (const auto& [id, rect] : _menu_button_rects) {
    if (rect.contains(pos)) return id;
  }
  for (const auto& [id, rect] : _button_rects) {
    if (rect.contains(pos)) return id;
  }
  if (_label_clickable && !_label_rect.isNull() && _label_rect.contains(pos)) return _LABEL_TARGET;
  return {};
}

void ManagedTradeActionOverlayItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
  const QString action = _action_at(event->pos());
  // Repaints only when the pointer crosses from one target to another, not on every mouse move.
  if (action != _hover_action) {
    _hover_action = action;
    update();
  }
}

void ManagedTradeActionOverlayItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
  _hover_action.clear();
  update();
}

void ManagedTradeActionOverlayItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  // Remembers the target for the release to compare with. A press on the margin or between buttons
  // has no target but is still accepted, so it does not fall through to the chart beneath, and it
  // marks the overlay active all the same.
  _pressed_action = _action_at(event->pos());
  if (!_pressed_action.isEmpty() || contains_scene_pos(event->scenePos())) {
    if (_owner && _owner->trading_tools()) _owner->trading_tools()->_set_managed_trade_action_active(_shape_id, true);
    event->accept();
    return;
  }
  event->ignore();
}

void ManagedTradeActionOverlayItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  // Locals only from here on: a listener of action_requested may remove the
  // item, so nothing after the emit may read a member.
  NativeChartView* const owner = _owner;
  const QString shape_id = _shape_id;
  // Captures copies, not the item, so it can still run after the emit even if the item is gone.
  // Each path out of the release calls it; a record left behind would keep position renders
  // waiting.
  const auto end_press = [owner, shape_id] {
    if (owner && owner->trading_tools()) owner->trading_tools()->_set_managed_trade_action_active(shape_id, false);
  };

  const QString pressed = _pressed_action;
  _pressed_action.clear();
  // Resolved before any sync below, while the rectangles are still the ones the user saw when
  // letting go.
  const QString released = _action_at(event->pos());
  if (pressed.isEmpty()) {
    if (contains_scene_pos(event->scenePos())) {
      event->accept();
    } else {
      event->ignore();
    }
    end_press();
    return;
  }
  event->accept();
  // Letting go over a different target, or over none, cancels the click.
  if (pressed != released) {
    end_press();
    return;
  }
  if (pressed == _LABEL_TARGET) {
    _menu_visible = !_menu_visible;
    if (owner && owner->trading_tools()) owner->trading_tools()->_set_managed_trade_menu_open(shape_id, _menu_visible);
    sync_geometry();
    end_press();
    return;
  }
  _menu_visible = false;
  if (owner && owner->trading_tools()) owner->trading_tools()->_set_managed_trade_menu_open(shape_id, false);
  sync_geometry();
  // The menu is closed and its record cleared before the signal goes out, so a listener does not
  // find it open. The held-button record is released only after the listeners return, which keeps
  // a render from replacing the overlay in the middle of the click.
  emit action_requested(shape_id, pressed);
  end_press();
}

// ---- painting ------------------------------------------------------------------

void ManagedTradeActionOverlayItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (_bounds.isEmpty()) return;
  // Texts and colours of buttons come from a fresh state, while rectangles and label texts date
  // from the last sync. A button whose action has since disappeared is skipped below. The hashes
  // hold pointers into this local state, so it has to live until the end of the function.
  const ManagedTradeOverlayState state = _read_state();
  QHash<QString, const ManagedTradeAction*> actions;
  QHash<QString, const ManagedTradeAction*> menu_actions;
  for (const ManagedTradeAction& a : state.actions) actions.insert(a.id, &a);
  for (const ManagedTradeAction& a : state.menu_actions) menu_actions.insert(a.id, &a);
  if (actions.isEmpty() && _label_rect.isNull() && menu_actions.isEmpty()) return;

  const Palette pal = palette_for(_theme, state.line_color);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setFont(_font);
  const QFontMetricsF fm(_font);

  // Label.
  if (!_label_rect.isNull() && (!_label_text.isEmpty() || !_label_main_text.isEmpty() || !_label_pnl_text.isEmpty())) {
    const QColor text_color = valid_or(state.label_color, valid_or(state.line_color, pal.text));
    QColor background = pal.background;
    // Makes the label slightly more opaque than the buttons: 242 instead of 232 in the dark theme
    // and 248 instead of 238 in the light one.
    background.setAlpha(std::min(255, background.alpha() + 10));
    QColor border = text_color;
    border.setAlpha(185);
    painter->setPen(QPen(border, 1));
    painter->setBrush(background);
    painter->drawRoundedRect(_label_rect, 6, 6);

    const QRectF inner = _label_rect.adjusted(7, 0, -7, 0);
    if (!_label_main_text.isEmpty() || !_label_pnl_text.isEmpty()) {
      double right = inner.right();
      // Draws one piece against the current right edge and then moves that edge left by the
      // piece's width. Calls therefore go from right to left: caret, value, prefix.
      const auto draw_right = [&](const QString& text, const QColor& color) {
        if (text.isEmpty()) return;
        painter->setPen(color);
        painter->drawText(QRectF(inner.left(), inner.top(), right - inner.left(), inner.height()),
                          Qt::AlignRight | Qt::AlignVCenter, text);
        right -= fm.horizontalAdvance(text);
      };
      if (_label_clickable) draw_right(kCaret, text_color);
      QString prefix;
      QString value = _label_pnl_text;
      if (_label_pnl_text.startsWith(kPnlPrefix, Qt::CaseInsensitive)) {
        prefix = _label_pnl_text.left(4);
        value = _label_pnl_text.mid(4);
      }
      draw_right(value, _label_pnl_color.isValid() ? _label_pnl_color : text_color);
      draw_right(prefix, text_color);
      // The main text gets what is left after the right-hand pieces, less a gap of 6 when there is
      // a profit text. If nothing is left it is not drawn, so it cannot run into them.
      const double width = right - inner.left() - (_label_pnl_text.isEmpty() ? 0.0 : 6.0);
      if (width > 0 && !_label_main_text.isEmpty()) {
        painter->setPen(text_color);
        painter->drawText(QRectF(inner.left(), inner.top(), width, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          _label_main_text);
      }
    } else {
      painter->setPen(text_color);
      painter->drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, _label_text + (_label_clickable ? kCaret : QString()));
    }
  }

  // Buttons.
  for (const auto& [id, rect] : _button_rects) {
    const ManagedTradeAction* a = actions.value(id, nullptr);
    if (!a) continue;
    paint_button(painter, rect, a->label, a->accent, _hover_action == id, pal);
  }

  // Menu.
  if (!_menu_rect.isNull() && !_menu_button_rects.isEmpty()) {
    painter->setPen(QPen(pal.border, 1));
    painter->setBrush(pal.background);
    painter->drawRoundedRect(_menu_rect, 8, 8);
    for (const auto& [id, rect] : _menu_button_rects) {
      const ManagedTradeAction* a = menu_actions.value(id, nullptr);
      if (!a) continue;
      paint_button(painter, rect, a->label, a->accent, _hover_action == id, pal);
    }
  }
  painter->restore();
}

}  // namespace orvanta
