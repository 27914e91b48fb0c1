#pragma once

#include <QFont>
#include <QLabel>
#include <QString>
#include <QTextDocument>

#include <array>

#include "ui/panel/unshaped_text.h"

namespace orvanta {

// The live feed badge of a chart panel (object name "liveFeedStatus"): a
// one-line label over the chart, right of the trade bar. The panel owns its
// texts and kind; the label only shows them.
class LiveFeedBadge : public QLabel {
  Q_OBJECT

 public:
  explicit LiveFeedBadge(QWidget* parent = nullptr);

  // QFontMetrics(font()).horizontalAdvance(text). Every live tick places the
  // badge, measuring its text (and, when compact, each line); most ticks
  // leave those texts as they were, so the last few answers are kept. A new
  // price is a new text, which is summed from its glyphs' advances where the
  // font's shaping leaves it alone.
  int text_advance(const QString& text);

  // setTextFormat(Qt::RichText) and setText(html), drawn with QLabel's
  // pixels. A live tick changes only prices in the text; parsing the whole
  // text again was most of a tick's cost in the badge, so changed words of
  // plain text are written into the kept document instead, all in one edit.
  void set_rich_text(const QString& html);

  // Whether the last set_rich_text edited the kept document in place (tests).
  bool edited_in_place() const { return _edited_in_place; }
  // Whether it then repainted only the part from the change on (tests).
  bool repainted_part() const { return _repainted_part; }

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Measured {
    QString text;
    QFont font;
    int advance = 0;
    bool valid = false;
  };
  std::array<Measured, 4> _measured;
  std::size_t _next_measured = 0;
  UnshapedText _unshaped;

  // `*left`: where a repaint of the change may start, or -1 when the whole
  // badge must be repainted.
  bool _edit_in_place(const QString& old_html, const QString& html, int* left);
  // The x from which the text at document position `at` on may change, from
  // the layout the last paint drew; -1 when that layout cannot tell.
  int _part_left(int at);
  void _rebuild_document();
  QRect _document_rect();

  // The last x _part_left read from the layout, with what it depends on.
  struct KeptX {
    QString prefix;  // the line's text up to and with the character at `at`
    int at = 0;
    QSize size;
    qreal x = 0;
    bool valid = false;
  };
  KeptX _kept_x;

  QTextDocument _document;
  QString _document_html;  // what _document holds; empty when it is not in use
  bool _document_valid = false;
  bool _edited_in_place = false;
  bool _repainted_part = false;
  // What the last paint laid the document out in: the badge's size, the
  // text's origin and the document's height.
  QSize _painted_size;
  QPointF _painted_origin;
  qreal _painted_height = -1;
};

}  // namespace orvanta
