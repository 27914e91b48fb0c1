/*
 * Sets up a main window on a store that already holds the simulator's token, and lets tests fetch
 * public messages, feed them in directly and read the resulting banner.
 */
#include "ui/window/notices_fixture.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

#include "core/general_settings.h"
#include "sim/site_auth.h"
#include "ui/window/window_public_messages.h"
#include "ui/window/window_update_checks.h"
#include "ui/window/worker_registry.h"

namespace orvanta::test {

void NoticesTest::SetUp() {
  store_ = std::make_unique<CandleStore>(env_.store_path());
  // The token is stored before the window is built, so the window finds it from the start.
  set_desktop_token(*store_, token());
  window_ = std::make_unique<MainWindow>(*store_);
  window_->update_checks().stop_check_timer();
}

void NoticesTest::TearDown() {
  if (window_ && window_->isVisible()) window_->close();
  // The window holds a reference to the store, so it has to go first.
  window_.reset();
  if (store_) store_->close();
  store_.reset();
}

QString NoticesTest::token() const { return QString::fromLatin1(sim::DEMO_DESKTOP_TOKEN); }

void NoticesTest::set_message_knobs(const Json& knobs) {
  env_.sim.run([&](sim::SimServer& s) { s.state()["public_messages"] = knobs; });
}

std::vector<sim::SimRequest> NoticesTest::requests_to(const QString& path) {
  std::vector<sim::SimRequest> out;
  for (const auto& r : env_.sim.requests()) {
    if (r.path == path) out.push_back(r);
  }
  return out;
}

bool NoticesTest::fetch_messages() {
  const QString slot = QString::fromLatin1(SLOT_PUBLIC_MSG_THREAD);
  w().public_messages()._check_public_messages();
  // An empty slot right after the check means no fetch began; later, the slot emptying marks its
  // end.
  if (w().workers().slot(slot) == nullptr) return false;
  return QTest::qWaitFor([&] { return w().workers().slot(slot) == nullptr; }, 15000);
}

void NoticesTest::show_banner_with(const QString& text) {
  // Goes straight to the handler, with no request to the simulator.
  w().public_messages()._on_public_messages_fetched(Json::array({Json{{"text", text.toStdString()}}}));
  EXPECT_TRUE(banner_shown());
}

void NoticesTest::run_next_turn() {
  bool fired = false;
  QTimer::singleShot(0, [&fired] { fired = true; });
  EXPECT_TRUE(QTest::qWaitFor([&fired] { return fired; }, 5000));
}

// isHidden() reports the bar's own state, so this also works while the window itself is not shown.
bool NoticesTest::banner_shown() { return !w().public_messages()._pubmsg_bar->isHidden(); }
QString NoticesTest::banner_text() { return w().public_messages()._pubmsg_label->text(); }
Qt::TextFormat NoticesTest::banner_format() { return w().public_messages()._pubmsg_label->textFormat(); }

}  // namespace orvanta::test
