#pragma once

// AxisItem: a tick axis beside a ViewBox, laid out by the PlotCanvas.
//
//   tickValues(lo, hi, lengthPx)  where the ticks fall (virtual; default: a
//                                 1/2/5 step aiming at one tick per ~100 px on
//                                 a horizontal axis, per ~40 px on a vertical)
//   tickStrings(values, scale, spacing)
//                                 the tick-text hook (virtual; default: the
//                                 shortest round-trip text); one text per
//                                 value, "\n" breaks a text into lines
//   setWidth / setHeight          fixed thickness of a vertical / horizontal
//                                 axis in pixels (the canvas lays out again)
//   setTickTextOffset             gap between the axis line and its texts
//   setTickFont / tickFont        font of the texts (nullopt: none set, the
//                                 application font is used)
//   setPen / setTextPen           axis line and tick marks / texts
//   setShowValues                 whether texts are drawn
//
// The axis reads its range from the linked view box at every paint.

#include <optional>

#include <QFont>
#include <QGraphicsWidget>
#include <QHash>
#include <QStaticText>
#include <QList>
#include <QPen>
#include <QStringList>

#include "charting/canvas/line_stamp.h"
#include "charting/canvas/text_blit_cache.h"

namespace orvanta::canvas {

class ViewBox;

class AxisItem : public QGraphicsWidget {
  Q_OBJECT

 public:
  enum Edge { Left, Right, Top, Bottom };

  explicit AxisItem(Edge edge, QGraphicsItem* parent = nullptr);

  Edge edge() const { return edge_; }
  bool isVertical() const { return edge_ == Left || edge_ == Right; }

  void linkToView(ViewBox* viewBox);
  ViewBox* linkedView() const { return view_; }

  virtual QList<double> tickValues(double lo, double hi, double lengthPx) const;
  virtual QStringList tickStrings(const QList<double>& values, double scale, double spacing) const;

  void setWidth(double width);
  void setHeight(double height);
  double thickness() const { return thickness_; }  // width of a vertical axis, height of a horizontal one

  void setTickTextOffset(int offset);
  int tickTextOffset() const { return text_offset_; }
  void setTickFont(const QFont& font);
  std::optional<QFont> tickFont() const { return tick_font_; }
  QFont effectiveFont() const;
  void setPen(const QPen& pen);
  QPen pen() const { return pen_; }
  void setTextPen(const QPen& pen);
  QPen textPen() const { return text_pen_; }
  void setShowValues(bool show);
  bool showValues() const { return show_values_; }

  static constexpr double kTickLength = 4.0;

  // Texts painted from kept images so far (for tests).
  quint64 textBlits() const { return text_blits_.blits(); }
  // Batches of axis line and tick marks written from a stamp so far (for tests).
  quint64 lineStamps() const { return line_stamp_.stamps(); }

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  const QStaticText& staticText(const QString& line, const QFont& font);

 signals:
  void sigThicknessChanged();

 private:
  Edge edge_;
  ViewBox* view_ = nullptr;
  double thickness_;
  int text_offset_ = 4;
  std::optional<QFont> tick_font_;
  QPen pen_;
  QPen text_pen_;
  bool show_values_ = true;
  // Laid-out tick texts, reused across paints while the font stays.
  QHash<QString, QStaticText> text_cache_;
  QFont cached_font_;
  // The texts' device pixels, copied again while nothing under them changed.
  TextBlitCache text_blits_;
  // The axis line and tick marks, written again while they stay.
  LineStamp line_stamp_;
};

// 1, 2 or 5 times a power of ten, about span / lines.
double niceStep(double span, double lines);

}  // namespace orvanta::canvas
