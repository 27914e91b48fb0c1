#include "ui/window/window_public_messages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QVBoxLayout>

#include "ui/window/main_window.h"
#include "ui/window/worker_registry.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

WindowPublicMessages::WindowPublicMessages(MainWindow& window) : WindowFeature(window) {}

void WindowPublicMessages::build_bar() {
  _pubmsg_bar = new QWidget(w._root);
  _pubmsg_bar->setVisible(false);
  _pubmsg_bar->setStyleSheet(QStringLiteral("background:#b10000;"));
  int height = 26;
  guarded([&] {
    const int menu_height = w.menuBar()->sizeHint().height();
    height = menu_height > 0 ? std::max(22, menu_height) : 26;
  });
  _pubmsg_bar->setFixedHeight(height);
  _pubmsg_bar->setMinimumWidth(0);
  _pubmsg_bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

  auto* layout = new QHBoxLayout(_pubmsg_bar);
  layout->setContentsMargins(10, 0, 10, 0);
  layout->setSpacing(10);

  _pubmsg_label = new QLabel(QString(), _pubmsg_bar);
  _pubmsg_label->setStyleSheet(
      QStringLiteral("QLabel{color:#ffffff;} QLabel a{color:#ffffff; text-decoration: underline;}"));
  _pubmsg_label->setMinimumWidth(0);
  _pubmsg_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  _pubmsg_label->setWordWrap(false);
  _pubmsg_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  _pubmsg_label->setTextInteractionFlags(Qt::TextBrowserInteraction);
  _pubmsg_label->setOpenExternalLinks(true);
  layout->addWidget(_pubmsg_label, 1);

  w._root_layout->insertWidget(0, _pubmsg_bar, 0);
  w.workers().set_slot(QString::fromLatin1(SLOT_PUBLIC_MSG_THREAD), nullptr);
}

void WindowPublicMessages::_check_public_messages() {}

}  // namespace orvanta
