/*
 * Draws a template row in layers: the style paints the row without its text, then the delegate
 * adds the label and, on saved templates, the delete icon. The icon's rectangle comes from a
 * single method that TemplatePopup also uses for its hit test, so the painted and clickable areas
 * agree.
 */
#include "charting/drawing_tools/template_combo_delegate.h"

#include <algorithm>

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include "charting/drawings/drawing_properties.h"

namespace orvanta {

namespace {
bool is_light(const QString& theme) { return theme.trimmed().compare(QLatin1String("light"), Qt::CaseInsensitive) == 0; }
}  // namespace

TemplateComboDelegate::TemplateComboDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void TemplateComboDelegate::set_theme(const QString& theme) {
  _theme = is_light(theme) ? QStringLiteral("light") : QStringLiteral("dark");
}

QRect TemplateComboDelegate::delete_icon_rect_for_index(const QRect& row_rect, const QString& row_kind) const {
  if (row_kind != TEMPLATE_ROW_KIND_CUSTOM || _delete_icon.isNull()) return {};
  // QRect::right() is the last pixel inside, hence the + 1. A 220 px row starting at 0 puts the
  // icon at 199 to 211, with 8 px left over.
  const int left = row_rect.right() + 1 - (ICON_SIZE + RIGHT_MARGIN);
  const int top = row_rect.center().y() - 6;
  return {left, top, ICON_SIZE, ICON_SIZE};
}

void TemplateComboDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  QStyleOptionViewItem opt(option);
  initStyleOption(&opt, index);
  const QString label = opt.text;
  const QString kind = index.data(TEMPLATE_ROW_KIND_ROLE).toString();
  // The label was copied above; clearing it here keeps the style from drawing the text a second
  // time.
  opt.text.clear();
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  // Background only: hover and selection colours come from the style sheet.
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

  const QRect icon_rect = delete_icon_rect_for_index(option.rect, kind);
  QRect text_rect = option.rect;
  // Reserves the icon, its margin and 6 px more, so a long label is not drawn under the icon.
  if (!icon_rect.isEmpty()) text_rect.adjust(0, 0, -(ICON_SIZE + RIGHT_MARGIN + 6), 0);
  text_rect.adjust(9, 0, -6, 0);

  // The view uses the same painter for other rows, so the font and pen must not leak out.
  painter->save();
  QFont font = option.font;
  const bool action = kind == TEMPLATE_ROW_KIND_ACTION_SAVE || kind == TEMPLATE_ROW_KIND_ACTION_RESET;
  if (action) {
    font.setBold(true);
    painter->setPen(QColor(is_light(_theme) ? QStringLiteral("#7c6f00") : QStringLiteral("#d4af37")));
  } else {
    painter->setPen(option.palette.color(QPalette::Text));
  }
  painter->setFont(font);
  painter->drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter, label);
  painter->restore();

  if (!icon_rect.isEmpty()) _delete_icon.paint(painter, icon_rect);
}

QSize TemplateComboDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QSize base = QStyledItemDelegate::sizeHint(option, index);
  // The minimum of 30 matches TemplatePopup::ROW_HEIGHT, from which the popup works out its
  // height.
  return {std::max(132, base.width()), std::max(30, base.height())};
}

}  // namespace orvanta
