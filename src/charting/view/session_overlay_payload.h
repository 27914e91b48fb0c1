#pragma once

// The typed records of the sessions overlay: the source stage in bar times
// (grouped candles and separator times) and the payload in scene pixels that
// the overlay item paints.

#include <map>
#include <vector>

#include <QString>

namespace orvanta {

// One session of one day, in bar times.
struct SessionRecord {
  QString name;        // "asia", "london" or "ny"
  qint64 start_t = 0;  // first candle of the session
  qint64 end_t = 0;    // last candle of the session
  double hi = 0.0;
  double lo = 0.0;
  QString fill;
  int alpha = 26;
  QString label;
};

// The candles grouped once per candle set and configuration.
struct SessionOverlaySource {
  std::vector<SessionRecord> sessions;  // in the order first met
  std::vector<qint64> day;              // first candle after each boundary
  std::vector<qint64> week;
  std::vector<qint64> month;
  double step_sec = 0.0;
};

struct SessionBoxEntry {
  double left = 0.0;
  double right = 0.0;
  double top = 0.0;
  double bottom = 0.0;
  double mid_y = 0.0;
  QString fill;
  QString line;
  int alpha = 26;
  QString label;
  QString text_color;
};

struct SeparatorEntry {
  double x = 0.0;
  QString color;
  double opacity = 0.4;
  QString label;
  QString text_color;
};

struct SessionOverlayPayload {
  std::vector<SessionBoxEntry> sessions;
  // Keys "day", "week" and "month"; a separator switched off has an empty
  // list, and nothing to show leaves the map empty.
  std::map<QString, std::vector<SeparatorEntry>> separators;
  bool show_times = true;
};

}  // namespace orvanta
