#pragma once

// What the drawing model reads of its chart view: identity, timeframe,
// price step, theme, the unclamped time <-> plot x mapping and the store's
// remembered last settings per tool kind. The view fills one from its own
// state; tests fill one by hand.

#include <functional>

#include <QString>

namespace orvanta {

struct DrawingContext {
  int panel_id = 0;
  double timeframe_seconds = 60.0;
  double price_min_move = 0.01;  // may be 0: readers then use 0.01
  double bar_step = 1.0;
  QString theme = QStringLiteral("dark");
  // Unclamped plot x of an epoch time; identity when unset.
  std::function<double(double)> plot_x_for_time;
  // Unclamped whole-second time of a plot x; x rounded when unset.
  std::function<qint64(double)> time_for_plot_x;
  // getLastSettings(tool, mode) of the template store: JSON text. May throw.
  std::function<QString(const QString& tool, const QString& mode)> last_settings;

  bool is_light() const { return theme.trimmed().toLower() == QLatin1String("light"); }
  QString template_mode() const { return is_light() ? QStringLiteral("light") : QStringLiteral("dark"); }
  double min_move_or_default() const { return price_min_move > 0.0 ? price_min_move : 0.01; }
  double plot_x(double time) const { return plot_x_for_time ? plot_x_for_time(time) : time; }
  qint64 time_at(double x) const;
};

}  // namespace orvanta
