// A range change re-lays out every drawing's extras in place. Whatever the
// re-layout skips or keeps from the step before, after each step the items
// must stand exactly where a recorded run put them, and the window must show
// what a full repaint shows.

#include <cmath>
#include <functional>

#include <QApplication>
#include <QGraphicsObject>
#include <QStringList>
#include <QVariantMap>
#include <gtest/gtest.h>

#include "charting/canvas/text_item.h"
#include "charting/drawing_tools/annotation_label_item.h"
#include "charting/drawing_tools/level_band_overlay_item.h"
#include "charting/view/last_price_overlay_item.h"
#include "charting/view/native_view_box.h"
#include "charting/view/time_axis_overlay_item.h"
#include "drawing_overlay_fixture.h"
#include "drawing_range_relayout_fixture.h"
#include "support/image_diff.h"

namespace orvanta::test {
namespace {

QString num(double v) {
  if (!std::isfinite(v)) return QStringLiteral("nan");
  const QString s = QString::number(v, 'f', 2);
  return s == QLatin1String("-0.00") ? QStringLiteral("0.00") : s;
}

QString rect_text(const QRectF& r) {
  return QStringLiteral("(%1 %2 %3 %4)").arg(num(r.x()), num(r.y()), num(r.width()), num(r.height()));
}

// Item units can be chart units: a handle's box is a fraction of a price.
QString local_rect_text(const QRectF& r) {
  const auto g = [](double v) { return std::isfinite(v) ? QString::number(v, 'g', 6) : QStringLiteral("nan"); };
  return QStringLiteral("(%1 %2 %3 %4)").arg(g(r.x()), g(r.y()), g(r.width()), g(r.height()));
}

QString variant_text(const QVariant& v) {
  if (v.typeId() == QMetaType::QVariantMap) {
    const QVariantMap m = v.toMap();
    QStringList parts;
    for (auto it = m.cbegin(); it != m.cend(); ++it) parts << it.key() + "=" + variant_text(it.value());
    return "{" + parts.join(",") + "}";
  }
  if (v.typeId() == QMetaType::QVariantList) {
    QStringList parts;
    for (const QVariant& e : v.toList()) parts << variant_text(e);
    return "[" + parts.join(",") + "]";
  }
  if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) return num(v.toDouble());
  return v.toString();
}

class RangeRelayoutTest : public DrawingOverlayTest {
 protected:
  QWidget* port() const { return view_->plot_widget()->viewport(); }
  // What the window shows now: the backing store, not a fresh render.
  QImage on_screen() const { return shown_on_screen(*port()); }

  // One line per item of a drawing (its extras and their children): what a
  // re-layout sets.
  void dump_item(QStringList& out, const QString& where, QGraphicsItem* item) {
    QString line = where + " ";
    if (auto* o = dynamic_cast<QGraphicsObject*>(item)) line += o->metaObject()->className();
    line += QStringLiteral(" vis=%1 z=%2 op=%3 rot=%4 pos=(%5 %6) br=%7 sbr=%8")
                .arg(item->isVisible() ? 1 : 0)
                .arg(num(item->zValue()), num(item->opacity()), num(item->rotation()), num(item->pos().x()),
                     num(item->pos().y()), local_rect_text(item->boundingRect()), rect_text(item->sceneBoundingRect()));
    if (auto* label = dynamic_cast<AnnotationLabelItem*>(item)) {
      line += QStringLiteral(" text=%1 anchor=(%2 %3)").arg(label->text(), num(label->anchor_x()),
                                                             num(label->anchor_y()));
    } else if (auto* tag = dynamic_cast<LastPriceOverlayItem*>(item)) {
      line += QStringLiteral(" price=%1").arg(tag->price_text());
    } else if (auto* time = dynamic_cast<TimeAxisOverlayItem*>(item)) {
      line += QStringLiteral(" time=%1 label=%2 line=(%3 %4 %5)")
                  .arg(time->time_text(), rect_text(time->label_rect()), num(time->line_x()), num(time->line_top()),
                       num(time->line_bottom()));
    } else if (auto* band = dynamic_cast<LevelBandOverlayItem*>(item)) {
      line += " lines=" + variant_text(band->lines()) + " labels=" + variant_text(band->labels());
    } else if (auto* text = dynamic_cast<canvas::TextItem*>(item)) {
      line += " text=" + text->text();
    }
    out << line;
    const QList<QGraphicsItem*> children = item->childItems();
    for (int k = 0; k < children.size(); ++k) dump_item(out, where + "." + QString::number(k), children[k]);
  }
  QStringList dump() {
    QStringList out;
    QStringList ids = view_->_drawing_items.keys();
    ids.sort();
    for (const QString& id : ids) {
      const DrawingRenderInfo& i = view_->_drawing_items.entries().value(id);
      for (int k = 0; k < i.items.size(); ++k) {
        if (k == 0) {
          // The root's own geometry is the drawing's; its children carry the handles.
          const QList<QGraphicsItem*> children = i.items[0]->childItems();
          for (int c = 0; c < children.size(); ++c) dump_item(out, id + "[0]." + QString::number(c), children[c]);
          continue;
        }
        dump_item(out, id + "[" + QString::number(k) + "]", i.items[k]);
      }
    }
    return out;
  }
};

Json relayout_shapes() {
  return Json::array({
      hline_shape("h", 10.0, Json{{"text", "LEVEL"}, {"textAlign", "right"}}),
      hline_shape("hi", 11.5, Json{{"strokeColor", "#22aa44"}}),
      Json{{"id", "r"}, {"type", "ray"}, {"t1", bar_time(150)}, {"p1", 10.3}, {"style", Json{{"text", "RAY"}}}},
      Json{{"id", "v"}, {"type", "vline"}, {"t", bar_time(190)}, {"style", Json{{"text", "VL"}}}},
      two_point_shape("t", "trend", 110, 9.5, 160, 10.5, Json{{"text", "TREND"}}),
      two_point_shape("b", "box", 120, 9.6, 140, 10.2,
                      Json{{"extendSide", "right"}, {"text", "Zone"}, {"textAlign", "right"}, {"fillOpacity", 0.3}}),
      two_point_shape("c", "circle", 150, 9.4, 170, 9.9,
                      Json{{"text", "Circ"}, {"textAlign", "left"}, {"textVAlign", "top"}}),
      two_point_shape("f", "fib", 125, 9.4, 145, 10.0),
      two_point_shape("rr", "rr", 160, 10.0, 175, 9.8),
  });
}

// Pans both ways (whole and fractional bars), a zoom, the vertical line
// scrolled out and back, the box's extended side following, and the upper
// price tag shown by a price range above and hidden again.
struct Step {
  const char* name;
  double x0, x1, y0, y1;
};
constexpr Step kSteps[] = {
    {"start", 100, 200, 9, 11},      {"pan left", 97, 197, 9, 11},        {"pan back", 100, 200, 9, 11},
    {"pan right", 115, 215, 9, 11},  {"line out", 75, 175, 9, 11},        {"line back", 100, 200, 9, 11},
    {"zoom", 120, 170, 9, 11},       {"prices up", 100, 200, 10.5, 12.5}, {"prices back", 100, 200, 9, 11},
    {"fraction", 100.37, 200.37, 9, 11},
};

TEST_F(RangeRelayoutTest, ExtrasAfterEachRangeChangeMatchTheRecordedRun) {
  set_shapes(relayout_shapes());
  ASSERT_TRUE(d()._focus_drawing_for_direct_interaction("t"));
  settle();
  const QStringList recorded = QString::fromUtf8(kRecordedRelayout).split('\n', Qt::SkipEmptyParts);
  QStringList got;
  for (const Step& s : kSteps) {
    set_view(s.x0, s.x1, s.y0, s.y1);
    settle();
    got << QString("# ") + s.name;
    got += dump();
  }
  if (recorded != got) {
    // The whole run, for recording or for reading what moved.
    ADD_FAILURE() << "the run differs from the recorded one:\n" << got.join('\n').toStdString();
    for (qsizetype i = 0; i < std::min(recorded.size(), got.size()); ++i) {
      if (recorded[i] != got[i]) {
        ADD_FAILURE() << "first difference at line " << i << ":\n  recorded " << recorded[i].toStdString()
                      << "\n  now      " << got[i].toStdString();
        break;
      }
    }
    EXPECT_EQ(recorded.size(), got.size());
  }
}

// A re-layout that leaves an item alone must not leave its old picture
// behind: after every step the window shows what a full repaint shows.
TEST_F(RangeRelayoutTest, WindowAfterEachRangeChangeShowsAFullRepaint) {
  set_shapes(relayout_shapes());
  ASSERT_TRUE(d()._focus_drawing_for_direct_interaction("t"));
  settle();
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    // Through setXRange alone where the prices stay, as a pan does.
    const canvas::ViewRange now = view_->view_box()->viewRange();
    if (now.y.lo == s.y0 && now.y.hi == s.y1) {
      view_->view_box()->setXRange(s.x0, s.x1, 0.0);
    } else {
      set_view(s.x0, s.x1, s.y0, s.y1);
    }
    settle();
    const QImage shown = on_screen();
    port()->repaint();
    const QImage full = on_screen();
    ASSERT_FALSE(full.isNull());
    EXPECT_LE(max_channel_diff(shown, full), 2);
  }
}

}  // namespace
}  // namespace orvanta::test
