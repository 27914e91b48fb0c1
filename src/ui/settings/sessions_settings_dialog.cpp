/*
 * Keeps the settings in one JSON object, _data, and shows it in colour buttons, opacity boxes,
 * hour inputs and two check boxes. A handler writes its change into _data and ends in _emit, which
 * hands the callback a copy. While auto is on and _data holds no hours, they are sought first in
 * the state store, then in the shared hours cache, then from the server on a worker thread. All
 * three routes meet in _apply_session_setting_dict, which fills the inputs and announces once.
 */
#include "ui/settings/sessions_settings_dialog.h"

#include <QCheckBox>
#include <QColor>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

#include "core/settings_file.h"
#include "core/state_store.h"
#include "ui/panel/panel_sessions.h"
#include "widgets/color_picker.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// _ensure_structs erases these members, so announced settings do not carry them even when the
// settings passed in did.
constexpr const char* LEGACY_MEMBERS[] = {"time_zone", "timezone", "utc_diff_min", "utc_diff"};

// A string is taken without JSON quotes; other values become their JSON text, so the number 9
// reads "9".
QString text_form(const Json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  return QString::fromStdString(json_ordinary(v));
}

// A value's text, empty for the values that count as none.
QString hour_text(const Json& v) { return json_truthy(v) ? text_form(v) : QString(); }

// A missing or misshapen entry comes back as an empty object, so callers can use find on the
// result without checking its type.
Json color_entry(const Json& colors, const char* key) {
  if (!colors.is_object()) return Json::object();
  const auto it = colors.find(key);
  return (it != colors.end() && it->is_object()) ? *it : Json::object();
}

// The entry must be an object. An empty result covers both a missing member and one that is not a
// number, leaving the fallback to the caller.
std::optional<double> number_of(const Json& entry, const char* key) {
  const auto it = entry.find(key);
  if (it == entry.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// The default applies only when the member is missing: with absent = true, a stored false still
// gives false.
bool truth_or(const Json& obj, const char* key, bool absent) {
  const auto it = obj.find(key);
  return it == obj.end() ? absent : json_truthy(*it);
}

// Checks the shapes that would break later lookups and leaves the rest alone; a color that is not
// text passes, because text_form can show it.
void validate(const Json& settings) {
  if (!settings.is_object()) throw std::invalid_argument("settings is not an object");
  if (const auto c = settings.find("colors"); c != settings.end()) {
    if (!c->is_object()) throw std::invalid_argument("colors is not an object");
    for (auto it = c->begin(); it != c->end(); ++it) {
      if (!it->is_object()) throw std::invalid_argument("colors." + it.key() + " is not an object");
      if (const auto o = it->find("opacity"); o != it->end() && !o->is_number()) {
        throw std::invalid_argument("colors." + it.key() + ".opacity is not a number");
      }
    }
  }
  if (const auto t = settings.find("times"); t != settings.end()) {
    // A times value that counts as none is let through here; _ensure_structs later replaces it
    // with an object.
    if (!t->is_object() && json_truthy(*t)) throw std::invalid_argument("times is not an object");
  }
}

}  // namespace

const std::array<SessionsSettingsDialog::ColorRow, 6> SessionsSettingsDialog::COLOR_ROWS = {{
    {"Asia Session", "asia", "#FFD54A", 0.1},
    {"London Session", "london", "#22C55E", 0.1},
    {"NY Session", "ny", "#EF4444", 0.1},
    {"Day Separator Color", "day_sep", "#FFB6C1", 0.6},
    {"Week Separator Color", "week_sep", "#A855F7", 0.6},
    {"Month Separator Color", "month_sep", "#800080", 0.6},
}};

// Start and end alternate, and the constructor relies on that for its labels and grid positions;
// reordering these means reordering hour_labels too.
const std::array<const char*, 6> SessionsSettingsDialog::TIME_KEYS = {"AsiaStart",   "AsiaEnd", "LondonStart",
                                                                      "LondonEnd",   "NyStart", "NyEnd"};

// Runs on the worker thread and touches no widget. A fetch that throws leaves the empty object in
// place, so the receiver gets "{}" and ignores it.
void SessionHoursWorker::run() {
  Json times = Json::object();
  try {
    times = fetch_session_times_from_server(_api_base_url);
  } catch (...) {
  }
  emit fetched(QString::fromStdString(json_compact(times)));
}

// Stands in when the caller gives no usable defaults. The times are left empty on purpose of the
// lookup: with auto on, a reset to these values leads to a new search for hours.
Json SessionsSettingsDialog::_make_default_settings() {
  const auto entry = [](const char* color, double opacity) {
    Json e = Json::object();
    e["color"] = color;
    e["opacity"] = opacity;
    return e;
  };
  Json colors = Json::object();
  colors["asia"] = entry("#FACC15", 0.1);
  colors["london"] = entry("#22C55E", 0.1);
  colors["ny"] = entry("#EF4444", 0.1);
  colors["day_sep"] = entry("#FFB6C1", 0.35);
  colors["week_sep"] = entry("#A855F7", 0.45);
  colors["month_sep"] = entry("#800080", 0.45);
  Json out = Json::object();
  out["auto"] = true;
  out["show_times"] = true;
  out["base_tz"] = DEFAULT_SESSIONS_BASE_TZ;
  out["times"] = Json::object();
  out["colors"] = std::move(colors);
  return out;
}

// Null settings become an empty object before validation, which would otherwise reject them.
// Defaults that are empty or not an object are replaced by the built-in ones.
SessionsSettingsDialog::SessionsSettingsDialog(const QString& theme_mode, const Json& settings,
                                               const Json& defaults, const QString& api_base_url,
                                               StateStore* store, ChangeCallback on_change, QWidget* parent)
    : QDialog(parent),
      _data(settings.is_null() ? Json::object() : settings),
      _defaults((defaults.is_object() && !defaults.empty()) ? defaults : _make_default_settings()),
      _api_base_url(normalized_api_base_url(api_base_url)),
      _store(store),
      _on_change(std::move(on_change)) {
  Q_UNUSED(theme_mode);
  // Comes before any widget is built, since the code below calls find on _data and its entries and
  // needs them to be objects.
  validate(_data);

  setWindowTitle(QStringLiteral("Sessions"));
  setModal(false);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(12, 12, 12, 12);
  root->setSpacing(10);
  auto* heading = new QLabel(QStringLiteral("Sessions Settings"), this);
  heading->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: bold;"));
  root->addWidget(heading);

  auto* colors_grid = new QGridLayout();
  colors_grid->setHorizontalSpacing(10);
  colors_grid->setVerticalSpacing(8);
  const Json colors = _data.contains("colors") ? _data["colors"] : Json::object();
  for (size_t i = 0; i < COLOR_ROWS.size(); ++i) {
    const ColorRow& r = COLOR_ROWS[i];
    const Json entry = color_entry(colors, r.key);
    const int row = static_cast<int>(i);
    colors_grid->addWidget(new QLabel(QString::fromLatin1(r.label), this), row, 0);
    _color_buttons[i] = new QPushButton(this);
    _color_buttons[i]->setFixedWidth(110);
    const auto c = entry.find("color");
    _paint_color_button(_color_buttons[i],
                        c != entry.end() ? text_form(*c) : QString::fromLatin1(r.fallback_color));
    colors_grid->addWidget(_color_buttons[i], row, 1);
    colors_grid->addWidget(new QLabel(QStringLiteral("Opacity"), this), row, 2);
    _opacity_boxes[i] = new QDoubleSpinBox(this);
    _opacity_boxes[i]->setRange(0.0, 1.0);
    _opacity_boxes[i]->setSingleStep(0.05);
    _opacity_boxes[i]->setDecimals(2);
    _opacity_boxes[i]->setFixedWidth(90);
    // The box clamps to 0..1 and rounds to two decimals, so a stored 0.456 shows as 0.46. _data
    // keeps 0.456, because valueChanged is not connected yet.
    _opacity_boxes[i]->setValue(number_of(entry, "opacity").value_or(r.fallback_opacity));
    colors_grid->addWidget(_opacity_boxes[i], row, 3);
  }
  root->addLayout(colors_grid);

  _auto_box = new QCheckBox(QStringLiteral("Auto (use server session hours)"), this);
  _auto_box->setChecked(truth_or(_data, "auto", true));
  root->addWidget(_auto_box);

  auto* hours_grid = new QGridLayout();
  hours_grid->setHorizontalSpacing(10);
  hours_grid->setVerticalSpacing(6);
  const char* hour_labels[6] = {"Asia Start", "Asia End", "London Start", "London End", "NY Start", "NY End"};
  const Json times = (_data.contains("times") && _data["times"].is_object()) ? _data["times"] : Json::object();
  for (size_t i = 0; i < TIME_KEYS.size(); ++i) {
    // Each session takes one row, with label and input side by side: index 3, LondonEnd, gives row
    // 1, its label in column 2 and its input in column 3.
    const int row = static_cast<int>(i / 2);
    const int col = static_cast<int>(i % 2) * 2;
    hours_grid->addWidget(new QLabel(QString::fromLatin1(hour_labels[i]), this), row, col);
    _time_inputs[i] = new QLineEdit(this);
    _time_inputs[i]->setPlaceholderText(QStringLiteral("HH:MM"));
    const auto it = times.find(TIME_KEYS[i]);
    if (it != times.end()) _time_inputs[i]->setText(hour_text(*it));
    hours_grid->addWidget(_time_inputs[i], row, col + 1);
  }
  root->addLayout(hours_grid);

  _show_times_box = new QCheckBox(QStringLiteral("Show start/end labels on chart"), this);
  _show_times_box->setChecked(truth_or(_data, "show_times", true));
  root->addWidget(_show_times_box);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  _reset_button = new QPushButton(QStringLiteral("Reset"), this);
  _reset_button->setToolTip(QStringLiteral("Restore default session settings"));
  buttons->addWidget(_reset_button);
  root->addLayout(buttons);

  // Connected only now, so filling the widgets announced nothing.
  for (size_t i = 0; i < COLOR_ROWS.size(); ++i) {
    const int row = static_cast<int>(i);
    connect(_color_buttons[i], &QPushButton::clicked, this, [this, row] { guarded([&] { _pick_row_color(row); }); });
    const QString key = QString::fromLatin1(COLOR_ROWS[i].key);
    connect(_opacity_boxes[i], &QDoubleSpinBox::valueChanged, this,
            [this, key](double v) { guarded([&] { _set_opacity(key, v); }); });
  }
  connect(_auto_box, &QCheckBox::toggled, this, [this](bool on) { guarded([&] { _on_auto_toggled(on); }); });
  for (size_t i = 0; i < TIME_KEYS.size(); ++i) {
    const QString key = QString::fromLatin1(TIME_KEYS[i]);
    connect(_time_inputs[i], &QLineEdit::textChanged, this, [this, key] { guarded([&] { _on_time_changed(key); }); });
  }
  connect(_show_times_box, &QCheckBox::toggled, this, [this] { guarded([this] { _emit(); }); });
  // Needs no guarded wrapper, because _on_reset_clicked catches everything itself.
  connect(_reset_button, &QPushButton::clicked, this, [this] { _on_reset_clicked(); });

  _apply_readonly();
  // Waits for the event loop, so the constructor has returned before any found hours are announced
  // through the callback. With this as context, the call is dropped if the dialog is destroyed
  // first.
  QTimer::singleShot(0, this, [this] { guarded([this] { _init_times(); }); });
}

SessionsSettingsDialog::~SessionsSettingsDialog() {
  // A fetch still under way finishes on its own and deletes itself; its
  // answer has nobody to reach.
  if (_server_worker) disconnect(_server_worker, nullptr, this, nullptr);
}

// Gives null for a key outside TIME_KEYS; callers check for that.
QLineEdit* SessionsSettingsDialog::time_input(const QString& key) const {
  for (size_t i = 0; i < TIME_KEYS.size(); ++i) {
    if (key == QLatin1String(TIME_KEYS[i])) return _time_inputs[i];
  }
  return nullptr;
}

// The button's text doubles as the stored choice for display: _pick_row_color reads it back as the
// picker's starting colour. Blank input is shown as #FFFFFF, and text that is no colour stays
// readable over a transparent fill.
void SessionsSettingsDialog::_paint_color_button(QPushButton* button, const QString& color) {
  const QString shown = color.trimmed().isEmpty() ? QStringLiteral("#FFFFFF") : color.trimmed().toUpper();
  button->setText(shown);
  // The fill comes from the parsed colour, so a stored text reaches the style
  // sheet only as a colour.
  const QColor parsed(shown);
  const QString fill = parsed.isValid() ? parsed.name(QColor::HexRgb) : QStringLiteral("transparent");
  button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid rgba(0,0,0,64); "
                                       "border-radius: 6px; padding: 2px 6px; }")
                            .arg(fill));
}

// Must run before a handler writes into _data["colors"] or _data["times"], because indexing by key
// needs an object there. It adds only what is missing or of the wrong shape, so calling it
// repeatedly changes nothing more.
void SessionsSettingsDialog::_ensure_structs() {
  if (!_data.is_object()) _data = Json::object();
  if (!_data.contains("colors") || !_data["colors"].is_object()) _data["colors"] = Json::object();
  if (!_data.contains("times") || !_data["times"].is_object()) _data["times"] = Json::object();
  if (!_data.contains("auto")) _data["auto"] = true;
  if (!_data.contains("show_times")) _data["show_times"] = true;
  for (const char* legacy : LEGACY_MEMBERS) _data.erase(legacy);
}

// The single way out to the callback. Without a callback _data is still brought up to date, so
// data() stays correct.
void SessionsSettingsDialog::_emit() {
  _ensure_structs();
  // The show-times box has no handler that stores its state; this line is where a toggle reaches
  // _data.
  _data["show_times"] = _show_times_box->isChecked();
  if (!_on_change) return;
  // The callback gets a separate object, so if it calls back into the dialog and changes _data,
  // the settings it is reading stay as they were.
  const Json copy = _data;
  _on_change(copy);
}

// Follows the check box and not _data, so the box must hold its new state before this is called.
void SessionsSettingsDialog::_apply_readonly() {
  const bool on = _auto_box->isChecked();
  for (QLineEdit* input : _time_inputs) {
    input->setReadOnly(on);
    input->setEnabled(!on);
  }
}

// Looks at _data, not at the inputs, and hours made only of spaces count as absent.
bool SessionsSettingsDialog::_has_any_times() const {
  const auto it = _data.find("times");
  if (it == _data.end() || !it->is_object()) return false;
  for (const char* key : TIME_KEYS) {
    const auto t = it->find(key);
    if (t != it->end() && !hour_text(*t).trimmed().isEmpty()) return true;
  }
  return false;
}

// Does nothing once hours exist, so stored or typed hours are not replaced by a lookup.
void SessionsSettingsDialog::_init_times() {
  if (_has_any_times()) return;
  bool filled = false;
  try {
    filled = _load_times_from_local_db();
  } catch (...) {
    filled = false;
  }
  // The second look at _data matters when the load threw after writing hours, for instance from
  // the change callback: filled is then false, yet no request is needed.
  if (!filled && _auto_box->isChecked() && !_has_any_times()) _server_step();
}

// True only when at least one non-blank hour was applied, which tells the callers whether to go on
// to _server_step.
bool SessionsSettingsDialog::_load_times_from_local_db() {
  if (_store == nullptr || !_auto_box->isChecked()) return false;
  const std::optional<Json> payload = get_cached_session_payload(*_store);
  if (!payload || !payload->is_object() || payload->empty()) return false;
  const auto s = payload->find("session_setting");
  // The hours may sit under "session_setting" or form the payload itself: {"session_setting":
  // {...}} uses the inner object, and a missing or empty inner object falls back to the whole
  // payload. The reference points into payload, which outlives the call below.
  const Json& hours = (s != payload->end() && s->is_object() && !s->empty()) ? *s : *payload;
  return _apply_session_setting_dict(hours);
}

// Merges hours into both the inputs and _data. Entries whose names are not recognised are skipped,
// and hours not mentioned keep their values.
bool SessionsSettingsDialog::_apply_session_setting_dict(const Json& hours) {
  _ensure_structs();
  if (!hours.is_object()) return false;
  bool populated = false;
  for (auto it = hours.begin(); it != hours.end(); ++it) {
    const char* key = session_times_key_for(it.key());
    if (key == nullptr) continue;
    const QString text = hour_text(it.value());
    if (QLineEdit* input = time_input(QString::fromLatin1(key))) {
      // Without the blocker each setText would run _on_time_changed and announce a half-filled
      // set; blocked, six hours lead to the one _emit below.
      const QSignalBlocker block(input);
      input->setText(text);
    }
    _data["times"][key] = text.toStdString();
    if (!text.trimmed().isEmpty()) populated = true;
  }
  // Blank hours are written but do not count, so a set holding nothing else is not announced and
  // reports false.
  if (populated) _emit();
  return populated;
}

// Creates the entry if needed and leaves its opacity untouched. The text is stored as given, while
// the button shows it trimmed and in upper case.
void SessionsSettingsDialog::_set_color(const QString& key, const QString& color) {
  _ensure_structs();
  const std::string k = key.toStdString();
  Json& colors = _data["colors"];
  if (!colors.contains(k) || !colors[k].is_object()) colors[k] = Json::object();
  colors[k]["color"] = color.toStdString();
  for (size_t i = 0; i < COLOR_ROWS.size(); ++i) {
    if (key == QLatin1String(COLOR_ROWS[i].key)) _paint_color_button(_color_buttons[i], color);
  }
  _emit();
}

// Leaves the colour untouched. A newly made entry holds only the opacity, and the constructor
// would then show that row's fallback colour.
void SessionsSettingsDialog::_set_opacity(const QString& key, double opacity) {
  _ensure_structs();
  const std::string k = key.toStdString();
  Json& colors = _data["colors"];
  if (!colors.contains(k) || !colors[k].is_object()) colors[k] = Json::object();
  colors[k]["opacity"] = opacity;
  _emit();
}

void SessionsSettingsDialog::_pick_row_color(int row) {
  const ColorRow& r = COLOR_ROWS[static_cast<size_t>(row)];
  ColorPickRequest request;
  request.parent = this;
  request.initial = QColor(_color_buttons[static_cast<size_t>(row)]->text());
  request.title = QStringLiteral("Pick %1 Color").arg(QString::fromLatin1(r.label));
  // Transparency is kept apart, in the row's opacity box, so the picker deals in opaque colours
  // only.
  request.alpha = false;
  const std::optional<QColor> chosen = pick_color(request);
  // No choice means no change and no announcement.
  if (!chosen) return;
  // Stored as lower-case #rrggbb: a picked pure red becomes "#ff0000" in _data and "#FF0000" on
  // the button.
  _set_color(QString::fromLatin1(r.key), chosen->name(QColor::HexRgb).toLower());
}

// Runs on each edit, so part-typed text such as "09:" is stored and announced as well.
void SessionsSettingsDialog::_on_time_changed(const QString& key) {
  _ensure_structs();
  QLineEdit* input = time_input(key);
  if (input == nullptr) return;
  _data["times"][key.toStdString()] = input->text().trimmed().toStdString();
  _emit();
}

// Switching auto off keeps the hours already held and opens the inputs for editing. Switching it
// on looks for hours only if there are none.
void SessionsSettingsDialog::_on_auto_toggled(bool checked) {
  _ensure_structs();
  _data["auto"] = checked;
  _apply_readonly();
  // Announces the switch before the search, so the listener learns of it even if no hours are
  // found; hours that do turn up cause a second announcement.
  _emit();
  if (!checked || _has_any_times()) return;
  bool filled = false;
  try {
    filled = _load_times_from_local_db();
  } catch (...) {
    filled = false;
  }
  if (!filled && !_has_any_times()) _server_step();
}

void SessionsSettingsDialog::_on_reset_clicked() {
  try {
    // Copies the defaults, so later edits to _data leave _defaults intact for the next reset.
    _data = (_defaults.is_object() && !_defaults.empty()) ? _defaults : _make_default_settings();
    _ensure_structs();
    {
      // The widgets are set with signals blocked throughout, so the listener hears of the reset
      // once, from the _emit below, and not once per widget.
      const QSignalBlocker a(_auto_box);
      const QSignalBlocker b(_show_times_box);
      _auto_box->setChecked(truth_or(_data, "auto", true));
      _show_times_box->setChecked(truth_or(_data, "show_times", true));
    }
    const Json& times = _data["times"];
    for (size_t i = 0; i < TIME_KEYS.size(); ++i) {
      const QSignalBlocker block(_time_inputs[i]);
      const auto it = times.find(TIME_KEYS[i]);
      _time_inputs[i]->setText(it != times.end() ? hour_text(*it) : QString());
    }
    const Json& colors = _data["colors"];
    for (size_t i = 0; i < COLOR_ROWS.size(); ++i) {
      const Json entry = color_entry(colors, COLOR_ROWS[i].key);
      const auto c = entry.find("color");
      _paint_color_button(_color_buttons[i], c != entry.end() ? text_form(*c) : QStringLiteral("#FFFFFF"));
      if (const std::optional<double> o = number_of(entry, "opacity")) {
        const QSignalBlocker block(_opacity_boxes[i]);
        _opacity_boxes[i]->setValue(*o);
      }
    }
    // Needed here because the blocked toggled signal did not reach _on_auto_toggled, which would
    // otherwise do this.
    _apply_readonly();
    _emit();
    // Defaults without hours leave the inputs blank, so with auto on the search made at opening is
    // repeated.
    if (_auto_box->isChecked() && !_has_any_times()) {
      QTimer::singleShot(0, this, [this] { guarded([this] { _init_times(); }); });
    }
  } catch (...) {
  }
}

void SessionsSettingsDialog::apply_external_times(const Json& times) {
  try {
    // Auto is checked on arrival, not only when the request starts: if the user switched it off
    // meanwhile, a late answer must not overwrite hours typed by hand.
    if (!times.is_object() || times.empty() || !_auto_box->isChecked()) return;
    _apply_session_setting_dict(times);
  } catch (...) {
  }
}

void SessionsSettingsDialog::_server_step() {
  // Hours a panel fetched and cached are as good as a request.
  SessionTimesCacheEntry cache;
  try {
    cache = load_session_times_cache();
  } catch (...) {
  }
  if (cache.times.is_object() && !cache.times.empty() && cache.expires_at) {
    // The clock can be replaced through session_hours_deps; the system time is used when none is
    // set.
    const auto& clock = session_hours_deps().now;
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    // An entry whose expiry equals the current time is already stale.
    if (now < *cache.expires_at) {
      apply_external_times(cache.times);
      return;
    }
  }
  // The QPointer turns null when the finished worker is deleted, which opens the way for the next
  // request.
  if (_server_worker) return;  // one request at a time
  // Has no parent, because a dialog closed during the fetch would otherwise destroy a QThread that
  // is still running.
  auto* worker = new SessionHoursWorker(_api_base_url);
  _server_worker = worker;
  // The signal is emitted from run() on the worker thread; queueing brings the slot to the
  // dialog's thread, where widgets may be touched. Both connections are made before start so that
  // neither signal can be missed.
  connect(worker, &SessionHoursWorker::fetched, this, &SessionsSettingsDialog::_on_server_times,
          Qt::QueuedConnection);
  connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  worker->start();
}

// Text that does not parse is dropped here, and the "{}" of a failed fetch is dropped by
// apply_external_times.
void SessionsSettingsDialog::_on_server_times(const QString& times_json) {
  const std::optional<Json> times = json_parse(times_json);
  if (times) apply_external_times(*times);
}

}  // namespace orvanta
