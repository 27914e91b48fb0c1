#pragma once

#include <QTabBar>

namespace orvanta {

// The tab bar of an edge strip. Its current tab mirrors the visible dock of
// its group and may be "none" (-1) while tabs exist, which a plain tab bar
// cannot show; the base class's own current index is not used for looks.
class EdgeTabBar : public QTabBar {
  Q_OBJECT

 public:
  explicit EdgeTabBar(QWidget* parent = nullptr);

  int edge_current_index() const { return _edge_current; }
  // Sets the shown current tab (-1 for none) without emitting any signal.
  void set_edge_current_index(int index);

 protected:
  void initStyleOption(QStyleOptionTab* option, int tab_index) const override;

 private:
  int _edge_current = -1;
};

}  // namespace orvanta
