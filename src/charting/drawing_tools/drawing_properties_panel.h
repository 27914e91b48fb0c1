#pragma once

// DrawingPropertiesPanel: the floating style bar of the selected drawing, a
// child of the chart's plot viewport. The view fills it (`set_state`) and
// applies its 15 request signals to the selected drawing; the bar itself
// holds no drawing. Its grips drag it within its parent.

#include <QFrame>
#include <QIcon>
#include <QMap>
#include <QPoint>
#include <QString>

#include "core/json_text.h"

class QComboBox;
class QLabel;
class QTimer;
class QToolButton;

namespace orvanta {

class ColorSwatchButton;
class NonWrappingDoubleSpinBox;
class TemplateComboBox;

class DrawingPropertiesPanel : public QFrame {
  Q_OBJECT

 public:
  explicit DrawingPropertiesPanel(QWidget* parent = nullptr);

  static constexpr int CONTROL_HEIGHT = 26;
  static constexpr int BORDER_DEBOUNCE_MS = 60;

  // "light" (any case, blanks ignored) or else "dark".
  void set_theme(const QString& theme);
  QString theme() const { return _theme; }
  // Uses the names "delete", "lock" and "properties"; a missing one gives an
  // empty icon.
  void set_icons(const QMap<QString, QIcon>& icons);

  // Fills the controls from the capability map and the style; sends nothing.
  void set_state(const QString& kind, const Json& style, bool locked, const Json& capabilities,
                 const Json& templates, int selected_template_id = 0);
  // The last arguments of set_state.
  const Json& state() const { return _state; }

  bool _can_start_drag(const QPoint& local) const;

  // The layout's hint held within the bar's own size limits, so the view
  // places a bar given a fixed size by that size.
  QSize sizeHint() const override;

  TemplateComboBox* template_combo() const { return _template_combo; }
  ColorSwatchButton* color_swatch() const { return _color_btn; }
  ColorSwatchButton* border_swatch() const { return _secondary_color_btn; }
  QComboBox* width_combo() const { return _width_combo; }
  QComboBox* dash_combo() const { return _dash_combo; }
  NonWrappingDoubleSpinBox* opacity_spin() const { return _opacity_spin; }
  QComboBox* extend_combo() const { return _extend_combo; }
  QToolButton* border_button() const { return _border_btn; }
  QToolButton* properties_button() const { return _properties_btn; }
  QToolButton* lock_button() const { return _lock_btn; }
  QToolButton* delete_button() const { return _delete_btn; }
  QLabel* left_grip() const { return _left_grip; }
  QLabel* right_grip() const { return _right_grip; }
  QString current_color() const { return _current_color; }
  QString secondary_color() const { return _secondary_color; }

 signals:
  void position_changed(int x, int y);
  void template_selected(int template_id);
  void template_save_requested();
  void template_delete_requested(int template_id);
  void template_reset_requested();
  void color_requested(const QString& color);
  void secondary_color_requested(const QString& color);
  void width_requested(int width);
  void dash_requested(const QString& line_style_id);
  void opacity_requested(double opacity);
  void extend_requested(const QString& extend_side);
  void border_visibility_requested(bool visible);
  void lock_requested();
  void delete_requested();
  void properties_requested();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void _build();
  void _choose_color(bool secondary);
  void _on_border_toggled(bool checked);

  QString _theme = QStringLiteral("dark");
  Json _state = Json::object();
  bool _updating = false;
  QString _current_color = QStringLiteral("#ffffff");
  QString _secondary_color = QStringLiteral("#ffffff");
  bool _dragging = false;
  QPoint _drag_start_global;
  QPoint _drag_start_pos;
  bool _pending_border_checked = true;

  QLabel* _left_grip = nullptr;
  TemplateComboBox* _template_combo = nullptr;
  ColorSwatchButton* _color_btn = nullptr;
  ColorSwatchButton* _secondary_color_btn = nullptr;
  QComboBox* _width_combo = nullptr;
  QComboBox* _dash_combo = nullptr;
  NonWrappingDoubleSpinBox* _opacity_spin = nullptr;
  QComboBox* _extend_combo = nullptr;
  QToolButton* _border_btn = nullptr;
  QToolButton* _properties_btn = nullptr;
  QToolButton* _lock_btn = nullptr;
  QToolButton* _delete_btn = nullptr;
  QLabel* _right_grip = nullptr;
  QTimer* _border_timer = nullptr;
};

}  // namespace orvanta
