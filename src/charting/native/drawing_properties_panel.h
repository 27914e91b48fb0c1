#pragma once

// DrawingPropertiesPanel: the floating style bar of the selected drawing, a
// child of the chart's plot viewport. This is its construction surface (object
// name and the 15 request signals); its controls come with the drawing tools.

#include <QFrame>
#include <QString>

#include "core/json_text.h"

namespace orvanta {

class DrawingPropertiesPanel : public QFrame {
  Q_OBJECT

 public:
  explicit DrawingPropertiesPanel(QWidget* parent = nullptr);

  void set_theme(const QString& theme) { _theme = theme; }
  QString theme() const { return _theme; }

  // The state the bar shows; its controls are built from it.
  void set_state(const QString& kind, const Json& style, bool locked, const Json& capabilities,
                 const Json& templates, int selected_template_id = 0);
  const Json& state() const { return _state; }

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

 private:
  QString _theme = QStringLiteral("dark");
  Json _state = Json::object();
};

}  // namespace orvanta
