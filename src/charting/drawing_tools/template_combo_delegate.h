#pragma once

#include <QIcon>
#include <QStyledItemDelegate>

namespace orvanta {

// Paints a template picker row: bold accent text for the two action rows and
// a delete icon at the right of saved templates.
class TemplateComboDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit TemplateComboDelegate(QObject* parent = nullptr);

  static constexpr int ICON_SIZE = 13;
  static constexpr int RIGHT_MARGIN = 8;

  void set_delete_icon(const QIcon& icon) { _delete_icon = icon; }
  const QIcon& delete_icon() const { return _delete_icon; }
  void set_theme(const QString& theme);
  QString theme() const { return _theme; }

  // The delete icon's square in a row, empty unless the row is a saved
  // template and an icon is set.
  QRect delete_icon_rect_for_index(const QRect& row_rect, const QString& row_kind) const;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  QIcon _delete_icon;
  QString _theme = QStringLiteral("dark");
};

}  // namespace orvanta
