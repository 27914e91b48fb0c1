/*
 * Shows template rows in a frameless popup and reports which row was chosen or is to be deleted.
 * The model holds each row's id under Qt::UserRole and its kind under TEMPLATE_ROW_KIND_ROLE, and
 * the lookups and the hit test read them from there. An event filter takes the mouse and key
 * input; _pressed and _pressed_on_delete carry a press over to its release. The popup is hidden
 * before either signal goes out.
 */
#include "charting/drawing_tools/template_popup.h"

#include <algorithm>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include "charting/drawing_tools/template_combo_delegate.h"
#include "charting/drawing_tools/template_list_view.h"
#include "charting/drawings/drawing_properties.h"

namespace orvanta {

namespace {

bool is_light(const QString& theme) { return theme.trimmed().compare(QLatin1String("light"), Qt::CaseInsensitive) == 0; }

QString popup_style(bool light) {
  const QString bg = light ? QStringLiteral("#ffffff") : QStringLiteral("#0f141b");
  const QString border = light ? QStringLiteral("rgba(0,0,0,0.16)") : QStringLiteral("rgba(255,255,255,0.15)");
  const QString text = light ? QStringLiteral("#0f172a") : QStringLiteral("#f8fafc");
  const QString hover = light ? QStringLiteral("rgba(0,0,0,0.05)") : QStringLiteral("rgba(255,255,255,0.06)");
  const QString selected = light ? QStringLiteral("rgba(0,0,0,0.08)") : QStringLiteral("rgba(255,255,255,0.10)");
  return QStringLiteral(
             "QFrame#templatePickerPopup { background: %1; border: 1px solid %2; border-radius: 10px; }"
             "QListView { color: %3; background: transparent; border: none; outline: none; }"
             "QListView::item:hover { background: %4; }"
             "QListView::item:selected { background: %5; color: %3; }")
      .arg(bg, border, text, hover, selected);
}

}  // namespace

TemplatePopup::TemplatePopup(QWidget* parent) : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("templatePickerPopup"));
  setAttribute(Qt::WA_StyledBackground, true);
  // The click on the button that closes the popup must not reopen it.
  setAttribute(Qt::WA_NoMouseReplay, true);
  _view = new TemplateListView(this);
  _model = new QStandardItemModel(this);
  _delegate = new TemplateComboDelegate(this);
  _view->setModel(_model);
  _view->setItemDelegate(_delegate);
  _view->setAutoScroll(false);
  _view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  // Key events reach the list itself and mouse events its viewport, so the filter has to sit on
  // both.
  _view->installEventFilter(this);
  _view->viewport()->installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  // 4 px from the outer edge: the style sheet's 1 px border already takes one.
  layout->setContentsMargins(3, 3, 3, 3);
  layout->setSpacing(0);
  layout->addWidget(_view);
  set_theme(QStringLiteral("dark"));
}

void TemplatePopup::populate(const QList<TemplatePickerRow>& rows) {
  _pressed = QPersistentModelIndex();
  // Clearing also drops the list's current row, so the caller must set it again after populate().
  _model->clear();
  for (const TemplatePickerRow& row : rows) {
    auto* item = new QStandardItem(row.label);
    // QStandardItem is editable by default; leaving that flag out keeps the list from opening an
    // inline editor.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setData(row.id, Qt::UserRole);
    item->setData(row.kind, TEMPLATE_ROW_KIND_ROLE);
    _model->appendRow(item);
  }
}

// A row out of range has no data, so the conversion fails and gives 0.
int TemplatePopup::_row_id_at(int row) const {
  bool ok = false;
  const int id = _model->index(row, 0).data(Qt::UserRole).toInt(&ok);
  return ok ? id : 0;
}

QString TemplatePopup::_row_kind_at(int row) const {
  return _model->index(row, 0).data(TEMPLATE_ROW_KIND_ROLE).toString();
}

// The first match wins if ids repeat; -1 means no row has the id.
int TemplatePopup::_row_of_id(int template_id) const {
  for (int r = 0; r < _model->rowCount(); ++r) {
    if (_row_id_at(r) == template_id) return r;
  }
  return -1;
}

// Falls back from the id to the default row, then to the first row. An empty model leaves the list
// as it is.
void TemplatePopup::set_current_template_id(int template_id) {
  int row = _row_of_id(template_id);
  if (row < 0) row = _row_of_id(TEMPLATE_DEFAULT_ID);
  if (row < 0 && _model->rowCount() > 0) row = 0;
  if (row < 0) return;
  _view->setCurrentIndex(_model->index(row, 0));
}

// Stops at the default row, unlike set_current_template_id(): the first row may be an action,
// whose text is no template name.
QString TemplatePopup::row_label_for_template_id(int template_id) const {
  int row = _row_of_id(template_id);
  if (row < 0) row = _row_of_id(TEMPLATE_DEFAULT_ID);
  if (row < 0) return {};
  return _model->index(row, 0).data(Qt::DisplayRole).toString();
}

int TemplatePopup::current_row_id() const {
  const QModelIndex current = _view->currentIndex();
  if (!current.isValid()) return 0;
  return _row_id_at(current.row());
}

int TemplatePopup::height_for_rows(int rows) {
  // The 8 px are the 3 px margin and 1 px border, top and bottom. Three rows give 98 and none
  // gives 38, as for one row; nine would need 278 and are cut to 260, so the list scrolls.
  return std::clamp(ROW_HEIGHT * std::max(1, rows) + 8, 36, 260);
}

void TemplatePopup::popup_for(QWidget* anchor) {
  if (!anchor) return;
  // Drops a press left over from an earlier opening that never got its release.
  _pressed = QPersistentModelIndex();
  _pressed_on_delete = false;
  const int w = std::max(220, anchor->width());
  const int h = height_for_rows(_model->rowCount());
  resize(w, h);
  QPoint pos = anchor->mapToGlobal(QPoint(0, anchor->height() + 4));
  QScreen* screen = anchor->screen();
  if (!screen) screen = QGuiApplication::screenAt(pos);
  if (screen) {
    const QRect avail = screen->availableGeometry();
    // Keeps the popup on screen sideways: with pixels 0 to 1919 and w = 220, x is at most 1700.
    // The outer max lets the left edge win if the popup is wider than the screen.
    pos.setX(std::max(avail.left(), std::min(pos.x(), avail.right() + 1 - w)));
    // Flips above the anchor when the space below is too short. With the screen's bottom at 1079,
    // h = 260 and a 30 px anchor at y = 866, the popup would run from 900 to 1160, so it moves to
    // 602.
    if (pos.y() + h > avail.bottom() + 1) {
      const int above = anchor->mapToGlobal(QPoint(0, 0)).y() - 4 - h;
      pos.setY(std::max(avail.top(), above));
    }
  }
  move(pos);
  show();
  raise();
  activateWindow();
}

void TemplatePopup::set_theme(const QString& theme) {
  _delegate->set_theme(theme);
  setStyleSheet(popup_style(is_light(theme)));
  _view->viewport()->update();
}

void TemplatePopup::set_delete_icon(const QIcon& icon) {
  _delegate->set_delete_icon(icon);
  _view->viewport()->update();
}

QRect TemplatePopup::_delete_rect_for(const QModelIndex& index) const {
  if (!index.isValid()) return {};
  // visualRect() is in viewport coordinates, as are the mouse positions this rectangle is compared
  // with.
  return _delegate->delete_icon_rect_for_index(_view->visualRect(index), index.data(TEMPLATE_ROW_KIND_ROLE).toString());
}

void TemplatePopup::_choose(const QModelIndex& index) {
  // The id and kind are copied now because the index may no longer be valid when the timer fires,
  // for instance after a populate().
  const int id = _row_id_at(index.row());
  const QString kind = _row_kind_at(index.row());
  hide();
  QPointer<TemplatePopup> self(this);
  QTimer::singleShot(0, this, [self, id, kind] {
    if (self) emit self->activated(id, kind);
  });
}

bool TemplatePopup::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _view->viewport()) {
    const QEvent::Type type = event->type();
    // The second press of a fast pair arrives as a double click in place of a press, so both must
    // record the row.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
      auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() != Qt::LeftButton) return false;
      const QPoint p = me->position().toPoint();
      const QModelIndex index = _view->indexAt(p);
      // A persistent index turns invalid if its row is removed before the release, where a plain
      // one would dangle.
      _pressed = QPersistentModelIndex(index);
      _pressed_on_delete = false;
      if (index.isValid()) {
        _view->setCurrentIndex(index);
        _pressed_on_delete = _delete_rect_for(index).contains(p);
      }
      return true;
    }
    if (type == QEvent::MouseMove) {
      auto* me = static_cast<QMouseEvent*>(event);
      // While the button is held, the highlight stays on the pressed row, which is the one the
      // release will act on.
      if ((me->buttons() & Qt::LeftButton) && _pressed.isValid()) {
        _view->setCurrentIndex(_pressed);
        return true;
      }
      return false;
    }
    if (type == QEvent::MouseButtonRelease) {
      auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() != Qt::LeftButton) return false;
      const QPoint p = me->position().toPoint();
      // The pressed row wins even if the pointer has moved to another. Without one, as when the
      // press began outside the list, the row under the pointer is taken.
      const QModelIndex index = _pressed.isValid() ? QModelIndex(_pressed) : _view->indexAt(p);
      const bool on_delete = _pressed_on_delete;
      _pressed = QPersistentModelIndex();
      _pressed_on_delete = false;
      if (!index.isValid()) return false;
      // Deleting needs both press and release on the icon. A press there that is released
      // elsewhere counts as choosing the row.
      if (on_delete && _delete_rect_for(index).contains(p)) {
        const int id = _row_id_at(index.row());
        hide();
        if (id > 0) {
          QPointer<TemplatePopup> self(this);
          QTimer::singleShot(0, this, [self, id] {
            if (self) emit self->delete_requested(id);
          });
        }
        return true;
      }
      _choose(index);
      return true;
    }
    return false;
  }
  if (watched == _view && event->type() == QEvent::KeyPress) {
    auto* ke = static_cast<QKeyEvent*>(event);
    const int key = ke->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
      const QModelIndex current = _view->currentIndex();
      if (!current.isValid()) return false;
      _choose(current);
      return true;
    }
    if (key == Qt::Key_Escape) {
      hide();
      return true;
    }
  }
  // Other keys, such as the arrows, go on to the list, which moves the current row itself.
  return false;
}

}  // namespace orvanta
