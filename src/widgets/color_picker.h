#pragma once

// Colour picks go through one process-wide picker so that headless tests can
// answer them. Until a picker is installed the toolkit's standard colour
// dialog is used.

#include <functional>
#include <optional>

#include <QColor>
#include <QString>

class QWidget;

namespace orvanta {

struct ColorPickRequest {
  QWidget* parent = nullptr;
  QColor initial;
  QString title;
  bool alpha = false;  // offer an alpha channel
};

// The chosen colour, or nothing when the pick was cancelled or gave an
// invalid colour.
using ColorPicker = std::function<std::optional<QColor>(const ColorPickRequest&)>;

std::optional<QColor> pick_color(const ColorPickRequest& request);
// Installs p (empty: back to the toolkit's dialog) and returns the previous one.
ColorPicker set_color_picker(ColorPicker p);

// Installs a picker for its lifetime.
class ScopedColorPicker {
 public:
  explicit ScopedColorPicker(ColorPicker p) : saved_(set_color_picker(std::move(p))) {}
  ~ScopedColorPicker() { set_color_picker(std::move(saved_)); }
  ScopedColorPicker(const ScopedColorPicker&) = delete;
  ScopedColorPicker& operator=(const ScopedColorPicker&) = delete;

 private:
  ColorPicker saved_;
};

}  // namespace orvanta
