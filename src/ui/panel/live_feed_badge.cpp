#include "ui/panel/live_feed_badge.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyleOption>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace orvanta {

namespace {

bool is_html_space(QChar c) { return c.isSpace(); }

// The character an entity at `html[at]` ('&') stands for, its length in `*len`.
std::optional<QChar> entity_at(const QString& html, qsizetype at, qsizetype* len) {
  const qsizetype end = html.indexOf(QLatin1Char(';'), at);
  if (end < 0 || end - at > 10) return std::nullopt;
  const QStringView name = QStringView(html).mid(at + 1, end - at - 1);
  *len = end - at + 1;
  if (name == QLatin1String("amp")) return QLatin1Char('&');
  if (name == QLatin1String("lt")) return QLatin1Char('<');
  if (name == QLatin1String("gt")) return QLatin1Char('>');
  if (name == QLatin1String("quot")) return QLatin1Char('"');
  if (name.startsWith(QLatin1Char('#')) && name.size() > 1) {
    bool ok = false;
    const uint code = name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X')
                          ? name.mid(2).toUInt(&ok, 16)
                          : name.mid(1).toUInt(&ok, 10);
    // Only code points of one UTF-16 unit, outside the surrogates.
    if (!ok || code == 0 || code > 0xffff || (code >= 0xd800 && code <= 0xdfff)) return std::nullopt;
    return QChar(char16_t(code));
  }
  return std::nullopt;
}

// The position in the document that `html[0, end)` leads to, for texts made
// of plain runs, <span ...>, </span> and <br/> only, with single spaces between
// words; nullopt for anything else (it is then parsed whole).
std::optional<int> document_position(const QString& html, qsizetype end) {
  int pos = 0;
  bool after_space = true;  // leading spaces are dropped
  for (qsizetype i = 0; i < end;) {
    const QChar c = html.at(i);
    if (c == QLatin1Char('<')) {
      const qsizetype close = html.indexOf(QLatin1Char('>'), i);
      if (close < 0 || close >= end) return std::nullopt;
      const QStringView tag = QStringView(html).mid(i + 1, close - i - 1);
      if (tag == QLatin1String("br/") || tag == QLatin1String("br")) {
        ++pos;
        after_space = true;
      } else if (!tag.startsWith(QLatin1String("span")) && tag != QLatin1String("/span")) {
        return std::nullopt;
      } else if (tag.startsWith(QLatin1String("span")) && tag.size() > 4 && tag.at(4) != QLatin1Char(' ')) {
        return std::nullopt;
      }
      i = close + 1;
      continue;
    }
    if (c == QLatin1Char('&')) {
      qsizetype len = 0;
      if (!entity_at(html, i, &len) || i + len > end) return std::nullopt;
      ++pos;
      after_space = false;
      i += len;
      continue;
    }
    if (is_html_space(c)) {
      // Runs of white space collapse; only a single plain space is counted.
      if (c != QLatin1Char(' ') || after_space || QStringView(html).mid(i + 1).startsWith(QLatin1String("<br")))
        return std::nullopt;
      after_space = true;
    } else {
      after_space = false;
    }
    ++pos;
    ++i;
  }
  return pos;
}

bool plain_run(QStringView text) {
  for (const QChar c : text) {
    if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('&') || is_html_space(c) ||
        c.isSurrogate() || c.category() == QChar::Other_Control)
      return false;
  }
  return true;
}

}  // namespace

LiveFeedBadge::LiveFeedBadge(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("liveFeedStatus"));
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  setAttribute(Qt::WA_StyledBackground, true);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setWordWrap(false);
  setTextInteractionFlags(Qt::NoTextInteraction);
  _document.setUndoRedoEnabled(false);
  hide();
}

void LiveFeedBadge::set_rich_text(const QString& html) {
  setTextFormat(Qt::RichText);
  const QString old = text();
  if (old == html) return;
  _repainted_part = false;
  int left = -1;
  _edited_in_place = _document_valid && _document_html == old && _edit_in_place(old, html, &left);
  if (!_edited_in_place) _document_valid = false;
  // The same height after the edit keeps the line where it was drawn. The
  // badge is translucent: a whole repaint also paints the chart under it.
  if (left >= 0 && _document.documentLayout()->documentSize().height() == _painted_height) {
    const QRect cr = contentsRect();
    if (left <= cr.right()) {
      setAttribute(Qt::WA_UpdatesDisabled, true);
      setText(html);
      setAttribute(Qt::WA_UpdatesDisabled, false);
      _document_html = html;
      _repainted_part = true;
      update(QRect(QPoint(std::max(left, cr.left()), cr.top()), cr.bottomRight()));
      return;
    }
  }
  // QLabel parses its text only when it lays it out, which this badge leaves
  // to its own document; its own repaint of the contents is the same one.
  setText(html);
  if (_edited_in_place) _document_html = html;
}

int LiveFeedBadge::_part_left(int at) {
  // One line, left to right, laid out as the last paint drew it in a badge of
  // the same size: the text before `at` stays where it is.
  if (!isVisible() || !updatesEnabled() || size() != _painted_size || _painted_height < 0 || wordWrap() ||
      !(alignment() & Qt::AlignLeft) || layoutDirection() != Qt::LeftToRight || _document.blockCount() != 1 ||
      _document.textWidth() != _document_rect().width())
    return -1;
  const QTextBlock block = _document.firstBlock();
  const QTextLayout* layout = block.layout();
  if (!layout || layout->lineCount() != 1) return -1;
  const QString text = block.text();
  for (const QChar c : text) {
    // Anything that may run right to left or reorder the line, and anything
    // outside the first plane.
    if (c.isSurrogate()) return -1;
    switch (c.direction()) {
      case QChar::DirR: case QChar::DirAL: case QChar::DirAN: case QChar::DirRLE: case QChar::DirRLO:
      case QChar::DirRLI: case QChar::DirFSI: case QChar::DirLRE: case QChar::DirLRO: case QChar::DirLRI:
      case QChar::DirPDF: case QChar::DirPDI:
        return -1;
      default:
        break;
    }
  }
  const int in_block = at - block.position();
  if (in_block < 0 || in_block > text.size()) return -1;
  // One character sooner: kerning and overhang reach across it.
  const int x_at = std::max(0, in_block - 1);
  // Most ticks change the same price again: the text up to it is the same
  // text in the same layout, so its x is the one found last time.
  const QStringView prefix = QStringView(text).left(x_at + 1);
  if (_kept_x.valid && _kept_x.at == x_at && _kept_x.size == _painted_size && _kept_x.prefix == prefix)
    return static_cast<int>(std::floor(_painted_origin.x() + _kept_x.x)) - 1;
  const qreal x = layout->lineAt(0).cursorToX(x_at);
  _kept_x = KeptX{prefix.toString(), x_at, _painted_size, x, true};
  return static_cast<int>(std::floor(_painted_origin.x() + x)) - 1;
}

bool LiveFeedBadge::_edit_in_place(const QString& old_html, const QString& html, int* left) {
  // The two texts as runs of word characters and of the rest: a tick changes
  // only words (prices) and leaves everything between them as it was.
  auto word_char = [](QChar c) { return !is_html_space(c) && c != QLatin1Char('<') && c != QLatin1Char('>') &&
                                        c != QLatin1Char('&') && c != QLatin1Char(';'); };
  struct Change {
    qsizetype head;  // in old_html
    QStringView removed;
    QStringView added;
    int at = 0;  // in the document
  };
  std::vector<Change> changes;
  const qsizetype old_n = old_html.size();
  const qsizetype new_n = html.size();
  qsizetype i = 0;
  qsizetype j = 0;
  while (i < old_n || j < new_n) {
    if (i >= old_n || j >= new_n) return false;
    const bool word = word_char(old_html.at(i));
    if (word != word_char(html.at(j))) return false;
    qsizetype ie = i;
    while (ie < old_n && word_char(old_html.at(ie)) == word) ++ie;
    qsizetype je = j;
    while (je < new_n && word_char(html.at(je)) == word) ++je;
    const QStringView removed = QStringView(old_html).mid(i, ie - i);
    const QStringView added = QStringView(html).mid(j, je - j);
    if (removed != added) {
      if (!word || !plain_run(removed) || !plain_run(added)) return false;
      changes.push_back(Change{i, removed, added});
    }
    i = ie;
    j = je;
  }
  if (changes.empty()) return false;
  // Both texts must be of the kinds counted above all along.
  if (!document_position(old_html, old_html.size()) || !document_position(html, html.size())) return false;
  std::vector<QTextCharFormat> formats;
  formats.reserve(changes.size());
  for (Change& change : changes) {
    const qsizetype head = change.head;
    // The text before the change must be text, not inside a tag.
    const qsizetype open = head > 0 ? old_html.lastIndexOf(QLatin1Char('<'), head - 1) : -1;
    if (open >= 0 && old_html.indexOf(QLatin1Char('>'), open) >= head) return false;
    const std::optional<int> at = document_position(old_html, head);
    if (!at) return false;
    change.at = *at;
    const QStringView removed = change.removed;
    QTextBlock block = _document.findBlock(*at);
    if (!block.isValid() || *at + removed.size() > block.position() + block.length() - 1) return false;
    for (qsizetype k = 0; k < removed.size(); ++k) {
      if (_document.characterAt(*at + int(k)) != removed.at(k)) return false;
    }
    // One format over the word and its neighbours: the new word takes it.
    // Read from the block's fragments: a cursor set at each character lays
    // the line out again.
    const int first = std::max(block.position(), *at - 1);
    const int last = std::min(block.position() + block.length() - 1, *at + int(removed.size()) + 1);
    std::optional<QTextCharFormat> common;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid() || fragment.position() + fragment.length() <= first || fragment.position() >= last)
        continue;
      // As a cursor reports it.
      QTextCharFormat f = fragment.charFormat();
      f.clearProperty(QTextFormat::ObjectIndex);
      if (!common) {
        common = f;
      } else if (f != *common) {
        return false;
      }
    }
    if (!common) return false;
    formats.push_back(*common);
  }
  // Several changed prices are drawn whole, as a parse would have been.
  *left = changes.size() == 1 ? _part_left(changes.front().at) : -1;
  // One edit block: the layout runs once for all the words. From the back,
  // so that the positions before each word stay as counted.
  QTextCursor cursor(&_document);
  cursor.beginEditBlock();
  for (std::size_t k = changes.size(); k-- > 0;) {
    const Change& change = changes[k];
    cursor.setPosition(change.at);
    cursor.setPosition(change.at + int(change.removed.size()), QTextCursor::KeepAnchor);
    cursor.insertText(change.added.toString(), formats[k]);
  }
  cursor.endEditBlock();
  return true;
}

void LiveFeedBadge::_rebuild_document() {
  // As QLabel sets up the document of a rich text.
  _document.setDefaultFont(font());
  QTextOption option = _document.defaultTextOption();
  option.setTextDirection(layoutDirection());
  _document.setDefaultTextOption(option);
  _document.setHtml(text());
  _document.setUndoRedoEnabled(false);
  _kept_x.valid = false;
  _document_html = text();
  _document_valid = true;
}

QRect LiveFeedBadge::_document_rect() {
  QRect cr = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  int m = indent();
  if (m < 0 && frameWidth()) m = QFontMetrics(font()).horizontalAdvance(QLatin1Char('x')) / 2 - margin();
  if (m > 0) {
    const Qt::Alignment a = QStyle::visualAlignment(layoutDirection(), alignment());
    if (a & Qt::AlignLeft) cr.setLeft(cr.left() + m);
    if (a & Qt::AlignRight) cr.setRight(cr.right() - m);
    if (a & Qt::AlignTop) cr.setTop(cr.top() + m);
    if (a & Qt::AlignBottom) cr.setBottom(cr.bottom() - m);
  }
  return cr;
}

void LiveFeedBadge::paintEvent(QPaintEvent* event) {
  const bool own = textFormat() == Qt::RichText && !text().isEmpty() && !wordWrap() && pixmap().isNull() &&
                   !buddy() && textInteractionFlags() == Qt::NoTextInteraction;
  if (!own) {
    // A new text (or size) is laid out inside this paint, and the layout
    // then asks to repaint the whole badge: a second paint of the badge and
    // the chart under it with every changed bar. Whatever made the layout
    // stale has already asked for the whole badge, so that request is dropped.
    const bool disabled = testAttribute(Qt::WA_UpdatesDisabled);
    setAttribute(Qt::WA_UpdatesDisabled, true);
    QLabel::paintEvent(event);
    setAttribute(Qt::WA_UpdatesDisabled, disabled);
    return;
  }
  if (!_document_valid || _document_html != text()) _rebuild_document();
  // QLabel's own steps for a rich text: frame, document laid out to the
  // contents' width, centred vertically, drawn in the foreground colour.
  QPainter painter(this);
  drawFrame(&painter);
  const QRectF cr = _document_rect();
  QTextOption option = _document.defaultTextOption();
  option.setAlignment(alignment());
  option.setWrapMode(QTextOption::ManualWrap);
  if (!(_document.defaultTextOption().alignment() == option.alignment() &&
        _document.defaultTextOption().wrapMode() == option.wrapMode()))
    _document.setDefaultTextOption(option);
  QTextFrameFormat frame = _document.rootFrame()->frameFormat();
  if (frame.margin() != 0) {
    frame.setMargin(0);
    _document.rootFrame()->setFrameFormat(frame);
  }
  if (_document.textWidth() != cr.width()) _document.setTextWidth(cr.width());
  const qreal rh = _document.documentLayout()->documentSize().height();
  qreal yo = 0;
  if (alignment() & Qt::AlignVCenter) yo = std::max((cr.height() - rh) / 2, qreal(0));
  else if (alignment() & Qt::AlignBottom) yo = std::max(cr.height() - rh, qreal(0));
  const QRectF lr = QRectF(cr.x(), yo + cr.y(), cr.width(), cr.height()).toAlignedRect();
  _painted_size = size();
  _painted_origin = lr.topLeft();
  _painted_height = rh;
  QStyleOption opt;
  opt.initFrom(this);
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = opt.palette;
  if (foregroundRole() != QPalette::Text && isEnabled())
    context.palette.setColor(QPalette::Text, context.palette.color(foregroundRole()));
  painter.save();
  painter.translate(lr.topLeft());
  painter.setClipRect(lr.translated(-lr.x(), -lr.y()));
  _document.documentLayout()->draw(&painter, context);
  painter.restore();
}

void LiveFeedBadge::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
      event->type() == QEvent::LayoutDirectionChange) {
    _document_valid = false;
    _kept_x.valid = false;
  }
  QLabel::changeEvent(event);
}

int LiveFeedBadge::text_advance(const QString& text) {
  const QFont& f = font();
  for (const Measured& m : _measured) {
    if (m.valid && m.text == text && m.font == f) return m.advance;
  }
  Measured& slot = _measured[_next_measured];
  _next_measured = (_next_measured + 1) % _measured.size();
  const std::optional<int> summed = _unshaped.advance(f, text);
  slot.advance = summed ? *summed : QFontMetrics(f).horizontalAdvance(text);
  slot.text = text;
  slot.font = f;
  slot.valid = true;
  return slot.advance;
}

}  // namespace orvanta
