/*
 * Collects a title and a text, checks them on the UI thread and hands copies to a worker thread
 * that does the blocking request. The worker's signals come back queued, and a generation number
 * decides whether a result still belongs to the current send. Success closes the dialog; failure
 * enables the buttons again with the typed text in place.
 */
#include "auth/bug_report_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

#include "auth/bug_report_thread.h"
#include "auth/token_auth.h"
#include "core/general_settings.h"
#include "core/prompt.h"
#include "core/state_store.h"

namespace orvanta::auth {

namespace {

const QString TITLE = QStringLiteral("Bug Report");

// Counts a surrogate pair as one and a lone surrogate as one: a letter and an emoji outside the
// basic plane are 3 QChars but 2 code points.
qsizetype code_point_count(const QString& text) {
  qsizetype count = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
    ++count;
  }
  return count;
}

}  // namespace

BugReportDialog::BugReportDialog(StateStore& store, QWidget* parent) : QDialog(parent), store_(store) {
  setWindowTitle(TITLE);
  setWindowModality(Qt::WindowModal);
  resize(720, 560);
  setMinimumSize(640, 480);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(10);

  hint_label_ = new QLabel(QStringLiteral("Describe the issue (token is used to identify you):"), this);
  hint_label_->setWordWrap(true);
  layout->addWidget(hint_label_);

  title_edit_ = new QLineEdit(this);
  title_edit_->setLayoutDirection(Qt::RightToLeft);
  title_edit_->setAlignment(Qt::AlignRight);
  title_edit_->setPlaceholderText(QStringLiteral("Title"));
  layout->addWidget(title_edit_);

  text_edit_ = new QPlainTextEdit(this);
  text_edit_->setLayoutDirection(Qt::RightToLeft);
  QTextOption option = text_edit_->document()->defaultTextOption();
  option.setAlignment(Qt::AlignRight);
  // QPlainTextEdit has no alignment setter of its own, so the alignment goes through the
  // document's default option.
  text_edit_->document()->setDefaultTextOption(option);
  text_edit_->setPlaceholderText(QStringLiteral("Details (max ~5000 chars recommended)"));
  text_edit_->setMinimumHeight(340);
  layout->addWidget(text_edit_, 1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  cancel_button_ = new QPushButton(QStringLiteral("Cancel"), this);
  send_button_ = new QPushButton(QStringLiteral("Send"), this);
  send_button_->setDefault(true);
  buttons->addWidget(cancel_button_);
  buttons->addWidget(send_button_);
  layout->addLayout(buttons);

  connect(cancel_button_, &QPushButton::clicked, this, &BugReportDialog::reject);
  connect(send_button_, &QPushButton::clicked, this, &BugReportDialog::_on_send);
}

BugReportDialog::~BugReportDialog() {
  ++generation_;
  // The worker is neither stopped nor waited for; only its links to this dialog are cut.
  if (worker_) disconnect(worker_, nullptr, this, nullptr);
}

void BugReportDialog::reject() {
  // A report on its way finishes on its own objects; nothing comes back here.
  ++generation_;
  // Cuts only the connections to this dialog. The worker's own link from finished to deleteLater
  // stays, so it still frees itself.
  if (worker_) disconnect(worker_, nullptr, this, nullptr);
  QDialog::reject();
}

// The disabled Send button also serves as the mark that a report is on its way, which _on_send()
// checks.
void BugReportDialog::_set_sending(bool sending) {
  send_button_->setEnabled(!sending);
  cancel_button_->setEnabled(!sending);
}

void BugReportDialog::_on_send() {
  // This is a public slot, so it can be called without a click; a second call during a send ends
  // here.
  if (!send_button_->isEnabled()) return;
  BugReportPayload payload{title_edit_->text().trimmed(), text_edit_->toPlainText().trimmed()};
  if (payload.title.isEmpty() || payload.text.isEmpty()) {
    prompt().warning(this, TITLE, QStringLiteral("Both title and text are required."));
    return;
  }
  // Measured after trimming: 5000 code points pass, 5001 are refused.
  if (code_point_count(payload.text) > BUG_REPORT_MAX_TEXT_CODE_POINTS) {
    prompt().warning(this, TITLE, QStringLiteral("Text is too long (max 5000 characters)."));
    return;
  }
  QString token;
  try {
    token = get_desktop_token(store_).trimmed();
  } catch (...) {
    token.clear();
  }
  if (token.isEmpty()) {
    prompt().warning(this, TITLE, QStringLiteral("Token is missing. Please restart the app and login again."));
    return;
  }
  QString base;
  try {
    base = get_auth_base_url(&store_);
  } catch (...) {
    // An empty base is not refused here; send_bug_report() turns it into a failure that comes back
    // through _on_failed().
    base.clear();
  }

  // Comes after the last early return, so a refused form keeps its buttons enabled.
  _set_sending(true);
  // No parent: the thread frees itself when it ends, so it is never
  // destroyed while it runs, whatever becomes of the dialog.
  auto* worker = new BugReportThread(base, token, payload);
  connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  // Each lambda keeps the number of its own send. If a send gets 1 and closing the dialog makes it
  // 2, a result already queued with 1 is ignored.
  const quint64 generation = ++generation_;
  // Queued with the dialog as receiver, the lambda runs on the dialog's thread, where widgets may
  // be touched.
  connect(
      worker, &BugReportThread::ok, this,
      [this, generation](const QString& message) {
        if (generation == generation_) _on_ok(message);
      },
      Qt::QueuedConnection);
  connect(
      worker, &BugReportThread::failed, this,
      [this, generation](const QString& message) {
        if (generation == generation_) _on_failed(message);
      },
      Qt::QueuedConnection);
  worker_ = worker;
  // Started after the connections are made, so even an immediate failure reaches the dialog.
  worker->start();
}

void BugReportDialog::_on_ok(const QString& message) {
  prompt().information(this, TITLE, message);
  accept();
}

void BugReportDialog::_on_failed(const QString& message) {
  // Enabled before the warning, so that the user can correct the form and send again.
  _set_sending(false);
  prompt().warning(this, TITLE, message);
}

}  // namespace orvanta::auth
