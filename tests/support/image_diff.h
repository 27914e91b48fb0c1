#pragma once

#include <QImage>

class QWidget;

namespace orvanta::test {

// The largest difference of one colour channel between two images, pixel by
// pixel; 255 when either is null or their sizes differ.
int max_channel_diff(const QImage& a, const QImage& b);

// What the window shows of `widget` now, as RGB32: its backing store, not a
// fresh render.
QImage shown_on_screen(const QWidget& widget);

}  // namespace orvanta::test
