#pragma once

// CandleItem: draws the candles of the render window in plot coordinates
// (x = bar position, y = price). set_data records them once into a picture
// that every paint replays; the bounding rectangle only grows while bars are
// drawn and returns to null when none are.
//
// The picture is the item's own display list (lines, filled and outlined
// rectangles per colour), not a serialised QPicture: replaying a QPicture
// decodes a data stream on every paint, which costs more than the drawing.
// Paint maps the list to device pixels and fills whole-pixel rectangles
// untransformed: a one-pixel line is a one-pixel-wide rectangle, a body is
// its outline plus its fill (at least one pixel each way), a hollow body its
// four one-pixel edges.
//
// A live tick changes the newest bars only: set_data can keep the recorded
// bars before them (unchanged_bars) and record just the rest, which gives the
// very picture a whole recording gives.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <QColor>
#include <QLineF>
#include <QRectF>
#include <QString>

#include "charting/canvas/graphics_object.h"
#include "charting/view/candle.h"

namespace orvanta {

class CandleItem : public canvas::GraphicsObject {
  Q_OBJECT

 public:
  explicit CandleItem(QGraphicsItem* parent = nullptr);

  // candle_width in bar steps; the candles are consecutive bars of the series
  // from position first_index, bar i drawn at plot x = i * x_step (without
  // first_index each is drawn at x = time); flat_body_epsilon is the half height
  // of a completely flat bar; only chart_mode "hollow" (trimmed, any case)
  // changes the drawing: up bodies are outlined, not filled.
  // unchanged_bars: the first that many candles are the ones the previous
  // call recorded first, unchanged; their drawing is kept when the previous
  // call drew from the same first index with the same look.
  // window_moved: the candles are bars of the same series as the previous
  // call's, unchanged, from another first index (a pan); the drawing of the
  // bars both share is kept and only those that came in are recorded.
  void set_data(std::span<const Candle> candles, double candle_width, const QColor& bull_color,
                const QColor& bear_color, std::optional<qsizetype> first_index = std::nullopt, double x_step = 1.0,
                double flat_body_epsilon = 0.0, const QString& chart_mode = QStringLiteral("candlestick"),
                qsizetype unchanged_bars = 0, bool window_moved = false);

  // The recorded drawing: per colour, the wick and tick lines, the filled
  // and the outlined bodies, in plot coordinates.
  struct Group {
    QColor color;
    std::vector<QLineF> lines;
    std::vector<QRectF> filled;
    std::vector<QRectF> outlined;
  };
  // With any bar recorded, the up group and then the down group (either may
  // be empty); without, none.
  struct Picture {
    std::vector<Group> groups;
    bool isNull() const { return groups.empty(); }
    std::size_t size() const;  // number of primitives
  };

  // While on, set_data schedules no repaint of the item: the caller repaints
  // the part that changed (the live tail repaints its bars' columns only).
  void set_deferred_repaint(bool on) { _deferred_repaint = on; }

  const Picture& picture() const { return _picture; }
  // Bars the last set_data recorded afresh (the rest were kept).
  qsizetype last_recorded_bars() const { return _last_recorded; }
  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  struct Look {
    QColor up;
    QColor down;
    double half = 0.0;
    std::optional<qsizetype> first_index;
    double x_step = 1.0;
    double epsilon = 0.0;
    bool hollow = false;
    bool operator==(const Look&) const = default;
  };
  // The recording's state before a bar: the sizes of the six lists and the
  // extent of the bars before it.
  struct Mark {
    std::uint32_t sizes[6];
    double min_x, max_x, min_y, max_y;
  };
  void _record(const Candle& c, double x);
  Mark _mark() const;
  void _rewind(const Mark& m);
  // Keeps the bars the new window shares with the recorded one and records
  // the rest; false (nothing changed) when the look differs or little is shared.
  bool _move_window(std::span<const Candle> candles, const Look& look);

  Picture _picture;
  QRectF _rect;
  bool _deferred_repaint = false;
  Look _look;
  qsizetype _count = 0;  // bars recorded
  qsizetype _last_recorded = 0;
  qsizetype _moved_recorded = 0;
  // Marks of the newest bars, for bar _mark_base + i; rewinding to one keeps
  // the bars before it.
  qsizetype _mark_base = 0;
  std::vector<Mark> _marks;
  double _min_x = 0.0, _max_x = 0.0, _min_y = 0.0, _max_y = 0.0;
  // Scratch buffer of paint, kept to avoid reallocating per frame.
  std::vector<QRect> _device_rects;
  // The last paint's device rectangles per group, and what they were mapped
  // with: the serial of the drawing, the painter's mapping, the exposed columns.
  struct MappedKey {
    quint64 serial = 0;
    double m11 = 0, m12 = 0, m21 = 0, m22 = 0, dx = 0, dy = 0, x_lo = 0, x_hi = 0;
    bool operator==(const MappedKey&) const = default;
  };
  quint64 _serial = 1;  // bumped by every set_data
  MappedKey _mapped_key;
  MappedKey _seen_key;  // the last paint's
  std::vector<std::vector<QRect>> _mapped;
};

}  // namespace orvanta
