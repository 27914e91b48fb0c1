/*
 * Routes a colour request to the installed picker, or to Qt's modal dialog when the slot is empty.
 * The slot is shared without a lock.
 */
#include "widgets/color_picker.h"

#include <QColorDialog>

namespace orvanta {

namespace {

ColorPicker& installed() {
  // Built on first use, so static initialisers elsewhere can already rely on it.
  static ColorPicker picker;
  return picker;
}

std::optional<QColor> toolkit_pick(const ColorPickRequest& request) {
  QColorDialog::ColorDialogOptions options;
  if (request.alpha) options |= QColorDialog::ShowAlphaChannel;
  const QColor chosen = QColorDialog::getColor(request.initial, request.parent, request.title, options);
  if (!chosen.isValid()) return std::nullopt;
  return chosen;
}

}  // namespace

std::optional<QColor> pick_color(const ColorPickRequest& request) {
  const ColorPicker& p = installed();
  std::optional<QColor> chosen = p ? p(request) : toolkit_pick(request);
  // An installed picker may return an invalid colour; callers then see a cancelled pick.
  if (chosen && !chosen->isValid()) return std::nullopt;
  return chosen;
}

ColorPicker set_color_picker(ColorPicker p) {
  ColorPicker previous = std::move(installed());
  installed() = std::move(p);
  return previous;
}

}  // namespace orvanta
