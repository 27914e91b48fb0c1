/*
 * Holds the style of a text item in plain fields and renders them to HTML in one step, so a style
 * change rebuilds the whole document. A colour or size that cannot be read leaves the stored value
 * as it was. The mouse handlers share the position noted at the press and compare the current one
 * with it to tell a drag from a click.
 */
#include "charting/drawing_tools/interactive_text_item.h"

#include <algorithm>
#include <cmath>

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsTextItem>
#include <QPointer>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

namespace orvanta {

namespace {

// Least change of position on either axis that counts as a move; smaller differences are taken as
// rounding.
constexpr double kMoveEpsilon = 1e-6;

// Other types, and texts that name no colour, give an invalid QColor, so callers test isValid()
// before using the result.
QColor color_of(const QVariant& value) {
  if (value.typeId() == QMetaType::QColor) return value.value<QColor>();
  if (value.typeId() == QMetaType::QString) return QColor(value.toString().trimmed());
  return {};
}

std::optional<int> whole_points(const QVariant& value) {
  bool ok = false;
  double d = 0.0;
  if (value.typeId() == QMetaType::QString) {
    d = value.toString().trimmed().toDouble(&ok);
  } else if (value.canConvert<double>()) {
    d = value.toDouble(&ok);
  }
  if (!ok || !std::isfinite(d)) return std::nullopt;
  // Clamping comes before the cast because converting a double outside the range of int is
  // undefined. The fraction is cut off, not rounded: 11.9 becomes 11.
  return static_cast<int>(std::trunc(std::clamp(d, -1e6, 1e6)));
}

}  // namespace

InteractiveTextItem::InteractiveTextItem(const QString& shape_id, const QString& text, const QVariant& color,
                                         QPointF anchor, bool movable, QGraphicsItem* parent)
    : canvas::RichTextItem(QString(), Qt::white, anchor, parent), _shape_id(shape_id.trimmed()), _raw_text(text) {
  const QColor c = color_of(color);
  _text_color = c.isValid() ? c : QColor("#ffffff");
  setAcceptedMouseButtons(Qt::LeftButton);
  setFlag(ItemIsSelectable, true);
  setFlag(ItemIsMovable, movable);
  setFlag(ItemSendsGeometryChanges, true);
  setColor(_text_color);
  // The constructor shows unstyled text; markup() stays empty until the first applyTextStyle.
  setPlainText(text);
}

void InteractiveTextItem::setMovableEnabled(bool movable) { setFlag(ItemIsMovable, movable); }

// Works through the text once, character by character, so the ampersand of an entity just written
// is not escaped again: a<b becomes a&lt;b.
QString InteractiveTextItem::_html_escape(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar ch : text) {
    switch (ch.unicode()) {
      case '&':
        out += QStringLiteral("&amp;");
        break;
      case '<':
        out += QStringLiteral("&lt;");
        break;
      case '>':
        out += QStringLiteral("&gt;");
        break;
      case '"':
        out += QStringLiteral("&quot;");
        break;
      case '\'':
        out += QStringLiteral("&#x27;");
        break;
      default:
        out += ch;
    }
  }
  return out;
}

// Stores every given field first and renders once at the end, so the rebuild sees a consistent
// set. Even a style with no fields set triggers a rebuild.
void InteractiveTextItem::applyTextStyle(const InteractiveTextStyle& style) {
  if (style.text) _raw_text = *style.text;
  if (style.color) {
    const QColor c = color_of(*style.color);
    if (c.isValid()) _text_color = c;
  }
  if (style.font_size) {
    // A size of 3 is raised to 6, while a text such as "big" keeps the former size.
    if (const auto size = whole_points(*style.font_size)) _font_size = std::max(6, *size);
  }
  // An empty family is ignored, so a family once set can be replaced but not cleared through this
  // call.
  if (style.font_family && !style.font_family->isEmpty()) _font_family = *style.font_family;
  if (style.anchor) setAnchor(*style.anchor);
  if (style.direction) {
    const QString d = style.direction->trimmed().toLower();
    // An unknown word is stored as given and returned by text_direction(), although rendering
    // treats it as "auto". Alignment works the same way, with "left" as the fallback.
    _text_direction = d.isEmpty() ? QStringLiteral("auto") : d;
  }
  if (style.text_align) {
    const QString a = style.text_align->trimmed().toLower();
    _text_alignment = a.isEmpty() ? QStringLiteral("left") : a;
  }
  _apply_rich_text();
}

void InteractiveTextItem::_apply_rich_text() {
  // 2-3. Alignment and direction as the markup and the document know them.
  QString align = QStringLiteral("left");
  Qt::Alignment alignment = Qt::AlignLeft;
  if (_text_alignment == QLatin1String("right")) {
    align = QStringLiteral("right");
    alignment = Qt::AlignRight;
  } else if (_text_alignment == QLatin1String("center")) {
    align = QStringLiteral("center");
    alignment = Qt::AlignHCenter;
  }
  QString direction = QStringLiteral("auto");
  // Stays unset for automatic direction, in which case the document's text option keeps the
  // direction it has.
  std::optional<Qt::LayoutDirection> layout_direction;
  if (_text_direction == QLatin1String("rtl")) {
    direction = QStringLiteral("rtl");
    layout_direction = Qt::RightToLeft;
  } else if (_text_direction == QLatin1String("ltr")) {
    direction = QStringLiteral("ltr");
    layout_direction = Qt::LeftToRight;
  }

  // 4. One div.
  const QString color = _text_color.isValid() ? _text_color.name(QColor::HexRgb) : QStringLiteral("#ffffff");
  QString css = QStringLiteral("color:%1;font-size:%2pt;").arg(color).arg(_font_size);
  if (!_font_family.isEmpty()) css += QStringLiteral("font-family:'%1';").arg(_html_escape(_font_family));
  css += QStringLiteral("text-align:%1;direction:%2;white-space:pre-wrap;").arg(align, direction);
  QString body = _html_escape(_raw_text);
  // Must follow the escaping, which would otherwise turn the inserted tags into visible text.
  body.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
  // Both parts go into a single arg() call, so a "%2" inside the family name is not mistaken for
  // the place of the body.
  _markup = QStringLiteral("<div style=\"%1\">%2</div>").arg(css, body);
  try {
    setHtml(_markup);
  } catch (...) {
    setPlainText(_raw_text);
  }

  // 5. Every block aligned, whatever the markup made of it.
  try {
    QTextDocument* doc = document();
    QTextOption option = doc->defaultTextOption();
    option.setAlignment(alignment);
    if (layout_direction) option.setTextDirection(*layout_direction);
    doc->setDefaultTextOption(option);
    // This has to come after setHtml, which replaces the blocks. The format carries only an
    // alignment, so merging it leaves the other block properties alone.
    QTextCursor cursor(doc);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(alignment);
    cursor.mergeBlockFormat(format);
  } catch (...) {
  }

  // 6.
  try {
    // Comes last, once the text and its alignment are final.
    updateTextPosition();
  } catch (...) {
  }
}

// ---- input ---------------------------------------------------------------------

bool InteractiveTextItem::_moved_since_press() const {
  const QPointF d = pos() - _press_pos;
  return std::fabs(d.x()) > kMoveEpsilon || std::fabs(d.y()) > kMoveEpsilon;
}

void InteractiveTextItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  // Taken before the standard handling, as the reference for the whole gesture.
  _press_pos = pos();
  _move_started = false;
  setSelected(true);
  canvas::RichTextItem::mousePressEvent(event);
  event->accept();
}

void InteractiveTextItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
  // The standard handling moves the item, so the comparison below must follow it. The flag limits
  // move_started to one per press.
  canvas::RichTextItem::mouseMoveEvent(event);
  event->accept();
  if (!_move_started && _moved_since_press()) {
    _move_started = true;
    if (!_shape_id.isEmpty()) emit move_started(QString(_shape_id));
  }
}

void InteractiveTextItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  // Only the end position counts: an item dragged away and back to its start has sent move_started
  // but ends with clicked.
  const bool moved = _moved_since_press();
  canvas::RichTextItem::mouseReleaseEvent(event);
  event->accept();
  if (_shape_id.isEmpty()) return;
  // A local copy keeps the id valid for listeners even if one of them deletes the item.
  const QString id = _shape_id;
  if (moved) {
    emit move_finished(id);
  } else {
    emit clicked(id);
  }
}

void InteractiveTextItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
  setSelected(true);
  event->accept();
  if (!_shape_id.isEmpty()) {
    // Work remains after this signal, unlike in the other handlers. The guarded pointer turns null
    // if a listener deletes the item, and it is tested first because scene() may not be called on
    // a destroyed object.
    const QPointer<InteractiveTextItem> self(this);
    emit double_clicked(QString(_shape_id));
    // The listener may have taken the item out of its scene.
    if (!self || !scene()) return;
  }
  canvas::RichTextItem::mouseDoubleClickEvent(event);
  event->accept();
}

}  // namespace orvanta
