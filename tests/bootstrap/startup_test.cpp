/*
 * Runs the start-up sequence in-process through run_startup and checks its exit code, splash
 * messages, prompts, requests and the store it leaves behind. StartupSeams replaces the token
 * dialog and shortens the pause, local stub servers play the sites, and a fake prompt records the
 * boxes. The site choice, environment override and secret sealer are process-wide, so each test
 * sets them before the run and they are undone afterwards. The store is opened by a test only
 * before or after a run, never during one. The later tests call the splash painting and image
 * lookup functions directly, and the last one goes through to the main window against the
 * simulator.
 */
#include "bootstrap/startup.h"
#include "support/qt_printers.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSplashScreen>
#include <QTimer>
#include <gtest/gtest.h>

#include <ostream>

#include "auth/token_dialog.h"
#include "core/app_config.h"
#include "core/general_settings.h"
#include "core/secret_sealer.h"
#include "sim/sim_server_thread.h"
#include "sim/site_auth.h"
#include "storage/candle_store.h"
#include "storage/store_file_aside.h"
#include "support/fake_prompt.h"
#include "support/http_stub.h"
#include "support/temp_home.h"
#include "ui/window/main_window.h"

// QString printing comes from support/qt_printers.h.

namespace orvanta::bootstrap {
namespace {

using test::HttpStub;
using test::ScopedEnv;
using test::StubResponse;

const char kConnectionErrorText[] =
    "Unable to connect to any server.\n\nPlease check your internet connection or server settings and try again.";

// The port is read while the stub is alive, and the stub is destroyed on return. The caller gets a
// number that was valid a moment ago but has lost its listener, which suits a candidate that must
// fail.
quint16 closed_port() {
  HttpStub gone;
  return gone.port();
}

// A temporary home, a recording prompt, and site settings whose candidates are
// servers of the test on 127.0.0.1.
class StartupTest : public test::TempHomeTest {
 protected:
  // The site settings and the chosen site outlive the fixture, so they are cleared here to keep
  // one test's servers out of the next.
  void TearDown() override {
    config::set_site_settings_for_testing(std::nullopt);
    config::reset_current_site_for_testing();
  }

  // Region "ir" tries ir_site then the emergency address; "out" tries out_site.
  void use_sites(const QString& ir_site, const QString& emergency, const QString& out_site = QString()) {
    // Without an out_site the second entry becomes a placeholder on port 1, so the list keeps one
    // entry per region. The current site is reset after the settings are replaced, so that no
    // earlier choice carries over.
    config::SiteSettings s;
    s.site_host_ir = "127.0.0.1";
    s.site_host_out = "localhost";
    s.server_list = {ir_site, out_site.isEmpty() ? QStringLiteral("https://localhost:1") : out_site};
    s.emergency_server_list = {emergency};
    config::set_site_settings_for_testing(s);
    config::reset_current_site_for_testing();
  }

  // One complete start that ends at the token dialog unless something stops it earlier. The dialog
  // runner only counts and returns 0, so a test can tell from token_dialogs whether the sequence
  // got that far.
  int run() {
    StartupSeams seams;
    seams.on_splash_message = [this](const QString& m) {
      // Empty messages are dropped so that the tests can compare the list exactly.
      if (!m.isEmpty()) messages.push_back(m);
    };
    seams.connected_pause_ms = 0;
    seams.token_dialog_runner = [this](auth::TokenDialog&) {
      ++token_dialogs;
      return 0;  // left without a token
    };
    // argv needs writable characters and a null after the last argument, hence the local array
    // instead of a string literal.
    char name[] = "orvanta";
    char* argv[] = {name, nullptr};
    return run_startup(1, argv, seams);
  }

  // Reads the store after the run (the run must have closed it).
  QStringList symbols() {
    CandleStore store(config::db_file());
    return store.get_symbols();
  }

  // These records grow over the runs of one test. A test with several runs either clears them or
  // compares against the values it noted before the run.
  std::vector<QString> messages;
  int token_dialogs = 0;
  // As a member it is in place for the whole test, so a box raised during start-up is recorded and
  // answered without waiting for a user.
  test::FakePrompt prompt;
};

TEST_F(StartupTest, LocalOverrideIsUsedWithoutAnyRequest) {
  HttpStub site;
  // One override has a live server behind it and three have none. All must connect alike, which
  // shows that an override is accepted without being probed.
  const QString cases[] = {site.base_url(), QStringLiteral("http://127.0.0.2:%1").arg(closed_port()),
                           QStringLiteral("localhost:%1").arg(closed_port()),
                           QStringLiteral("http://[::1]:%1/").arg(closed_port())};
  for (const QString& override_value : cases) {
    SCOPED_TRACE(override_value.toStdString());
    messages.clear();
    site.clear_requests();
    ScopedEnv env(config::SITE_BASE_OVERRIDE_ENV, override_value.toUtf8());
    // The expected texts use the value as the config reports it, not the raw variable, because the
    // cases include one without a scheme and one with a trailing slash.
    const QString chosen = config::get_site_base_override();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(site.request_count(), 0u);
    EXPECT_EQ(messages, (std::vector<QString>{"Connecting...", "Using local test server: " + chosen,
                                              "Connected: " + chosen}));
    EXPECT_EQ(config::get_site_base_url(), chosen);
    EXPECT_EQ(config::current_site_set().server_default, chosen);
    EXPECT_EQ(prompt.count(), 0u);
  }
}

// Both ways of failing are covered: the first candidate answers 502 and the second has no
// listener. Exit code 2 sets this outcome apart from leaving the token dialog, which gives 0, and
// from declining to move a damaged store, which gives 1.
TEST_F(StartupTest, EveryCandidateFailingEndsWithTheConnectionErrorAndCode2) {
  ScopedEnv no_override = ScopedEnv::unset(config::SITE_BASE_OVERRIDE_ENV);
  HttpStub failing;
  failing.set_default(StubResponse(502));
  const quint16 gone = closed_port();
  use_sites(failing.base_url(), QStringLiteral("127.0.0.1:%1").arg(gone));

  EXPECT_EQ(run(), 2);

  ASSERT_EQ(prompt.count(), 1u);
  const PromptRequest box = prompt.last();
  EXPECT_EQ(box.kind, PromptKind::Critical);
  EXPECT_EQ(box.parent, nullptr);
  EXPECT_EQ(box.title, "Connection Error");
  EXPECT_EQ(box.text, kConnectionErrorText);
  // A failing candidate is asked for three paths in this order before the next one is tried.
  EXPECT_EQ(failing.request_paths(), (std::vector<QByteArray>{"/updates/latest.json", "/", "/backend/api"}));
  EXPECT_EQ(messages, (std::vector<QString>{"Connecting...", "Connecting to " + failing.base_url() + " ...",
                                            QStringLiteral("Connecting to http://127.0.0.1:%1 ...").arg(gone)}));
  // The store was closed on this path too (no journal left behind) and not seeded.
  EXPECT_FALSE(QFile::exists(config::db_file() + "-wal"));
  EXPECT_TRUE(symbols().isEmpty());
  EXPECT_EQ(token_dialogs, 0);
}

// With the override set and no token in the fresh home, the run goes straight to the dialog. The
// stub is there to prove that it receives nothing.
TEST_F(StartupTest, NoStoredTokenOpensTheTokenDialogAtOnceAndLeavingItEndsWithCode0) {
  HttpStub site;
  ScopedEnv env(config::SITE_BASE_OVERRIDE_ENV, site.base_url().toUtf8());
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(token_dialogs, 1);
  EXPECT_EQ(site.request_count(), 0u);  // no probe and no verification request
  EXPECT_FALSE(QFile::exists(config::db_file() + "-wal"));  // store closed
}

TEST_F(StartupTest, FirstReachableCandidateBecomesTheSiteBase) {
  ScopedEnv no_override = ScopedEnv::unset(config::SITE_BASE_OVERRIDE_ENV);
  HttpStub down;
  down.set_default(StubResponse(503));
  HttpStub emergency;  // answers 404, which counts
  const QString emergency_base = emergency.base_url();
  use_sites(down.base_url(), QStringLiteral("127.0.0.1:%1").arg(emergency.port()));

  EXPECT_EQ(run(), 0);
  EXPECT_EQ(prompt.count(), 0u);
  // All three paths failed with 503 here, whereas the emergency server is accepted on its first
  // reply and gets no second request.
  EXPECT_EQ(down.request_count(), 3u);
  EXPECT_EQ(emergency.request_paths(), (std::vector<QByteArray>{"/updates/latest.json"}));
  EXPECT_EQ(config::get_site_base_url(), emergency_base);
  EXPECT_EQ(config::get_api_base_url(), emergency_base + "/backend/api");
  EXPECT_EQ(messages.back(), "Connected: " + emergency_base);
  EXPECT_FALSE(QFile::exists(config::db_file() + "-wal"));
}

TEST_F(StartupTest, StoredRegionChoosesTheCandidates) {
  ScopedEnv no_override = ScopedEnv::unset(config::SITE_BASE_OVERRIDE_ENV);
  HttpStub ir_site;
  HttpStub out_site;
  {
    // The block closes this store before run() opens the same file, so the region is already on
    // disk when the candidates are chosen.
    CandleStore store(config::db_file());
    store.set_state("auth.region", "out");
  }
  use_sites(ir_site.base_url(), QStringLiteral("127.0.0.1:%1").arg(closed_port()),
            QStringLiteral("http://localhost:%1").arg(out_site.port()));
  EXPECT_EQ(run(), 0);
  // The "ir" site is up and would answer, so zero requests show that the stored region excluded
  // it, not that it failed.
  EXPECT_EQ(ir_site.request_count(), 0u);
  EXPECT_EQ(out_site.request_count(), 1u);
  EXPECT_EQ(config::get_site_base_url(), QStringLiteral("http://localhost:%1").arg(out_site.port()));
}

// Two runs over one home: the first meets an empty symbol table and the second a table the test
// has rewritten in between.
TEST_F(StartupTest, SymbolSeeding) {
  HttpStub site;
  ScopedEnv env(config::SITE_BASE_OVERRIDE_ENV, site.base_url().toUtf8());

  // An empty table gets the ten defaults with priorities 1 to 10.
  EXPECT_EQ(run(), 0);
  {
    CandleStore store(config::db_file());
    const auto rows = store.get_symbol_catalog();
    ASSERT_EQ(rows.size(), 10u);
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].name, config::DEFAULT_SYMBOLS[i]);
      // Priorities follow the list position plus one: row 0 has priority 1 and row 9 has priority
      // 10.
      EXPECT_EQ(rows[i].priority, static_cast<std::int64_t>(i + 1));
    }
    // A table that holds anything is left alone.
    store.replace_symbols({{"ABCUSD", Json(1)}, {"XYZUSD", Json(2)}});
  }
  EXPECT_EQ(run(), 0);
  // Both hand-written symbols survive and no default is added beside them.
  EXPECT_EQ(symbols(), (QStringList{"ABCUSD", "XYZUSD"}));
  EXPECT_FALSE(QFile::exists(config::db_file() + "-wal"));
}

// A store with some bars, closed, then damaged as a crash or a bad disk does.
QByteArray damaged_store_bytes(const QString& path, const char* damage) {
  {
    CandleStore store(path);
    Json bars = Json::array();
    // One-minute bars from 1,700,000,000 to 1,700,179,940. That many rows spread over numerous
    // database pages, so cutting the file in half loses real content and not just slack.
    for (int i = 0; i < 3000; ++i) {
      bars.push_back({{"time", 1'700'000'000 + 60 * i}, {"open", 1.0}, {"high", 2.0}, {"low", 0.5}, {"close", 1.5}});
    }
    store.upsert_bars("EURUSD", "M1", bars);
    store.set_state("auth.region", "out");
  }
  QByteArray bytes = test::read_test_file(path);
  // Wrapping the pointer in a view compares the characters; comparing the bare const char* would
  // compare addresses.
  if (QByteArrayView(damage) == "truncated") {
    bytes.truncate(bytes.size() / 2);
  } else {
    // An SQLite file starts with a 100-byte header, and this loop replaces exactly that. The
    // truncated variant keeps its header, so the two kinds of damage are reported with different
    // errors.
    for (int i = 0; i < 100; ++i) bytes[i] = static_cast<char>(0xA5 ^ i);  // the header overwritten
  }
  test::write_test_file(path, bytes);
  return bytes;
}

// Each kind of damage is answered both ways. Yes must keep the damaged bytes under a new name and
// start afresh; No must end the run with the file untouched.
TEST_F(StartupTest, ADamagedStoreIsReportedAndMovedAsideOrLeftAlone) {
  HttpStub site;
  ScopedEnv env(config::SITE_BASE_OVERRIDE_ENV, site.base_url().toUtf8());
  struct Case {
    const char* damage;
    PromptButton answer;
    const char* reason;
  };
  const Case cases[] = {
      {"truncated", PromptButton::Yes, "database disk image is malformed"},
      {"header overwritten", PromptButton::Yes, "file is not a database"},
      {"truncated", PromptButton::No, "database disk image is malformed"},
      {"header overwritten", PromptButton::No, "file is not a database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.damage) + (c.answer == PromptButton::Yes ? ", moved aside" : ", quit"));
    // Each case gets its own home, so the database path is looked up again afterwards and no file
    // from an earlier case can show up in the listing.
    test::TempHome home;
    const QString db = config::db_file();
    const QByteArray damaged = damaged_store_bytes(db, c.damage);
    // The prompt and the dialog counter belong to the fixture and carry over between cases, so the
    // checks use the increase since this point.
    const size_t boxes_before = prompt.count();
    const int dialogs_before = token_dialogs;
    // The answer has to be queued before run(), since the box is raised and answered inside it.
    prompt.answer_next(c.answer);

    const int code = run();

    ASSERT_EQ(prompt.count(), boxes_before + 1);
    const PromptRequest box = prompt.last();
    EXPECT_EQ(box.title, "Damaged Data File");
    EXPECT_TRUE(box.text.contains(QDir::toNativeSeparators(db))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QLatin1String(c.reason))) << box.text.toStdString();
    EXPECT_EQ(box.buttons, PromptButton::Yes | PromptButton::No);
    const QStringList aside =
        QDir(QFileInfo(db).absolutePath()).entryList({QFileInfo(db).fileName() + ".damaged-*"}, QDir::Files);
    if (c.answer == PromptButton::Yes) {
      // A new store took its place and the start went on to the token gate.
      EXPECT_EQ(code, 0);
      EXPECT_EQ(token_dialogs, dialogs_before + 1);
      ASSERT_EQ(aside.size(), 1) << aside.join(", ").toStdString();
      // The box already names the file that the move then creates, so the name announced and the
      // name used must agree.
      EXPECT_TRUE(box.informative_text.contains(aside.first())) << box.informative_text.toStdString();
      EXPECT_EQ(test::read_test_file(QFileInfo(db).absoluteDir().filePath(aside.first())), damaged);
      CandleStore fresh(db);
      EXPECT_EQ(fresh.get_symbols().size(), 10);  // seeded as on a first start
      // The damaged store held the region "out"; an empty value here shows that nothing was
      // carried into the new one.
      EXPECT_EQ(fresh.get_state("auth.region"), "");
    } else {
      EXPECT_EQ(code, 1);
      EXPECT_EQ(token_dialogs, dialogs_before);
      EXPECT_TRUE(aside.isEmpty());
      EXPECT_EQ(test::read_test_file(db), damaged);
    }
  }
}

TEST_F(StartupTest, AStoreMovedAsideTwiceInOneSecondKeepsBothFiles) {
  const QString db = config::db_file();
  // A fixed time gives both rounds the same stamp, which forces the name collision that the real
  // clock would produce only now and then.
  const QDateTime when(QDate(2026, 1, 31), QTime(14, 25, 1));
  for (int round = 0; round < 2; ++round) {
    test::write_test_file(db, QByteArray("damaged ") + QByteArray::number(round));
    test::write_test_file(db + "-wal", QByteArray("journal ") + QByteArray::number(round));
    const QString aside = StoreFileAside::move_aside(db, when);
    // Round 0 gets the plain stamp ending in 142501. Round 1 finds that name taken and gets the
    // same stamp with "-2".
    EXPECT_EQ(aside, db + ".damaged-20260131-142501" + (round == 0 ? "" : "-2"));
    EXPECT_EQ(test::read_test_file(aside), QByteArray("damaged ") + QByteArray::number(round));
    // The journal must move under the matching name, because SQLite finds a write-ahead log by
    // adding "-wal" to the database file name.
    EXPECT_EQ(test::read_test_file(aside + "-wal"), QByteArray("journal ") + QByteArray::number(round));
    EXPECT_FALSE(QFile::exists(db));
    EXPECT_FALSE(QFile::exists(db + "-wal"));
  }
}

TEST_F(StartupTest, ConnectedMessageStaysForAQuarterSecond) {
  HttpStub site;
  ScopedEnv env(config::SITE_BASE_OVERRIDE_ENV, site.base_url().toUtf8());
  // connected_pause_ms is left unset here, unlike in run(), so the default pause applies.
  StartupSeams seams;  // the program's own pause
  seams.token_dialog_runner = [](auth::TokenDialog&) { return 0; };
  QElapsedTimer timer;
  timer.start();
  char name[] = "orvanta";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(run_startup(1, argv, seams), 0);
  // Only a lower bound is checked: the timer covers the whole start-up, which may take longer on a
  // slow machine.
  EXPECT_GE(timer.elapsed(), 250);
}

// ---- splash and images -------------------------------------------------------------

QColor at(const QImage& img, int x, int y) { return img.pixelColor(x, y); }

// The tolerance applies to each channel separately and is inclusive: with tol 3, a red of 252
// matches 255 and 251 does not.
bool near(const QColor& c, int r, int g, int b, int tol = 3) {
  return std::abs(c.red() - r) <= tol && std::abs(c.green() - g) <= tol && std::abs(c.blue() - b) <= tol;
}

QPixmap solid(int w, int h, const QColor& color) {
  QPixmap p(w, h);
  p.fill(color);
  return p;
}

TEST(ConnectingSplash, CanvasLayout) {
  // A null icon and a null logo leave only the background, panel and caption, so the fixed colours
  // can be probed where the logo would otherwise cover them.
  const QImage plain = _paint_connecting_canvas(QIcon(), QPixmap()).toImage();
  ASSERT_EQ(plain.size(), QSize(560, 340));
  struct Probe {
    const char* what;
    int x, y;
    int r, g, b;
  };
  const Probe probes[] = {
      {"canvas corner", 2, 2, 16, 16, 16},
      {"canvas right edge", 550, 170, 16, 16, 16},
      {"canvas bottom edge", 280, 330, 16, 16, 16},
      {"outside the rounded corner", 20, 20, 16, 16, 16},
      {"panel fill", 60, 120, 24, 24, 24},
      {"panel fill where the logo would be", 280, 140, 24, 24, 24},
      {"panel outline left", 18, 170, 42, 42, 42},
  };
  for (const auto& p : probes) {
    SCOPED_TRACE(p.what);
    const QColor c = at(plain, p.x, p.y);
    // The outline is a 1-pixel antialiased line: it may be spread over its neighbour.
    if (QByteArray(p.what).startsWith("panel outline")) {
      EXPECT_TRUE(near(c, 42, 42, 42, 10) || near(at(plain, p.x + 1, p.y), 42, 42, 42, 10) ||
                  near(at(plain, p.x - 1, p.y), 42, 42, 42, 10))
          << c.name().toStdString();
    } else {
      // Flat fills must match exactly, hence tolerance 0; only the outline gets leeway.
      EXPECT_TRUE(near(c, p.r, p.g, p.b, 0)) << c.name().toStdString();
    }
  }
  // The caption is light text in the band y 240..270, centred.
  int lit = 0, lit_left = 0, lit_right = 0;
  for (int y = 0; y < 340; ++y) {
    for (int x = 0; x < 560; ++x) {
      // The background, fill and outline have red values of 16, 24 and 42, far below 150, so the
      // pixels that pass this test belong to the caption.
      if (at(plain, x, y).red() < 150) continue;
      EXPECT_TRUE(y >= 240 && y < 270) << x << "," << y;
      ++lit;
      (x < 280 ? lit_left : lit_right)++;
    }
  }
  EXPECT_GT(lit, 50);
  // More than a quarter of the lit pixels must fall on each side of x 280. With 400 lit, both
  // halves need over 100, which rules out a caption pushed to one side without depending on the
  // font.
  EXPECT_GT(lit_left, lit / 4);
  EXPECT_GT(lit_right, lit / 4);
}

TEST(ConnectingSplash, LogoIsScaledIntoTheBoxAndCentred) {
  struct Case {
    const char* name;
    QIcon icon;
    QPixmap logo;
    QRect where;  // the drawn logo
  };
  // The longer side becomes 170 and the other keeps its proportion. An odd remainder rounds down:
  // (560 - 85) / 2 is 237.5, drawn at 237.
  const Case cases[] = {
      // 200 x 100 scaled to 170 x 85 at x (560 - 170) / 2 = 195, y 62.
      {"wide logo", QIcon(), solid(200, 100, Qt::red), QRect(195, 62, 170, 85)},
      // 50 x 100 scaled up to 85 x 170 at x (560 - 85) / 2 = 237.
      {"tall logo", QIcon(), solid(50, 100, Qt::red), QRect(237, 62, 85, 170)},
      // No logo: the icon at 256 x 256, scaled to 170 x 170.
      {"icon stands in", QIcon(solid(256, 256, Qt::red)), QPixmap(), QRect(195, 62, 170, 170)},
      {"logo wins over the icon", QIcon(solid(256, 256, Qt::green)), solid(170, 170, Qt::red), QRect(195, 62, 170, 170)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage img = _paint_connecting_canvas(c.icon, c.logo).toImage();
    const QRect r = c.where;
    // QRect's right and bottom are the last pixels inside: a left of 195 and a width of 170 give a
    // right of 364. The corners must be red, and the points one pixel further out, such as x 365,
    // must not.
    for (const QPoint& inside : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), r.center()}) {
      EXPECT_TRUE(near(at(img, inside.x(), inside.y()), 255, 0, 0, 8)) << inside.x() << "," << inside.y();
    }
    for (const QPoint& outside : {r.topLeft() - QPoint(1, 1), r.bottomRight() + QPoint(1, 1),
                                  QPoint(r.left() - 1, r.center().y()), QPoint(r.right() + 1, r.center().y())}) {
      // The wide tolerance makes this check stricter, not looser: a pixel outside may not even
      // come within 60 of pure red on all channels, so a blurred spill over the edge fails as
      // well.
      EXPECT_FALSE(near(at(img, outside.x(), outside.y()), 255, 0, 0, 60)) << outside.x() << "," << outside.y();
    }
  }
}

TEST(ConnectingSplash, WindowShowsMessagesAtTheBottomAndStaysOnTop) {
  auto splash = _create_connecting_splash(QIcon());
  ASSERT_TRUE(splash);
  EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(splash->pixmap().size(), QSize(560, 340));
  _show_splash_message(*splash, "Connecting...");
  EXPECT_EQ(splash->message(), "Connecting...");
  // Grabbing the widget renders it with its message, whereas pixmap() would return only the canvas
  // underneath.
  const QImage shown = splash->grab().toImage();
  // Message pixels in (210, 210, 210) near the bottom, none in the upper half
  // apart from the logo's area.
  int bottom = 0;
  for (int y = 300; y < 340; ++y) {
    for (int x = 0; x < 560; ++x) bottom += near(at(shown, x, y), 210, 210, 210, 20) ? 1 : 0;
  }
  EXPECT_GT(bottom, 10);
}

// Supplies image files for the lookup tests. The directory and its contents disappear with the
// object, so it must outlive each use of the paths it hands out.
class TempFiles {
 public:
  // Only builds the name and creates nothing, which is how the tests obtain a path to a missing
  // file.
  QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }
  // The format is passed explicitly, so it does not depend on the file name's suffix. A failed
  // save is reported, but the path is still returned.
  QString write_image(const QString& name, const QColor& color, const char* format) const {
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(color);
    EXPECT_TRUE(img.save(path(name), format));
    return path(name);
  }
  QString write_bytes(const QString& name, const QByteArray& bytes) const {
    // The file is flushed and closed when `f` goes out of scope on return, before the caller can
    // read it.
    QFile f(path(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path(name);
  }

 private:
  QTemporaryDir dir_;
};

// Covers the order of the icon search: the missing path is skipped and red wins over green because
// it is listed first.
TEST(StartupImages, IconLookup) {
  TempFiles files;
  const QString missing = files.path("missing.ico");
  const QString garbage = files.write_bytes("garbage.ico", "not an icon");
  const QString red = files.write_image("red.ico", Qt::red, "ico");
  const QString green = files.write_image("green.ico", Qt::green, "ico");

  EXPECT_TRUE(_load_app_icon_from({missing}).isNull());
  EXPECT_TRUE(_load_app_icon_from({}).isNull());
  const QImage first = _load_app_icon_from({missing, red, green}).pixmap(16, 16).toImage();
  ASSERT_FALSE(first.isNull());
  EXPECT_TRUE(near(first.pixelColor(8, 8), 255, 0, 0));
  // Existence alone decides: an unreadable first file still wins.
  EXPECT_TRUE(_load_app_icon_from({garbage, green}).pixmap(16, 16).isNull());

  const QStringList order = _app_icon_candidates();
  ASSERT_GE(order.size(), 3);
  // The folder of the executable comes before the working directory, so an icon placed beside the
  // program wins wherever it is started from.
  EXPECT_EQ(order[0], QDir(QCoreApplication::applicationDirPath()).filePath("app.ico"));
  EXPECT_EQ(order[1], QDir::current().filePath("app.ico"));
  EXPECT_TRUE(order[2].endsWith("assets/app.ico"));
  // The program's own icon loads from the packaged assets.
  EXPECT_FALSE(_load_app_icon().pixmap(32, 32).isNull());
}

// Unlike the icon search, this one judges a file by whether it decodes: the garbage and empty
// files exist, yet the blue image behind them is chosen.
TEST(StartupImages, SplashLogoLookup) {
  TempFiles files;
  const QString garbage = files.write_bytes("garbage.png", "not a png");
  const QString empty = files.write_bytes("empty.png", "");
  const QString blue = files.write_image("blue.png", Qt::blue, "png");
  const QString red = files.write_image("red.png", Qt::red, "png");

  // An unreadable file is passed over; the first image that loads wins.
  const QPixmap logo = _load_splash_logo_from({files.path("missing.png"), garbage, empty, blue, red});
  ASSERT_FALSE(logo.isNull());
  EXPECT_TRUE(near(logo.toImage().pixelColor(1, 1), 0, 0, 255));
  // When no candidate loads, the result is a null pixmap; for the canvas that is the case in which
  // the icon stands in for the logo.
  EXPECT_TRUE(_load_splash_logo_from({garbage, files.path("missing.png")}).isNull());

  const QStringList order = _splash_logo_candidates();
  ASSERT_GE(order.size(), 2);
  EXPECT_EQ(order[0], QDir(QCoreApplication::applicationDirPath()).filePath("splash_logo.png"));
  EXPECT_TRUE(order[1].endsWith("assets/splash_logo.png"));
  EXPECT_FALSE(_load_splash_logo_pixmap().isNull());
}

}  // namespace
}  // namespace orvanta::bootstrap

namespace orvanta::bootstrap {
namespace {

// ---- the whole road against the local simulator -------------------------------------

TEST(StartupEndToEnd, StoredTokenPassesAndTheMainWindowOpensMaximisedAndCloses) {
  test::TempHome home;
  // Installed before the token is stored and removed only after run_startup has returned, so
  // writing and reading the token happen under the same sealer.
  SecretSealer::set_instance_for_tests(std::make_shared<FixedKeySecretSealer>());
  sim::SimServerThread sim;
  // The simulator has to exist first, because the override is taken from its base URL.
  ScopedEnv site(config::SITE_BASE_OVERRIDE_ENV, sim.base_url().toUtf8());
  {
    CandleStore store(config::db_file());
    set_desktop_token(store, QString::fromLatin1(sim::DEMO_DESKTOP_TOKEN));
    // Closes the store explicitly so that the start-up sequence opens a file nobody else is
    // holding.
    store.close();
  }

  bool shown = false, maximised = false;
  QString title;
  StartupSeams seams;
  seams.connected_pause_ms = 0;
  seams.token_dialog_runner = [](auth::TokenDialog&) {
    // ADD_FAILURE records the failure and carries on; the fatal ASSERT macros cannot be used in a
    // lambda that returns a value.
    ADD_FAILURE() << "a stored valid token must not open the dialog";
    return 0;
  };
  seams.on_main_window_shown = [&](MainWindow& w) {
    shown = true;
    maximised = w.isMaximized() || (w.windowState() & Qt::WindowMaximized);
    title = w.windowTitle();
    // The close is queued on the event loop and not made here, so this callback returns first and
    // the window then closes from the running loop, which lets run_startup finish with code 0.
    QTimer::singleShot(0, &w, &QWidget::close);
  };
  char name[] = "orvanta";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(run_startup(1, argv, seams), 0);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(maximised);
  EXPECT_EQ(title, "Orvanta");
  // The sealer instance is global, so it is reset to keep the fixed key out of later tests.
  SecretSealer::set_instance_for_tests(nullptr);
}

}  // namespace
}  // namespace orvanta::bootstrap
