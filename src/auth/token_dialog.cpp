#include "auth/token_dialog.h"

#include <QButtonGroup>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSizePolicy>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

#include "core/app_config.h"
#include "core/general_settings.h"
#include "core/state_store.h"

namespace orvanta::auth {

namespace {

constexpr char STYLE_ERROR[] = "color: #c62828;";
constexpr char STYLE_PROGRESS[] = "color: #0b5394;";
constexpr char STYLE_SAVED[] = "color: #ef6c00; font-weight: bold;";
constexpr int REGION_ID_IR = 1;
constexpr int REGION_ID_OUT = 2;

// A failure of the service rather than of the token.
bool is_service_failure(const VerifyResult& result, const QString& code) {
  if (!result.ok) return true;
  return code.startsWith(QLatin1String("HTTP_")) || code.startsWith(QLatin1String("NETWORK_")) ||
         code == QLatin1String("BAD_RESPONSE") || code == QLatin1String("BASE_URL_MISSING");
}

}  // namespace

// ---- VerifyThread ------------------------------------------------------------------

VerifyThread::VerifyThread(const QString& base_url, const QString& token, const QString& region, QObject* parent)
    : QThread(parent), base_url_(base_url.trimmed()), token_(token.trimmed()), region_(region.trimmed().toLower()) {}

void VerifyThread::run() {
  try {
    const VerifyResult result = verify_token(base_url_, token_, DEFAULT_VERIFY_TIMEOUT_S, region_);
    emit done(result);
  } catch (const std::exception& e) {
    emit failed(QString::fromUtf8(e.what()));
  } catch (...) {
    emit failed(QStringLiteral("unknown error"));
  }
}

// ---- TokenDialog --------------------------------------------------------------------

TokenDialog::TokenDialog(StateStore& store, QWidget* parent, const QString& context, bool allow_show_token)
    : QDialog(parent), store_(store), allow_show_token_(allow_show_token) {
  qRegisterMetaType<VerifyResult>();
  context_ = context.trimmed().toLower();
  if (context_.isEmpty()) context_ = QString::fromLatin1(TOKEN_DIALOG_CONTEXT_STARTUP);

  try {
    initial_token_ = get_desktop_token(store_).trimmed();
  } catch (...) {
    initial_token_.clear();
  }
  try {
    initial_region_ = get_auth_region(store_);
  } catch (...) {
    initial_region_ = QString::fromLatin1(config::REGION_IRAN);
  }

  _build_layout(allow_show_token_);
  _fill_from_store();
  // The region buttons come first in the tab order, but the token is what a
  // user types first.
  token_edit_->setFocus(Qt::OtherFocusReason);
  _center_on_primary_screen();
}

TokenDialog::~TokenDialog() {
  // A running check finishes on its own and frees itself; it is never
  // destroyed here.
  _detach_worker();
}

void TokenDialog::_build_layout(bool allow_show_token) {
  const bool startup = context_ == QLatin1String(TOKEN_DIALOG_CONTEXT_STARTUP);
  setWindowTitle(QStringLiteral("Authentication"));
  setWindowModality(Qt::ApplicationModal);
  setModal(true);
  setLayoutDirection(Qt::LeftToRight);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(18, 16, 18, 16);
  root->setSpacing(10);

  title_label_ = new QLabel(QStringLiteral("Authentication Required"), this);
  QFont title_font = title_label_->font();
  title_font.setPointSize(12);
  title_font.setBold(true);
  title_label_->setFont(title_font);
  root->addWidget(title_label_);

  hint_label_ = new QLabel(QStringLiteral("Enter your Orvanta token to continue.\n"
                                          "You can get your token from the website at /desktop/token/.\n"
                                          "Without a valid token, the app cannot start."),
                           this);
  hint_label_->setWordWrap(true);
  hint_label_->setTextFormat(Qt::PlainText);
  root->addWidget(hint_label_);

  auto* region_row = new QHBoxLayout();
  region_row->setSpacing(14);
  region_row->addWidget(new QLabel(QStringLiteral("Verify against:"), this));
  region_ir_button_ = new QRadioButton(
      QStringLiteral("Iran (%1)").arg(config::preferred_site_host_for_region(QString::fromLatin1(config::REGION_IRAN))),
      this);
  region_out_button_ = new QRadioButton(
      QStringLiteral("Outside Iran (%1)")
          .arg(config::preferred_site_host_for_region(QString::fromLatin1(config::REGION_OUTSIDE))),
      this);
  region_group_ = new QButtonGroup(this);
  region_group_->setExclusive(true);
  region_group_->addButton(region_ir_button_, REGION_ID_IR);
  region_group_->addButton(region_out_button_, REGION_ID_OUT);
  region_row->addWidget(region_ir_button_);
  region_row->addWidget(region_out_button_);
  region_row->addStretch(1);
  root->addLayout(region_row);

  auto* token_row = new QHBoxLayout();
  token_row->setSpacing(8);
  token_edit_ = new QLineEdit(this);
  token_edit_->setEchoMode(QLineEdit::Password);
  token_edit_->setPlaceholderText(QStringLiteral("ORVANTA-\u2026"));
  token_edit_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  token_edit_->setMinimumWidth(560);
  token_edit_->setFont(QFont(QStringLiteral("Consolas"), 11));
  token_row->addWidget(token_edit_);
  if (allow_show_token) {
    eye_button_ = new QToolButton(this);
    eye_button_->setCheckable(true);
    eye_button_->setAutoRaise(true);
    eye_button_->setText(QStringLiteral("\U0001F441"));
    eye_button_->setToolTip(QStringLiteral("Show token"));
    connect(eye_button_, &QToolButton::toggled, this, &TokenDialog::_on_toggle_eye);
    token_row->addWidget(eye_button_);
  }
  root->addLayout(token_row);

  status_label_ = new QLabel(QString(), this);
  status_label_->setWordWrap(true);
  // Reasons come from the site: never read them as rich text.
  status_label_->setTextFormat(Qt::PlainText);
  status_label_->setStyleSheet(QString::fromLatin1(STYLE_ERROR));
  root->addWidget(status_label_);

  auto* button_row = new QHBoxLayout();
  button_row->addStretch(1);
  cancel_button_ = new QPushButton(startup ? QStringLiteral("Exit") : QStringLiteral("Cancel"), this);
  cancel_button_->setAutoDefault(false);
  // "&&" shows as "&"; a single one would turn the next letter into a shortcut.
  confirm_button_ = new QPushButton(startup ? QStringLiteral("Verify && Start") : QStringLiteral("Save"), this);
  confirm_button_->setDefault(true);
  button_row->addWidget(cancel_button_);
  button_row->addWidget(confirm_button_);
  root->addLayout(button_row);

  connect(cancel_button_, &QPushButton::clicked, this, &TokenDialog::reject);
  connect(confirm_button_, &QPushButton::clicked, this, &TokenDialog::_on_submit);
  connect(token_edit_, &QLineEdit::returnPressed, this, &TokenDialog::_on_submit);
}

void TokenDialog::_fill_from_store() {
  if (initial_region_ == QLatin1String(config::REGION_OUTSIDE)) {
    region_out_button_->setChecked(true);
  } else {
    region_ir_button_->setChecked(true);
  }
  if (!initial_token_.isEmpty()) token_edit_->setText(initial_token_);
}

void TokenDialog::_center_on_primary_screen() {
  adjustSize();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void TokenDialog::_set_busy(bool busy) {
  busy_ = busy;
  const bool enabled = !busy;
  confirm_button_->setEnabled(enabled);
  cancel_button_->setEnabled(enabled);
  token_edit_->setEnabled(enabled);
  region_ir_button_->setEnabled(enabled);
  region_out_button_->setEnabled(enabled);
  if (eye_button_) eye_button_->setEnabled(enabled);
}

void TokenDialog::_show_status(const QString& style, const QString& text) {
  status_label_->setStyleSheet(style);
  status_label_->setText(text);
}

bool TokenDialog::verification_running() const { return worker_ && worker_->isRunning(); }

bool TokenDialog::wait_for_verification(unsigned long timeout_ms) {
  if (!worker_) return true;
  return worker_->wait(QDeadlineTimer(static_cast<qint64>(timeout_ms)));
}

void TokenDialog::_detach_worker() {
  // Its result no longer concerns this dialog (a result already queued is
  // dropped by the generation check); the thread still runs to its end.
  ++generation_;
  if (worker_) disconnect(worker_, nullptr, this, nullptr);
}

void TokenDialog::reject() {
  // The token is already stored and the dialog is about to accept.
  if (accepting_) return;
  _detach_worker();
  QDialog::reject();
}

void TokenDialog::_on_submit() {
  if (busy_ || accepting_) return;
  const QString token = token_edit_->text().trimmed();
  if (token.isEmpty()) {
    _show_status(QString::fromLatin1(STYLE_ERROR), QStringLiteral("Please enter your token."));
    return;
  }
  const QString region = region_group_->checkedId() == REGION_ID_OUT ? QString::fromLatin1(config::REGION_OUTSIDE)
                                                                      : QString::fromLatin1(config::REGION_IRAN);
  const QString base = auth_base_url_for_region(region);

  _show_status(QString::fromLatin1(STYLE_PROGRESS), QStringLiteral("Verifying token..."));
  _set_busy(true);

  // No parent: the thread frees itself when it ends, so it is never destroyed
  // while it runs, whatever becomes of the dialog.
  auto* worker = new VerifyThread(base, token, region);
  connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  const quint64 generation = ++generation_;
  connect(
      worker, &VerifyThread::done, this,
      [this, generation, token, region](const VerifyResult& result) {
        if (generation == generation_) _on_verify_done(result, token, region);
      },
      Qt::QueuedConnection);
  connect(
      worker, &VerifyThread::failed, this,
      [this, generation](const QString& error) {
        if (generation == generation_) _on_verify_failed(error);
      },
      Qt::QueuedConnection);
  worker_ = worker;
  worker->start();
}

void TokenDialog::_on_verify_done(const VerifyResult& result, const QString& token, const QString& region) {
  _set_busy(false);
  if (result.valid) {
    try {
      set_desktop_token(store_, token);
    } catch (...) {
    }
    try {
      set_auth_region(store_, region);
    } catch (...) {
    }
    TokenDialogResult value;
    value.token = token.trimmed();
    value.region = region;
    value.changed = value.token != initial_token_.trimmed() || value.region != initial_region_;
    result_ = value;

    if (context_ == QLatin1String(TOKEN_DIALOG_CONTEXT_SETTINGS) && value.changed) {
      _show_status(QString::fromLatin1(STYLE_SAVED),
                   QStringLiteral("Saved. Orvanta will restart to apply authentication changes."));
      _set_busy(true);
      accepting_ = true;
      QTimer::singleShot(TOKEN_DIALOG_SAVED_ACCEPT_MS, this, [this] {
        accepting_ = false;
        accept();
      });
      return;
    }
    accept();
    return;
  }

  QString reason = result.reason.trimmed();
  if (reason.isEmpty()) reason = QStringLiteral("Token is invalid.");
  QString code = result.reason_code.trimmed();
  if (code.isEmpty()) code = QStringLiteral("INVALID");
  const QString head = is_service_failure(result, code) ? QStringLiteral("Verification failed. (")
                                                        : QStringLiteral("Invalid token. (");
  _show_status(QString::fromLatin1(STYLE_ERROR), head + code + QStringLiteral(")\n") + reason);
}

void TokenDialog::_on_verify_failed(const QString& error) {
  _set_busy(false);
  _show_status(QString::fromLatin1(STYLE_ERROR), QStringLiteral("Verification failed.\n") + error);
}

void TokenDialog::_on_toggle_eye(bool checked) {
  token_edit_->setEchoMode(checked ? QLineEdit::Normal : QLineEdit::Password);
  if (eye_button_) eye_button_->setToolTip(checked ? QStringLiteral("Hide token") : QStringLiteral("Show token"));
}

}  // namespace orvanta::auth
