// A trading password that an earlier version kept in the clear is sealed by
// one start of the window, and no byte of it is left in the database file
// or its WAL once the program has closed.

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include "core/general_settings.h"
#include "core/secret_sealer.h"
#include "sim/site_auth.h"
#include "storage/candle_store.h"
#include "ui/window/main_window.h"
#include "ui/window/sim_window_fixture.h"
#include "ui/window/window_update_checks.h"

namespace orvanta::test {
namespace {

const QByteArray PLAIN_PASSWORD = "Start-Plain-Pw-9902";

TEST(LegacyPasswordStart, OneStartSealsItAndACloseLeavesNoPlainByte) {
  SimWindowEnv env;
  const QString path = env.store_path();
  const QString cache = QStringLiteral(
                            R"([{"id": 9, "display_name": "Legacy", "account_number": "7001", "server_name": "S", )"
                            R"("password": "%1", "proxy_host": "127.0.0.1", "proxy_port": 9100}])")
                            .arg(QString::fromLatin1(PLAIN_PASSWORD));
  {
    CandleStore store(path);
    set_desktop_token(store, QString::fromLatin1(sim::DEMO_DESKTOP_TOKEN));
    store.set_state(CandleStore::STATE_KEY_REMOTE_ACCOUNTS_CACHE, cache);
    store.close();
  }
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(f.readAll().contains(PLAIN_PASSWORD)) << "the scan would not see it";
  }

  auto store = std::make_unique<CandleStore>(path);
  {
    MainWindow window(*store);
    window.update_checks().stop_check_timer();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return !store->get_state(CandleStore::STATE_KEY_REMOTE_ACCOUNTS_CACHE)
                      .contains(QString::fromLatin1(PLAIN_PASSWORD));
        },
        5000))
        << "the start left the password in the clear";
    const QString at_rest = store->get_state(CandleStore::STATE_KEY_REMOTE_ACCOUNTS_CACHE);
    EXPECT_TRUE(at_rest.contains(QLatin1String(SecretSealer::SEALED_MARKER)));
    const auto item = store->get_remote_account_cache(9);
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ((*item)["password"], PLAIN_PASSWORD.toStdString());
    window.close();
  }
  store->close();
  store.reset();

  for (const char* suffix : {"", "-wal"}) {
    SCOPED_TRACE(suffix);
    QFile f(path + QLatin1String(suffix));
    if (!f.open(QIODevice::ReadOnly)) continue;  // no WAL left: nothing in it
    EXPECT_FALSE(f.readAll().contains(PLAIN_PASSWORD)) << "a plain byte of the password is still in the file";
  }
}

}  // namespace
}  // namespace orvanta::test
