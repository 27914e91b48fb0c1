#pragma once

#include <QFrame>
#include <QList>
#include <QPersistentModelIndex>
#include <QString>

class QStandardItemModel;

namespace orvanta {

class TemplateComboDelegate;
class TemplateListView;

// One row of the template picker.
struct TemplatePickerRow {
  QString label;
  int id = 0;
  QString kind;
  bool operator==(const TemplatePickerRow&) const = default;
};

// The template picker's popup list; owns all mouse and key handling of it.
// Both signals come from a zero-delay shot, after the popup is hidden.
class TemplatePopup : public QFrame {
  Q_OBJECT

 public:
  explicit TemplatePopup(QWidget* parent = nullptr);

  static constexpr int ROW_HEIGHT = 30;

  void populate(const QList<TemplatePickerRow>& rows);
  void set_current_template_id(int template_id);
  QString row_label_for_template_id(int template_id) const;
  int current_row_id() const;
  void popup_for(QWidget* anchor);
  void set_theme(const QString& theme);
  void set_delete_icon(const QIcon& icon);

  TemplateListView* list_view() const { return _view; }
  QStandardItemModel* model() const { return _model; }
  TemplateComboDelegate* delegate() const { return _delegate; }
  // The popup size for a number of rows.
  static int height_for_rows(int rows);

 signals:
  void activated(int row_id, const QString& row_kind);
  void delete_requested(int template_id);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int _row_of_id(int template_id) const;
  int _row_id_at(int row) const;
  QString _row_kind_at(int row) const;
  QRect _delete_rect_for(const QModelIndex& index) const;
  void _choose(const QModelIndex& index);

  TemplateListView* _view = nullptr;
  QStandardItemModel* _model = nullptr;
  TemplateComboDelegate* _delegate = nullptr;
  QPersistentModelIndex _pressed;
  bool _pressed_on_delete = false;
};

}  // namespace orvanta
