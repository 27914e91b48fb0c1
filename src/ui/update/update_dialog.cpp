#include "ui/update/update_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "auth/token_auth.h"
#include "core/app_config.h"
#include "core/general_settings.h"
#include "core/prompt.h"
#include "update/update_manager.h"
#include "update/update_thread.h"
#include "update/update_transport.h"

namespace orvanta {

namespace {

const char kTitle[] = "Update";
const char kScrollStyle[] =
    "QScrollArea { border: none; background: transparent; }"
    "QScrollBar:vertical { width: 10px; margin: 2px; background: transparent; border: none; }"
    "QScrollBar::handle:vertical { min-height: 24px; border-radius: 5px; background: rgba(128, 128, 128, 150); }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; width: 0px; border: none; }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }";

QString text_of(const Json& entry, const char* key) {
  const auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return QString();
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  return QString::fromStdString(json_compact(*it));
}

int available_height() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry().height() : 0;
}

QLabel* plain_label(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

UpdateDialog::UpdateDialog(StateStore* store, QWidget* parent)
    : QDialog(parent), store_(store), manager_(new update::UpdateManager(this)) {
  quit_ = [] { QCoreApplication::quit(); };
  details_runner_ = [](QDialog& d) { d.exec(); };
  _build_layout();

  connect(manager_, &update::UpdateManager::status, this, &UpdateDialog::_on_status);
  connect(manager_, &update::UpdateManager::progress, this, &UpdateDialog::_on_progress);
  connect(manager_, &update::UpdateManager::checked, this, &UpdateDialog::_on_checked);
  connect(manager_, &update::UpdateManager::failed, this, &UpdateDialog::_on_failed);
  connect(manager_, &update::UpdateManager::staged, this, &UpdateDialog::_on_staged);

  if (store_) {
    QString base = auth::get_auth_base_url(store_).trimmed();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    if (!base.isEmpty()) manager_->set_manifest_url(base + QStringLiteral("/updates/latest.json"));
    QString token;
    try {
      token = get_desktop_token(*store_);
    } catch (...) {
    }
    manager_->set_user_token(token);
  }
  _on_check();
}

UpdateDialog::~UpdateDialog() { manager_->shutdown(UPDATE_DIALOG_SHUTDOWN_MS); }

void UpdateDialog::_build_layout() {
  setWindowTitle(QString::fromLatin1(kTitle));
  setModal(true);
  resize(560, 280);

  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(10);

  current_label_ = plain_label(QStringLiteral("Current version: %1").arg(config::get_current_version()), this);
  latest_label_ = plain_label(QStringLiteral("Latest version: -"), this);

  notes_area_ = new QScrollArea(this);
  notes_area_->setFrameShape(QFrame::NoFrame);
  notes_area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  notes_area_->setWidgetResizable(true);
  notes_area_->setStyleSheet(QString::fromLatin1(kScrollStyle));
  notes_label_ = plain_label(QString(), notes_area_);
  notes_label_->setWordWrap(true);
  notes_label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  notes_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  notes_area_->setWidget(notes_label_);
  const int screen_height = available_height();
  notes_area_->setMaximumHeight(screen_height > 0 ? std::clamp(static_cast<int>(screen_height * 0.28), 140, 260) : 200);
  notes_area_->hide();

  status_label_ = plain_label(QStringLiteral("Status: idle"), this);
  status_label_->setWordWrap(true);

  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setValue(0);

  check_button_ = new QPushButton(QStringLiteral("Check"), this);
  detail_button_ = new QPushButton(QStringLiteral("Update Detail"), this);
  detail_button_->setEnabled(false);
  update_button_ = new QPushButton(QStringLiteral("Update"), this);
  update_button_->setEnabled(false);
  close_button_ = new QPushButton(QStringLiteral("Close"), this);
  for (QPushButton* b : {check_button_, detail_button_, update_button_, close_button_}) b->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(check_button_);
  buttons->addWidget(detail_button_);
  buttons->addWidget(update_button_);
  buttons->addStretch(1);
  buttons->addWidget(close_button_);

  layout->addWidget(current_label_);
  layout->addWidget(latest_label_);
  layout->addWidget(notes_area_);
  layout->addWidget(status_label_);
  layout->addWidget(progress_);
  layout->addLayout(buttons);

  connect(check_button_, &QPushButton::clicked, this, &UpdateDialog::_on_check);
  connect(update_button_, &QPushButton::clicked, this, &UpdateDialog::_on_update);
  connect(detail_button_, &QPushButton::clicked, this, &UpdateDialog::_on_update_detail);
  connect(close_button_, &QPushButton::clicked, this, &UpdateDialog::close);
}

void UpdateDialog::_lock(bool busy) {
  check_button_->setEnabled(!busy);
  close_button_->setEnabled(!busy);
  update_button_->setEnabled(!busy && info_ && info_->available);
  detail_button_->setEnabled(!busy && info_ && !info_->history_url.isEmpty());
  if (busy) progress_->setRange(0, 0);
}

void UpdateDialog::_on_check() {
  _lock(true);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  manager_->check();
}

void UpdateDialog::_on_update() {
  if (!info_ || !info_->available) return;
  _lock(true);
  manager_->download_and_stage(info_);
}

void UpdateDialog::_on_status(const QString& text) { status_label_->setText(QStringLiteral("Status: ") + text); }

void UpdateDialog::_on_progress(qint64 downloaded, qint64 total) {
  if (total <= 0) {
    progress_->setRange(0, 0);
    return;
  }
  progress_->setRange(0, 100);
  progress_->setValue(static_cast<int>(std::clamp<qint64>(downloaded * 100 / total, 0, 100)));
}

void UpdateDialog::_on_checked(const update::UpdateInfo& info) {
  info_ = info;
  _lock(false);
  current_label_->setText(QStringLiteral("Current version: %1").arg(info.current_version));
  latest_label_->setText(QStringLiteral("Latest version: %1").arg(info.latest_version));
  if (!info.notes.isEmpty()) {
    notes_label_->setText(QStringLiteral("Notes:\n") + info.notes);
    notes_area_->show();
  } else {
    notes_label_->clear();
    notes_area_->hide();
  }
  status_label_->setText(info.available ? QStringLiteral("Status: new update available (%1)").arg(info.kind)
                                        : QStringLiteral("Status: up to date"));
}

void UpdateDialog::_on_failed(const QString& error) {
  _lock(false);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  prompt().warning(this, QString::fromLatin1(kTitle), error);
}

void UpdateDialog::_on_staged(const QString& stage_dir, const QString& version) {
  _lock(false);
  progress_->setRange(0, 100);
  progress_->setValue(100);
  prompt().information(this, QString::fromLatin1(kTitle),
                       QStringLiteral("Update downloaded. The app will close now and restart after a moment."));
  update::UpdateInfo info = info_.value_or(update::UpdateInfo{});
  if (!info_) info.latest_version = version;
  QString error;
  bool started = false;
  try {
    started = manager_->apply_update_and_restart(stage_dir, info, &error);
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  } catch (...) {
    error = QStringLiteral("Could not start the updater process.");
  }
  if (!error.isEmpty()) {
    prompt().warning(this, QString::fromLatin1(kTitle), error);
    return;
  }
  if (!started) {
    prompt().warning(this, QString::fromLatin1(kTitle),
                     QStringLiteral("Could not start the updater process. Please check permissions and try again."));
    return;
  }
  if (quit_) quit_();
}

QString UpdateDialog::format_update_history(const Json& reply) {
  std::vector<Json> entries;
  if (reply.is_object()) {
    for (const char* key : {"items", "updates", "results"}) {
      const auto it = reply.find(key);
      if (it == reply.end() || it->is_null()) continue;
      if (it->is_array()) {
        for (const Json& e : *it) {
          if (e.is_object()) entries.push_back(e);
        }
      }
      break;
    }
  }
  if (entries.empty()) return QStringLiteral("No updates");
  std::stable_sort(entries.begin(), entries.end(), [](const Json& a, const Json& b) {
    return text_of(a, "update_time") > text_of(b, "update_time");
  });
  QStringList blocks;
  for (const Json& e : entries) {
    QString block = QStringLiteral("Version: %1   Time: %2   Debug: %3")
                        .arg(text_of(e, "version"), text_of(e, "update_time"), text_of(e, "debug_count"));
    const QString kind = text_of(e, "kind");
    if (!kind.isEmpty()) block += QStringLiteral("   Kind: ") + kind;
    const QString url = text_of(e, "url");
    if (!url.isEmpty()) block += QStringLiteral("\nURL: ") + url;
    QString description = text_of(e, "notes");
    if (description.isEmpty()) description = text_of(e, "text");
    block += QLatin1Char('\n') + description;
    blocks << block;
  }
  return blocks.join(QStringLiteral("\n\n"));
}

void UpdateDialog::_on_update_detail() {
  if (!info_ || info_->history_url.isEmpty()) return;
  QString token;
  if (store_) {
    try {
      token = get_desktop_token(*store_);
    } catch (...) {
    }
  }
  QString error;
  const auto reply = update::_fetch_json(info_->history_url, token, update::HISTORY_TIMEOUT_S, &error);
  if (!reply) {
    prompt().warning(this, QStringLiteral("Update Detail"), error);
    return;
  }
  _show_details(format_update_history(*reply));
}

void UpdateDialog::_show_details(const QString& text) {
  QDialog details(this);
  details.setWindowTitle(QStringLiteral("Update Details"));
  details.setModal(true);
  details.resize(720, 520);
  const int screen_height = available_height();
  if (screen_height > 0) details.setMaximumHeight(static_cast<int>(screen_height * 0.9));

  auto* layout = new QVBoxLayout(&details);
  auto* area = new QScrollArea(&details);
  area->setObjectName(QStringLiteral("update_details_area"));
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidgetResizable(true);
  area->setStyleSheet(QString::fromLatin1(kScrollStyle));
  area->setMaximumHeight(screen_height > 0 ? static_cast<int>(screen_height * 0.7) : 520);
  auto* holder = new QWidget(area);
  auto* holder_layout = new QVBoxLayout(holder);
  holder_layout->setContentsMargins(8, 8, 8, 8);
  auto* label = plain_label(text, holder);
  label->setObjectName(QStringLiteral("update_details_text"));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  holder_layout->addWidget(label);
  area->setWidget(holder);
  auto* close = new QPushButton(QStringLiteral("Close"), &details);
  connect(close, &QPushButton::clicked, &details, &QDialog::accept);
  layout->addWidget(area);
  layout->addWidget(close);
  details_runner_(details);
}

void UpdateDialog::done(int result) {
  manager_->shutdown(UPDATE_DIALOG_SHUTDOWN_MS);
  QDialog::done(result);
}

void UpdateDialog::closeEvent(QCloseEvent* event) {
  manager_->shutdown(UPDATE_DIALOG_SHUTDOWN_MS);
  QDialog::closeEvent(event);
}

}  // namespace orvanta
