#pragma once

// KeptTextLine: draws one line of plain text in a rectangle as
// QPainter::drawText(rect, flags, text) draws it (flags: Qt::AlignLeft or
// Qt::AlignHCenter, Qt::AlignVCenter, optionally Qt::TextDontClip),
// from a text layout kept while the text and the painter's font stay the
// same. drawText shapes the text again on every call, and a chart repaints
// hundreds of unchanged captions.
//
// The kept layout is drawn by the same line drawing drawText ends in, at the
// place and under the clip drawText gives it. Text drawText would treat
// specially (line breaks, tabs, length variants), a font with decorations
// and a right-to-left painter go to drawText itself.

#include <memory>

#include <QFont>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;
class QTextLayout;

namespace orvanta::canvas {

class KeptTextLine {
 public:
  KeptTextLine();
  ~KeptTextLine();
  KeptTextLine(KeptTextLine&&) noexcept;
  KeptTextLine& operator=(KeptTextLine&&) noexcept;

  // Draws with the painter's font and pen; other flags go to drawText.
  void draw(QPainter* painter, const QRectF& rect, const QString& text,
            int flags = Qt::AlignLeft | Qt::AlignVCenter);

  // Whether the last draw used the kept layout (for tests).
  bool lastDrawKept() const { return last_kept_; }

 private:
  static bool plain(const QString& text, const QFont& font);

  QString text_;
  QFont font_;
  Qt::LayoutDirection direction_ = Qt::LeftToRight;
  QSize dpi_;  // the device's logical dpi
  std::unique_ptr<QTextLayout> layout_;
  double height_ = 0.0;  // the line's ascent and descent
  double width_ = 0.0;   // its natural width
  double advance_ = 0.0; // its advance, which centring uses
  bool last_kept_ = false;
};

}  // namespace orvanta::canvas
