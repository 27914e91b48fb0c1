/*
 * Reads, merges and normalises the JSON record that holds the charts' appearance. load_defaults
 * supplies a starting record from disk or from the built-in table, merge_settings lays a second
 * record over a first one, and normalize_settings turns a record into one with a fixed set of
 * keys. Loading and merging do not check the values of single keys, so wrong types, blank colours
 * and out-of-range numbers remain until normalising. The functions keep no state between calls and
 * return new values.
 */
#include "ui/settings/chart_panel_settings.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/app_config.h"

namespace orvanta {

namespace {

constexpr const char* PARTS[] = {"light", "dark", "shared"};

// The text form of a present value; numbers and other values as JSON text.
std::string text_form(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  return json_ordinary(v);
}

const Json* member(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  const auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// Absent, null, false, zero, "" and empty containers count as missing.
bool missing(const Json* v) { return v == nullptr || !json_truthy(*v); }

// A stored 0 or false takes the fallback, while a number such as 5 is kept as the text "5".
std::string text_or(const Json& part, const char* key, const char* fallback) {
  const Json* v = member(part, key);
  return missing(v) ? std::string(fallback) : text_form(*v);
}

// Catches text made only of spaces, which is not empty and so passes text_or.
bool blank(const std::string& s) { return QString::fromStdString(s).trimmed().isEmpty(); }

long long clamp_ll(long long v, long long lo, long long hi) { return std::min(std::max(v, lo), hi); }

// Rejects infinities and NaN, cuts the fraction (2.9 gives 2, -2.9 gives -2) and saturates far
// values. The limits of 9.0e18 lie just inside the long long range of about 9.22e18, because
// casting a double outside that range is undefined.
std::optional<long long> whole_from_double(double d) {
  if (!std::isfinite(d)) return std::nullopt;
  d = std::trunc(d);
  if (d >= 9.0e18) return std::numeric_limits<long long>::max();
  if (d <= -9.0e18) return std::numeric_limits<long long>::min();
  return static_cast<long long>(d);
}

Json normalize_theme(const Json& part) {
  Json out = Json::object();
  out["chartType"] = text_or(part, "chartType", "Candlestick");
  out["upColor"] = text_or(part, "upColor", "#26a69a");
  out["downColor"] = text_or(part, "downColor", "#ef5350");
  out["priceTimeTextColor"] = text_or(part, "priceTimeTextColor", "#111827");
  const std::string background = text_or(part, "backgroundColor", "#ffffff");
  out["backgroundColor"] = background;

  std::string grid = text_or(part, "gridColor", "");
  // The fallback follows the background settled above: " White " trims and lowers to "white" and
  // gives a faint black grid, while "#0b0f14" gives a faint white one.
  if (blank(grid)) {
    const QString bg = QString::fromStdString(background).trimmed().toLower();
    grid = (bg == QLatin1String("#ffffff") || bg == QLatin1String("white")) ? "rgba(0,0,0,0.06)"
                                                                             : "rgba(255,255,255,0.06)";
  }
  out["gridColor"] = grid;

  // The contains test must come before the lookup, because operator[] on a const object requires
  // the key to exist.
  const std::optional<long long> width = settings_whole_number(part.is_object() && part.contains("gridLineWidth")
                                                                   ? part["gridLineWidth"]
                                                                   : Json());
  // A width of 9 becomes 6, -3 becomes 1, and 0 counts as missing and so takes the default.
  out["gridLineWidth"] = clamp_ll(width.value_or(DEFAULT_GRID_LINE_WIDTH), MIN_GRID_LINE_WIDTH, MAX_GRID_LINE_WIDTH);

  std::string last_text = text_or(part, "lastPriceBoxTextColor", "#ffffff");
  if (blank(last_text)) last_text = "#ffffff";
  out["lastPriceBoxTextColor"] = last_text;
  return out;
}

// Differs from text_or on null: an absent key reads as true, but a stored null reads as false.
bool flag(const Json& part, const char* key) {
  const Json* v = member(part, key);
  return v == nullptr ? true : json_truthy(*v);
}

Json normalize_shared(const Json& part) {
  Json out = Json::object();
  const Json* zoom = member(part, "defaultZoom");
  const std::optional<long long> z = zoom ? settings_whole_number(*zoom) : std::nullopt;
  out["defaultZoom"] = clamp_ll(z.value_or(DEFAULT_ZOOM_BARS), MIN_ZOOM_BARS, MAX_ZOOM_BARS);
  out["showPriceTimeBar"] = flag(part, "showPriceTimeBar");
  out["toolsOpen"] = flag(part, "toolsOpen");
  out["showGrid"] = flag(part, "showGrid");
  return out;
}

}  // namespace

// The number 0 gives nothing here, but the text "0" is not empty and is read as 0. Under the zoom
// limits the first ends at the default of 200 and the second at the minimum of 2.
std::optional<long long> settings_whole_number(const Json& value) {
  if (!json_truthy(value)) return std::nullopt;
  switch (value.type()) {
    case Json::value_t::boolean: return 1;
    case Json::value_t::number_integer: return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
      // Converting an unsigned value above the signed maximum would change it, so it is capped.
      const auto u = value.get<std::uint64_t>();
      return u > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())
                 ? std::numeric_limits<long long>::max()
                 : static_cast<long long>(u);
    }
    case Json::value_t::number_float: return whole_from_double(value.get<double>());
    case Json::value_t::string: {
      bool ok = false;
      const double d = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
      if (!ok) return std::nullopt;
      return whole_from_double(d);
    }
    default: return std::nullopt;
  }
}

Json builtin_chart_panel_settings() {
  Json light = Json::object();
  light["chartType"] = "Candlestick";
  light["upColor"] = "#26a69a";
  light["downColor"] = "#ef5350";
  light["priceTimeTextColor"] = "#111827";
  light["backgroundColor"] = "#ffffff";
  light["gridColor"] = "rgba(0,0,0,0.06)";
  light["gridLineWidth"] = 1;
  light["lastPriceBoxTextColor"] = "#ffffff";

  // Night starts as a copy of day, so a day value changed above also reaches night unless it is
  // set again here.
  Json dark = light;
  dark["priceTimeTextColor"] = "#FFD54A";
  dark["backgroundColor"] = "#0b0f14";
  dark["gridColor"] = "rgba(255,255,255,0.06)";

  Json shared = Json::object();
  shared["defaultZoom"] = 200;
  shared["showPriceTimeBar"] = true;
  shared["toolsOpen"] = true;
  shared["showGrid"] = true;

  Json out = Json::object();
  out["light"] = std::move(light);
  out["dark"] = std::move(dark);
  out["shared"] = std::move(shared);
  return out;
}

QString chart_panel_defaults_path() {
  return QDir(QDir(config::data_dir()).filePath(QString::fromLatin1(CHART_PANEL_DEFAULTS_DIR)))
      .filePath(QString::fromLatin1(CHART_PANEL_DEFAULTS_FILE));
}

Json load_defaults() {
  QFile file(chart_panel_defaults_path());
  if (!file.exists() || !file.open(QIODevice::ReadOnly)) return builtin_chart_panel_settings();
  const QByteArray bytes = file.readAll();
  // readAll cannot report a failure itself; without this test a failed read could pass for an
  // empty file and give {}.
  if (file.error() != QFileDevice::NoError) return builtin_chart_panel_settings();
  const QString text = QString::fromUtf8(bytes);
  if (text.isEmpty()) return Json::object();
  const std::optional<Json> parsed = json_parse(text);
  if (!parsed) return builtin_chart_panel_settings();
  return parsed->is_object() ? *parsed : Json::object();
}

Json merge_settings(const Json& base, const Json& override_settings) {
  Json out = base.is_object() ? base : Json::object();
  for (const char* name : PARTS) {
    Json part = Json::object();
    // A part that is not an object in base is replaced by an empty one, so all three exist
    // afterwards.
    if (const Json* p = member(out, name); p && p->is_object()) part = *p;
    if (const Json* o = member(override_settings, name); o && o->is_object()) {
      // Values are replaced whole, even by null: a base part with upColor A and downColor B under
      // an override with upColor C gives C and B.
      for (auto it = o->begin(); it != o->end(); ++it) part[it.key()] = it.value();
    }
    out[name] = std::move(part);
  }
  return out;
}

Json normalize_settings(const Json& s) {
  const auto part = [&](const char* name) {
    const Json* p = member(s, name);
    return (p && p->is_object()) ? *p : Json::object();
  };
  Json out = Json::object();
  out["light"] = normalize_theme(part("light"));
  out["dark"] = normalize_theme(part("dark"));
  out["shared"] = normalize_shared(part("shared"));
  return out;
}

}  // namespace orvanta
