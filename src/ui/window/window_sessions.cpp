/*
 * Keeps the trading-session settings and the four session and separator toggles in step across the
 * chart panels. Settings are loaded over defaults, changed by the dialog or by times a panel
 * reports, then saved and applied to the panels, after which each panel's time zones are worked
 * out again. Toggles take another path: a click in one panel is stored under a state key and
 * mirrored to the others. Bundled icons are looked up here as well.
 */
#include "ui/window/window_sessions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "core/app_config.h"
#include "core/runtime_assets.h"
#include "core/settings_file.h"
#include <QToolButton>
#include <QVariantList>

#include "charting/view/native_chart_view.h"
#include "core/general_settings.h"
#include "core/prompt.h"
#include "core/time_zones.h"
#include "storage/candle_store.h"
#include "ui/panel/chart_panel.h"
#include "ui/panel/panel_sessions.h"
#include "ui/settings/sessions_settings_dialog.h"
#include "ui/window/main_window.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_data_servers.h"
#include "ui/window/window_workspace.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {
namespace {

QString sessions_file_path() {
  return QDir(config::data_dir()).filePath(QString::fromLatin1(SESSIONS_SETTINGS_FILE_NAME));
}

// Each inner pair starts with a string, so the braces build a JSON object and not an array.
Json colour(const char* color, double opacity) { return Json{{"color", color}, {"opacity", opacity}}; }

// The folder's identity for the once-only rule: its resolved path when it
// exists, else its absolute path, either without regard to letter case.
QString folder_identity(const QString& folder) {
  const QFileInfo info(folder);
  // The canonical path resolves links and is empty for a folder that does not exist, hence the
  // fallback to the cleaned absolute path.
  QString path = info.canonicalFilePath();
  if (path.isEmpty()) path = QDir::cleanPath(info.absoluteFilePath());
  return path.toCaseFolded();
}

}  // namespace

WindowSessions::WindowSessions(MainWindow& window) : WindowFeature(window) {}

// Holds the full set of top-level keys, so load_sessions_settings can lay a partial file over it
// and still return a complete object.
Json WindowSessions::_default_sessions_settings() {
  Json colors = Json::object();
  colors["asia"] = colour("#FACC15", 0.1);
  colors["london"] = colour("#22C55E", 0.1);
  colors["ny"] = colour("#EF4444", 0.1);
  colors["day_sep"] = colour("#FFB6C1", 0.35);
  colors["week_sep"] = colour("#A855F7", 0.45);
  colors["month_sep"] = colour("#800080", 0.45);
  Json settings = Json::object();
  settings["auto"] = true;
  settings["show_times"] = true;
  settings["base_tz"] = DEFAULT_SESSIONS_BASE_TZ;
  settings["times"] = Json::object();
  settings["colors"] = std::move(colors);
  return settings;
}

// A missing, unreadable or malformed file gives the defaults. A file with only {"show_times":
// false, "colors": {"asia": X}} changes those two values and keeps the other colours.
Json WindowSessions::load_sessions_settings() {
  Json settings = _default_sessions_settings();
  try {
    QFile file(sessions_file_path());
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return settings;
    const QByteArray bytes = file.readAll();
    const std::optional<Json> parsed = json_parse(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (!parsed || !parsed->is_object()) return settings;
    const Json& data = *parsed;
    // These values are taken without a type check, so code that reads them later has to test the
    // type, as _on_panel_session_times_updated does for "auto".
    for (const char* key : {"auto", "show_times", "base_tz"}) {
      const auto it = data.find(key);
      if (it != data.end()) settings[key] = *it;
    }
    // The times are replaced as a whole, while the colours below are merged name by name.
    if (const auto it = data.find("times"); it != data.end() && it->is_object()) settings["times"] = *it;
    if (const auto it = data.find("colors"); it != data.end() && it->is_object()) {
      for (const auto& [name, entry] : it->items()) settings["colors"][name] = entry;
    }
    return settings;
  } catch (...) {
    // Builds fresh defaults because the local object may already be partly overwritten.
    return _default_sessions_settings();
  }
}

void WindowSessions::save_sessions_settings(const Json& settings) {
  try {
    if (!QDir().mkpath(config::data_dir())) return;
    // Null settings are written as an empty object, so the file still parses as an object on the
    // next load.
    write_json_file_atomically(sessions_file_path(), settings.is_null() ? Json::object() : settings);
  } catch (...) {
    // Saving reports nothing; the settings stay in memory.
  }
}

// Folder order outranks name order: the second name in the data folder wins over the first name in
// a packaged folder. This lets a file in the data folder replace a bundled icon.
std::optional<QString> WindowSessions::_resolve_bundled_icon_path(const QStringList& names) {
  QStringList wanted;
  for (const QString& name : names) {
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty()) wanted << trimmed;
  }
  if (wanted.isEmpty()) return std::nullopt;

  QStringList roots;
  // The two sources of folders are guarded separately, so a failure in one still leaves the other
  // to search.
  guarded([&] { roots << QDir(config::data_dir()).filePath(QStringLiteral("icons")); });
  // A one-file package's unpacking folders do not exist in this build; the
  // packaged roots are the asset folders the program already uses.
  guarded([&] {
    for (const QString& root : candidate_packaged_asset_roots()) roots << QDir(root).filePath(QStringLiteral("icons"));
  });

  QSet<QString> tried;
  for (const QString& root : roots) {
    std::optional<QString> found;
    // A return in here leaves only this folder's step, so the result is carried out through found
    // and tested after the call.
    guarded([&] {
      const QString id = folder_identity(root);
      if (tried.contains(id)) return;
      tried.insert(id);
      for (const QString& name : wanted) {
        const QFileInfo info(QDir(root).filePath(name));
        // An empty file is passed over, so it cannot hide a usable icon in a later folder.
        if (info.isFile() && info.size() > 0) {
          found = info.absoluteFilePath();
          return;
        }
      }
    });
    if (found) return found;
  }
  return std::nullopt;
}

namespace {

// The index is the toggle's kind: 0 sessions, 1 day, 2 week, 3 month. header_button,
// run_toggle_handler and the panels' hidden toggles use the same numbers, so the order must match
// theirs, and renaming a key loses its stored state.
const char* const TOGGLE_KEYS[4] = {"tog.sessions", "tog.day_sep", "tog.week_sep", "tog.month_sep"};

// The bottom bar's buttons the user clicks; month has none.
QToolButton* header_button(ChartPanel* panel, int kind) {
  switch (kind) {
    case 0: return panel->_btn_S;
    case 1: return panel->_btn_D;
    case 2: return panel->_btn_W;
    default: return nullptr;
  }
}

// Any number other than 0, 1 or 2 ends up at the month handler, so the callers keep kind within 0
// to 3.
void run_toggle_handler(ChartPanel* panel, int kind, bool on) {
  switch (kind) {
    case 0: panel->_on_sessions_toggled(on); break;
    case 1: panel->_on_day_sep_toggled(on); break;
    case 2: panel->_on_week_sep_toggled(on); break;
    default: panel->_on_month_sep_toggled(on); break;
  }
}

// A mark set on panels and buttons once they are connected, so that running _wire_panel_toggles
// again does not connect them twice and handle one click twice.
constexpr char WIRED_PROPERTY[] = "orvanta_window_toggle_wired";

QString trimmed_text(const Json& object, const char* key) {
  // The key is tested first because reading an absent key from a const JSON object with operator[]
  // is undefined.
  if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return QString();
  return QString::fromStdString(object[key].get<std::string>()).trimmed();
}

}  // namespace

void WindowSessions::_open_sessions_settings() {
  try {
    const QString api_base = w.data_servers()._api_base_url;
    auto* dialog = new SessionsSettingsDialog(
        w._theme, _sessions_settings, _default_sessions_settings(), api_base, &w._store,
        [this](const Json& settings) { _on_sessions_settings_changed(settings); }, &w);
    dialog->setAttribute(Qt::WA_DeleteOnClose, true);
    _sessions_settings_dlg = dialog;
    // The pointer is cleared only if it still names this dialog, so closing an older dialog does
    // not clear the pointer to a newer one.
    QObject::connect(dialog, &QDialog::finished, _connections.get(), [this, dialog](int) {
      if (_sessions_settings_dlg == dialog) _sessions_settings_dlg = nullptr;
    });
    // Covers a dialog destroyed without finishing, for instance together with its parent. The
    // pointer is only compared here, as the dialog is already being torn down.
    QObject::connect(dialog, &QObject::destroyed, _connections.get(), [this, dialog] {
      if (_sessions_settings_dlg == dialog) _sessions_settings_dlg = nullptr;
    });
    dialog->show();
  } catch (const std::exception& e) {
    guarded([&] {
      prompt().warning(&w, QStringLiteral("Sessions"),
                       QStringLiteral("Failed to open sessions settings: ") + QString::fromUtf8(e.what()));
    });
  } catch (...) {
    guarded([&] {
      prompt().warning(&w, QStringLiteral("Sessions"), QStringLiteral("Failed to open sessions settings: unknown error"));
    });
  }
}

// Settings that are not an object are neither kept nor saved, but the panels still get the current
// ones again.
void WindowSessions::_on_sessions_settings_changed(const Json& settings) {
  if (settings.is_object()) {
    _sessions_settings = settings;
    save_sessions_settings(_sessions_settings);
  }
  _apply_sessions_to_all();
}

void WindowSessions::_on_panel_session_times_updated(const Json& times) {
  if (!times.is_object() || times.empty()) return;
  // Only an explicit false turns automatic times off. A missing "auto", or one that is not a
  // boolean, lets the update through.
  if (_sessions_settings.is_object() && _sessions_settings.contains("auto") && _sessions_settings["auto"].is_boolean() &&
      !_sessions_settings["auto"].get<bool>())
    return;
  if (!_sessions_settings.is_object()) _sessions_settings = Json::object();
  if (!_sessions_settings.contains("auto")) _sessions_settings["auto"] = true;
  _sessions_settings["times"] = times;
  save_sessions_settings(_sessions_settings);
  _apply_sessions_to_all();
  // An open dialog gets the new times directly, as it was given its settings when it was created.
  if (_sessions_settings_dlg != nullptr) guarded([&] { _sessions_settings_dlg->apply_external_times(times); });
}

void WindowSessions::_apply_sessions_to_all() {
  if (!_sessions_settings.is_object()) return;
  // A copy, so the panels all receive the same settings even if a call in the loop changes the
  // member.
  const Json settings = _sessions_settings;
  for (ChartPanel* panel : w.workspace()._panels) {
    if (panel == nullptr) continue;
    guarded([&] { panel->apply_sessions_settings(settings); });
    // Runs after the settings are applied, since it writes into the panel's session config and
    // does nothing while that is not an object. The separate guard lets it run even if the call
    // above fails.
    guarded([&] { _refresh_panel_session_time_context(panel); });
  }
}

// Looks for an offset stored under the chart's own timeframe, then under M1: if H1 has 0 and M1
// has 10800, the result is 10800. A result of 0 may mean that the offset is zero, not stored or
// could not be read.
qint64 WindowSessions::_symbol_broker_offset_sec(const QString& symbol, const QString& tf) {
  const QString sym = symbol.trimmed().toUpper();
  if (sym.isEmpty()) return 0;
  QString frame = tf.trimmed().toUpper();
  if (frame.isEmpty()) frame = QStringLiteral("M1");
  QString full;
  try {
    full = WindowChartLoading::_full_symbol(sym).toUpper();
  } catch (...) {
    full.clear();
  }
  if (full.isEmpty()) full = sym;
  auto lookup = [&](const QString& f) -> qint64 {
    try {
      return w._store.get_utc_offset(full, f);
    } catch (...) {
      return 0;
    }
  };
  const qint64 own = lookup(frame);
  // For an M1 chart the fallback would repeat the same query, so it is skipped.
  if (own != 0 || frame == QLatin1String("M1")) return own;
  return lookup(QStringLiteral("M1"));
}

std::pair<QString, qint64> WindowSessions::_panel_broker_calendar_time_zone(ChartPanel* panel) {
  if (panel == nullptr) return {QStringLiteral("UTC"), 0};
  const QString symbol = panel->symbol().trimmed().toUpper();
  QString tf = panel->timeframe().trimmed().toUpper();
  if (tf.isEmpty()) tf = QStringLiteral("M1");
  const qint64 offset = _symbol_broker_offset_sec(symbol, tf);
  // Zero gives plain UTC, so the zone name and the offset agree.
  if (offset == 0) return {QStringLiteral("UTC"), 0};
  return {fixed_offset_zone_id(static_cast<double>(offset)), offset};
}

// The display zone comes from the argument, then the view, then the stored setting, and finally
// "system"; the first one that is not blank wins.
void WindowSessions::_refresh_panel_session_time_context(ChartPanel* panel, const QString& display_tz) {
  if (panel == nullptr || !panel->_sessions_cfg.is_object()) return;
  QString display = display_tz.trimmed();
  if (display.isEmpty() && panel->view != nullptr) display = panel->view->_display_time_zone_id.trimmed();
  if (display.isEmpty()) {
    try {
      display = get_time_zone(w._store).trimmed();
    } catch (...) {
      display.clear();
    }
  }
  if (display.isEmpty()) display = QStringLiteral("system");

  // The window's setting outranks the panel's own, and the fixed zone is used only when both are
  // blank or not text.
  QString sessions_tz = trimmed_text(_sessions_settings, "base_tz");
  if (sessions_tz.isEmpty()) sessions_tz = trimmed_text(panel->_sessions_cfg, "base_tz");
  if (sessions_tz.isEmpty()) sessions_tz = QStringLiteral("fixed:+03:30");

  const auto [calendar_tz, offset] = _panel_broker_calendar_time_zone(panel);
  // A reference, so the panel's config is changed in place and keeps the new zones even when it
  // has no view to receive them.
  Json& cfg = panel->_sessions_cfg;
  cfg["base_tz"] = sessions_tz.toStdString();
  cfg["sessions_tz"] = sessions_tz.toStdString();
  cfg["calendar_tz"] = calendar_tz.toStdString();
  cfg["display_tz"] = display.toStdString();
  cfg["broker_offset_sec"] = offset;
  if (panel->view != nullptr) panel->view->set_sessions_config(cfg);
}

// The default applies only to an empty value or a failed read. Other text outside the four
// accepted words, such as "maybe", counts as off.
bool WindowSessions::_bool_state(const QString& key, bool default_value) {
  try {
    const QString value = w._store.get_state(key).trimmed().toLower();
    if (value.isEmpty()) return default_value;
    return value == QLatin1String("1") || value == QLatin1String("true") || value == QLatin1String("yes") ||
           value == QLatin1String("on");
  } catch (...) {
    return default_value;
  }
}

void WindowSessions::_set_bool_state(const QString& key, bool on) {
  guarded([&] { w._store.set_state(key, on ? QStringLiteral("1") : QStringLiteral("0")); });
}

void WindowSessions::_wire_panel_toggles() {
  // All four states are read before a handler runs, so nothing a handler stores can alter what is
  // restored.
  bool states[4] = {false, false, false, false};
  for (int k = 0; k < 4; ++k) states[k] = _bool_state(QString::fromLatin1(TOGGLE_KEYS[k]), false);
  const QList<ChartPanel*> panels = w.workspace()._panels;
  for (ChartPanel* panel : panels) {
    if (panel == nullptr) continue;
    for (int k = 0; k < 4; ++k) {
      guarded([&] { panel->set_hidden_toggle_checked(k, states[k]); });
      // Setting the hidden toggle does not run the panel's handler, so it is called by hand to
      // make the chart follow.
      guarded([&] { run_toggle_handler(panel, k, states[k]); });
    }
  }
  // The hidden buttons are only ever set silently, so the bottom bar's
  // buttons the user clicks are wired too. Each panel runs its own handlers
  // first, so they have run when the window mirrors the change. The hidden
  // ones are made when first asked for, so the panel relays their toggles.
  for (ChartPanel* panel : panels) {
    if (panel == nullptr) continue;
    if (!panel->property(WIRED_PROPERTY).toBool()) {
      panel->setProperty(WIRED_PROPERTY, true);
      QObject::connect(panel, &ChartPanel::hidden_toggle_toggled, _connections.get(), [this, panel](int k, bool on) {
        guarded([&] { _sync_toggle(k, on, panel); });
      });
    }
    for (int k = 0; k < 4; ++k) {
      // Month has no button and gives null here; its changes arrive through the panel's relayed
      // signal above.
      QToolButton* button = header_button(panel, k);
      if (button == nullptr || button->property(WIRED_PROPERTY).toBool()) continue;
      button->setProperty(WIRED_PROPERTY, true);
      QObject::connect(button, &QToolButton::toggled, _connections.get(), [this, k, panel](bool on) {
        guarded([&] { _sync_toggle(k, on, panel); });
      });
    }
  }
}

// One state serves the whole window. If the day separator is switched on in one of three panels,
// "1" is stored and the other two are set; the source is skipped because it has already run its
// own handler.
void WindowSessions::_sync_toggle(int kind, bool on, ChartPanel* source) {
  if (kind < 0 || kind > 3) return;
  _set_bool_state(QString::fromLatin1(TOGGLE_KEYS[kind]), on);
  for (ChartPanel* panel : w.workspace()._panels) {
    if (panel == nullptr || panel == source) continue;
    // Panels that already agree are left alone, which also ends the round if a mirrored change
    // reports back here.
    if (panel->hidden_toggle_checked(kind) == on) continue;
    guarded([&] { panel->set_hidden_toggle_checked(kind, on); });
    guarded([&] { run_toggle_handler(panel, kind, on); });
  }
}

void WindowSessions::register_operations(SafeDispatch& dispatch) {
  dispatch.add_simple(QStringLiteral("_open_sessions_settings"), [this] { _open_sessions_settings(); });
  dispatch.add(QStringLiteral("_on_panel_session_times_updated"), [this](const QVariantList& args) {
    // A call without arguments, or with one that cannot be converted to JSON, is ignored.
    if (args.isEmpty() || !args[0].canConvert<Json>()) return;
    _on_panel_session_times_updated(args[0].value<Json>());
  });
}

}  // namespace orvanta
