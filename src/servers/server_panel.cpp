#include "servers/server_panel.h"

#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "core/general_settings.h"
#include "core/runtime_assets.h"

namespace orvanta {

namespace {

QString normalize_base(const QString& raw) {
  QString s = raw.trimmed();
  while (s.endsWith(QLatin1Char('/'))) s.chop(1);
  return s;
}

QToolButton* make_tool_button(QWidget* parent, const char* object_name) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(object_name));
  b->setFixedSize(26, 26);
  b->setIconSize(QSize(14, 14));
  b->setCursor(Qt::PointingHandCursor);
  b->setAutoRaise(false);
  return b;
}

QIcon icon_named(const QString& file_name) {
  const auto path = resolve_runtime_asset({QStringLiteral("icons"), file_name});
  return path ? QIcon(*path) : QIcon();
}

}  // namespace

ServerPanel::ServerPanel(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("serverPanel"));
  setWindowModality(Qt::WindowModal);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(10, 8, 10, 8);
  root->setSpacing(6);

  auto* top = new QHBoxLayout();
  top->setSpacing(8);
  title = new QLabel(QStringLiteral("Servers"), this);
  title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  top->addWidget(title, 1);
  btn_add = make_tool_button(this, "srvBtnAdd");
  btn_refresh = make_tool_button(this, "srvBtnRefresh");
  btn_close = make_tool_button(this, "srvBtnClose");
  top->addWidget(btn_add);
  top->addWidget(btn_refresh);
  top->addWidget(btn_close);
  root->addLayout(top);

  table = new QTableWidget(0, 3, this);
  table->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Ping"), QStringLiteral("Link")});
  table->setColumnWidth(0, 220);
  table->setColumnWidth(1, 80);
  table->setColumnWidth(2, 50);
  table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  table->horizontalHeader()->setStretchLastSection(false);
  table->verticalHeader()->setVisible(false);
  table->setShowGrid(false);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setFixedSize(360, 210);
  root->addWidget(table);

  add_form = new QWidget(this);
  auto* form = new QHBoxLayout(add_form);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(6);
  edit_name = new QLineEdit(add_form);
  edit_name->setPlaceholderText(QStringLiteral("Name"));
  edit_host = new QLineEdit(add_form);
  edit_host->setPlaceholderText(QStringLiteral("Host/IP"));
  edit_port = new QLineEdit(add_form);
  edit_port->setPlaceholderText(QStringLiteral("Port"));
  edit_port->setFixedWidth(60);
  edit_scheme = new QLineEdit(add_form);
  edit_scheme->setPlaceholderText(QStringLiteral("http"));
  edit_scheme->setFixedWidth(52);
  btn_save = make_tool_button(add_form, "srvBtnSave");
  btn_cancel = make_tool_button(add_form, "srvBtnCancel");
  form->addWidget(edit_name, 2);
  form->addWidget(edit_host, 3);
  form->addWidget(edit_port);
  form->addWidget(edit_scheme);
  form->addWidget(btn_save);
  form->addWidget(btn_cancel);
  root->addWidget(add_form);
  add_form->hide();

  connect(btn_add, &QToolButton::clicked, this, [this] { _toggle_add_form(); });
  connect(btn_save, &QToolButton::clicked, this, [this] { _save_add_form(); });
  connect(btn_cancel, &QToolButton::clicked, this, [this] { _cancel_add_form(); });
  connect(btn_close, &QToolButton::clicked, this, [this] { close(); });

  apply_theme(QStringLiteral("dark"));
  adjustSize();
}

QString ServerPanel::ping_text(const ServerSnapshot& s) {
  if (s.rtt_ms && std::isfinite(*s.rtt_ms) && *s.rtt_ms > 0) {
    // nearbyint rounds halves to the even neighbour.
    return QString::number(static_cast<long long>(std::nearbyint(*s.rtt_ms))) + QStringLiteral(" ms");
  }
  return s.host.trimmed().isEmpty() ? QStringLiteral("NA") : QStringLiteral("-");
}

QString ServerPanel::link_text(const ServerSnapshot& s) {
  if (s.hist.isEmpty()) return QStringLiteral("NA");
  int bars = 0;
  for (qsizetype i = std::max<qsizetype>(0, s.hist.size() - SERVER_HISTORY_LENGTH); i < s.hist.size(); ++i) {
    if (s.hist[i]) ++bars;
  }
  return bars == 0 ? QStringLiteral("NA") : QString(bars, QLatin1Char('|'));
}

Json ServerPanel::build_entry(const QString& name, const QString& host, const QString& port, const QString& scheme) {
  const QString h = host.trimmed();
  QString n = name.trimmed();
  if (n.isEmpty()) n = h;
  const std::optional<long long> parsed = parse_whole_decimal_text(port.trimmed());
  const long long p = parsed.value_or(80);
  const QString sch =
      scheme.trimmed().toLower() == QLatin1String("https") ? QStringLiteral("https") : QStringLiteral("http");
  const QString base = sch + QStringLiteral("://") + h + QLatin1Char(':') + QString::number(p);
  return Json{{"name", n.toStdString()},     {"host", h.toStdString()}, {"port", p},
              {"scheme", sch.toStdString()}, {"priority", 100},         {"is_active", true},
              {"base_url", base.toStdString()}};
}

void ServerPanel::update_servers(const ServerSnapshotList& snapshots) {
  _rows = snapshots;
  _redraw();
}

void ServerPanel::set_active_base_url(const QString& base_url) {
  _active_base_url = normalize_base(base_url);
  _redraw();
}

std::optional<QString> ServerPanel::selected_base_url() const {
  const int row = table->currentRow();
  if (row < 0 || row >= _rows.size()) return std::nullopt;
  return _rows[row].base_url.trimmed();
}

void ServerPanel::_redraw() {
  try {
    // A redraw must never look like the user picking a row.
    const QSignalBlocker block_table(table);
    const QSignalBlocker block_selection(table->selectionModel());
    const bool light = _theme == QLatin1String("light");
    const QColor active_bg = light ? QColor(0, 0, 0, 18) : QColor(255, 255, 255, 20);
    table->setRowCount(static_cast<int>(_rows.size()));
    for (int r = 0; r < _rows.size(); ++r) {
      const ServerSnapshot& s = _rows[r];
      const QString base = normalize_base(s.base_url);
      const bool active = !base.isEmpty() && !_active_base_url.isEmpty() && base == _active_base_url;
      QString name = s.name.isEmpty() ? QStringLiteral("Server") : s.name;
      if (active) name = QStringLiteral("● ") + name;
      const QString texts[3] = {name, ping_text(s), link_text(s)};
      for (int c = 0; c < 3; ++c) {
        auto* item = new QTableWidgetItem(texts[c]);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (active) {
          QFont f = item->font();
          f.setBold(true);
          item->setFont(f);
          item->setBackground(active_bg);
        }
        table->setItem(r, c, item);
      }
    }
    if (isVisible()) {
      table->resizeRowsToContents();
      _row_heights_stale = false;
    } else {
      _row_heights_stale = true;
    }
  } catch (...) {
  }
}

void ServerPanel::showEvent(QShowEvent* event) {
  if (_row_heights_stale) {
    _row_heights_stale = false;
    try {
      table->resizeRowsToContents();
    } catch (...) {
    }
  }
  QDialog::showEvent(event);
}

void ServerPanel::_apply_icons() {
  const bool light = _theme == QLatin1String("light");
  const QString suffix = light ? QString() : QStringLiteral("_gold");
  btn_add->setIcon(icon_named(QStringLiteral("add") + suffix + QStringLiteral(".svg")));
  btn_refresh->setIcon(icon_named(QStringLiteral("reload") + suffix + QStringLiteral(".svg")));
  btn_save->setIcon(icon_named(QStringLiteral("save") + suffix + QStringLiteral(".svg")));
  btn_cancel->setIcon(icon_named(QStringLiteral("close") + suffix + QStringLiteral(".svg")));
  btn_close->setIcon(icon_named(QStringLiteral("close") + suffix + QStringLiteral(".svg")));
}

void ServerPanel::apply_theme(const QString& theme) {
  try {
    _theme = theme == QLatin1String("light") ? QStringLiteral("light") : QStringLiteral("dark");
    const bool light = _theme == QLatin1String("light");
    const QString bg = light ? QStringLiteral("rgba(255,255,255,245)") : QStringLiteral("rgba(10,13,18,245)");
    const QString border = light ? QStringLiteral("rgba(0,0,0,46)") : QStringLiteral("rgba(255,255,255,46)");
    const QString text = light ? QStringLiteral("#111827") : QStringLiteral("#FFD54A");
    const QString selected = light ? QStringLiteral("rgba(0,0,0,15)") : QStringLiteral("rgba(255,255,255,26)");
    const QString tint = light ? QStringLiteral("0,0,0") : QStringLiteral("255,255,255");
    const QString sheet =
        QStringLiteral(
            "QDialog#serverPanel { background: %1; border: 1px solid %2; border-radius: 10px; }"
            "QLabel { color: %3; background: transparent; }"
            "QLineEdit { color: %3; background: transparent; border: 1px solid %2; border-radius: 8px;"
            " padding: 3px 6px; }"
            "QTableWidget { border: none; background: transparent; color: %3; }"
            "QTableWidget::item { color: %3; padding: 4px 6px; }"
            "QTableWidget::item:selected { background: %4; color: %3; }"
            "QHeaderView::section { background: transparent; border: none; padding: 2px 6px; color: %3; }"
            "QToolButton { background: rgba(%5,15); border: 1px solid rgba(%5,36); border-radius: 10px;"
            " padding: 0px; }"
            "QToolButton:hover { background: rgba(%5,26); }"
            "QToolButton:pressed { background: rgba(%5,20); }")
            .arg(bg, border, text, selected, tint);
    setStyleSheet(sheet);
    _apply_icons();
  } catch (...) {
  }
  _redraw();
}

void ServerPanel::_center_on_parent() {
  try {
    const QSize size = sizeHint().expandedTo(minimumSizeHint());
    const int w = size.width();
    const int h = size.height();
    int x = 100;
    int y = 100;
    QScreen* screen = nullptr;
    QWidget* parent_window = parentWidget() ? parentWidget()->window() : nullptr;
    if (parent_window) {
      const QPoint c = parent_window->frameGeometry().center();
      x = c.x() - w / 2;
      y = c.y() - h / 2;
      screen = QGuiApplication::screenAt(c);
      if (!screen) screen = QGuiApplication::primaryScreen();
    } else {
      screen = QGuiApplication::primaryScreen();
      if (screen) {
        const QPoint c = screen->availableGeometry().center();
        x = c.x() - w / 2;
        y = c.y() - h / 2;
      }
    }
    if (screen) {
      const QRect area = screen->availableGeometry();
      x = std::max(area.left() + 6, std::min(x, area.right() - w - 6));
      y = std::max(area.top() + 6, std::min(y, area.bottom() - h - 6));
    }
    move(x, y);
  } catch (...) {
  }
}

void ServerPanel::_clear_add_form() {
  edit_name->clear();
  edit_host->clear();
  edit_port->clear();
  edit_scheme->setText(QStringLiteral("http"));
}

void ServerPanel::_toggle_add_form() {
  if (add_form->isHidden()) {
    add_form->show();
    edit_name->setFocus();
  } else {
    add_form->hide();
  }
  adjustSize();
  _center_on_parent();
}

void ServerPanel::_save_add_form() {
  if (edit_host->text().trimmed().isEmpty()) return;
  const Json entry = build_entry(edit_name->text(), edit_host->text(), edit_port->text(), edit_scheme->text());
  emit server_add_requested(entry);
  _clear_add_form();
  add_form->hide();
}

void ServerPanel::_cancel_add_form() {
  _clear_add_form();
  add_form->hide();
  adjustSize();
  _center_on_parent();
}

}  // namespace orvanta
