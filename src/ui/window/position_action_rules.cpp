/*
 * Converts position rows and lot sizes into tickets, status texts and valid close volumes, with no
 * state kept between calls. The lot rules rest on round_lots: volumes pass through it before they
 * are compared or returned, so the same grid step gives the same double.
 * quantize_partial_close_volume builds on that, with one validity test shared by all its modes.
 */
#include "ui/window/position_action_rules.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace orvanta {

namespace {

// Absorbs binary rounding noise in lot comparisons and is far smaller than the 0.01 step.
constexpr double EPS = 1e-9;

std::optional<std::int64_t> whole_of(const Json& v) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // The cast drops the fraction, so 7.9 gives 7. The bound stays under the 64-bit maximum of
    // about 9.22e18, beyond which the cast would be undefined.
    if (std::isfinite(d) && std::fabs(d) < 9e18) return static_cast<std::int64_t>(d);
    return std::nullopt;
  }
  if (v.is_string()) {
    bool ok = false;
    // The whole trimmed text must be an integer: " 42 " gives 42, "42.0" gives nothing.
    const qlonglong n = QString::fromStdString(v.get<std::string>()).trimmed().toLongLong(&ok);
    if (ok) return n;
  }
  return std::nullopt;
}

// Two-decimal text, locale-free.
std::string lots_text(double value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
  if (r.ec != std::errc()) return std::string();
  return std::string(buf, r.ptr);
}

}  // namespace

std::int64_t position_row_ticket(const Json& row) {
  if (!row.is_object()) return 0;
  if (const auto it = row.find("ticket"); it != row.end()) {
    // A "ticket" of 0 converts, so it is returned here without a look at "position".
    if (const auto t = whole_of(*it)) return *t;
  }
  if (const auto it = row.find("position"); it != row.end()) {
    if (const auto t = whole_of(*it)) return *t;
  }
  return 0;
}

QString position_level_text(double value) { return QString::number(value, 'g', 6); }

QString position_modify_success_text(std::int64_t ticket, std::optional<double> sl, std::optional<double> tp) {
  QStringList parts;
  if (sl) parts << QStringLiteral("SL=") + position_level_text(*sl);
  if (tp) parts << QStringLiteral("TP=") + position_level_text(*tp);
  QString levels;
  if (!parts.isEmpty()) levels = QLatin1Char(' ') + parts.join(QLatin1Char(' '));
  return QStringLiteral("SL/TP updated (ticket=%1).%2").arg(ticket).arg(levels);
}

QString position_close_started_text(std::int64_t ticket, const QString& source) {
  QString text = QStringLiteral("Closing position (ticket=%1)...").arg(ticket);
  const QString src = source.trimmed();
  if (!src.isEmpty()) text += QStringLiteral(" [") + src + QLatin1Char(']');
  return text;
}

double round_lots(double value) {
  if (!std::isfinite(value)) return value;
  const std::string text = lots_text(value);
  double out = value;
  // lots_text is empty when the number does not fit its 64 characters; such a huge value comes
  // back unrounded.
  if (text.empty() || std::from_chars(text.data(), text.data() + text.size(), out).ec != std::errc()) return value;
  return out;
}

std::optional<double> quantize_partial_close_volume(std::optional<double> current, std::optional<double> requested,
                                                    const std::optional<QString>& mode, double volume_min,
                                                    double volume_max) {
  if (!current || !requested || !std::isfinite(*current) || !std::isfinite(*requested)) return std::nullopt;
  const double cur = *current;
  const double req = *requested;
  if (!(cur > 0) || !(req > 0)) return std::nullopt;

  // An unknown minimum becomes one grid step, and a known one is never taken below it.
  const double min_v = (!std::isfinite(volume_min) || volume_min <= 0) ? 0.01 : std::max(0.01, round_lots(volume_min));
  double max_v = std::isfinite(volume_max) ? volume_max : 0;
  // An unknown maximum, or one under the minimum, is replaced by a limit that cannot stop a full
  // close.
  if (max_v <= 0 || max_v < min_v) max_v = std::max(min_v, cur);

  // What stays open must be nothing or at least the minimum. With 0.10 open and a minimum of 0.05,
  // closing 0.06 would leave 0.04 and is refused. A full close is exempt from the minimum, so a
  // position smaller than that can still be closed.
  const auto valid = [&](double v) {
    v = round_lots(v);
    if (!(v > 0)) return false;
    if (v > cur + EPS || v > max_v + EPS) return false;
    const bool closes_all = std::fabs(v - cur) <= EPS;
    if (!closes_all && v < min_v - EPS) return false;
    const double rest = round_lots(cur - v);
    return rest <= EPS || rest >= min_v - EPS;
  };
  // The nudge undoes binary noise: 0.29 * 100 comes out just under 29, and a plain floor would
  // give 0.28. grid_up subtracts it for the same reason, as 0.07 * 100 lands just above 7.
  const auto grid_down = [](double v) { return std::floor(v * 100.0 + 1e-12) / 100.0; };
  const auto grid_up = [](double v) { return std::ceil(v * 100.0 - 1e-12) / 100.0; };

  const QString m = mode.value_or(QString()).trimmed().toLower();
  if (m == QLatin1String("exact")) {
    const double v = round_lots(req);
    // Refuses a request off the grid instead of rounding it: 0.015 gives nothing.
    if (std::fabs(v - req) <= EPS && valid(v)) return v;
    return std::nullopt;
  }
  // The rounded volume is the only one tried; if it is not valid there is no fallback to a
  // neighbour.
  if (m == QLatin1String("round_high") || m == QLatin1String("round_low")) {
    const double v = round_lots(m == QLatin1String("round_high") ? grid_up(req) : grid_down(req));
    if (valid(v)) return v;
    return std::nullopt;
  }

  std::vector<double> candidates;
  std::vector<std::string> seen;
  const auto consider = [&](double raw) {
    const double v = round_lots(raw);
    if (!valid(v)) return;
    const std::string key = lots_text(v);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) return;
    seen.push_back(key);
    candidates.push_back(v);
  };
  consider(req);
  consider(grid_down(req));
  consider(grid_up(req));
  consider(cur);
  // The largest partial close that still leaves the minimum open. For 0.10 open, a minimum of 0.05
  // and a request of 0.07, the request would leave 0.03, so 0.10 and 0.05 remain, and 0.05 wins as
  // the nearer one.
  if (cur > min_v) consider(cur - min_v);
  if (candidates.empty()) return std::nullopt;

  const auto closes_all = [&](double v) { return std::fabs(v - cur) <= EPS; };
  // Nearest to the request first; on a tie a partial close beats a full one, then the smaller
  // remainder wins. The distances are compared without EPS, because a tolerance would break the
  // strict ordering the sort needs.
  std::stable_sort(candidates.begin(), candidates.end(), [&](double a, double b) {
    const double da = std::fabs(a - req), db = std::fabs(b - req);
    if (da != db) return da < db;
    const bool fa = closes_all(a), fb = closes_all(b);
    if (fa != fb) return !fa;
    const double ra = round_lots(cur - a), rb = round_lots(cur - b);
    if (ra != rb) return ra < rb;
    return a > b;
  });
  const double best = round_lots(candidates.front());
  if (!(best > 0)) return std::nullopt;
  return best;
}

}  // namespace orvanta
