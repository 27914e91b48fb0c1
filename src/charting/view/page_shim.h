#pragma once

// PageShim: answers the script requests of callers written for a web chart
// without running any script: a script text containing "exportState" gets
// the drawings JSON, one containing "getViewState" the view state JSON, any
// other text nothing (an invalid QVariant). The callback, when given, is
// called once, synchronously, before runJavaScript returns; nothing that goes
// wrong inside escapes.

#include <functional>

#include <QVariant>

namespace orvanta {

class NativeChartView;

class PageShim {
 public:
  explicit PageShim(NativeChartView* view) : _view(view) {}

  void runJavaScript(const QVariant& script, const std::function<void(const QVariant&)>& callback = {}) const;

 private:
  NativeChartView* _view;
};

}  // namespace orvanta
