#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

#include "ui/panel/unshaped_text.h"

class QPainter;

namespace orvanta {

// The candle-close countdown badge of a chart panel (object name
// "candleCloseStatus"), placed under the live feed badge. The panel computes
// the countdown; the label only shows it.
class CandleCountdown : public QLabel {
  Q_OBJECT

 public:
  explicit CandleCountdown(QWidget* parent = nullptr);

  // `text` elided at the right to `width` in the label's font. The panel asks
  // for the same text twice per refresh (text, then placement); shaping it is
  // most of a refresh, so the last answer is kept. A text that fits is
  // returned as it is without eliding.
  QString elided_text(const QString& text, int width);
  // QFontMetrics(font()).horizontalAdvance(text), kept for the last text:
  // a refresh measures its text to elide it and again to place the badge.
  int text_advance(const QString& text);
  // QFontMetrics(font()).lineSpacing(), kept for the font: every refresh
  // places the badge, and the metrics look up the font engine each time.
  int line_spacing();

  // setText for a one-line plain text. QLabel repaints all of its contents
  // on a new text; the countdown's changes ten times a second, mostly in its
  // last digits, and the badge is translucent, so each repaint also paints
  // the chart under it. Only the part from the first changed character on is
  // repainted; the pixels are those of a whole repaint.
  void set_line_text(const QString& text);

  // Set while the last placement found no room. A text refresh then leaves
  // the badge hidden: showing it until the placement that follows hides it
  // again would repaint what lies under it (the chart header) every refresh.
  void set_out_of_room(bool out) { _out_of_room = out; }
  bool out_of_room() const { return _out_of_room; }

  // Whether the last refresh paint drew its text from kept glyphs (tests).
  bool drew_kept_glyphs() const { return _drew_kept_glyphs; }
  // How many glyphs that draw held: those reaching the repainted part (tests).
  qsizetype kept_glyphs_drawn() const { return _kept_glyphs_drawn; }

 protected:
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // True when the style's background inside the contents is the palette's
  // window colour laid over whatever is under it: a part there can be filled
  // directly instead of through the style sheet's rounded path.
  bool _flat_background_covers(const QRect& part);
  bool _draws_one_plain_line() const;
  // Pixels QLabel leaves before a left-aligned text, inside margin and contents.
  int _text_indent();
  // The paint's clip lies inside `part`.
  void _draw_line_text(QPainter& p, const QRect& part);
  // Draws the text from kept glyphs where that is proven to give the
  // style's own pixels; false (nothing drawn) otherwise.
  bool _draw_kept_glyphs(QPainter& p, const QRect& lr, int flags, const QPalette& palette, const QRect& part);
  int _measure(const QString& text);

  bool _out_of_room = false;
  bool _own_background = false;  // the next paint draws the background itself
  bool _flat_known = false;
  bool _flat = false;
  bool _frame_outside = false;  // the frame leaves the contents untouched
  QSize _flat_size;
  QColor _flat_color;
  QString _shown_text;  // the text set last through set_line_text
  int _shown_advance = 0;
  QString _prefix_text;
  int _prefix_advance = 0;
  QFont _prefix_font;
  int _x_advance = -1;  // of an "x" in _metrics_font; -1 until measured
  int _line_spacing = -1;  // in _spacing_font; -1 until measured
  QFont _spacing_font;
  QFont _metrics_font;
  QString _advance_text;
  int _advance = 0;
  QFont _advance_font;
  QRect _contents;  // contentsRect() for _contents_size; asking is not cheap
  QSize _contents_size;
  QString _elide_text;
  QString _elide_result;
  int _elide_width = -1;
  QFont _elide_font;
  UnshapedText _unshaped_measure;  // in the label's font
  UnshapedText _unshaped_draw;     // in the painter's font
  // What the kept-glyph draw was last proven against: a style drawItemText
  // and the kept glyphs drawn side by side gave equal pixels for these.
  struct GlyphDrawProof {
    QFont font;
    QSize size;
    QBrush brush;
    const QStyle* style = nullptr;
    int flags = 0;
    int dpi_x = 0;
    int dpi_y = 0;
    bool operator==(const GlyphDrawProof& o) const {
      return font == o.font && size == o.size && brush == o.brush && style == o.style && flags == o.flags &&
             dpi_x == o.dpi_x && dpi_y == o.dpi_y;
    }
  };
  GlyphDrawProof _proof;
  bool _proof_known = false;
  bool _proof_ok = false;
  qreal _baseline = 0;  // below the text rect's top
  bool _drew_kept_glyphs = false;
  qsizetype _kept_glyphs_drawn = 0;
};

}  // namespace orvanta
