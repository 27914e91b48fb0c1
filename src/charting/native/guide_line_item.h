#pragma once

// GuideLineItem: a horizontal line across the plot's data area or a vertical
// one across its height, in scene pixels, laid out through the owner view.
// This is its construction surface (orientation, value, pens, flags); its
// layout, painting and drag signals come with the guide-line work.

#include <QPen>
#include <QString>

#include "charting/canvas/graphics_object.h"

namespace orvanta {

class NativeChartView;

class GuideLineItem : public canvas::GraphicsObject {
  Q_OBJECT

 public:
  GuideLineItem(NativeChartView* owner, const QString& orientation, bool movable = false, bool interactive = true,
                bool auto_show_on_sync = true);

  bool is_vertical() const { return _vertical; }
  double value() const { return _value; }
  void setValue(double value);
  void setPen(const QPen& pen);
  QPen pen() const { return _pen; }
  void setHoverPen(const QPen& pen);
  QPen hoverPen() const { return _hover_pen; }
  void sync_geometry() {}

  QRectF boundingRect() const override { return {}; }
  void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

 signals:
  void sigClicked();
  void sigPressed();
  void sigDragged();
  void sigPositionChanged();
  void sigPositionChangeFinished();
  void sigReleased(bool moved);

 private:
  NativeChartView* _owner;
  bool _vertical;
  bool _movable;
  bool _interactive;
  bool _auto_show_on_sync;
  double _value = 0.0;
  QPen _pen;
  QPen _hover_pen;
};

}  // namespace orvanta
