#pragma once

// LastPriceOverlayItem: the price label on the right axis (the last price,
// and the price tags of line drawings), with a dotted stub from the plot's
// right edge to the label. A time text, when set, is a second line under the
// price. Scene pixels, laid out through the owner; minimum_axis_width() gives
// the price axis the room the texts need.

#include <optional>

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include "charting/canvas/graphics_object.h"
#include "charting/canvas/kept_text_line.h"

namespace orvanta {

class NativeChartView;

class LastPriceOverlayItem : public canvas::GraphicsObject {
  Q_OBJECT

 public:
  explicit LastPriceOverlayItem(NativeChartView* owner, bool hide_when_outside_plot = false);

  // An absent price keeps the previous one; the label shows only when visible
  // is set and a price was given.
  void set_state(std::optional<double> price, const QString& price_text, const QString& time_text,
                 const QColor& line_color, const QColor& fill_color, const QColor& text_color, bool visible);
  void sync_geometry();
  double minimum_axis_width() const;

  double price() const { return _price; }
  QString price_text() const { return _price_text; }
  QString time_text() const { return _time_text; }
  QColor line_color() const { return _line_color; }
  QColor fill_color() const { return _fill_color; }
  QColor text_color() const { return _text_color; }
  bool visible_state() const { return _visible_state; }
  QRectF label_rect() const { return _label_rect; }
  double stub_left() const { return _stub_left; }
  double stub_right() const { return _stub_right; }
  double stub_y() const { return _stub_y; }

  QRectF boundingRect() const override { return _bounds; }
  // The label and its stub only: the bounds span the axis column, and a tag
  // must not answer hits all along it.
  QPainterPath shape() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  void clear_layout();

  NativeChartView* _owner;
  bool _hide_when_outside_plot;
  double _price = 0.0;
  QString _price_text;
  QString _time_text;
  QColor _line_color{"#22c55e"};
  QColor _fill_color{"#22c55e"};
  QColor _text_color{"#ffffff"};
  double _padding_x = 4.0;
  double _line_width = 0.8;
  QRectF _label_rect;
  double _stub_left = 0.0;
  double _stub_right = 0.0;
  double _stub_y = 0.0;
  QRectF _bounds;
  QRectF _drawn;  // the label and its stub, inside the bounds
  bool _visible_state = false;
  QFont _price_font;
  QFont _time_font;
  // Shaped once per text: the label is painted on every frame of the plot.
  canvas::KeptTextLine _price_line;
  canvas::KeptTextLine _time_line;
  // minimum_axis_width's last answer: every range change asks for it.
  struct Measured {
    QString price_text, time_text;
    QFont price_font, time_font;
    double dpi = 0.0;  // the screen's, which the metrics follow
    double width = -1.0;
  };
  mutable Measured _measured;
};

}  // namespace orvanta
