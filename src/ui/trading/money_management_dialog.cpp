/*
 * Shows one settings record as a form and writes the form back as JSON text. The constructor
 * builds the widgets, fills them from the store and then styles them; loading writes straight into
 * the widgets, so they must exist by then. Loose or missing values are turned into numbers within
 * the field ranges, while a shape that cannot be shown throws. Saving rebuilds the whole record
 * from the widgets and closes the dialog once the store has taken it. Until then the edits live in
 * the widgets alone, so Cancel has nothing to undo.
 */
#include "ui/trading/money_management_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <string>

#include "core/prompt.h"
#include "core/state_store.h"
#include "ui/trading/trade_table_format.h"
#include "widgets/theme_toggle.h"

namespace orvanta {
namespace {

constexpr double RISK_MAX = 1000000.0;
constexpr double PERCENT_MAX = 100.0;
constexpr double LEVEL_MAX = 100.0;
constexpr int CANDLES_MAX = 500;
constexpr double TOGGLE_SCALE = 0.56;

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(first, last - first + 1);
}

// A number the way a lenient reader takes it: empty values are 0, flags are
// 0 or 1, numeric text counts; nullopt for anything else (NaN included).
std::optional<double> lenient_number(const Json& v) {
  if (!json_truthy(v)) return 0.0;
  if (v.is_boolean()) return 1.0;
  if (v.is_number()) {
    const double d = v.get<double>();
    // NaN has to stop here: std::clamp in set_clamped compares false against both limits and would
    // hand NaN on to the spin box. Infinity may pass, since it clamps to a limit.
    if (std::isnan(d)) return std::nullopt;
    return d;
  }
  if (v.is_string()) {
    const std::optional<double> d = trade_value_number(v);
    if (!d || std::isnan(*d)) return std::nullopt;
    return d;
  }
  return std::nullopt;
}

// A whole number: fractions cut toward zero, integer text accepted; nullopt
// for text with a fraction, lists, objects and non-finite numbers.
std::optional<long long> whole_number(const Json& v) {
  if (!json_truthy(v)) return 0;
  if (v.is_boolean()) return 1;
  if (v.is_number_integer()) {
    // Unsigned values are read in their own type, because one above the signed 64-bit range would
    // turn negative as int64 and end up at the wrong limit.
    if (v.is_number_unsigned()) {
      const auto u = v.get<std::uint64_t>();
      return u > 1000000000ULL ? 1000000000LL : static_cast<long long>(u);
    }
    return std::clamp<long long>(v.get<std::int64_t>(), -1000000000LL, 1000000000LL);
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    // The clamp comes before the cast because converting a double outside the long long range is
    // undefined. 2.9 gives 2 and 1e20 gives 1000000000.
    return static_cast<long long>(std::clamp(std::trunc(d), -1e9, 1e9));
  }
  if (v.is_string()) {
    std::string t = trimmed(v.get<std::string>());
    size_t i = 0;
    // One leading sign is allowed; a sign alone or blank text has no digits left and is refused. "
    // +12 " gives 12, "12.5" fails at the dot.
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (i == t.size()) return std::nullopt;
    for (size_t k = i; k < t.size(); ++k)
      if (t[k] < '0' || t[k] > '9') return std::nullopt;
    // Long digit runs only saturate; the field clamps to its range anyway.
    if (t.size() - i > 10) return t[0] == '-' ? -1000000000LL : 1000000000LL;
    // At most ten digits remain, so stoll cannot overflow. The result can still reach 9999999999,
    // which does not fit an int, so the caller must limit it before narrowing.
    return std::stoll(t);
  }
  return std::nullopt;
}

// Returns a reference into obj, or to one shared null when obj is not an object or lacks the key.
// Callers need no existence check, but obj must stay alive while they use the result.
const Json& member(const Json& obj, const char* key) {
  static const Json null_value;
  if (!obj.is_object()) return null_value;
  const auto it = obj.find(key);
  return it == obj.end() ? null_value : *it;
}

// An object member where empty values count as absent; a non-empty value of
// another kind is a shape the dialog refuses.
Json object_member(const Json& obj, const char* key, const std::string& path) {
  const Json& v = member(obj, key);
  if (!json_truthy(v)) return Json::object();
  if (!v.is_object()) throw MoneyManagementLoadError("Money Management settings: '" + path + "' is not an object");
  return v;
}

void set_clamped(QDoubleSpinBox* box, double value) {
  box->setValue(std::clamp(value, box->minimum(), box->maximum()));
}

QDoubleSpinBox* make_amount_box(QWidget* parent, double maximum, const QString& suffix) {
  auto* box = new QDoubleSpinBox(parent);
  box->setButtonSymbols(QAbstractSpinBox::NoButtons);
  box->setLocale(QLocale::c());  // "." whatever the desktop's locale
  box->setDecimals(2);
  box->setRange(0.0, maximum);
  box->setSingleStep(1.0);
  box->setSuffix(suffix);
  return box;
}

QLabel* make_header(const QString& text, bool bold, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  if (bold) label->setStyleSheet(QStringLiteral("font-weight: 700;"));
  return label;
}

struct Section {
  QFrame* frame = nullptr;
  QGridLayout* grid = nullptr;
};

// Leaves the grid empty for the caller, who also has to add the frame to a layout. The two object
// names are what the selectors in style_sheet_for match, so renaming one here drops its colours.
Section make_section(const QString& title, const QString& hint, QWidget* parent) {
  Section s;
  s.frame = new QFrame(parent);
  s.frame->setObjectName(QStringLiteral("mmSectionFrame"));
  s.frame->setFrameShape(QFrame::StyledPanel);
  auto* v = new QVBoxLayout(s.frame);
  v->setContentsMargins(12, 12, 12, 12);
  v->setSpacing(10);
  auto* title_label = new QLabel(title, s.frame);
  title_label->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 13px;"));
  v->addWidget(title_label);
  auto* hint_label = new QLabel(hint, s.frame);
  hint_label->setObjectName(QStringLiteral("mmSectionHint"));
  hint_label->setWordWrap(true);
  v->addWidget(hint_label);
  s.grid = new QGridLayout();
  s.grid->setHorizontalSpacing(10);
  s.grid->setVerticalSpacing(8);
  v->addLayout(s.grid);
  return s;
}

}  // namespace

// _load_state may throw from inside the constructor; the QDialog base is then destroyed and
// deletes the child widgets. The store is not owned and must outlive the dialog, because saving
// uses it again.
MoneyManagementDialog::MoneyManagementDialog(StateStore* store, QWidget* parent) : QDialog(parent), store_(store) {
  setObjectName(QStringLiteral("moneyManagementDialog"));
  setWindowTitle(QStringLiteral("Money Management Setting"));
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  resize(940, 760);
  setMinimumSize(900, 720);
  _build();
  _load_state();
  std::optional<QPalette> pal;
  if (qApp) pal = QApplication::palette();
  setStyleSheet(style_sheet_for(pal));
}

void MoneyManagementDialog::_build() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(16, 16, 16, 16);
  root->setSpacing(12);

  auto* heading = new QLabel(QStringLiteral("Money Management Setting"), this);
  heading->setStyleSheet(QStringLiteral("font-weight: 800; font-size: 14px;"));
  root->addWidget(heading);

  // Risk rows.
  Section risk = make_section(
      QStringLiteral("Risk Setting"),
      QStringLiteral("Choose one risk model. Each row stores 0.01-lot risk and extra boost for commission / better sizing."),
      this);
  const char* risk_headers[] = {"Use", "Mode", "Value", "0.01 lot risk", "Boost %"};
  for (int c = 0; c < 5; ++c) risk.grid->addWidget(make_header(QString::fromUtf8(risk_headers[c]), true, risk.frame), 0, c);
  risk_group = new QButtonGroup(this);
  risk_group->setExclusive(true);
  struct RowSpec {
    RiskRow* row;
    int id;
    const char* mode;
    const char* value_suffix;
  };
  // The id serves as both button id and grid row. Row 0 holds the headers, so ids start at 1:
  // fixed risk lands in row 1, percent risk in row 2.
  const RowSpec rows[] = {{&risk_fixed, 1, "Fixed risk", " $"}, {&risk_percent, 2, "Percent risk", " %"}};
  for (const RowSpec& spec : rows) {
    RiskRow& r = *spec.row;
    r.use = new QRadioButton(risk.frame);
    risk_group->addButton(r.use, spec.id);
    r.value = make_amount_box(risk.frame, RISK_MAX, QString::fromUtf8(spec.value_suffix));
    r.lot_risk = make_amount_box(risk.frame, RISK_MAX, QString());
    r.boost = make_amount_box(risk.frame, PERCENT_MAX, QStringLiteral(" %"));
    risk.grid->addWidget(r.use, spec.id, 0, Qt::AlignCenter);
    risk.grid->addWidget(new QLabel(QString::fromUtf8(spec.mode), risk.frame), spec.id, 1);
    risk.grid->addWidget(r.value, spec.id, 2);
    risk.grid->addWidget(r.lot_risk, spec.id, 3);
    risk.grid->addWidget(r.boost, spec.id, 4);
  }
  root->addWidget(risk.frame);

  // Position defaults.
  Section defaults = make_section(
      QStringLiteral("Trail / TP / Auto RR"),
      QStringLiteral("These options are applied automatically when a new position is opened with a valid stop loss."),
      this);
  const char* default_headers[] = {"Enable", "Feature", "Value", "Extra"};
  for (int c = 0; c < 4; ++c)
    defaults.grid->addWidget(make_header(QString::fromUtf8(default_headers[c]), false, defaults.frame), 0, c);
  // Takes the toggle by reference to the member pointer, so the call itself fills auto_rr_toggle
  // and its siblings. The field is passed by value and must exist before the call.
  auto add_row = [&](int row, ThemeToggle*& toggle, bool on, const QString& feature, QWidget* field,
                     const QString& extra) {
    toggle = new ThemeToggle(defaults.frame, false, TOGGLE_SCALE);
    toggle->setChecked(on);
    defaults.grid->addWidget(toggle, row, 0, Qt::AlignCenter);
    defaults.grid->addWidget(new QLabel(feature, defaults.frame), row, 1);
    defaults.grid->addWidget(field, row, 2);
    defaults.grid->addWidget(new QLabel(extra, defaults.frame), row, 3);
  };
  auto_rr_candles = new QSpinBox(defaults.frame);
  auto_rr_candles->setButtonSymbols(QAbstractSpinBox::NoButtons);
  // The lower limit of 1 keeps 0 out of the saved record; _load_state reads 0 as "not set" and
  // replaces it with the default.
  auto_rr_candles->setRange(1, CANDLES_MAX);
  auto_rr_candles->setValue(DEFAULT_AUTO_RR_CANDLES);
  add_row(1, auto_rr_toggle, true, QStringLiteral("Auto place RR after position opens"), auto_rr_candles,
          QStringLiteral("Candles to extend"));
  trail_value = make_amount_box(defaults.frame, LEVEL_MAX, QString());
  add_row(2, trail_toggle, false, QStringLiteral("Trail"), trail_value, QStringLiteral("Step / trigger in R"));
  default_tp_value = make_amount_box(defaults.frame, LEVEL_MAX, QString());
  add_row(3, default_tp_toggle, false, QStringLiteral("Default TP"), default_tp_value, QStringLiteral("Target in R"));
  root->addWidget(defaults.frame);

  auto* footer = new QHBoxLayout();
  footer->setContentsMargins(0, 0, 0, 0);
  footer->setSpacing(8);
  footer->addStretch(1);
  cancel_button = new QPushButton(QStringLiteral("Cancel"), this);
  save_button = new QPushButton(QStringLiteral("Save"), this);
  // Enter in a field must not save behind the user's back.
  cancel_button->setAutoDefault(false);
  save_button->setAutoDefault(false);
  footer->addWidget(cancel_button);
  footer->addWidget(save_button);
  root->addLayout(footer);

  connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_button, &QPushButton::clicked, this, [this] { _on_save(); });
}

// Text that is missing, unreadable or not JSON counts as an empty record and yields the defaults,
// while valid JSON of the wrong shape throws. A stored [] therefore throws, but broken text does
// not.
void MoneyManagementDialog::_load_state() {
  QString text;
  if (store_) {
    try {
      text = store_->get_state(QString::fromLatin1(STATE_KEY), QString());
    } catch (...) {
      text.clear();
    }
  }
  Json rec = Json::object();
  if (!text.isEmpty()) {
    if (auto parsed = json_parse(text)) rec = std::move(*parsed);
  }
  if (!rec.is_object()) throw MoneyManagementLoadError("Money Management settings: the stored record is not an object");

  // Risk mode: any other word is fixed risk.
  std::string mode = "fixed";
  // " Percent " is trimmed and lowered to "percent" and selects that row. A non-empty value that
  // is not text is dumped to text first, so 5 becomes "5" and falls to fixed.
  const Json& mode_v = member(rec, "risk_mode");
  if (mode_v.is_string() && !mode_v.get<std::string>().empty()) mode = trimmed(mode_v.get<std::string>());
  else if (json_truthy(mode_v)) mode = trimmed(mode_v.dump());
  std::transform(mode.begin(), mode.end(), mode.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (mode != "percent") mode = "fixed";
  (mode == "percent" ? risk_percent : risk_fixed).use->setChecked(true);

  const Json risk = object_member(rec, "risk", "risk");
  const std::pair<const char*, RiskRow*> risk_rows[] = {{"fixed", &risk_fixed}, {"percent", &risk_percent}};
  for (const auto& [name, row] : risk_rows) {
    const Json r = object_member(risk, name, std::string("risk.") + name);
    QDoubleSpinBox* fields[] = {row->value, row->lot_risk, row->boost};
    // Key order matters because of the stop below: with lot_risk "abc", value is loaded while
    // lot_risk and boost stay at 0. A missing key reads as 0 and does not stop the row.
    const char* keys[] = {"value", "lot_risk", "boost"};
    for (int i = 0; i < 3; ++i) {
      const std::optional<double> n = lenient_number(member(r, keys[i]));
      if (!n) break;  // the row stops at a value it cannot read
      set_clamped(fields[i], *n);
    }
  }

  const Json defaults = object_member(rec, "defaults", "defaults");
  // Stricter than the risk rows: an unreadable number throws instead of leaving the field at 0. A
  // missing level arrives as an empty object and gives an unchecked toggle and 0.
  auto load_level = [&](const Json& level, const std::string& path, ThemeToggle* toggle, QDoubleSpinBox* field) {
    toggle->setChecked(json_truthy(member(level, "enabled")));
    const std::optional<double> n = lenient_number(member(level, "value"));
    if (!n) throw MoneyManagementLoadError("Money Management settings: '" + path + ".value' is not a number");
    set_clamped(field, *n);
  };
  // A record written before `trail` existed holds the same values as `risk_free`.
  if (json_truthy(member(defaults, "trail")))
    load_level(object_member(defaults, "trail", "defaults.trail"), "defaults.trail", trail_toggle, trail_value);
  else
    load_level(object_member(defaults, "risk_free", "defaults.risk_free"), "defaults.risk_free", trail_toggle,
               trail_value);
  load_level(object_member(defaults, "default_tp", "defaults.default_tp"), "defaults.default_tp", default_tp_toggle,
             default_tp_value);

  const Json auto_rr = object_member(defaults, "auto_rr", "defaults.auto_rr");
  // find() is used in place of member() to tell a missing key from a stored null: missing leaves
  // the toggle on, null or false turns it off.
  const auto enabled_it = auto_rr.find("enabled");
  auto_rr_toggle->setChecked(enabled_it == auto_rr.end() ? true : json_truthy(*enabled_it));
  long long candles = DEFAULT_AUTO_RR_CANDLES;
  // A missing count, unreadable text and 0 all give 3. -5 becomes 1, and 0.7 is cut to 0 and so
  // gives 3 as well.
  if (const std::optional<long long> n = whole_number(member(auto_rr, "candles"))) {
    candles = *n == 0 ? DEFAULT_AUTO_RR_CANDLES : std::max(1LL, *n);
  }
  // The upper limit is applied while the number is still a long long, because text such as
  // "9999999999" does not fit an int. It shows as 500.
  auto_rr_candles->setValue(static_cast<int>(std::min<long long>(candles, CANDLES_MAX)));
}

// Builds a fresh record from the widgets, so members of the stored record that are not set here do
// not survive a save. Both risk rows are written, whichever is selected.
Json MoneyManagementDialog::_serialize() const {
  std::string mode = "fixed";
  if (risk_fixed.use->isChecked()) mode = "fixed";
  else if (risk_percent.use->isChecked()) mode = "percent";

  auto row = [](const RiskRow& r) {
    Json j = Json::object();
    j["value"] = r.value->value();
    j["lot_risk"] = r.lot_risk->value();
    j["boost"] = r.boost->value();
    return j;
  };
  auto level = [](const ThemeToggle* toggle, const QDoubleSpinBox* field) {
    Json j = Json::object();
    j["enabled"] = toggle->isChecked();
    j["value"] = field->value();
    return j;
  };

  Json rec = Json::object();
  rec["risk_mode"] = mode;
  rec["risk"] = Json::object();
  rec["risk"]["fixed"] = row(risk_fixed);
  rec["risk"]["percent"] = row(risk_percent);
  // This block and remove_after_close below are constants: the form has no widget for them and
  // _load_state does not read them.
  rec["auto_exit"] = Json::object();
  rec["auto_exit"]["enabled"] = false;
  rec["auto_exit"]["round_mode"] = "round_high";
  rec["auto_exit"]["rows"] = Json::array();
  Json defaults = Json::object();
  defaults["trail"] = level(trail_toggle, trail_value);
  // Same values as trail, under the older key. _load_state prefers a non-empty trail, so the two
  // must stay equal for readers of either key to get the same setting.
  defaults["risk_free"] = level(trail_toggle, trail_value);
  defaults["default_tp"] = level(default_tp_toggle, default_tp_value);
  Json auto_rr = Json::object();
  auto_rr["enabled"] = auto_rr_toggle->isChecked();
  auto_rr["candles"] = auto_rr_candles->value();
  auto_rr["remove_after_close"] = true;
  defaults["auto_rr"] = std::move(auto_rr);
  rec["defaults"] = std::move(defaults);
  return rec;
}

void MoneyManagementDialog::_on_save() {
  const QString text = QString::fromStdString(json_ordinary(_serialize()));
  QString error;
  try {
    if (!store_) throw std::runtime_error("no settings store");
    store_->set_state(QString::fromLatin1(STATE_KEY), text);
  } catch (const std::exception& e) {
    error = QString::fromStdString(e.what());
    // Empty error text means success below, so an exception with an empty message must be given
    // some text or the failure would pass as saved.
    if (error.isEmpty()) error = QStringLiteral("unknown error");
  } catch (...) {
    error = QStringLiteral("unknown error");
  }
  if (!error.isEmpty()) {
    prompt().warning(this, QStringLiteral("Money Management"),
                     QStringLiteral("Could not save Money Management settings: %1").arg(error));
    return;
  }
  accept();
}

QString MoneyManagementDialog::style_sheet_for(const std::optional<QPalette>& palette) {
  QString base = QStringLiteral("#171a1f");
  QString alt = QStringLiteral("#1f232b");
  QString text = QStringLiteral("#e6edf3");
  QString border = QStringLiteral("#3b4450");
  QString accent = QStringLiteral("#58a6ff");
  if (palette) {
    base = palette->color(QPalette::Base).name();
    alt = palette->color(QPalette::AlternateBase).name();
    text = palette->color(QPalette::WindowText).name();
    border = palette->color(QPalette::Mid).name();
    accent = palette->color(QPalette::Highlight).name();
  }
  // Hint and button colours hang on this one exact match, ignoring case; another text colour takes
  // the second value of each pair. Changing the default text colour above means changing it here
  // too.
  const bool dark_text = text.compare(QStringLiteral("#e6edf3"), Qt::CaseInsensitive) == 0;
  const QString hint = dark_text ? QStringLiteral("#9aa4b2") : QStringLiteral("#6b7280");
  const QString btn = dark_text ? QStringLiteral("rgba(255,255,255,0.04)") : QStringLiteral("rgba(0,0,0,0.04)");
  const QString btn_hover = dark_text ? QStringLiteral("rgba(255,255,255,0.08)") : QStringLiteral("rgba(0,0,0,0.07)");

  // Filled in once and inserted into two rules. The selection colours repeat the normal ones, so
  // selected digits are not highlighted, and the focus rule uses the same block, so a focused box
  // looks like the rest.
  const QString spin = QStringLiteral(
                           "min-height: 28px; padding: 2px 8px; border: 1px solid %1; border-radius: 8px; "
                           "background: %2; color: %3; selection-background-color: %2; selection-color: %3;")
                           .arg(border, alt, text);
  QString css;
  css += QStringLiteral("QDialog#moneyManagementDialog { background: %1; color: %2; }\n").arg(alt, text);
  css += QStringLiteral("QFrame#mmSectionFrame { background: %1; border: 1px solid %2; border-radius: 10px; }\n")
             .arg(base, border);
  css += QStringLiteral("QLabel#mmSectionHint { color: %1; }\n").arg(hint);
  css += QStringLiteral("QDialog#moneyManagementDialog QAbstractSpinBox { %1 }\n").arg(spin);
  css += QStringLiteral("QDialog#moneyManagementDialog QAbstractSpinBox:focus { %1 }\n").arg(spin);
  css += QStringLiteral("QRadioButton { spacing: 8px; color: %1; }\n").arg(text);
  css += QStringLiteral(
             "QRadioButton::indicator { width: 15px; height: 15px; border-radius: 8px; border: 1px solid %1; "
             "background: %2; }\n")
             .arg(accent, base);
  css += QStringLiteral("QRadioButton::indicator:checked { background: %1; }\n").arg(accent);
  css += QStringLiteral(
             "QPushButton { min-height: 30px; padding: 4px 12px; border-radius: 8px; border: 1px solid %1; "
             "background: %2; color: %3; }\n")
             .arg(border, btn, text);
  css += QStringLiteral("QPushButton:hover { background: %1; }\n").arg(btn_hover);
  // The border repeats the normal one and the outline is off, so keyboard focus does not change a
  // button's look.
  css += QStringLiteral("QPushButton:focus { outline: none; border: 1px solid %1; }\n").arg(border);
  return css;
}

}  // namespace orvanta
