#pragma once

// "Chart Panel Settings": the appearance record of all charts, a "Day" and a
// "Night" tab and a "Shared" tab. Every change previews on the charts through
// the window's callback; Save accepts, Cancel restores and rejects, Reset
// loads the defaults. Colours live in their buttons' texts.

#include <functional>

#include <QDialog>
#include <QString>
#include <QStringList>

#include "core/json_text.h"

class QCheckBox;
class QDoubleSpinBox;
class QPushButton;
class QShowEvent;
class QSpinBox;
class QTabWidget;

namespace orvanta {

class BetterComboBox;

// "Hollow Candle", "Candlestick", "Line".
const QStringList& chart_types();

class ChartPanelSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  using PreviewCallback = std::function<void(const Json& settings)>;

  ChartPanelSettingsDialog(const QString& theme_mode, const Json& settings, const Json& default_settings,
                           PreviewCallback on_preview = {}, QWidget* parent = nullptr);

  // The dialog's values, not normalised.
  Json get_settings() const;

  void _preview();
  void _pick_color(QPushButton* button);
  void _on_reset();
  void _set_all(const Json& s);
  void _on_cancel();
  static void _btn_color(QPushButton* button, const QString& color);

  struct ThemeTab {
    BetterComboBox* chart_type = nullptr;
    QPushButton* up = nullptr;
    QPushButton* down = nullptr;
    QPushButton* price_time_text = nullptr;
    QPushButton* background = nullptr;
    QPushButton* grid = nullptr;
    QDoubleSpinBox* grid_opacity = nullptr;
    QSpinBox* grid_width = nullptr;
    QPushButton* last_price_text = nullptr;
  };

  bool dark() const { return _dark_mode; }
  const ThemeTab& light_tab() const { return _light; }
  const ThemeTab& dark_tab() const { return _dark; }
  QTabWidget* tabs() const { return _tabs; }
  QCheckBox* show_price_time_bar_box() const { return _show_price_time_bar; }
  QCheckBox* tools_open_box() const { return _tools_open; }
  QCheckBox* show_grid_box() const { return _show_grid; }
  QPushButton* reset_button() const { return _reset_button; }
  QPushButton* cancel_button() const { return _cancel_button; }
  QPushButton* save_button() const { return _save_button; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* _build_theme_tab(ThemeTab& tab, const Json& part);
  void _load_theme_tab(ThemeTab& tab, const Json& part, bool night);
  void _connect_previews(ThemeTab& tab);
  void _load_shared_boxes(const Json& shared);
  Json _theme_values(const ThemeTab& tab) const;
  void _apply_theme_style();
  void _place_on_screen();

  bool _dark_mode = true;
  Json _orig;
  Json _defaults;
  PreviewCallback _on_preview;
  ThemeTab _light;
  ThemeTab _dark;
  QTabWidget* _tabs = nullptr;
  QCheckBox* _show_price_time_bar = nullptr;
  QCheckBox* _tools_open = nullptr;
  QCheckBox* _show_grid = nullptr;
  QPushButton* _reset_button = nullptr;
  QPushButton* _cancel_button = nullptr;
  QPushButton* _save_button = nullptr;
};

}  // namespace orvanta
