#pragma once

// "General": the user's general settings in one column of fields. It stores
// nothing; the window passes the current values in and, after Save, reads
// the edited ones back through the getters.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;

namespace orvanta {

// "System Local", "UTC", "Asia/Tehran (UTC+03:30)" (offset in force now), or
// the id unchanged when the zone database does not know it.
QString _zone_display_label(const QString& zone_id);
// The zone id a typed or shown text stands for ("system", "utc", an IANA
// name, or the trimmed text itself); empty for blank text.
QString _zone_id_from_text(const QString& text);

// The zone names offered below the fixed entries: the first source that
// gives names with a "/" (system database, the shipped list file, Qt's ids),
// sorted by character code, blanks and repeats dropped.
QStringList _gather_zone_names(const std::function<QStringList()>& system_names,
                               const std::function<QStringList()>& list_file_names,
                               const std::function<QStringList()>& qt_ids);

class GeneralSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  // Numbers that cannot be read put the field's default in.
  GeneralSettingsDialog(const QString& theme_mode, const QVariant& candles_on_load, const QVariant& default_zoom,
                        const QVariant& right_margin_bars, const QVariant& pan_speed_x, const QVariant& pan_speed_y,
                        const QVariant& wheel_zoom_speed, const QVariant& update_flush_ms,
                        const QVariant& crosshair_sync_fps, const QVariant& viewstate_save_interval_s,
                        const QString& time_zone_id, const QVariant& alert_sound_id, const QString& magnet_mode,
                        const QVariant& magnet_soft_px, const QVariant& magnet_hard_px, QWidget* parent = nullptr);

  int get_candles_on_load() const;
  int get_chart_default_zoom() const;
  int get_chart_right_margin_bars() const;
  double get_pan_speed_x() const;
  double get_pan_speed_y() const;
  double get_wheel_zoom_speed() const;
  int get_update_flush_ms() const;
  int get_crosshair_sync_fps() const;
  double get_viewstate_save_interval_s() const;
  QString get_time_zone() const;
  int get_alert_sound_id() const;
  QString get_magnet_mode() const;
  int get_magnet_soft_px() const;
  int get_magnet_hard_px() const;

  void _on_reset_clicked();
  void _on_test_alert_sound();

  // Tests replace the zone names the list is built from; nullopt restores
  // the real sources.
  static void set_zone_names_for_tests(std::optional<QStringList> names);

  QComboBox* combo_tz = nullptr;
  QComboBox* combo_alert_sound = nullptr;
  QPushButton* btn_test_sound = nullptr;
  QSpinBox* spin_candles = nullptr;
  QSpinBox* spin_chart_default_zoom = nullptr;
  QSpinBox* spin_chart_right_margin = nullptr;
  QDoubleSpinBox* spin_pan_x = nullptr;
  QDoubleSpinBox* spin_pan_y = nullptr;
  QDoubleSpinBox* spin_wheel_zoom = nullptr;
  QSpinBox* spin_update_flush = nullptr;
  QSpinBox* spin_crosshair_fps = nullptr;
  QDoubleSpinBox* spin_vs_interval = nullptr;
  QComboBox* combo_mag_mode = nullptr;
  QSpinBox* spin_mag_soft = nullptr;
  QSpinBox* spin_mag_hard = nullptr;
  QPushButton* btn_reset = nullptr;
  QPushButton* btn_cancel = nullptr;
  QPushButton* btn_save = nullptr;

 private:
  void _build_ui();
  void _fill_time_zones();
  void _add_zone_entry(const QString& text);
  void _select_time_zone(const QString& zone_id);
  void _apply_theme(const QString& theme_mode);
};

}  // namespace orvanta
