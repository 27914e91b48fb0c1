/*
 * Builds a modal form of general settings, fills it from loosely typed values and hands the edited
 * values back through getters that read the widgets directly. The constructor creates the widgets
 * first, then the style, the zone list, the zone selection and the remaining values, and later
 * steps rely on earlier ones. Zone texts pass through one pair of helpers, one making the shown
 * label and the other turning a label or typed text back into an id. The state shared between
 * dialogs is a mutex-guarded replacement for the zone names.
 */
#include "ui/settings/general_settings_dialog.h"

#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeZone>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/general_settings.h"
#include "core/runtime_assets.h"
#include "sounds/alert_sounds.h"

namespace orvanta {

namespace {

constexpr int FIELD_WIDTH = 110;

// No value in names means the real sources are used; a list, even an empty one, replaces them.
// Hold mutex while reading or writing names.
struct ZoneNamesOverride {
  std::mutex mutex;
  std::optional<QStringList> names;
};

// Created on first use, so it does not depend on the order in which statics are initialised.
ZoneNamesOverride& zone_names_override() {
  static ZoneNamesOverride o;
  return o;
}

// Reads the listed number types directly and texts through parse_decimal_text. Other types, a bool
// or an unset variant among them, give nothing, which makes the callers use their fallback.
std::optional<double> number_of(const QVariant& v) {
  std::optional<double> d;
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
      d = v.toDouble();
      break;
    case QMetaType::QString:
    case QMetaType::QByteArray:
      d = parse_decimal_text(v.toString());
      break;
    default:
      break;
  }
  // A NaN would pass through std::clamp unchanged, and casting it to int is undefined, so it is
  // treated as unreadable here.
  if (d && std::isnan(*d)) return std::nullopt;
  return d;
}

// Drops the fraction toward zero, then clamps: with a range of 1 to 500, 12.9 gives 12 and 9000
// gives 500. Clamping happens while the value is still a double, so a huge number cannot overflow
// the int cast. The fallback itself is returned without clamping.
int whole_in_range(const QVariant& v, int fallback, int lo, int hi) {
  const std::optional<double> d = number_of(v);
  if (!d) return fallback;
  return static_cast<int>(std::clamp(std::trunc(*d), static_cast<double>(lo), static_cast<double>(hi)));
}

// Does no clamping; the spin box that receives the value bounds it to its own range and rounds it
// to its decimals.
double decimal_or(const QVariant& v, double fallback) {
  const std::optional<double> d = number_of(v);
  return d ? *d : fallback;
}

// Expects text already in lower case, as is_utc_word does. The two-word label "system local" is
// not covered here; _zone_id_from_text tests for it separately.
bool is_system_word(const QString& lowered) {
  return lowered == QLatin1String("system") || lowered == QLatin1String("local") ||
         lowered == QLatin1String("default");
}

bool is_utc_word(const QString& lowered) {
  return lowered == QLatin1String("utc") || lowered == QLatin1String("gmt") || lowered == QLatin1String("z");
}

// The sign is taken from the seconds and the digits from the absolute value, so hours and minutes
// cannot come out negative. 12600 gives 210 minutes and "UTC+03:30"; -16200 gives 270 minutes and
// "UTC-04:30".
QString offset_text(int seconds) {
  const QChar sign = seconds < 0 ? u'-' : u'+';
  const int minutes = std::abs(seconds) / 60;
  return QStringLiteral("UTC%1%2:%3")
      .arg(sign)
      .arg(minutes / 60, 2, 10, QLatin1Char('0'))
      .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Works on its own copy of the list. Names without a slash, such as "UTC" or "EST", are removed,
// so a source holding nothing else ends up empty and _gather_zone_names moves on to the next one.
QStringList with_slash_sorted(QStringList names) {
  names.erase(std::remove_if(names.begin(), names.end(), [](const QString& n) { return !n.contains(u'/'); }),
              names.end());
  std::sort(names.begin(), names.end());
  return names;
}

QStringList system_zone_names() {
  QStringList names;
  for (const QByteArray& id : QTimeZone::availableTimeZoneIds()) names << QString::fromUtf8(id);
  return names;
}

// Reads one name per line, skipping blank lines and those starting with "#"; trimming also removes
// a carriage return before the newline. A missing or unreadable file gives an empty list rather
// than an error, which lets the next source be tried.
QStringList list_file_zone_names() {
  QStringList names;
  const std::optional<QString> path = resolve_packaged_asset({QStringLiteral("iana_timezones.txt")});
  if (!path) return names;
  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly)) return names;
  for (const QString& raw : QString::fromUtf8(file.readAll()).split(u'\n')) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    names << line;
  }
  return names;
}

// The sheet is set on the dialog and reaches its child widgets by cascade. The type selectors must
// therefore name each kind of field the form uses; a new kind of input needs adding to both
// variants.
QString dialog_sheet(bool dark) {
  if (dark) {
    return QStringLiteral(
        "QDialog { background: #0a0d12; color: #FFD54A; }"
        "QLabel { color: #FFD54A; }"
        "QSpinBox, QDoubleSpinBox, QComboBox, QLineEdit { background: #000000; color: #FFD54A;"
        " border: 1px solid rgba(255,255,255,41); border-radius: 8px; padding: 2px 6px; }"
        "QComboBox QAbstractItemView { background: #0a0d12; color: #FFD54A;"
        " selection-background-color: rgba(255,213,74,0.18); }"
        "QPushButton { background: rgba(255,255,255,15); border: 1px solid rgba(255,255,255,41);"
        " border-radius: 10px; padding: 4px 12px; }"
        "QPushButton:default { border-color: #FFD54A; }");
  }
  return QStringLiteral(
      "QDialog { background: #ffffff; color: #0b0f14; }"
      "QLabel { color: #0b0f14; }"
      "QSpinBox, QDoubleSpinBox, QComboBox, QLineEdit { background: #ffffff; color: #000000;"
      " border: 1px solid rgba(0,0,0,41); border-radius: 8px; padding: 2px 6px; }"
      "QComboBox QAbstractItemView { background: #ffffff; color: #000000;"
      " selection-background-color: rgba(0,0,0,0.08); }"
      "QPushButton { background: rgba(0,0,0,8); border: 1px solid rgba(0,0,0,36);"
      " border-radius: 10px; padding: 4px 12px; }"
      "QPushButton:default { border-color: #0b0f14; }");
}

// Swallows whatever the step throws, so a failure ends that step alone and the statements after it
// still run. A field whose step failed keeps the value it had at that point.
template <typename F>
void each_guarded(F&& step) {
  try {
    step();
  } catch (...) {
  }
}

// T is deduced from the fallback, and the result of read must convert to it. An exception from
// read is answered with the fallback.
template <typename T, typename F>
T read_or(F&& read, T fallback) {
  try {
    return read();
  } catch (...) {
    return fallback;
  }
}

// The range set here is also the clamping range for incoming values, since the constructor reads
// it back through minimum() and maximum(). No value is set, so the box holds Qt's starting value,
// moved into the range, until the constructor fills it.
QSpinBox* make_spin(QWidget* parent, int lo, int hi) {
  auto* spin = new QSpinBox(parent);
  spin->setRange(lo, hi);
  spin->setSingleStep(1);
  spin->setFixedWidth(FIELD_WIDTH);
  return spin;
}

// The decimals go in before the range because QDoubleSpinBox rounds its bounds and value to the
// decimals in force.
QDoubleSpinBox* make_decimal_spin(QWidget* parent, double lo, double hi, double step, int decimals) {
  auto* spin = new QDoubleSpinBox(parent);
  spin->setDecimals(decimals);
  spin->setRange(lo, hi);
  spin->setSingleStep(step);
  spin->setFixedWidth(FIELD_WIDTH);
  return spin;
}

}  // namespace

// The fixed words are tested before the zone database is asked, so "gmt" and "z" are shown as
// "UTC" without an offset.
QString _zone_display_label(const QString& zone_id) {
  const QString id = zone_id.trimmed();
  if (id.isEmpty()) return QString();
  const QString lowered = id.toLower();
  if (is_system_word(lowered)) return QStringLiteral("System Local");
  if (is_utc_word(lowered)) return QStringLiteral("UTC");
  const QTimeZone zone(id.toUtf8());
  if (!zone.isValid()) return zone_id;
  // The offset is worked out for the present moment, so a zone with daylight saving changes its
  // label over the year: Europe/London is "UTC+00:00" in winter and "UTC+01:00" in summer. Compare
  // ids, not labels.
  return id + QStringLiteral(" (") + offset_text(zone.offsetFromUtc(QDateTime::currentDateTimeUtc())) +
         QStringLiteral(")");
}

// Undoes _zone_display_label: "Asia/Tehran (UTC+03:30)" gives "Asia/Tehran" and "System Local"
// gives "system". The fixed words match in any letter case, while other text keeps its case and is
// not checked against the zone database.
QString _zone_id_from_text(const QString& text) {
  QString t = text.trimmed();
  if (t.isEmpty()) return QString();
  const QString lowered = t.toLower();
  if (is_system_word(lowered) || lowered == QLatin1String("system local")) return QStringLiteral("system");
  if (is_utc_word(lowered)) return QStringLiteral("utc");
  // Must match the text that _zone_display_label puts before the offset; if the two drift apart,
  // shown labels no longer turn back into ids.
  const qsizetype cut = t.indexOf(QLatin1String(" (UTC"));
  if (cut >= 0) t = t.left(cut).trimmed();
  return t;
}

// Tries the sources in argument order and stops at the first useful one; lists from different
// sources are not merged. An empty function is skipped, and a source that throws counts as having
// no names.
QStringList _gather_zone_names(const std::function<QStringList()>& system_names,
                               const std::function<QStringList()>& list_file_names,
                               const std::function<QStringList()>& qt_ids) {
  QStringList gathered;
  for (const auto* source : {&system_names, &list_file_names, &qt_ids}) {
    if (!*source) continue;
    // Filtering comes before the emptiness test, so a source that returns nothing but "UTC" does
    // not stop the search.
    gathered = with_slash_sorted(read_or([&] { return (*source)(); }, QStringList()));
    if (!gathered.isEmpty()) break;
  }
  QStringList out;
  for (const QString& raw : gathered) {
    const QString name = raw.trimmed();
    if (name.isEmpty() || out.contains(name)) continue;
    out << name;
  }
  return out;
}

// Affects dialogs constructed afterwards; one already open has its list filled and does not
// change.
void GeneralSettingsDialog::set_zone_names_for_tests(std::optional<QStringList> names) {
  std::lock_guard<std::mutex> lock(zone_names_override().mutex);
  zone_names_override().names = std::move(names);
}

GeneralSettingsDialog::GeneralSettingsDialog(const QString& theme_mode, const QVariant& candles_on_load,
                                             const QVariant& default_zoom, const QVariant& right_margin_bars,
                                             const QVariant& pan_speed_x, const QVariant& pan_speed_y,
                                             const QVariant& wheel_zoom_speed, const QVariant& update_flush_ms,
                                             const QVariant& crosshair_sync_fps,
                                             const QVariant& viewstate_save_interval_s, const QString& time_zone_id,
                                             const QVariant& alert_sound_id, const QString& magnet_mode,
                                             const QVariant& magnet_soft_px, const QVariant& magnet_hard_px,
                                             QWidget* parent)
    : QDialog(parent) {
  // Has to come first: the steps below use the widget pointers, which are null until this call.
  _build_ui();
  _apply_theme(theme_mode);
  each_guarded([&] { _fill_time_zones(); });
  // Runs after the fill because it searches the entries; with an empty list even an offered zone
  // would be entered as free text.
  each_guarded([&] { _select_time_zone(time_zone_id); });

  each_guarded([&] {
    // The wide bounds just keep the conversion within int. The real check is findData below, where
    // an id that is not in the list selects the first sound.
    const int wanted = whole_in_range(alert_sound_id, DEFAULT_ALERT_SOUND_ID, -1000000, 1000000);
    const int index = combo_alert_sound->findData(wanted);
    combo_alert_sound->setCurrentIndex(index >= 0 ? index : 0);
  });
  each_guarded([&] {
    // Any text other than "hard", ignoring case and outer blanks, selects Soft.
    const bool hard = magnet_mode.trimmed().toLower() == QLatin1String("hard");
    combo_mag_mode->setCurrentIndex(hard ? 1 : 0);
  });

  // Takes the limits from the spin box itself, so the ranges are written down once, in _build_ui.
  const auto set_whole = [](QSpinBox* spin, const QVariant& v, int fallback) {
    each_guarded([&] { spin->setValue(whole_in_range(v, fallback, spin->minimum(), spin->maximum())); });
  };
  const auto set_decimal = [](QDoubleSpinBox* spin, const QVariant& v, double fallback) {
    each_guarded([&] { spin->setValue(decimal_or(v, fallback)); });
  };
  set_whole(spin_candles, candles_on_load, DEFAULT_CHART_LOAD_CANDLES);
  set_whole(spin_chart_default_zoom, default_zoom, DEFAULT_CHART_DEFAULT_ZOOM);
  set_whole(spin_chart_right_margin, right_margin_bars, DEFAULT_CHART_RIGHT_MARGIN_BARS);
  set_decimal(spin_pan_x, pan_speed_x, DEFAULT_PAN_SPEED_X);
  set_decimal(spin_pan_y, pan_speed_y, DEFAULT_PAN_SPEED_Y);
  set_decimal(spin_wheel_zoom, wheel_zoom_speed, DEFAULT_WHEEL_ZOOM_SPEED);
  set_whole(spin_update_flush, update_flush_ms, DEFAULT_UPDATE_FLUSH_MS);
  set_whole(spin_crosshair_fps, crosshair_sync_fps, DEFAULT_CROSSHAIR_SYNC_FPS);
  set_decimal(spin_vs_interval, viewstate_save_interval_s, DEFAULT_VIEWSTATE_SAVE_INTERVAL_S);
  set_whole(spin_mag_soft, magnet_soft_px, DEFAULT_MAGNET_SOFT_PX);
  set_whole(spin_mag_hard, magnet_hard_px, DEFAULT_MAGNET_HARD_PX);
}

// Creates the widgets, their ranges and the button connections, but puts no settings in. The
// widgets are children of the dialog and the layouts belong to the root layout, so Qt deletes them
// together with the dialog.
void GeneralSettingsDialog::_build_ui() {
  setWindowTitle(QStringLiteral("General"));
  setModal(true);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(12, 12, 12, 12);
  root->setSpacing(10);

  auto* title = new QLabel(QStringLiteral("General"), this);
  title->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: bold;"));
  root->addWidget(title);

  // Labels and fields on one grid, so that every field starts in one column
  // however long its label is.
  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(root->spacing());
  grid->setColumnStretch(1, 1);
  root->addLayout(grid);
  int rows = 0;
  // Puts the label in column 0 and the fields side by side in column 1; the stretch at the end
  // keeps them to the left at their fixed widths. The row counter is shared with add_section, so
  // rows appear in the order of the calls.
  const auto add_row = [&](const QString& label, QList<QWidget*> fields) {
    grid->addWidget(new QLabel(label, this), rows, 0);
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    for (QWidget* field : fields) row->addWidget(field);
    row->addStretch(1);
    grid->addLayout(row, rows, 1);
    ++rows;
  };
  const auto add_section = [&](const QString& text, int space_before) {
    auto* label = new QLabel(text, this);
    label->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: bold;"));
    label->setContentsMargins(0, space_before, 0, 0);
    // Spans both columns, so a long heading does not widen the label column.
    grid->addWidget(label, rows, 0, 1, 2);
    ++rows;
  };

  combo_tz = new QComboBox(this);
  combo_tz->setEditable(true);
  // Pressing Enter on typed text adds no entry to the list. The text stays in the edit field,
  // where get_time_zone reads it.
  combo_tz->setInsertPolicy(QComboBox::NoInsert);
  combo_tz->setMaxVisibleItems(24);
  combo_tz->setFixedWidth(290);
  combo_tz->setToolTip(
      QStringLiteral("Choose system/UTC or any IANA timezone. You can also type an IANA name like Asia/Tehran."));
  add_row(QStringLiteral("Time zone"), {combo_tz});

  combo_alert_sound = new QComboBox(this);
  combo_alert_sound->setFixedWidth(220);
  // The id is stored as item data and ids start at 1, so index 0 holds sound 1. The fallback in
  // get_alert_sound_id relies on this order.
  for (int id = 1; id <= ALERT_SOUND_COUNT; ++id) combo_alert_sound->addItem(alert_sound_name(id), id);
  combo_alert_sound->setToolTip(QStringLiteral("Plays for ~10 seconds when a Price Alert triggers"));
  btn_test_sound = new QPushButton(QStringLiteral("Test"), this);
  btn_test_sound->setFixedWidth(70);
  // Push buttons in a dialog are auto-default unless told otherwise and would take over the Enter
  // key when focused. It is switched off here, and on Reset and Cancel, so that Enter stays with
  // Save.
  btn_test_sound->setAutoDefault(false);
  btn_test_sound->setToolTip(QStringLiteral("Play a short preview"));
  connect(btn_test_sound, &QPushButton::clicked, this, [this] { _on_test_alert_sound(); });
  add_row(QStringLiteral("Alert sound"), {combo_alert_sound, btn_test_sound});

  spin_candles = make_spin(this, 1, MAX_CHART_LOAD_CANDLES);
  add_row(QStringLiteral("Initial candles on load (lazy-load older candles)"), {spin_candles});
  spin_chart_default_zoom = make_spin(this, MIN_CHART_DEFAULT_ZOOM, MAX_CHART_DEFAULT_ZOOM);
  spin_chart_default_zoom->setToolTip(
      QStringLiteral("Used by Reset View, chart open, reload, symbol change, and timeframe change."));
  add_row(QStringLiteral("Chart default zoom (visible bars)"), {spin_chart_default_zoom});
  spin_chart_right_margin = make_spin(this, MIN_CHART_RIGHT_MARGIN_BARS, MAX_CHART_RIGHT_MARGIN_BARS);
  spin_chart_right_margin->setToolTip(
      QStringLiteral("How many empty bars remain on the right after Reset View or a fresh load."));
  add_row(QStringLiteral("Chart right margin (bars)"), {spin_chart_right_margin});

  add_section(QStringLiteral("Performance & Navigation"), 6);
  spin_pan_x = make_decimal_spin(this, MIN_PAN_SPEED, MAX_PAN_SPEED, 0.05, 2);
  add_row(QStringLiteral("Pointer pan speed (X)"), {spin_pan_x});
  spin_pan_y = make_decimal_spin(this, MIN_PAN_SPEED, MAX_PAN_SPEED, 0.05, 2);
  add_row(QStringLiteral("Pointer pan speed (Y)"), {spin_pan_y});
  spin_wheel_zoom = make_decimal_spin(this, MIN_WHEEL_ZOOM_SPEED, MAX_WHEEL_ZOOM_SPEED, 0.05, 2);
  spin_wheel_zoom->setToolTip(QStringLiteral("Higher = faster zoom per wheel step"));
  add_row(QStringLiteral("Mouse wheel zoom speed"), {spin_wheel_zoom});
  // Not offered to the user; its value passes through unchanged.
  spin_update_flush = make_spin(this, MIN_UPDATE_FLUSH_MS, MAX_UPDATE_FLUSH_MS);
  // The box is in no layout, so without this call it would be drawn over the dialog's top left
  // corner. The constructor and get_update_flush_ms use it like the visible fields.
  spin_update_flush->hide();
  spin_crosshair_fps = make_spin(this, MIN_CROSSHAIR_SYNC_FPS, MAX_CROSSHAIR_SYNC_FPS);
  spin_crosshair_fps->setToolTip(QStringLiteral("Lower values reduce CPU on multi-chart layouts"));
  add_row(QStringLiteral("Crosshair sync max FPS"), {spin_crosshair_fps});
  spin_vs_interval =
      make_decimal_spin(this, MIN_VIEWSTATE_SAVE_INTERVAL_S, MAX_VIEWSTATE_SAVE_INTERVAL_S, 0.2, 1);
  spin_vs_interval->setToolTip(QStringLiteral("How often to save view/zoom state (lower = more accurate but more CPU)"));
  add_row(QStringLiteral("Auto-save view (s)"), {spin_vs_interval});

  add_section(QStringLiteral("Magnet"), 4);
  combo_mag_mode = new QComboBox(this);
  combo_mag_mode->setFixedWidth(FIELD_WIDTH);
  // Soft must stay at index 0 and Hard at index 1: the constructor and the reset select by index,
  // while get_magnet_mode reads the item data.
  combo_mag_mode->addItem(QStringLiteral("Soft"), QStringLiteral("soft"));
  combo_mag_mode->addItem(QStringLiteral("Hard"), QStringLiteral("hard"));
  combo_mag_mode->setToolTip(QStringLiteral("Choose which magnet threshold the Magnet tool uses when it is enabled"));
  add_row(QStringLiteral("Magnet mode"), {combo_mag_mode});
  spin_mag_soft = make_spin(this, MIN_MAGNET_PX, MAX_MAGNET_PX);
  add_row(QStringLiteral("Magnet strength (Soft) px"), {spin_mag_soft});
  spin_mag_hard = make_spin(this, MIN_MAGNET_PX, MAX_MAGNET_PX);
  add_row(QStringLiteral("Magnet strength (Hard) px"), {spin_mag_hard});

  auto* buttons = new QHBoxLayout();
  btn_reset = new QPushButton(QStringLiteral("Reset"), this);
  btn_reset->setAutoDefault(false);
  btn_reset->setToolTip(QStringLiteral("Reset to defaults (dialog stays open)"));
  btn_cancel = new QPushButton(QStringLiteral("Cancel"), this);
  btn_cancel->setAutoDefault(false);
  btn_save = new QPushButton(QStringLiteral("Save"), this);
  btn_save->setDefault(true);
  buttons->addWidget(btn_reset);
  buttons->addStretch(1);
  buttons->addWidget(btn_cancel);
  buttons->addWidget(btn_save);
  root->addLayout(buttons);
  connect(btn_reset, &QPushButton::clicked, this, [this] { _on_reset_clicked(); });
  // Cancel and Save differ in the dialog's result code alone. The getters return the edited values
  // after either, so the caller has to check the result before reading them.
  connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btn_save, &QPushButton::clicked, this, &QDialog::accept);
}

void GeneralSettingsDialog::_apply_theme(const QString& theme_mode) {
  const QString mode = theme_mode.trimmed().toLower();
  // An empty mode counts as dark; any other word than "dark" gives the light sheet.
  setStyleSheet(dialog_sheet(mode.isEmpty() || mode == QLatin1String("dark")));
}

// Turns the text into an id first and skips ids already listed, so "Asia/Tokyo" from the short
// list is not repeated in the long one. Separators carry no data and read as an empty text, which
// cannot equal the non-empty id.
void GeneralSettingsDialog::_add_zone_entry(const QString& text) {
  const QString id = _zone_id_from_text(text);
  if (id.isEmpty()) return;
  for (int i = 0; i < combo_tz->count(); ++i) {
    if (combo_tz->itemData(i).toString() == id) return;
  }
  combo_tz->addItem(_zone_display_label(id), id);
}

// Entries go in as three groups: system and UTC, a few common zones, then the gathered names.
// Because repeats are skipped, a zone stays in the first group that adds it.
void GeneralSettingsDialog::_fill_time_zones() {
  _add_zone_entry(QStringLiteral("system"));
  _add_zone_entry(QStringLiteral("utc"));
  combo_tz->insertSeparator(combo_tz->count());
  for (const char* name : {"Asia/Tehran", "Asia/Tokyo", "Europe/London", "America/New_York"})
    _add_zone_entry(QString::fromLatin1(name));

  std::optional<QStringList> forced;
  {
    // The list is copied under the lock and used after its release, so the mutex is not held while
    // the zone sources are read.
    std::lock_guard<std::mutex> lock(zone_names_override().mutex);
    forced = zone_names_override().names;
  }
  // Replacement names pass through the same filter and sort as real ones, so those without a slash
  // are dropped. The other two sources are left empty, which keeps an empty replacement list from
  // falling back to the real names.
  const QStringList names = forced ? _gather_zone_names([&] { return *forced; }, {}, {})
                                   : _gather_zone_names(system_zone_names, list_file_zone_names, system_zone_names);
  // Returns before the second separator, so the list does not end in a bare line.
  if (names.isEmpty()) return;
  combo_tz->insertSeparator(combo_tz->count());
  for (const QString& name : names) _add_zone_entry(name);
}

void GeneralSettingsDialog::_select_time_zone(const QString& zone_id) {
  // A null string means no setting was given and takes DEFAULT_TIME_ZONE; an empty but non-null
  // one becomes "system" below.
  QString id = _zone_id_from_text(zone_id.isNull() ? QString::fromLatin1(DEFAULT_TIME_ZONE) : zone_id);
  if (id.isEmpty()) id = QStringLiteral("system");
  for (int i = 0; i < combo_tz->count(); ++i) {
    if (combo_tz->itemData(i).toString() == id) {
      combo_tz->setCurrentIndex(i);
      return;
    }
  }
  // A zone that is not in the list is shown as typed text and leaves the current index alone.
  // get_time_zone still returns it, because it looks at the text before the item data.
  combo_tz->setEditText(_zone_display_label(id));
}

// Changes the widgets and nothing else, so Cancel still drops the result. Guarding the steps one
// by one lets the other fields reset when one of them fails.
void GeneralSettingsDialog::_on_reset_clicked() {
  // Sets the text without moving the current index; get_time_zone reads the word back as the id
  // "system".
  each_guarded([&] { combo_tz->setEditText(QStringLiteral("system")); });
  each_guarded([&] { combo_alert_sound->setCurrentIndex(0); });
  each_guarded([&] { spin_candles->setValue(DEFAULT_CHART_LOAD_CANDLES); });
  each_guarded([&] { spin_chart_default_zoom->setValue(DEFAULT_CHART_DEFAULT_ZOOM); });
  each_guarded([&] { spin_chart_right_margin->setValue(DEFAULT_CHART_RIGHT_MARGIN_BARS); });
  each_guarded([&] { spin_pan_x->setValue(DEFAULT_PAN_SPEED_X); });
  each_guarded([&] { spin_pan_y->setValue(DEFAULT_PAN_SPEED_Y); });
  each_guarded([&] { spin_wheel_zoom->setValue(DEFAULT_WHEEL_ZOOM_SPEED); });
  each_guarded([&] { spin_update_flush->setValue(DEFAULT_UPDATE_FLUSH_MS); });
  each_guarded([&] { spin_crosshair_fps->setValue(DEFAULT_CROSSHAIR_SYNC_FPS); });
  each_guarded([&] { spin_vs_interval->setValue(DEFAULT_VIEWSTATE_SAVE_INTERVAL_S); });
  each_guarded([&] { spin_mag_soft->setValue(DEFAULT_MAGNET_SOFT_PX); });
  each_guarded([&] { combo_mag_mode->setCurrentIndex(0); });
  each_guarded([&] { spin_mag_hard->setValue(DEFAULT_MAGNET_HARD_PX); });
  each_guarded([&] { btn_save->setFocus(); });
}

void GeneralSettingsDialog::_on_test_alert_sound() {
  each_guarded([&] {
    bool ok = false;
    int id = combo_alert_sound->currentData().toInt(&ok);
    // Unreadable data, as with no current entry, or an id outside 1 to ALERT_SOUND_COUNT plays the
    // first sound instead.
    if (!ok || id < 1 || id > ALERT_SOUND_COUNT) id = 1;
    play_alert_sound(id);
  });
}

// Like the other spin box getters below, returns the box's present value, which the box keeps
// within its range, and the default if the box does not exist.
int GeneralSettingsDialog::get_candles_on_load() const {
  return spin_candles ? spin_candles->value() : DEFAULT_CHART_LOAD_CANDLES;
}
int GeneralSettingsDialog::get_chart_default_zoom() const {
  return spin_chart_default_zoom ? spin_chart_default_zoom->value() : DEFAULT_CHART_DEFAULT_ZOOM;
}
int GeneralSettingsDialog::get_chart_right_margin_bars() const {
  return spin_chart_right_margin ? spin_chart_right_margin->value() : DEFAULT_CHART_RIGHT_MARGIN_BARS;
}
double GeneralSettingsDialog::get_pan_speed_x() const { return spin_pan_x ? spin_pan_x->value() : DEFAULT_PAN_SPEED_X; }
double GeneralSettingsDialog::get_pan_speed_y() const { return spin_pan_y ? spin_pan_y->value() : DEFAULT_PAN_SPEED_Y; }
double GeneralSettingsDialog::get_wheel_zoom_speed() const {
  return spin_wheel_zoom ? spin_wheel_zoom->value() : DEFAULT_WHEEL_ZOOM_SPEED;
}
int GeneralSettingsDialog::get_update_flush_ms() const {
  return spin_update_flush ? spin_update_flush->value() : DEFAULT_UPDATE_FLUSH_MS;
}
int GeneralSettingsDialog::get_crosshair_sync_fps() const {
  return spin_crosshair_fps ? spin_crosshair_fps->value() : DEFAULT_CROSSHAIR_SYNC_FPS;
}
double GeneralSettingsDialog::get_viewstate_save_interval_s() const {
  return spin_vs_interval ? spin_vs_interval->value() : DEFAULT_VIEWSTATE_SAVE_INTERVAL_S;
}

// Reads the visible text before the item data, because the field is editable and typed text may
// not belong to the current entry. A picked "Asia/Tehran (UTC+03:30)" comes back as "Asia/Tehran";
// an unknown name comes back trimmed but otherwise as typed.
QString GeneralSettingsDialog::get_time_zone() const {
  if (combo_tz == nullptr) return QString::fromLatin1(DEFAULT_TIME_ZONE);
  QString id = _zone_id_from_text(combo_tz->currentText());
  // With a blank field the id of the current entry is used, and "system" if that has none.
  if (id.isEmpty()) id = combo_tz->currentData().toString();
  if (id.isEmpty()) id = QStringLiteral("system");
  // Catches words that show up once the offset has been cut off: "Default (UTC+01:00)" leaves
  // _zone_id_from_text as "Default" and becomes "system" here.
  const QString lowered = id.toLower();
  if (lowered == QLatin1String("local") || lowered == QLatin1String("default")) return QStringLiteral("system");
  if (lowered == QLatin1String("gmt")) return QStringLiteral("utc");
  return id;
}

int GeneralSettingsDialog::get_alert_sound_id() const {
  if (combo_alert_sound == nullptr) return DEFAULT_ALERT_SOUND_ID;
  bool ok = false;
  const int id = combo_alert_sound->currentData().toInt(&ok);
  // If the item data is no number, the id follows from the position: index 2 is sound 3.
  return ok ? id : combo_alert_sound->currentIndex() + 1;
}

// Compares the stored item data, so the shown labels can be reworded freely. A missing box or any
// other data gives "soft".
QString GeneralSettingsDialog::get_magnet_mode() const {
  if (combo_mag_mode != nullptr && combo_mag_mode->currentData().toString() == QLatin1String("hard"))
    return QStringLiteral("hard");
  return QStringLiteral("soft");
}

// Both thresholds can be read whichever mode is chosen; the mode does not alter either value.
int GeneralSettingsDialog::get_magnet_soft_px() const {
  return spin_mag_soft ? spin_mag_soft->value() : DEFAULT_MAGNET_SOFT_PX;
}
int GeneralSettingsDialog::get_magnet_hard_px() const {
  return spin_mag_hard ? spin_mag_hard->value() : DEFAULT_MAGNET_HARD_PX;
}

}  // namespace orvanta
