/*
 * Builds the chart view's shared lookup tables once at program start and offers small helpers that
 * read them or parse colour texts. The timeframe lookups are all derived from TF_TABLE, so a new
 * timeframe is added there alone. The tool tables are linked only by their mode strings, which
 * have to match exactly across specs, panel layout and sets. Since the tables are built during
 * static initialisation, static initialisers in other source files can't rely on them being ready.
 */
#include "charting/view/chart_tables.h"

#include <cmath>

#include <QHash>

#include "charting/canvas/infinite_line_item.h"
#include "charting/canvas/region_item.h"

namespace orvanta {

namespace {

QHash<QString, int> make_seconds() {
  QHash<QString, int> out;
  for (const auto& e : TF_TABLE) out.insert(QString::fromLatin1(e.code), e.seconds);
  return out;
}

// Whole minutes by integer division: H4 has 14400 seconds and gives 240, W1 gives 10080. The floor
// of 1 would keep an entry shorter than a minute from becoming 0.
QHash<QString, int> make_minutes() {
  QHash<QString, int> out;
  for (const auto& e : TF_TABLE) out.insert(QString::fromLatin1(e.code), std::max(1, e.seconds / 60));
  return out;
}

// Uses the same formula as make_minutes, so the set holds exactly the values of that table. 240 is
// in it, 720 is not.
QSet<int> make_valid_minutes() {
  QSet<int> out;
  for (const auto& e : TF_TABLE) out.insert(std::max(1, e.seconds / 60));
  return out;
}

// Colours are matched to ChartPalette's fields by position and all have the same type, so
// reordering the fields would shift the colours without a compile error. The mask is the one
// translucent entry.
QMap<QString, ChartPalette> make_themes() {
  QMap<QString, ChartPalette> out;
  out.insert(QStringLiteral("dark"),
             ChartPalette{QColor("#101316"), QColor("#2a333d"), QColor("#d9dde3"), QColor("#22c55e"),
                          QColor("#ef4444"), QColor("#7f8fa4"), QColor("#d4af37"), QColor(7, 10, 14, 170),
                          QColor("#38bdf8"), QColor("#9ca3af")});
  out.insert(QStringLiteral("light"),
             ChartPalette{QColor("#f7f8fb"), QColor("#d8dee8"), QColor("#1f2937"), QColor("#16a34a"),
                          QColor("#dc2626"), QColor("#667085"), QColor("#7c6f00"), QColor(235, 238, 244, 190),
                          QColor("#2563eb"), QColor("#6b7280")});
  return out;
}

QSet<QString> set_of(std::initializer_list<const char*> items) {
  QSet<QString> out;
  for (const char* i : items) out.insert(QString::fromLatin1(i));
  return out;
}

}  // namespace

const QHash<QString, int> TF_TO_SECONDS = make_seconds();
const QHash<QString, int> TF_TO_MINUTES = make_minutes();
const QSet<int> VALID_TIMEFRAME_MINUTES = make_valid_minutes();
const QMap<QString, ChartPalette> THEMES = make_themes();

// The array size is part of the type: a seventeenth tool needs the 16 raised here and in the
// header, while a removed one would leave an entry with null texts.
const std::array<ToolSpec, 16> TOOL_SPECS{{{"pointer", "Pointer"},
                                           {"cursor", "Crosshair"},
                                           {"hline", "Horizontal Line"},
                                           {"vline", "Vertical Line"},
                                           {"trend", "Trend Line"},
                                           {"fib", "Fibonacci"},
                                           {"rr", "Risk Reward"},
                                           {"ruler", "Ruler"},
                                           {"ray", "Ray"},
                                           {"arrow", "Arrow"},
                                           {"marker", "Marker"},
                                           {"pen", "Pen"},
                                           {"path", "Path"},
                                           {"box", "Rectangle Zone"},
                                           {"circle", "Circle Zone"},
                                           {"text", "Text"}}};

// Kept apart from the tools, yet tool_tooltip searches both tables, so a mode should appear in
// only one of them.
const std::array<ToolSpec, 1> TOOL_ACTION_SPECS{{{"magnet", "Magnet"}}};

// Each tool mode appears once, followed by the magnet action; "divider" may repeat and has no
// spec, so tool_tooltip returns an empty text for it.
const QStringList TOOL_PANEL_LAYOUT{
    "pointer", "cursor", "divider", "hline", "vline",  "trend",   "ray", "divider", "box",   "circle",  "text",
    "divider", "fib",    "rr",      "ruler", "divider", "marker", "pen", "path",    "arrow", "divider", "magnet"};

// Leaves out vline, marker, pen and path.
const QSet<QString> MAGNET_ALLOWED_TOOLS =
    set_of({"rr", "box", "fib", "ray", "text", "arrow", "hline", "ruler", "trend", "circle", "cursor", "pointer"});
const QSet<QString> VALID_MAGNET_MODES = set_of({"soft", "hard"});
// Leaves out pointer, cursor, marker, pen and path.
const QSet<QString> SINGLE_USE_TOOLS =
    set_of({"rr", "box", "fib", "ray", "text", "arrow", "hline", "ruler", "trend", "vline", "circle"});

// Both palettes are copied from THEMES on the first call, which therefore must come after THEMES
// is built. The returned reference stays valid while the program runs. The match is
// case-sensitive, so "Light" gives the dark palette.
const ChartPalette& chart_palette(const QString& theme) {
  static const ChartPalette dark = THEMES.value(QStringLiteral("dark"));
  static const ChartPalette light = THEMES.value(QStringLiteral("light"));
  return theme == QLatin1String("light") ? light : dark;
}

QString tool_day_icon(const QString& mode) { return mode + QStringLiteral(".svg"); }

QString tool_night_icon(const QString& mode) { return mode + QStringLiteral("_gold.svg"); }

QString tool_tooltip(const QString& mode) {
  for (const auto& s : TOOL_SPECS) {
    if (mode == QLatin1String(s.mode)) return QString::fromLatin1(s.tooltip);
  }
  for (const auto& s : TOOL_ACTION_SPECS) {
    if (mode == QLatin1String(s.mode)) return QString::fromLatin1(s.tooltip);
  }
  return {};
}

namespace {

// Texts starting with "rgb" in either case are read here by hand; everything else goes to Qt's own
// colour parser. Any failure gives nullopt, never a partly read colour.
std::optional<QColor> parse_chart_color_uncached(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  const QString lower = t.toLower();
  if (lower.startsWith(QLatin1String("rgb"))) {
    const qsizetype open = lower.indexOf(QLatin1Char('('));
    const qsizetype close = lower.lastIndexOf(QLatin1Char(')'));
    // The closing bracket has to be the last character, so trailing text such as "rgb(1,2,3) x" is
    // refused.
    if (open < 0 || close < open || close != lower.size() - 1) return std::nullopt;
    const QString head = lower.left(open).trimmed();
    const QStringList parts = lower.mid(open + 1, close - open - 1).split(QLatin1Char(','));
    const bool with_alpha = head == QLatin1String("rgba");
    // Name and count must agree: "rgb" with four parts fails, and so does "rgba" with three.
    // Blanks before the bracket are accepted because the name was trimmed.
    if (!(with_alpha || head == QLatin1String("rgb")) || parts.size() != (with_alpha ? 4 : 3)) return std::nullopt;
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
      bool ok = false;
      const double v = parts[i].trimmed().toDouble(&ok);
      // Out-of-range channels are refused, not clamped. Fractions are accepted and rounded half to
      // even, so 12.5 becomes 12. An empty part, as in "rgb(1,,3)", fails the number reading.
      if (!ok || v < 0 || v > 255) return std::nullopt;
      rgb[i] = static_cast<int>(std::nearbyint(v));
    }
    int alpha = 255;
    if (with_alpha) {
      bool ok = false;
      const double a = parts[3].trimmed().toDouble(&ok);
      if (!ok || a < 0 || a > 1) return std::nullopt;
      // Half to even, as the settings dialog rounds.
      alpha = static_cast<int>(std::nearbyint(a * 255.0));
    }
    return QColor(rgb[0], rgb[1], rgb[2], alpha);
  }
  const QColor c = QColor::fromString(t);
  if (!c.isValid()) return std::nullopt;
  return c;
}

}  // namespace

// Returns the cached result for a text, or parses and stores it. Each thread has its own cache, so
// no lock is needed. The key is the untrimmed text, so "red" and " red" take two entries with the
// same colour.
std::optional<QColor> parse_chart_color(const QString& text) {
  // Paints ask for the same few colour texts many times a second, and the
  // number reading is slow; a chart uses only a handful of texts.
  thread_local QHash<QString, std::optional<QColor>> known;
  const auto it = known.constFind(text);
  if (it != known.constEnd()) return *it;
  // Emptying the full cache before the insert bounds it at 256 entries; texts still in use are
  // simply parsed again.
  if (known.size() >= 256) known.clear();
  const std::optional<QColor> parsed = parse_chart_color_uncached(text);
  // Failures are stored too, so a bad text that is asked for repeatedly is parsed only once while
  // it stays cached.
  known.insert(text, parsed);
  return parsed;
}

// Case is ignored but blanks are not: "h4" gives 14400, while " H4" is unknown and gives 60, the
// same as M1.
int _safe_tf_to_seconds(const QString& tf) {
  const QString code = tf.isEmpty() ? QStringLiteral("M1") : tf.toUpper();
  return TF_TO_SECONDS.value(code, 60);
}

QString _json_dumps(const Json& payload) { return QString::fromStdString(json_compact(payload)); }

// Setting the hover pen as well keeps the boundary lines from changing their look under the mouse.
// A null region or line is skipped.
void _set_region_item_pen(canvas::LinearRegionItem* region, const QPen& pen) {
  if (!region) return;
  for (canvas::InfiniteLineItem* line : region->lines()) {
    if (!line) continue;
    line->setPen(pen);
    line->setHoverPen(pen);
  }
}

}  // namespace orvanta
