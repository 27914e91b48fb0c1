#include "ui/trading/trade_tools_report_dialog.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "core/prompt.h"
#include "ui/trading/trade_tools_report.h"
#include "widgets/url_opener.h"

namespace orvanta {

namespace {
const QString kTitle = QStringLiteral("trade-tools-report");
}

TradeToolsReportDialog::TradeToolsReportDialog(QString db_path, Json context, QWidget* parent)
    : QDialog(parent), db_path_(std::move(db_path)), context_(std::move(context)) {
  setWindowTitle(kTitle);
  setWindowModality(Qt::WindowModal);
  resize(420, 170);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(14, 14, 14, 14);
  root->setSpacing(10);
  label = new QLabel(QStringLiteral("Create a local trading diagnostics file. Nothing is sent automatically."));
  label->setWordWrap(true);
  root->addWidget(label);
  bar = new QProgressBar;
  bar->setRange(0, 100);
  bar->setValue(0);
  root->addWidget(bar);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  cancel_button = new QPushButton(QStringLiteral("Cancel"));
  collect_button = new QPushButton(QStringLiteral("Collect Trade Bugs"));
  collect_button->setDefault(true);
  row->addWidget(cancel_button);
  row->addWidget(collect_button);
  root->addLayout(row);
  connect(cancel_button, &QPushButton::clicked, this, &TradeToolsReportDialog::reject);
  connect(collect_button, &QPushButton::clicked, this, &TradeToolsReportDialog::_collect);
}

TradeToolsReportDialog::~TradeToolsReportDialog() {
  if (thread_) {
    thread_->wait();
    delete thread_;
  }
}

bool TradeToolsReportDialog::collecting() const { return running_; }

void TradeToolsReportDialog::_collect() {
  if (thread_) return;
  cancel_button->setEnabled(false);
  collect_button->setEnabled(false);
  bar->setValue(3);
  label->setText(QStringLiteral("Starting..."));
  running_ = true;
  thread_ = new TradeToolsReportThread(db_path_, context_);
  connect(thread_, &TradeToolsReportThread::progress, this, &TradeToolsReportDialog::on_progress, Qt::QueuedConnection);
  connect(thread_, &TradeToolsReportThread::ok, this, &TradeToolsReportDialog::on_ok, Qt::QueuedConnection);
  connect(thread_, &TradeToolsReportThread::failed, this, &TradeToolsReportDialog::on_failed, Qt::QueuedConnection);
  thread_->start();
}

void TradeToolsReportDialog::on_progress(int percent, const QString& text) {
  bar->setValue(std::clamp(percent, 0, 100));
  if (!text.isEmpty()) label->setText(text);
}

void TradeToolsReportDialog::on_ok(const QString& path) {
  running_ = false;
  const QString absolute = QFileInfo(path).absoluteFilePath();
  try {
    open_url(QUrl::fromLocalFile(QFileInfo(absolute).absolutePath()));
  } catch (...) {
    // Opening the folder is a courtesy; the box names the file anyway.
  }
  prompt().information(this, kTitle,
                       QStringLiteral("Report file created.\n\n%1\n\nSend this file to support.").arg(absolute));
  accept();
}

void TradeToolsReportDialog::on_failed(const QString& text) {
  running_ = false;
  forget_thread();
  cancel_button->setEnabled(true);
  collect_button->setEnabled(true);
  label->setText(QStringLiteral("Failed."));
  prompt().warning(this, kTitle, text.isEmpty() ? QStringLiteral("Report failed.") : text);
}

void TradeToolsReportDialog::forget_thread() {
  if (!thread_) return;
  thread_->wait();
  thread_->deleteLater();
  thread_ = nullptr;
}

void TradeToolsReportDialog::reject() {
  if (running_) return;
  QDialog::reject();
}

void TradeToolsReportDialog::closeEvent(QCloseEvent* event) {
  if (running_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace orvanta
