#pragma once

// "Chart Properties": one chart's own background, bull and bear colours over
// the shared appearance settings. Every colour it holds is "#rrggbb" in lower
// case. The window reads values() and defaults() after OK.

#include <QDialog>
#include <QString>

#include "core/json_text.h"

class QPushButton;

namespace orvanta {

// Trimmed; "#" added when missing; "#abc" doubled; anything not seven long
// gives fallback; lower case. The digits are not checked.
QString _norm_hex(const QString& color, const QString& fallback);

class ChartPropertiesDialog : public QDialog {
  Q_OBJECT

 public:
  // "backgroundColor", "upColor", "downColor".
  static const char* const KEYS[3];

  // initial and defaults are objects from key to colour text (absent or null
  // members count as none).
  ChartPropertiesDialog(const QString& theme, const Json& initial = Json::object(),
                        const Json& defaults = Json::object(), QWidget* parent = nullptr);

  Json values() const { return _values; }
  Json defaults() const { return _defaults; }

  void _reset_defaults();
  void _apply_btn_color(QPushButton* button, const QString& color);
  void _pick_color(const QString& key);

  bool light() const { return _light; }
  QPushButton* button_for(const QString& key) const;
  QPushButton* reset_button() const { return _reset_button; }
  QPushButton* ok_button() const { return _ok_button; }
  QPushButton* cancel_button() const { return _cancel_button; }

 private:
  void _repaint_all();
  void _apply_style();

  bool _light = false;
  Json _defaults = Json::object();
  Json _values = Json::object();
  QPushButton* _buttons[3] = {nullptr, nullptr, nullptr};
  QPushButton* _reset_button = nullptr;
  QPushButton* _ok_button = nullptr;
  QPushButton* _cancel_button = nullptr;
};

}  // namespace orvanta
