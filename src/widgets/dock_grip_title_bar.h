#pragma once

#include <QWidget>

class QDockWidget;
class QLabel;

namespace orvanta {

// The title bar of the two wide sidebars: a grip ("::" at both ends) with no
// text and no buttons. It changes the cursor and lets every mouse event go
// on to the dock, which drags and floats itself by them.
class DockGripTitleBar : public QWidget {
  Q_OBJECT

 public:
  explicit DockGripTitleBar(QDockWidget* dock, QWidget* parent = nullptr);

  QLabel* left_grip() const { return _left; }
  QLabel* right_grip() const { return _right; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QLabel* _left = nullptr;
  QLabel* _right = nullptr;
};

}  // namespace orvanta
