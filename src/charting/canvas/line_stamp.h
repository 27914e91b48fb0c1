#pragma once

// LineStamp: draws a batch of aliased lines the way QPainter::drawLines
// draws them, by blending what the batch left on each pixel it covered
// last time into the device pixels again. The raster engine's stroker
// walks such lines pixel by pixel through a span call each, which for the
// long axis and price lines costs many times the pixels.
//
// Without antialiasing a stroke blends one premultiplied value per covered
// pixel (the pen's colour, thinned for pens under a pixel wide); which pixels
// and which values depend only on the lines, the pen and where the lines
// land. The stamp keeps them for one batch and is used only when:
//   - the painter draws straight into a 32-bit image at ratio 1 through the
//     raster engine, with source-over, full opacity, antialiasing off, a
//     solid pen and a translation;
//   - the lines, the pen and the fractions of the translation are those it
//     was made for, and every covered pixel lies inside the clip;
//   - when it was made, a direct stroke of the batch left exactly the stamp's
//     pixels on the device; a batch that did not is stroked from then on.
// A batch of solid lines along the pixel grid may also be cut to a paint's
// system clip (with no painter clip): inside the clip it covers the pixels
// the whole stroke covers (a dashed or slanted line is stepped from where the
// clip cuts it, so it is not). Such a batch is learnt in a partial paint too,
// checked where the paint reaches; a long line crossing small partial paints
// would otherwise be stroked whole in every one.
// Anything else is stroked.
//
//   draw(painter, lines, count)   with the painter's pen
//   stamps()                      batches written from the stamp so far

#include <QColor>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QRect>

#include <vector>

namespace orvanta::canvas {

class LineStamp {
 public:
  void draw(QPainter* painter, const QLineF* lines, int count);
  quint64 stamps() const { return stamps_written_; }

 private:
  struct Run {
    int y, x, length;  // from the box's top left
    quint32 value;     // the premultiplied pixel the stroke blends there
  };
  static void put(uchar* row, int x, const Run& run);
  // The part of a run inside `area`, the run placed with its box at `box`.
  static void put_within(uchar* bits, qsizetype stride, const QRect& box, const Run& run, const QRect& area);
  enum class State { Seen, Valid, Failed };
  struct Stamp {
    std::vector<QLineF> lines;
    QPen pen;
    QPainter::RenderHints hints;
    double fx = 0, fy = 0;  // fractions of the device translation
    QRect box;              // the covered block, less the translation's whole part
    std::vector<Run> runs;
    State state = State::Seen;
    bool cuttable = false;  // may be cut to a partial paint's clip
  };
  // `exact`: the area is the paint's clip itself, so the stamp may be cut to it.
  void learn(Stamp& stamp, QPainter* painter, QImage* image, const QRect& area, const QPoint& whole, bool exact);

  // The last few batches: a pan alternates between a couple of them. One is
  // learnt only when seen a second time, so a drag that moves the lines
  // every frame only strokes.
  std::vector<Stamp> stamps_;
  std::size_t next_ = 0;
  quint64 stamps_written_ = 0;
};

}  // namespace orvanta::canvas
