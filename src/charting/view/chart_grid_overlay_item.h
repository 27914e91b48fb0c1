#pragma once

// ChartGridOverlayItem: the chart's dotted grid, painted in scene pixels over
// the plot's data area. The positions of its lines are asked from the owner
// when what they depend on changed (range, data area, minimum move); the
// pen when the settings were applied again or the theme changed.
//
// A dotted antialiased stroke costs one raster span per dot; the item instead
// blits a pre-made dotted strip into each pixel column (row) the line
// touches, weighted by how much of that column the line covers, as
// antialiasing would: the same dots, one or two blits per line. Under a transform other than a translation it strokes.

#include <QImage>
#include <QList>
#include <QPen>
#include <QRectF>
#include <QString>

#include "charting/canvas/graphics_object.h"

namespace orvanta {

class NativeChartView;

class ChartGridOverlayItem : public canvas::GraphicsObject {
  Q_OBJECT

 public:
  explicit ChartGridOverlayItem(NativeChartView* owner);

  void sync_geometry();
  // The data area moves with every resize and axis refit, not only with the
  // view's own calls.
  void viewTransformChanged() override { sync_geometry(); }
  QRectF bounds() const { return _bounds; }

  QRectF boundingRect() const override { return _bounds; }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  void ensure_lines();
  void ensure_tiles(const QPen& pen);
  void ensure_strips(int width, int height);

  NativeChartView* _owner;
  QRectF _bounds;
  QImage _tile_v;  // 1 px wide, the pattern running down
  QImage _tile_h;  // 1 px high, the pattern running right
  QImage _strip_v;  // the tile repeated down the data area's height
  QImage _strip_h;  // and across its width
  bool _strip_tiles_dirty = true;
  QColor _tile_color;
  double _tile_width = 0.0;

  // Every small repaint over the plot (badge, last bar) paints the grid
  // under it: these spare the owner's lookups and the lists each time.
  struct LinesKey {
    bool has_range = false;
    double x_lo = 0, x_hi = 0, y_lo = 0, y_hi = 0;
    QRectF area;
    double min_move = 0;
    bool operator==(const LinesKey&) const = default;
  };
  bool _lines_valid = false;
  LinesKey _lines_key;
  QList<double> _xs;
  QList<double> _ys;
  bool _pen_valid = false;
  QString _pen_theme;
  QPen _pen;
};

}  // namespace orvanta
