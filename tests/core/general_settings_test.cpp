/*
 * Checks how general settings travel between typed values and the text rows of a StateStore.
 * Setters normalise or clamp, store text and return the value they settled on; getters apply the
 * same kind of rules to whatever text they find, since a row may have been written by hand. Most
 * tests are tables run against the fixture's in-memory store_, whose rows they fill and inspect
 * directly and whose reads and writes can be made to fail. Two further rules get tests of their
 * own: a runtime profile in the environment caps the candle count on reading, and the desktop
 * token is stored sealed.
 */
#include "core/general_settings.h"

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "core/secret_sealer.h"
#include "core/state_store_fixture.h"

namespace orvanta {
namespace {

using test::ScopedEnv;

// NaN compares false with every number, so plain bound checks can't place it. The tables expect
// the maximum for real settings and the default for whole ones.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// A profile left in the environment could cap the candle count and so change the expected default
// of 1000, which is why the variable is unset for each test.
class GeneralSettingsTest : public test::SettingsTest {
 protected:
  // No profile is published unless a test publishes one.
  ScopedEnv no_profile_ = ScopedEnv::unset("ORVANTA_RUNTIME_PROFILE_JSON");
};

using NumericGetter = std::function<double(StateStore&)>;
using NumericSetter = std::function<double(StateStore&, double)>;

// The overloads of g let one table hold getters that return int and double: the compiler picks by
// the function's return type. An int converts to double without loss.
NumericGetter g(int (*fn)(StateStore&)) { return [fn](StateStore& s) { return static_cast<double>(fn(s)); }; }
NumericGetter g(double (*fn)(StateStore&)) { return fn; }
// Setters of whole numbers take a double as well, so the table can pass them fractions, NaN and
// infinity.
NumericSetter s(int (*fn)(StateStore&, double)) {
  return [fn](StateStore& st, double v) { return static_cast<double>(fn(st, v)); };
}
NumericSetter s(double (*fn)(StateStore&, double)) { return fn; }

// Text that is no decimal number ("wide", "0x3", "10s") gives the default, while a number out of
// range moves to the nearer bound. Whole settings are cut toward zero, so 12.7 reads as 12 and
// -0.9 as 0. Clamping has to come before the conversion to int: 1e300 fits no int, yet must read
// as 5000. Values that are not finite give the default for whole settings but a bound for real
// ones.
TEST_F(GeneralSettingsTest, NumericGettersParseTruncateAndClampStoredText) {
  struct Case {
    const char* name;
    const char* key;
    std::optional<const char*> stored;  // nullopt: no row
    // Type-erased, so whole and real settings share the loop below.
    NumericGetter getter;
    double expected;
  };
  const Case cases[] = {
      {"missing gives default", "general.chart_load_candles", std::nullopt, g(get_chart_load_candles), 1000},
      {"fraction truncated", "general.chart_default_zoom", "12.7", g(get_chart_default_zoom), 12},
      {"exponent accepted", "general.chart_default_zoom", "1e3", g(get_chart_default_zoom), 1000},
      {"blanks trimmed", "general.chart_default_zoom", "  150 ", g(get_chart_default_zoom), 150},
      {"not a number gives default", "general.chart_default_zoom", "wide", g(get_chart_default_zoom), 200},
      {"infinite integer gives default", "general.chart_default_zoom", "inf", g(get_chart_default_zoom), 200},
      {"nan integer gives default", "general.crosshair_sync_fps", "nan", g(get_crosshair_sync_fps), 20},
      {"negative margin raised to 0", "general.chart_right_margin_bars", "-3", g(get_chart_right_margin_bars), 0},
      {"negative fraction truncates toward zero", "general.chart_right_margin_bars", "-0.9",
       g(get_chart_right_margin_bars), 0},
      {"flush interval raised to minimum", "general.update_flush_ms", "5", g(get_update_flush_ms), 20},
      {"flush interval lowered to maximum", "general.update_flush_ms", "99999", g(get_update_flush_ms), 1000},
      {"zoom above maximum", "general.chart_default_zoom", "1e300", g(get_chart_default_zoom), 5000},
      {"empty text gives default", "general.magnet_soft_px", "", g(get_magnet_soft_px), 14},
      {"hard magnet in range", "general.magnet_hard_px", "80", g(get_magnet_hard_px), 80},
      {"sound id clamped", "general.alert_sound_id", "9", g(get_alert_sound_id), 5},
      {"leading plus sign", "general.alert_sound_id", "+3", g(get_alert_sound_id), 3},
      {"hexadecimal is no decimal number", "general.alert_sound_id", "0x3", g(get_alert_sound_id), 1},
      {"real read as is", "general.pan_speed_x", "2.5", g(get_pan_speed_x), 2.5},
      {"real default", "general.pan_speed_y", std::nullopt, g(get_pan_speed_y), 1.35},
      {"real below minimum", "general.wheel_zoom_speed", "0.01", g(get_wheel_zoom_speed), 0.2},
      {"real infinity to nearer bound", "general.wheel_zoom_speed", "-inf", g(get_wheel_zoom_speed), 0.2},
      {"real nan to maximum", "general.viewstate_save_interval_s", "nan", g(get_viewstate_save_interval_s), 120.0},
      {"real overflow to maximum", "general.viewstate_save_interval_s", "1e999", g(get_viewstate_save_interval_s),
       120.0},
      {"real garbage gives default", "general.viewstate_save_interval_s", "10s", g(get_viewstate_save_interval_s),
       10.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Leaves at most the row of this case, so "missing" really finds nothing.
    store_.values.clear();
    if (c.stored) store_.values.insert(QString::fromLatin1(c.key), QString::fromLatin1(*c.stored));
    EXPECT_DOUBLE_EQ(c.getter(store_), c.expected);
  }
}

// The value returned must match the text stored, so a caller can show it without reading again. An
// input of 7 for the pan speed returns 5.0 and stores "5.0"; 333.9 for the zoom returns 333 and
// stores "333".
TEST_F(GeneralSettingsTest, NumericSettersClampStoreTextAndReturnStoredValue) {
  struct Case {
    const char* name;
    const char* key;
    NumericSetter setter;
    double input;
    double returned;
    // Compared as exact text: whole settings have no decimal point, real ones keep one even for
    // whole values, so 10 becomes "10.0", and 1.9 is stored without rounding digits.
    const char* stored_text;
  };
  const Case cases[] = {
      {"pan speed above maximum", "general.pan_speed_x", s(set_pan_speed_x), 7, 5.0, "5.0"},
      {"pan speed below minimum", "general.pan_speed_x", s(set_pan_speed_x), 0.05, 0.2, "0.2"},
      {"pan speed shortest text", "general.pan_speed_y", s(set_pan_speed_y), 1.9, 1.9, "1.9"},
      {"pan speed nan to maximum", "general.pan_speed_y", s(set_pan_speed_y), NaN, 5.0, "5.0"},
      {"wheel speed infinity", "general.wheel_zoom_speed", s(set_wheel_zoom_speed), Inf, 5.0, "5.0"},
      {"save interval whole real", "general.viewstate_save_interval_s", s(set_viewstate_save_interval_s), 10, 10.0,
       "10.0"},
      {"chart load capped at 2000", "general.chart_load_candles", s(set_chart_load_candles), 5000, 2000, "2000"},
      {"chart load at least 1", "general.chart_load_candles", s(set_chart_load_candles), 0, 1, "1"},
      {"integer truncated", "general.chart_default_zoom", s(set_chart_default_zoom), 333.9, 333, "333"},
      {"integer nan gives default", "general.chart_default_zoom", s(set_chart_default_zoom), NaN, 200, "200"},
      {"integer infinity gives default", "general.update_flush_ms", s(set_update_flush_ms), Inf, 500, "500"},
      {"negative margin", "general.chart_right_margin_bars", s(set_chart_right_margin_bars), -4, 0, "0"},
      {"flush minimum", "general.update_flush_ms", s(set_update_flush_ms), 5, 20, "20"},
      {"crosshair maximum", "general.crosshair_sync_fps", s(set_crosshair_sync_fps), 500, 120, "120"},
      {"sound id", "general.alert_sound_id", s(set_alert_sound_id), 3, 3, "3"},
      {"magnet soft", "general.magnet_soft_px", s(set_magnet_soft_px), 1, 2, "2"},
      {"magnet hard", "general.magnet_hard_px", s(set_magnet_hard_px), 81.5, 80, "80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store_.values.clear();
    EXPECT_DOUBLE_EQ(c.setter(store_, c.input), c.returned);
    // Reads the row itself and not through the getter, which would hide a badly stored value by
    // clamping it.
    EXPECT_EQ(store_.values.value(QString::fromLatin1(c.key)), QString::fromLatin1(c.stored_text));
  }
}

// The smaller of stored value and cap wins: with 1500 stored, a cap of 400 gives 400 and one of
// 1800 leaves 1500. The cap may be text or a real, and 400.9 counts as 400. Zero, other text or a
// profile that doesn't parse as an object means no cap.
TEST_F(GeneralSettingsTest, ChartLoadCandlesReadCappedByPublishedProfile) {
  struct Case {
    const char* name;
    std::optional<const char*> profile;  // nullopt: variable unset
    int expected;
  };
  const Case cases[] = {
      {"no profile", std::nullopt, 1500},
      {"profile caps", R"({"name": "compatibility_cpu", "chart_load_candles": 400})", 400},
      {"cap above stored value", R"({"chart_load_candles": 1800})", 1500},
      {"cap as text", R"({"chart_load_candles": "400"})", 400},
      {"cap as real", R"({"chart_load_candles": 400.9})", 400},
      {"cap of zero ignored", R"({"chart_load_candles": 0})", 1500},
      {"cap that is no number ignored", R"({"chart_load_candles": "many"})", 1500},
      {"member missing", R"({"name": "balanced"})", 1500},
      {"blank variable", "   ", 1500},
      {"not JSON", "{chart_load_candles: 400", 1500},
      {"not an object", "[400]", 1500},
  };
  // Stored once for the whole table, because reading under a cap must not change the row.
  store_.values.insert(QStringLiteral("general.chart_load_candles"), QStringLiteral("1500"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives for one round, so a profile doesn't outlast its case.
    std::optional<ScopedEnv> env;
    if (c.profile) env.emplace("ORVANTA_RUNTIME_PROFILE_JSON", QByteArray(*c.profile));
    EXPECT_EQ(get_chart_load_candles(store_), c.expected);
  }
  // The cap applies to reading only.
  ScopedEnv capped("ORVANTA_RUNTIME_PROFILE_JSON", R"({"chart_load_candles": 400})");
  // The full 1700 is returned and stored although reads give 400 under this profile. Storing the
  // capped value would lose the chosen one for later starts without the cap.
  EXPECT_EQ(set_chart_load_candles(store_, 1700), 1700);
  EXPECT_EQ(store_.values.value(QStringLiteral("general.chart_load_candles")), QStringLiteral("1700"));
  EXPECT_EQ(get_chart_load_candles(store_), 400);
}

// Each case makes a round trip: the setter's result, the row and the getter's result must all be
// the same normalised text.
TEST_F(GeneralSettingsTest, TextSettingsNormaliseOnBothSides) {
  struct Case {
    const char* name;
    std::function<QString(StateStore&, const QString&)> setter;
    std::function<QString(StateStore&)> getter;
    const char* key;
    QString input;
    QString stored;
  };
  // Six characters over the limit; the setter keeps the first 64 and does not reject the name.
  const QString long_zone = QString(70, QLatin1Char('x'));
  const Case cases[] = {
      {"gmt stored as utc", set_time_zone, get_time_zone, "general.time_zone", "GMT", "utc"},
      {"local stored as system", set_time_zone, get_time_zone, "general.time_zone", " Local ", "system"},
      {"default stored as system", set_time_zone, get_time_zone, "general.time_zone", "DEFAULT", "system"},
      {"empty stored as system", set_time_zone, get_time_zone, "general.time_zone", "", "system"},
      {"iana name unchanged", set_time_zone, get_time_zone, "general.time_zone", "Asia/Tehran", "Asia/Tehran"},
      {"long zone cut to 64", set_time_zone, get_time_zone, "general.time_zone", long_zone, long_zone.left(64)},
      {"magnet hard", set_magnet_mode, get_magnet_mode, "general.magnet_mode", "HARD ", "hard"},
      {"magnet medium", set_magnet_mode, get_magnet_mode, "general.magnet_mode", "medium", "soft"},
      {"magnet empty", set_magnet_mode, get_magnet_mode, "general.magnet_mode", "", "soft"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store_.values.clear();
    EXPECT_EQ(c.setter(store_, c.input), c.stored);
    EXPECT_EQ(store_.values.value(QString::fromLatin1(c.key)), c.stored);
    EXPECT_EQ(c.getter(store_), c.stored);
  }

  // Getters normalise hand-written values the same way.
  struct Read {
    const char* stored;
    const char* zone;
  };
  // These rows bypass the setter, so the getter alone has to trim, map GMT to utc and turn blanks
  // into system.
  for (const Read r : {Read{" utc ", "utc"}, Read{"Gmt", "utc"}, Read{"  ", "system"}, Read{" Europe/Paris ",
                                                                                               "Europe/Paris"}}) {
    SCOPED_TRACE(r.stored);
    store_.values.insert(QStringLiteral("general.time_zone"), QString::fromLatin1(r.stored));
    EXPECT_EQ(get_time_zone(store_), QString::fromLatin1(r.zone));
  }
  // The last table case left "soft" in the store, and the time zone rows inserted since don't
  // touch it.
  EXPECT_EQ(get_magnet_mode(store_), "soft");
  EXPECT_EQ(normalize_magnet_mode(" Hard\t"), "hard");
}

// With reads failing, getters answer with their defaults. With writes failing, setters still
// return the normalised value, such as "tok" for " tok ", although nothing was stored; a returned
// value is therefore no proof of a successful write.
TEST_F(GeneralSettingsTest, FailingStoreNeverReachesTheCaller) {
  store_.fail_reads = true;
  store_.fail_writes = true;
  EXPECT_EQ(get_chart_default_zoom(store_), DEFAULT_CHART_DEFAULT_ZOOM);
  EXPECT_DOUBLE_EQ(get_pan_speed_x(store_), DEFAULT_PAN_SPEED_X);
  EXPECT_EQ(get_time_zone(store_), "system");
  EXPECT_EQ(get_desktop_token(store_), "");
  EXPECT_EQ(set_update_flush_ms(store_, 5), MIN_UPDATE_FLUSH_MS);
  EXPECT_DOUBLE_EQ(set_pan_speed_y(store_, 9), MAX_PAN_SPEED);
  EXPECT_EQ(set_magnet_mode(store_, "HARD"), "hard");
  EXPECT_EQ(set_desktop_token(store_, " tok "), "tok");
  // Takes no store, so the failure flags have no bearing on it.
  EXPECT_EQ(get_initial_chart_load_candles(), 300);
}

TEST_F(GeneralSettingsTest, DesktopTokenIsSealedAtRest) {
  const QString token = QStringLiteral("dt_9f8e7d6c5b4a");
  // Blanks and line ends around a pasted token are removed before sealing, so the caller gets the
  // bare token back.
  EXPECT_EQ(set_desktop_token(store_, "  " + token + "\n"), token);
  const QString stored = store_.values.value(QStringLiteral("general.desktop_token"));
  EXPECT_TRUE(stored.startsWith(QLatin1String(SecretSealer::SEALED_MARKER)));
  EXPECT_FALSE(stored.contains(token));
  // Encoding alone would pass the check above. The token has 15 bytes, which make 20 Base64
  // characters without padding, so a merely encoded token would show up here as a substring.
  EXPECT_FALSE(stored.contains(QLatin1String(token.toUtf8().toBase64())));
  EXPECT_EQ(get_desktop_token(store_), token);

  // Another sealer with another key cannot read it: the value is really sealed.
  SecretSealer::set_instance_for_tests(std::make_shared<FixedKeySecretSealer>(QByteArray(32, '\x07')));
  // A box that can't be opened reads as no token, neither as an error nor as the sealed text.
  EXPECT_EQ(get_desktop_token(store_), "");
}

// The marker decides how a row is read. Without it the text is a plain token and is trimmed; with
// it the rest must open under the current key, or the result is empty.
TEST_F(GeneralSettingsTest, DesktopTokenStoredFormsReadBack) {
  const QString sealed_other_key =
      FixedKeySecretSealer(QByteArray(32, '\x01')).seal(QStringLiteral("secret-of-another-user"));
  QString truncated_sealed = FixedKeySecretSealer().seal(QStringLiteral("abcdef"));
  // Cuts the end and leaves the marker whole, so the value still counts as sealed and has to fail
  // while being opened.
  truncated_sealed.chop(6);
  struct Case {
    const char* name;
    std::optional<QString> stored;
    QString expected;
  };
  const Case cases[] = {
      {"missing", std::nullopt, ""},
      {"empty", QString(), ""},
      {"legacy plain value", QStringLiteral("legacy-token-123"), "legacy-token-123"},
      {"legacy plain value trimmed", QStringLiteral("  legacy-token-123 "), "legacy-token-123"},
      {"marker with broken base64", QStringLiteral("sealed:v1:%%%not-base64%%%"), ""},
      {"marker with too short box", QStringLiteral("sealed:v1:AAAA"), ""},
      {"sealed under another key", sealed_other_key, ""},
      {"truncated sealed value", truncated_sealed, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store_.values.clear();
    // No row is inserted for "missing", while "empty" inserts one without text; both must read as
    // "".
    if (c.stored) store_.values.insert(QStringLiteral("general.desktop_token"), *c.stored);
    EXPECT_EQ(get_desktop_token(store_), c.expected);
  }

  // An empty token clears the stored value.
  set_desktop_token(store_, "x");
  EXPECT_EQ(set_desktop_token(store_, "   "), "");
  // The default "absent" tells an empty row from a missing one: clearing overwrites the row and
  // does not delete it.
  EXPECT_EQ(store_.values.value(QStringLiteral("general.desktop_token"), "absent"), "");
}

// This getter can write: finding a plain token, it stores the sealed form under the same key and
// returns the token.
TEST_F(GeneralSettingsTest, LegacyPlainDesktopTokenIsSealedInPlaceByItsFirstRead) {
  const QString key = QStringLiteral("general.desktop_token");
  const QString token = QStringLiteral("legacy-dt-5a4b3c");
  store_.values.insert(key, "  " + token + " ");

  EXPECT_EQ(get_desktop_token(store_), token);
  const QString stored = store_.values.value(key);
  EXPECT_TRUE(SecretSealer::is_sealed(stored)) << stored.toStdString();
  EXPECT_FALSE(stored.contains(token));
  // Opens the row without the getter, which shows that the trimmed token was sealed and not the
  // padded text.
  EXPECT_EQ(FixedKeySecretSealer().unseal(stored), token);
  // Later reads open the sealed form and leave it as it is.
  EXPECT_EQ(get_desktop_token(store_), token);
  EXPECT_EQ(store_.values.value(key), stored);

  // A store that refuses the write keeps the plain value and still answers.
  store_.values.insert(key, token);
  // From here the sealed form can't be saved. The token must still be returned, and the plain row
  // must survive, or the token would be lost.
  store_.fail_writes = true;
  EXPECT_EQ(get_desktop_token(store_), token);
  EXPECT_EQ(store_.values.value(key), token);
}

}  // namespace
}  // namespace orvanta
