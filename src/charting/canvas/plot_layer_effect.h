#pragma once

#include <QFont>
#include <QGraphicsEffect>
#include <QImage>
#include <QRegion>
#include <QPainter>
#include <QTransform>

#include <optional>
#include <vector>

class QGraphicsItem;

namespace orvanta::canvas {

// Keeps the picture the plot's data items (an item's whole subtree) leave
// on the device and puts it back while neither they nor what lies under them
// has changed, so a repaint that only changes items elsewhere (crosshair,
// overlays, badges) skips hundreds of item paints.
//
// The kept picture is the device's own pixels under the items with the items
// painted over them as a direct paint paints them, in the device's format, so
// putting it back gives the same bytes as a direct paint (text included). It
// is put back only while:
//   - the items are unchanged: Qt reports every update, move, show, hide,
//     add, remove, opacity or effect change inside the subtree through
//     sourceChanged(); stacking (z values, stackBefore, flags) and deleted
//     children, which Qt does not report, are compared on every paint;
//   - the view (pan, zoom, resize, device ratio) and the painter's state are
//     the same;
//   - the device's pixels under the items are the same as when it was kept.
// A picture is kept only when a repaint of the whole viewport finds the same
// key as the paint before it, so a pan, a drag or a live tick that changes
// the items every frame paints directly and pays nothing extra. A partial
// repaint (a translucent badge over the plot) puts back its part of a kept
// picture when the pixels under that part are the kept ones, and paints
// directly otherwise; it never makes a picture.
//
// Checking and putting back the picture is one pass over the footprint: a
// row is compared and copied back while it is in the cache. Items whose own
// paint costs less than that (the candles) say so with setCheapToPaint: while
// every shown item of the subtree is such an item, nothing is kept and the
// items are painted directly.
class PlotLayerEffect : public QGraphicsEffect {
 public:
  explicit PlotLayerEffect(QGraphicsItem* source, QObject* parent = nullptr);

  // Off: every paint goes straight to the painter (tests' reference).
  static void setKeepingEnabled(bool on);
  static bool keepingEnabled();

  // The item paints faster than a kept picture is checked and put back.
  static void setCheapToPaint(QGraphicsItem* item, bool cheap = true);
  static bool cheapToPaint(const QGraphicsItem* item);

  bool lastPaintReused() const { return last_reused_; }
  bool hasKeptPicture() const { return !layer_.isNull(); }

  // One item of the subtree, as its place in the stacking order sees it.
  struct Entry {
    const QGraphicsItem* item;
    double z;
    int flags;
    bool operator==(const Entry&) const = default;
  };

 protected:
  void draw(QPainter* painter) override;
  void sourceChanged(ChangeFlags flags) override;

 private:
  struct Key {
    quint64 serial = 0;
    QTransform world;
    QSize pixels;
    qreal dpr = 1.0;
    QPainter::RenderHints hints;
    QFont font;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    std::vector<Entry> order;
    bool costly = false;  // a shown item of the order is not cheap to paint
  };

  void fill_view_key(Key& key, QPainter* painter) const;
  static bool same_view(const Key& a, const Key& b);
  void fill_order(Key& key);
  // Where a whole-viewport paint lands in the device image.
  struct Target {
    QImage* image;
    QRegion system;  // the paint's region, device pixels
    QRect area;      // the viewport, device pixels
    QRect rect;      // the painter's clip within it
    int dpr;
    bool whole;      // the paint covers the whole viewport
  };
  static std::optional<Target> target(QPainter* painter, const Key& key);
  // Puts the kept picture back where the device's pixels under the items
  // are the kept ones; else leaves the device as it was and says false.
  bool put_if_unchanged(const Target& t) const;

  QGraphicsItem* source_item_;
  quint64 serial_ = 0;
  Key last_;
  bool have_last_ = false;
  bool last_walked_ = false;
  std::size_t spare_capacity_ = 0;
  Key layer_key_;
  QImage layer_;
  QImage under_;
  QRect kept_rect_;
  bool last_reused_ = false;
};

}  // namespace orvanta::canvas
