#pragma once

#include <QAbstractButton>
#include <QSize>

namespace orvanta {

// A small painted on/off switch: a rounded track with a white knob at the
// left (off) or the right (on). With icons it shows a sun and a moon and is
// the corner bar's dark/light switch (on = dark); without them it is a plain
// switch that turns green when on. Changes arrive through toggled(bool).
class ThemeToggle : public QAbstractButton {
  Q_OBJECT

 public:
  explicit ThemeToggle(QWidget* parent = nullptr, bool show_icons = true, double scale = 1.0);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  bool show_icons() const { return _show_icons; }

  // The fixed size for a scale: width max(28, round(62 * s)), height
  // max(16, round(26 * s)); a scale of 0 (or not finite) counts as 1.0.
  static QSize size_for_scale(double scale);

  // The colours the switch paints in its current state.
  struct Colors {
    QColor track;
    QColor sun;   // invalid when no glyphs are drawn
    QColor moon;  // invalid when no glyphs are drawn
    QColor knob;
  };
  Colors current_colors() const;
  // The knob's rectangle in the current state.
  QRect knob_rect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool _show_icons = true;
  QSize _fixed;
};

}  // namespace orvanta
