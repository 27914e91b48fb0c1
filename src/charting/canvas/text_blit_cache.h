#pragma once

// TextBlitCache: draws laid-out text lines (QStaticText) the way
// QPainter::drawStaticText draws them, through kept images of the device
// pixels each leaves, so a steady axis copies a few small blocks per frame
// instead of blending every glyph again.
//
// A text's pixels depend only on the pixels under it, the painter's state
// and where it lands, so an image is kept per text, place and (uniform) pixel
// value under it, and is used only when:
//   - the painter draws straight into a 32-bit image at ratio 1 through the
//     raster engine, with source-over, full opacity and a translation;
//   - the block the text may reach lies inside the clip and every pixel of it
//     holds one value, the one the image was made over;
//   - the font, pen, hints and image format are those the images were made
//     with (any change drops them all);
//   - when it was made, the text drawn directly left exactly the image's
//     pixels (a widget's engine may draw glyphs another way than an image's);
//     a text that did not is drawn directly from then on.
// An image is made only when a text comes back to a place it was drawn at
// before, so texts that move every frame (a drag) cost only the look-up.
// Anything else is drawn directly.
//
//   draw(painter, pos, text, line)   line: the text of `text`, the key
//   clear()                          drops the kept images
//   blits()                          texts copied from a kept image so far

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

#include <vector>

class QStaticText;

namespace orvanta::canvas {

class TextBlitCache {
 public:
  void draw(QPainter* painter, const QPointF& pos, const QStaticText& text, const QString& line);
  void clear();
  quint64 blits() const { return blits_; }

 private:
  enum class State { Seen, Valid, Failed };
  struct Entry {
    double x, y;    // the text's position in painter coordinates
    double fx, fy;  // the fractions of the painter's device offset
    quint32 under;  // the value of every pixel under the block
    QSize size;
    QImage image;   // the block as the text leaves it, once valid
    State state = State::Seen;
  };
  struct Look {
    QFont font;
    QColor color;
    QPainter::RenderHints hints;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QImage::Format format = QImage::Format_Invalid;
    bool operator==(const Look&) const = default;
  };

  struct Line {
    bool measured = false;
    QRectF ink;  // the glyphs' bounds from the text's top left
    std::vector<Entry> entries;
  };

  QHash<QString, Line> lines_;
  int count_ = 0;
  Look look_;
  quint64 blits_ = 0;
};

}  // namespace orvanta::canvas
