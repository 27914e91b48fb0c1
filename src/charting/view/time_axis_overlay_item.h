#pragma once

// TimeAxisOverlayItem: a time label box on the bottom axis under a plot x,
// with a dotted line up to the plot's bottom edge. Used for the replay bar
// and for vertical-line drawings. Scene pixels; laid out through the owner.

#include <optional>

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include "charting/canvas/graphics_object.h"
#include "charting/canvas/kept_text_line.h"

namespace orvanta {

class NativeChartView;

class TimeAxisOverlayItem : public canvas::GraphicsObject {
  Q_OBJECT

 public:
  explicit TimeAxisOverlayItem(NativeChartView* owner, bool hide_when_outside_plot = false);

  // An absent time keeps the previous one; the label shows only when visible
  // is set and a time was given.
  void set_state(std::optional<double> time_value, const QString& time_text, const QColor& line_color,
                 const QColor& fill_color, const QColor& text_color, bool visible);
  void sync_geometry();

  qint64 time_value() const { return _time_value; }
  QString time_text() const { return _time_text; }
  QRectF label_rect() const { return _label_rect; }
  double line_x() const { return _line_x; }
  double line_top() const { return _line_top; }
  double line_bottom() const { return _line_bottom; }
  QFont font() const { return _font; }

  QRectF boundingRect() const override { return _bounds; }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  void clear_layout();

  NativeChartView* _owner;
  bool _hide_when_outside_plot;
  qint64 _time_value = 0;
  QString _time_text;
  QColor _line_color{"#38bdf8"};
  QColor _fill_color{"#38bdf8"};
  QColor _text_color{"#ffffff"};
  double _padding_x = 6.0;
  double _line_width = 0.8;
  QRectF _label_rect;
  double _line_x = 0.0;
  double _line_top = 0.0;
  double _line_bottom = 0.0;
  QRectF _bounds;
  bool _visible_state = false;
  QFont _font;
  // Shaped once per text: the tag is painted on every frame of the plot.
  canvas::KeptTextLine _line;
  struct TextMetrics {
    QString text;
    QFont font;
    double advance = 0.0;
    double height = 0.0;
  };
  std::optional<TextMetrics> _text_metrics;  // of the text last laid out
};

}  // namespace orvanta
