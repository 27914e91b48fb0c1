#pragma once

// "Sessions": the trading-sessions overlay settings, edited live. There is no
// OK or Cancel: every change is announced at once with a full copy of the
// dialog's settings, and the title bar's close button ends it.

#include <array>
#include <functional>

#include <QDialog>
#include <QPointer>
#include <QString>

#include "core/json_text.h"
#include "widgets/background_worker.h"

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;

namespace orvanta {

class StateStore;

// Fetches the session hours of one data server off the GUI thread.
class SessionHoursWorker : public BackgroundWorker {
  Q_OBJECT

 public:
  explicit SessionHoursWorker(QString api_base_url) : _api_base_url(std::move(api_base_url)) {}

 signals:
  // The hours as compact JSON text ("{}" for none).
  void fetched(const QString& times_json);

 protected:
  void run() override;

 private:
  QString _api_base_url;
};

class SessionsSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  using ChangeCallback = std::function<void(const Json& settings)>;

  struct ColorRow {
    const char* label;
    const char* key;
    const char* fallback_color;
    double fallback_opacity;
  };
  static const std::array<ColorRow, 6> COLOR_ROWS;
  // AsiaStart, AsiaEnd, LondonStart, LondonEnd, NyStart, NyEnd.
  static const std::array<const char*, 6> TIME_KEYS;

  // Throws std::invalid_argument for settings whose colors (or an entry of
  // it) is not an object, whose opacity is no number, or whose times is
  // neither an object nor empty.
  SessionsSettingsDialog(const QString& theme_mode, const Json& settings, const Json& defaults,
                         const QString& api_base_url, StateStore* store = nullptr, ChangeCallback on_change = {},
                         QWidget* parent = nullptr);
  ~SessionsSettingsDialog() override;

  void apply_external_times(const Json& times);
  static Json _make_default_settings();

  void _on_reset_clicked();
  bool _has_any_times() const;
  void _init_times();
  bool _load_times_from_local_db();
  bool _apply_session_setting_dict(const Json& hours);
  void _apply_readonly();
  void _ensure_structs();
  void _set_color(const QString& key, const QString& color);
  void _set_opacity(const QString& key, double opacity);
  void _on_auto_toggled(bool checked);
  void _on_time_changed(const QString& key);
  void _emit();

  const Json& data() const { return _data; }
  const QString& api_base_url() const { return _api_base_url; }
  QPushButton* color_button(int row) const { return _color_buttons[static_cast<size_t>(row)]; }
  QDoubleSpinBox* opacity_box(int row) const { return _opacity_boxes[static_cast<size_t>(row)]; }
  QLineEdit* time_input(const QString& key) const;
  QCheckBox* auto_box() const { return _auto_box; }
  QCheckBox* show_times_box() const { return _show_times_box; }
  QPushButton* reset_button() const { return _reset_button; }
  // The running server fetch, if any.
  SessionHoursWorker* server_worker() const { return _server_worker; }

 private:
  void _server_step();
  void _on_server_times(const QString& times_json);
  void _pick_row_color(int row);
  void _paint_color_button(QPushButton* button, const QString& color);

  Json _data = Json::object();
  Json _defaults = Json::object();
  QString _api_base_url;
  StateStore* _store = nullptr;
  ChangeCallback _on_change;
  std::array<QPushButton*, 6> _color_buttons{};
  std::array<QDoubleSpinBox*, 6> _opacity_boxes{};
  std::array<QLineEdit*, 6> _time_inputs{};
  QCheckBox* _auto_box = nullptr;
  QCheckBox* _show_times_box = nullptr;
  QPushButton* _reset_button = nullptr;
  QPointer<SessionHoursWorker> _server_worker;
};

}  // namespace orvanta
