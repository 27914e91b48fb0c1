#pragma once

// TemplateComboBox: the style bar's template picker. A framed button showing
// the selected template's name; its popup lists the save and reset actions,
// the default template and the kind's saved templates. It only asks: the
// view saves, resets, applies and deletes, then refills it. Every signal
// comes from a zero-delay shot, after the input event is handled.

#include <QFrame>
#include <QList>

#include "charting/drawing_tools/template_popup.h"
#include "core/json_text.h"

class QLabel;
class QMouseEvent;

namespace orvanta {

class TemplateComboBox : public QFrame {
  Q_OBJECT

 public:
  explicit TemplateComboBox(QWidget* parent = nullptr);

  void set_theme(const QString& theme);
  QString theme() const { return _theme; }
  void set_delete_icon(const QIcon& icon);
  // templates: records with `id` and `name`; ids of 0 or less are skipped.
  void populate(const Json& templates, int selected_template_id = 0);
  void set_current_template_id(int template_id);

  int selected_template_id() const { return _selected_template_id; }
  QString label_text() const;
  const QList<TemplatePickerRow>& rows() const { return _rows; }
  TemplatePopup* popup() const { return _popup; }
  // How often the popup's model was rebuilt.
  int model_rebuilds() const { return _model_rebuilds; }

 signals:
  void template_selected(int template_id);
  void save_requested();
  void reset_requested();
  void delete_requested(int template_id);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void _on_activated(int row_id, const QString& row_kind);
  void _on_delete_requested(int template_id);
  void _emit_later(std::function<void(TemplateComboBox*)> emitter);

  int _selected_template_id = 0;
  QList<TemplatePickerRow> _rows;
  QString _theme = QStringLiteral("dark");
  TemplatePopup* _popup = nullptr;
  QLabel* _label = nullptr;
  QLabel* _arrow = nullptr;
  int _model_rebuilds = 0;
};

}  // namespace orvanta
