/*
 * Keeps a small pool of row widgets over the list's items and moves them to the rows near the
 * viewport. Scrolling, geometry updates and show events all end in sync_rows, which takes the
 * wanted rows from _rows_in_reach, frees the slots of rows that left, binds free or new widgets to
 * uncovered rows, then places them and hides the rest. A slot pairs a widget with a persistent
 * index, and an invalid index marks a spare; the lookups between item and widget read the same
 * slots. No widget is made until set_row_makers has supplied both calls.
 */
#include "ui/symbols/symbol_dock_row_list.h"

#include <algorithm>
#include <memory>

#include <QAbstractItemDelegate>
#include <QStyleOptionViewItem>

#include "ui/symbols/symbol_dock_row_widget.h"

namespace orvanta {

SymbolDockRowList::SymbolDockRowList(QWidget* parent) : QListWidget(parent) {}

SymbolDockRowList::~SymbolDockRowList() = default;

// Rows that already have a widget are not bound again here: sync_rows calls bind_ only for a row
// that gets a widget anew.
void SymbolDockRowList::set_row_makers(MakeRow make, BindRow bind) {
  make_ = std::move(make);
  bind_ = std::move(bind);
  sync_rows();
}

SymbolDockRowWidget* SymbolDockRowList::row_widget(const QListWidgetItem* item) const {
  if (item == nullptr) return nullptr;
  const QModelIndex index = indexFromItem(item);
  if (!index.isValid()) return nullptr;
  for (const Slot& slot : slots_) {
    // Either half can lapse by itself: the pointer when the widget is destroyed, the index when
    // its item is removed.
    if (slot.row && slot.index.isValid() && slot.index == index) return slot.row;
  }
  return nullptr;
}

QListWidgetItem* SymbolDockRowList::row_item(const QWidget* row) const {
  if (row == nullptr) return nullptr;
  for (const Slot& slot : slots_) {
    if (slot.row == row) return slot.index.isValid() ? itemFromIndex(slot.index) : nullptr;
  }
  return nullptr;
}

QList<SymbolDockRowWidget*> SymbolDockRowList::shown_rows() const {
  std::vector<std::pair<int, SymbolDockRowWidget*>> rows;
  for (const Slot& slot : slots_) {
    if (slot.row && slot.index.isValid()) rows.emplace_back(slot.index.row(), slot.row.data());
  }
  // Slots lie in the order their widgets were made, which says nothing about the rows they show
  // now.
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QList<SymbolDockRowWidget*> out;
  for (const auto& r : rows) out << r.second;
  return out;
}

void SymbolDockRowList::scrollContentsBy(int dx, int dy) {
  QListWidget::scrollContentsBy(dx, dy);
  sync_rows();
}

void SymbolDockRowList::updateGeometries() {
  QListWidget::updateGeometries();
  sync_rows();
}

void SymbolDockRowList::showEvent(QShowEvent* event) {
  QListWidget::showEvent(event);
  sync_rows();
}

std::vector<int> SymbolDockRowList::_rows_in_reach() {
  std::vector<int> out;
  const int n = count();
  if (n == 0) return out;
  // Pending layout runs first, or indexAt and visualRect would answer from old positions. It can
  // lead back into sync_rows through updateGeometries, where syncing_ ends the nested call.
  executeDelayedItemsLayout();
  const QRect area = viewport()->rect();
  if (area.isEmpty()) return out;
  // With a viewport 300 px high and a margin of 64 the reach is -64 to 363: a row ending at -64
  // still counts, one ending at -65 stops the walk upwards.
  const int top = area.top() - REACH_MARGIN_PX;
  const int bottom = area.bottom() + REACH_MARGIN_PX;

  // A row on screen; the rows lie top to bottom in row order, so the others
  // in reach are its neighbours.
  int anchor = -1;
  const int x = area.center().x();
  for (int y = area.top(); y <= area.bottom() && anchor < 0; ++y) {
    const QModelIndex index = indexAt(QPoint(x, y));
    if (index.isValid()) anchor = index.row();
  }
  if (anchor < 0) return out;
  for (int r = anchor; r >= 0; --r) {
    if (isRowHidden(r)) continue;
    if (visualRect(model()->index(r, 0)).bottom() < top) break;
    out.push_back(r);
  }
  // The walk up collected rows in falling order; sync_rows searches the result by bisection and
  // needs it rising.
  std::reverse(out.begin(), out.end());
  for (int r = anchor + 1; r < n; ++r) {
    if (isRowHidden(r)) continue;
    if (visualRect(model()->index(r, 0)).top() > bottom) break;
    out.push_back(r);
  }
  return out;
}

SymbolDockRowWidget* SymbolDockRowList::_new_row() {
  // The callback is made before the row it must name, so it shares a holder that is filled once
  // make_ returns. A press looks up the item at that moment, which stays right after the widget
  // has moved to another row.
  auto holder = std::make_shared<QPointer<QWidget>>();
  QPointer<SymbolDockRowList> self(this);
  SymbolDockRowWidget* row = make_(
      [self, holder] {
        if (self && *holder) self->_activate(*holder);
      },
      viewport());
  if (row == nullptr) return nullptr;
  if (row->parentWidget() != viewport()) row->setParent(viewport());
  *holder = row;
  return row;
}

void SymbolDockRowList::_activate(const QWidget* row) {
  if (QListWidgetItem* item = row_item(row)) setCurrentItem(item);
}

void SymbolDockRowList::sync_rows() {
  // Layout, binding and showing can trigger the overrides that call this again; the flag turns
  // such nested calls into no-ops, and Reset clears it on every way out.
  if (syncing_ || !make_ || !bind_) return;
  syncing_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{syncing_};

  slots_.erase(std::remove_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.row.isNull(); }),
               slots_.end());
  std::vector<int> wanted;
  try {
    if (isVisible()) wanted = _rows_in_reach();
  } catch (...) {
    wanted.clear();
  }

  // A row still in reach keeps its widget, so a row under the mouse stays
  // the same widget while the list moves.
  std::vector<char> kept(wanted.size(), 0);
  for (Slot& slot : slots_) {
    if (!slot.index.isValid()) continue;
    // With wanted rows 3, 4, 5 a slot on row 4 finds position 1 and keeps its widget, while one on
    // row 9 finds the end and becomes spare. The kept check frees a second slot on the same row.
    const auto it = std::lower_bound(wanted.begin(), wanted.end(), slot.index.row());
    const auto pos = static_cast<size_t>(it - wanted.begin());
    if (it == wanted.end() || *it != slot.index.row() || kept[pos]) {
      slot.index = QPersistentModelIndex();
    } else {
      kept[pos] = 1;
    }
  }

  size_t spare = 0;
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (kept[i]) continue;
    while (spare < slots_.size() && slots_[spare].index.isValid()) ++spare;
    // No spare is left, so a widget is added; spare then equals the index of the slot just pushed.
    // If none can be made, the remaining rows go without until a later sync.
    if (spare == slots_.size()) {
      SymbolDockRowWidget* row = nullptr;
      try {
        row = _new_row();
      } catch (...) {
        row = nullptr;
      }
      if (row == nullptr) break;
      slots_.push_back(Slot{row, QPersistentModelIndex()});
    }
    Slot& slot = slots_[spare];
    slot.index = QPersistentModelIndex(model()->index(wanted[i], 0));
    try {
      bind_(slot.row, item(wanted[i]));
    } catch (...) {
    }
  }

  // Placed as the view places an item's own widget.
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  for (Slot& slot : slots_) {
    if (!slot.index.isValid() || !slot.row) continue;
    option.rect = visualRect(slot.index);
    // A row without a rectangle cannot be placed; its widget turns spare and is hidden below.
    if (!option.rect.isValid()) {
      slot.index = QPersistentModelIndex();
      continue;
    }
    if (QAbstractItemDelegate* delegate = itemDelegateForIndex(slot.index)) {
      delegate->updateEditorGeometry(slot.row, option, slot.index);
    } else {
      slot.row->setGeometry(option.rect);
    }
    if (slot.row->isHidden()) slot.row->show();
  }

  // Of seven unused widgets four stay hidden for reuse and three go. deleteLater lets a widget
  // whose own event led here finish handling it.
  int spares = 0;
  for (Slot& slot : slots_) {
    if (slot.index.isValid() || !slot.row) continue;
    slot.row->hide();
    if (++spares > SPARE_ROWS) {
      slot.row->deleteLater();
      slot.row = nullptr;
    }
  }
  slots_.erase(std::remove_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.row.isNull(); }),
               slots_.end());
}

}  // namespace orvanta
