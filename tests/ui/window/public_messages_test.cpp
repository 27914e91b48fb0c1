/*
 * Drives the public-message banner of the main window against a simulated server, then checks the
 * static rules behind it directly. The window tests follow one path: knobs set the reply,
 * fetch_messages() runs a fetch, and the banner's visibility, text and format are read back along
 * with the requests the simulator recorded. Tests that repeat a fetch or count requests reset the
 * banner, the request list or the log first, since all three outlive a single fetch. The last two
 * tests need no window and pin down HTML detection, link building, request addresses and expiry
 * times.
 */
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include "core/app_config.h"
#include "core/general_settings.h"
#include "support/temp_home.h"
#include "ui/window/notices_fixture.h"
#include "ui/window/window_public_messages.h"
#include "ui/window/worker_registry.h"

namespace orvanta::test {
namespace {

using PublicMessagesTest = NoticesTest;

// The day is taken in UTC and relative to now, so the expiry cases hold on whatever day the tests
// run: 0 is still live, -1 has passed.
std::string utc_date(int days_from_today) {
  return QDateTime::currentDateTimeUtc().date().addDays(days_from_today).toString(Qt::ISODate).toStdString();
}

// Separator expected between messages once the banner is rich text; it carries its own white
// colour. Plain banners join with a bare " | ".
const QString SEP = QStringLiteral(" <span style=\"color:#ffffff;\"> | </span> ");

TEST_F(PublicMessagesTest, WhatTheBannerShowsForEachReply) {
  struct Case {
    const char* name;
    Json knobs;
    bool shown;
    QString text;
    Qt::TextFormat format;
  };
  // The ampersand is already escaped here, because the address must appear as &amp; both inside
  // href and in the visible text of a rich banner.
  const QString link = QStringLiteral("https://x.example/a?b=1&amp;c=2");
  // The knob "messages" fills the usual reply, while "reply" replaces the whole body to test other
  // shapes. Ids are compared across types: the number 7 without text blocks the string "7", so
  // "Late" is dropped and only the pk 8 message remains, its text trimmed from "  Other  " to
  // "Other". Two null ids do not count as duplicates. One message with markup turns the whole
  // banner rich, and then an address in a plain neighbour is escaped but no longer made a link.
  const Case cases[] = {
      {"today's date-only expiry stays, yesterday's goes",
       Json{{"messages", Json::array({Json{{"id", 1}, {"text", "Today"}, {"expire_date", utc_date(0)}},
                                      Json{{"id", 2}, {"text", "Old"}, {"expire_date", utc_date(-1)}}})}},
       true, "Today", Qt::PlainText},
      {"a duplicate id is shown once",
       Json{{"messages", Json::array({Json{{"id", 5}, {"text", "First"}}, Json{{"id", 5}, {"text", "Second"}}})}},
       true, "First", Qt::PlainText},
      {"an element without text still blocks its id",
       Json{{"messages", Json::array({Json{{"id", 7}}, Json{{"id", "7"}, {"text", "Late"}},
                                      Json{{"pk", 8}, {"message", "  Other  "}}})}},
       true, "Other", Qt::PlainText},
      {"a null id is an identity key without identity",
       Json{{"messages", Json::array({Json{{"id", nullptr}, {"text", "A"}}, Json{{"id", nullptr}, {"pk", 1}, {"text", "B"}}})}},
       true, "A | B", Qt::PlainText},
      {"two plain texts, the second with an address: one link",
       Json{{"messages", Json::array({Json{{"text", "Hello"}}, Json{{"text", "See https://x.example/a?b=1&c=2"}}})}},
       true, "Hello | See <a href=\"" + link + "\">" + link + "</a>", Qt::RichText},
      {"one more with a bold word: rich text, no link, white separators",
       Json{{"messages", Json::array({Json{{"text", "Hello"}}, Json{{"text", "See https://x.example/a?b=1&c=2"}},
                                      Json{{"title", "<b>Bold</b> news"}}})}},
       true, "Hello" + SEP + "See " + link + SEP + "<b>Bold</b> news", Qt::RichText},
      {"angle brackets that are no markup stay plain",
       Json{{"messages", Json::array({Json{{"text", "1 < 2 & 3 > 2"}}})}}, true, "1 < 2 & 3 > 2", Qt::PlainText},
      {"{results: {items: [...]}} is read",
       Json{{"reply", Json{{"results", Json{{"items", Json::array({Json{{"text", "Inner"}}})}}}}}}, true, "Inner",
       Qt::PlainText},
      {"a bare list is read", Json{{"reply", Json::array({Json{{"text", "Bare"}}, 5, "x"})}}, true, "Bare",
       Qt::PlainText},
      {"expiries: past with Z goes, future with offset and unreadable stay",
       Json{{"messages", Json::array({Json{{"text", "Gone"}, {"expires_at", "2001-01-01T00:00:00Z"}},
                                      Json{{"text", "Later"}, {"expire_at", "2999-01-01T10:00:00+03:30"}},
                                      Json{{"text", "Odd"}, {"expire_date", "next week"}}})}},
       true, "Later | Odd", Qt::PlainText},
      {"a number hides the banner", Json{{"reply", 42}}, false, QString(), Qt::PlainText},
      {"no live message hides the banner",
       Json{{"messages", Json::array({Json{{"text", "Old"}, {"expire_date", utc_date(-1)}}})}}, false, QString(),
       Qt::PlainText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The banner starts visible with a text that no case expects. A hidden banner afterwards
    // therefore proves that the fetch hid it, and a right text proves that the fetch replaced it.
    show_banner_with(QStringLiteral("before"));
    set_message_knobs(c.knobs);
    ASSERT_TRUE(fetch_messages());
    EXPECT_EQ(banner_shown(), c.shown);
    // Text and format mean something only while the banner is shown; the hidden cases carry
    // fillers in those two fields.
    if (c.shown) {
      EXPECT_EQ(banner_text(), c.text);
      EXPECT_EQ(banner_format(), c.format);
    }
  }
}

// Pins the request as the server sees it. The same token travels in three headers, twice bare and
// once behind "Bearer ".
TEST_F(PublicMessagesTest, RequestCarriesTheTokenHeadersAndTheQuery) {
  ASSERT_TRUE(fetch_messages());
  EXPECT_TRUE(banner_shown());  // the simulator's default messages
  const auto sent = requests_to(QStringLiteral("/api/desktop/public-messages/"));
  // Must be an ASSERT: front() on an empty list is undefined behaviour.
  ASSERT_EQ(sent.size(), 1u);
  const sim::SimRequest& r = sent.front();
  // The query asks from id 0 with a limit of 50, so a first fetch does not skip older messages.
  EXPECT_EQ(r.target, "/api/desktop/public-messages/?since_id=0&limit=50");
  EXPECT_EQ(r.header("User-Agent"), "Orvanta-NEXO");
  EXPECT_EQ(r.header("Accept"), "application/json");
  EXPECT_EQ(r.header("X-User-Token"), token().toUtf8());
  EXPECT_EQ(r.header("X-Desktop-Token"), token().toUtf8());
  EXPECT_EQ(r.header("Authorization"), "Bearer " + token().toUtf8());
}

// A 404 from the first address leads to exactly one request to the older one, with the same query.
// The log gets a line only when that second request fails as well.
TEST_F(PublicMessagesTest, NotFoundIsRetriedOnceOnTheOlderAddress) {
  const QString log = QDir(config::diag_dir()).filePath(QStringLiteral("public_messages.log"));
  struct Case {
    const char* name;
    Json knobs;
    bool logged;
  };
  // "status" sets the answer of the first address and "sa_status" that of the older one. In the
  // first case only the first address fails, so the messages come from the second and nothing is
  // logged.
  const Case cases[] = {
      {"the older address answers", Json{{"status", 404}, {"messages", Json::array({Json{{"text", "From sa"}}})}},
       false},
      {"404 on both", Json{{"status", 404}, {"sa_status", 404}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The log and the request list would otherwise carry entries over from the previous case and
    // spoil the counts below. Removing a log that does not exist simply returns false.
    QFile::remove(log);
    show_banner_with(QStringLiteral("kept"));
    env_.sim.clear_requests();
    set_message_knobs(c.knobs);
    ASSERT_TRUE(fetch_messages());
    EXPECT_EQ(requests_to(QStringLiteral("/api/desktop/public-messages/")).size(), 1u);
    const auto retries = requests_to(QStringLiteral("/sa/api/public-messages/"));
    ASSERT_EQ(retries.size(), 1u);
    EXPECT_EQ(retries.front().target, "/sa/api/public-messages/?since_id=0&limit=50");
    // Empty parts are skipped so that the newline ending a log line does not count as a second
    // line.
    const QStringList lines = QString::fromUtf8(read_test_file(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (c.logged) {
      ASSERT_EQ(lines.size(), 1);
      // One entry is a local-looking stamp to the second, the status and the body on a single
      // line. The anchors at both ends make any extra text fail the match.
      static const QRegularExpression line_re(
          QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} HTTP 404: \\{\"detail\":\"Simulated failure\"\\}$"));
      EXPECT_TRUE(line_re.match(lines.front()).hasMatch()) << lines.front().toStdString();
      // The token goes out in the request headers, so this checks that it does not end up in the
      // log file.
      EXPECT_FALSE(lines.front().contains(token()));
      EXPECT_EQ(banner_text(), "kept");  // a failure changes nothing on screen
      EXPECT_TRUE(banner_shown());
    } else {
      EXPECT_TRUE(lines.isEmpty());
      EXPECT_EQ(banner_text(), "From sa");
    }
  }
}

// Checks real pixels and geometry, which exist only after the window has been laid out and
// exposed; hence the show and the wait before the fetch.
TEST_F(PublicMessagesTest, RedBarWithWhiteTextAboveTheCharts) {
  w().resize(1200, 700);
  w().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w()));
  ASSERT_TRUE(fetch_messages());
  QWidget* bar = w().public_messages()._pubmsg_bar;
  ASSERT_TRUE(bar->isVisible());
  // The bar's top left corner is mapped into window coordinates, because its own y is relative to
  // its parent. It must coincide with the top of the central widget.
  EXPECT_EQ(bar->mapTo(&w(), QPoint(0, 0)).y(), w().centralWidget()->geometry().top());
  const QImage image = bar->grab().toImage();
  ASSERT_FALSE(image.isNull());
  // Samples two pixels from the left edge at half height, where the background is expected rather
  // than a letter.
  EXPECT_EQ(image.pixelColor(2, image.height() / 2), QColor(0xb1, 0x00, 0x00));
  // Counts bright pixels. The red background has a lightness of about 88, half of 0xb1, so it
  // stays far below 200 and only the near-white parts of the letters count. The low bound of 20
  // leaves room for fonts and smoothing that differ between machines.
  int white = 0;
  for (int x = 0; x < image.width(); ++x) {
    for (int y = 0; y < image.height(); ++y) white += image.pixelColor(x, y).lightness() > 200 ? 1 : 0;
  }
  EXPECT_GT(white, 20);  // the text is drawn, in white on red
}

// Unlike a 404, a 500 is not retried on the older address. It is written to the log, the banner
// keeps its text and no prompt is raised.
TEST_F(PublicMessagesTest, OtherFailuresAreLoggedAndNeverShown) {
  const QString log = QDir(config::diag_dir()).filePath(QStringLiteral("public_messages.log"));
  set_message_knobs(Json{{"status", 500}});
  show_banner_with(QStringLiteral("kept"));
  ASSERT_TRUE(fetch_messages());
  EXPECT_TRUE(requests_to(QStringLiteral("/sa/api/public-messages/")).empty());
  const QString text = QString::fromUtf8(read_test_file(log));
  EXPECT_TRUE(text.contains(QLatin1String(" HTTP 500: {\"detail\"")));
  EXPECT_EQ(banner_text(), "kept");
  EXPECT_EQ(env_.prompt.count(), 0u);
}

// An empty token ends the check before a worker is started: the slot stays empty and the simulator
// sees no request. The banner is shown first so that hiding it is a visible change.
TEST_F(PublicMessagesTest, WithoutATokenTheBannerHidesAndNothingIsAsked) {
  set_desktop_token(*store_, QString());
  show_banner_with(QStringLiteral("before"));
  env_.sim.clear_requests();
  w().public_messages()._check_public_messages();
  EXPECT_FALSE(banner_shown());
  EXPECT_EQ(w().workers().slot(QString::fromLatin1(SLOT_PUBLIC_MSG_THREAD)), nullptr);
  EXPECT_TRUE(requests_to(QStringLiteral("/api/desktop/public-messages/")).empty());
}

// While a fetch runs, its thread occupies a named slot in the worker registry. A second check must
// leave that thread in place instead of starting another.
TEST_F(PublicMessagesTest, OneFetchAtATime) {
  const QString slot = QString::fromLatin1(SLOT_PUBLIC_MSG_THREAD);
  w().public_messages()._check_public_messages();
  QThread* first = w().workers().slot(slot);
  ASSERT_NE(first, nullptr);
  // The simulator may answer so fast that the thread has already ended; a second check would then
  // be free to start a new fetch, so it is made only while the first one runs.
  if (first->isRunning()) {
    w().public_messages()._check_public_messages();
    EXPECT_EQ(w().workers().slot(slot), first);
  }
  // qWaitFor processes events while it waits, which lets the end of the thread be handled and the
  // slot be emptied.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w().workers().slot(slot) == nullptr; }, 15000));
  EXPECT_LE(requests_to(QStringLiteral("/api/desktop/public-messages/")).size(), 1u);
}

TEST_F(PublicMessagesTest, BannerLinksOpenOnlyWebAddresses) {
  std::vector<QUrl> opened;
  // Replaces the opener with a recorder, so no browser starts and each accepted address can be
  // counted.
  w().public_messages()._open_link = [&](const QUrl& url) { opened.push_back(url); };
  struct Case {
    const char* link;
    bool opens;
  };
  // Only http and https pass, in upper or lower case. Files, scripts, mail, shares and addresses
  // without a scheme are dropped silently.
  const Case cases[] = {
      {"https://x.example/a", true}, {"http://x.example/", true},       {"HTTPS://X.EXAMPLE/", true},
      {"file:///etc/passwd", false}, {"javascript:alert(1)", false},    {"mailto:a@b.c", false},
      {"/relative/path", false},     {"smb://host/share/run.exe", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    opened.clear();
    w().public_messages()._on_link_activated(QString::fromLatin1(c.link));
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
  }
}

TEST(PublicMessageRules, HtmlTestLinksAndAddresses) {
  struct Html {
    const char* text;
    bool html;
  };
  // A closing "</" is enough on its own, but an opening bracket needs a letter after it, with
  // spaces allowed between, and a later ">". So "< b>bold" is HTML, while "1 < 2 > 0" and "<3
  // you>" fail on the digit and "x <i" on the missing ">".
  const Html html_cases[] = {
      {"", false},          {"plain", false},        {"a </ b", true},      {"line<BR>next", true},
      {"<A href=x>", true}, {"< b>bold", true},       {"1 < 2 > 0", false},  {"<3 you>", false},
      {"x <i", false},      {"  <p>para</p>  ", true},
  };
  for (const auto& c : html_cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WindowPublicMessages::_looks_like_html(QString::fromLatin1(c.text)), c.html);
  }
  EXPECT_EQ(WindowPublicMessages::_linkify_plain_text(QString()), "");
  EXPECT_EQ(WindowPublicMessages::_linkify_plain_text(QStringLiteral("a \"q\" http://h/p?x='1'<b> HTTP://no")),
            "a \"q\" <a href=\"http://h/p?x=&#x27;1&#x27;\">http://h/p?x='1'</a>&lt;b&gt; HTTP://no");
  // The path of the base address is kept, and the endpoint is appended to it.
  EXPECT_EQ(WindowPublicMessages::_desktop_public_messages_url_for(QStringLiteral("https://s.example/base"), Json(7)),
            "https://s.example/base/api/desktop/public-messages/?since_id=7&limit=50");
  // Whatever is not a non-negative whole number falls back to since_id=0: a negative, a string
  // even with digits, a fraction and null.
  for (const Json& bad : {Json(-3), Json("7"), Json(1.5), Json(nullptr)}) {
    EXPECT_EQ(WindowPublicMessages::_desktop_public_messages_url_for(QStringLiteral("http://h"), bad),
              "http://h/api/desktop/public-messages/?since_id=0&limit=50");
  }
  EXPECT_EQ(WindowPublicMessages::_desktop_public_messages_url_for(QString(), Json(0)), "");
}

// Expiries are microseconds since the epoch, and a text that cannot be read gives nullopt, which
// the banner treats as no expiry.
TEST(PublicMessageRules, Expiries) {
  // QDateTime resolves only milliseconds, so finer fractions are added to the result by hand in
  // the cases.
  const auto us = [](const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toMSecsSinceEpoch() * 1000;
  };
  struct Case {
    const char* text;
    std::optional<qint64> expected;
  };
  // A bare date lasts through its whole UTC day: 2026-03-04 ends one microsecond before 5 March
  // begins. A time without a zone is read as UTC. Offsets are subtracted, so 10:20:30.5+02:00
  // becomes 08:20:30 plus 500000, and 10:20:30.000123-01:30 becomes 11:50:30 plus 123. A day that
  // does not exist, such as 30 February, is unreadable.
  const Case cases[] = {
      {"2026-03-04", us("2026-03-05T00:00:00.000Z") - 1},
      {" 2026-03-04 ", us("2026-03-05T00:00:00.000Z") - 1},
      {"2026-03-04T10:20:30Z", us("2026-03-04T10:20:30.000Z")},
      {"2026-03-04T10:20:30", us("2026-03-04T10:20:30.000Z")},
      {"2026-03-04 10:20:30.5+02:00", us("2026-03-04T08:20:30.000Z") + 500000},
      {"2026-03-04T10:20:30.000123-01:30", us("2026-03-04T11:50:30.000Z") + 123},
      {"2026-02-30", std::nullopt},
      {"tomorrow", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WindowPublicMessages::_expiry_epoch_us(QString::fromLatin1(c.text)), c.expected);
  }
}

}  // namespace
}  // namespace orvanta::test
