#pragma once

// ManagedTradeActionOverlayItem: the label, action buttons and drop-down
// menu at the right end of a trade line (a position's entry, stop-loss or
// take-profit, a pending order, the Parallel draft).
//
// The item holds no trading data: every layout and paint reads the line's
// ManagedTradeOverlayState from the owner's trading companion, and a click
// on a button becomes action_requested(shape_id, action_id). It lives in the
// chart's scene at the origin without transformation, so every rectangle is
// in scene pixels. Stop-loss and take-profit labels pin themselves beside
// the entry or order overlay of their height, or step left out of the way of
// higher-ranked labels.
//
// A listener of action_requested may remove the item (through the drawing
// companion's _remove_plot_item, which defers the deletion); the release
// handler touches no member after emitting.

#include <optional>

#include <QFont>
#include <QGraphicsObject>
#include <QSet>
#include <QList>
#include <QPair>
#include <QRectF>
#include <QString>

namespace orvanta {

class NativeChartView;
struct ManagedTradeOverlayState;

class ManagedTradeActionOverlayItem : public QGraphicsObject {
  Q_OBJECT

 public:
  ManagedTradeActionOverlayItem(NativeChartView* owner, const QString& shape_id,
                                const QString& theme = QStringLiteral("dark"));
  ~ManagedTradeActionOverlayItem() override;

  // Every overlay alive (GUI thread): a walk of the scene for overlays that
  // nobody tracks is needed only when one of these is in it.
  static const QSet<const ManagedTradeActionOverlayItem*>& _live_overlays();

  // Pseudo action id of the label; no action of a state uses it.
  static const QString _LABEL_TARGET;

  QString shape_id() const { return _shape_id; }
  QString theme() const { return _theme; }
  QString role() const { return _role; }
  void set_theme(const QString& theme);
  void sync_geometry();
  void hide_menu();
  bool is_menu_visible() const { return _menu_visible; }
  bool contains_scene_pos(std::optional<QPointF> scene_pos) const;

  // The last layout, in scene pixels.
  QRectF label_rect() const { return _label_rect; }
  QRectF button_rect(const QString& action_id) const;
  QRectF menu_rect() const { return _menu_rect; }
  QRectF menu_button_rect(const QString& action_id) const;
  QStringList button_ids() const;
  QStringList menu_button_ids() const;
  // Union of the label and the buttons (the menu left out).
  QRectF layout_union() const;
  // 0 for entry and order, 1 for sl, 2 for tp, 10 for anything else.
  int label_priority() const;
  // Collision passes run by the last layout (0 when pinning succeeded).
  int collision_passes_run() const { return _collision_passes_run; }

  QRectF boundingRect() const override { return _bounds; }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 signals:
  void action_requested(const QString& shape_id, const QString& action_id);

 protected:
  void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
  void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

 private:
  using RectList = QList<QPair<QString, QRectF>>;

  ManagedTradeOverlayState _read_state() const;
  void _hide_now();
  void _resolve_label_collisions(double gap, double min_left);
  bool _pin_beside_primary_overlay(double min_left);
  void _shift_layout(double dx);
  double _layout_left() const;
  QList<const ManagedTradeActionOverlayItem*> _visible_siblings() const;
  QString _action_at(QPointF pos) const;

  NativeChartView* _owner;
  QString _shape_id;
  QString _theme;
  QRectF _bounds;
  QRectF _label_rect;
  RectList _button_rects;
  QRectF _menu_rect;
  RectList _menu_button_rects;
  QString _hover_action;
  QString _pressed_action;
  QString _label_text;
  QString _label_main_text;
  QString _label_pnl_text;
  QColor _label_pnl_color;
  bool _label_clickable = false;
  bool _menu_visible = false;
  QString _role;
  QFont _font;
  int _collision_passes_run = 0;
};

}  // namespace orvanta
