#pragma once

#include <QImage>

namespace orvanta::test {

// The largest difference of one colour channel between two images, pixel by
// pixel; 255 when either is null or their sizes differ.
int max_channel_diff(const QImage& a, const QImage& b);

}  // namespace orvanta::test
