// What a combo box's open list shows: its size, the place of every row and
// its pixels, taken by opening and closing the list.

#pragma once

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>

#include "widgets/better_combo_box.h"

namespace orvanta::test {

struct OpenList {
  QSize popup;
  QList<QRect> rows;
  QImage image;
};

inline OpenList open_list(BetterComboBox* combo) {
  combo->showPopup();
  QCoreApplication::processEvents();
  QAbstractItemView* list = combo->view();
  OpenList out;
  out.popup = list->window()->size();
  for (int i = 0; i < combo->count(); ++i) out.rows << list->visualRect(combo->model()->index(i, 0));
  out.image = list->grab().toImage();
  combo->hidePopup();
  QCoreApplication::processEvents();
  return out;
}

}  // namespace orvanta::test
