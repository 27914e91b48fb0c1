/*
 * Checks how FavouriteSymbols keeps symbol lists as JSON text in a state store. Favourites and
 * per-account caches live under separate keys, and the tests seed or inspect the raw text through
 * an in-memory store while calling the load and save functions. Lists are trimmed, upper-cased and
 * freed of repeats, and damaged or unreadable values give an empty list instead of an error. The
 * last test covers the choice between favourites, catalog and defaults.
 */
#include <map>
#include <stdexcept>

#include <gtest/gtest.h>

#include "core/app_config.h"
#include "core/state_store.h"
#include "support/qt_printers.h"
#include "ui/symbols/favourite_symbols.h"

namespace orvanta {
namespace {

// In-memory store with switchable failures. The flags throw before `values` is touched, so a
// refused write leaves the earlier value in place.
class MemoryState : public StateStore {
 public:
  QString get_state(const QString& key, const QString& default_value = QString()) override {
    if (fail_reads) throw std::runtime_error("locked");
    const auto it = values.find(key);
    // A missing key gives the caller's default, while a stored empty text is returned as it is;
    // the favourites test covers both.
    return it == values.end() ? default_value : it->second;
  }
  void set_state(const QString& key, const QString& value) override {
    if (fail_writes) throw std::runtime_error("read-only");
    values[key] = value;
  }
  std::map<QString, QString> values;
  bool fail_reads = false;
  bool fail_writes = false;
};

const QString FAV = QString::fromLatin1(STATE_KEY_CHART_SYMBOL_FAVORITES);
const QString CACHE = QString::fromLatin1(STATE_KEY_TRADE_ACCOUNT_SYMBOL_CACHE);

// Tracing the first case: " eurusd" trims and upper-cases to EURUSD, the second entry then repeats
// it, and the empty one is dropped. Bad entries cost only themselves, but a value that is not a
// JSON array yields nothing at all.
TEST(FavouritesTest, StoredFavouritesReadBackNormalised) {
  struct Case {
    const char* name;
    const char* stored;
    QStringList expected;
  };
  const Case cases[] = {
      {"blank, repeat and empty collapse", R"([" eurusd", "EURUSD", ""])", {"EURUSD"}},
      {"user order kept", R"(["xauusd", "btcusd", "eurusd"])", {"XAUUSD", "BTCUSD", "EURUSD"}},
      {"non-text entries dropped", R"(["gbpusd", 7, null, {"s": "x"}, "  "])", {"GBPUSD"}},
      {"not JSON", "[\"eurusd\"", {}},
      {"an object", R"({"EURUSD": 1})", {}},
      {"a bare text", R"("EURUSD")", {}},
      {"empty value", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryState state;
    state.values[FAV] = QString::fromUtf8(c.stored);
    EXPECT_EQ(FavouriteSymbols::load_favorites(state), c.expected);
  }
  MemoryState missing;
  EXPECT_TRUE(FavouriteSymbols::load_favorites(missing).isEmpty());
  // A store that throws on reading must look the same as one without favourites.
  missing.fail_reads = true;
  EXPECT_TRUE(FavouriteSymbols::load_favorites(missing).isEmpty());
}

TEST(FavouritesTest, SavingWritesOrdinaryJsonWithNonAsciiKept) {
  MemoryState state;
  const QStringList saved =
      FavouriteSymbols::save_favorites(state, {QStringLiteral(" eurusd"), QStringLiteral("XAUUSD"),
                                               QStringLiteral("eurusd"), QString(), QStringLiteral("طلا")});
  EXPECT_EQ(saved, (QStringList{"EURUSD", "XAUUSD", QStringLiteral("طلا")}));
  EXPECT_EQ(state.values[FAV], QStringLiteral(R"(["EURUSD", "XAUUSD", "طلا"])"));
  EXPECT_EQ(FavouriteSymbols::load_favorites(state), saved);

  // A store that refuses the write is ignored; the caller keeps its list.
  state.fail_writes = true;
  EXPECT_EQ(FavouriteSymbols::save_favorites(state, {QStringLiteral("btcusd")}), QStringList{"BTCUSD"});
  state.fail_writes = false;
  // The list that could not be written was still returned to the caller, but the store holds the
  // previous three symbols.
  EXPECT_EQ(FavouriteSymbols::load_favorites(state), saved);
}

TEST(FavouritesTest, AccountCachesAreKeptPerAccount) {
  MemoryState state;
  FavouriteSymbols::set_cached_symbols_for_account(state, 3, {QStringLiteral("eurusd"), QStringLiteral("GBPUSD")});
  FavouriteSymbols::set_cached_symbols_for_account(state, 7, {QStringLiteral(" xauusd"), QStringLiteral("XAUUSD")});
  // Account ids become text keys, since JSON object keys are strings. The two spellings of XAUUSD
  // for account 7 collapse into one entry.
  EXPECT_EQ(state.values[CACHE], QStringLiteral(R"({"3": ["EURUSD", "GBPUSD"], "7": ["XAUUSD"]})"));

  // A refresh of account 7 replaces only its entry.
  FavouriteSymbols::set_cached_symbols_for_account(state, 7, {QStringLiteral("btcusd")});
  EXPECT_EQ(FavouriteSymbols::get_cached_symbols_for_account(state, 3), (QStringList{"EURUSD", "GBPUSD"}));
  EXPECT_EQ(FavouriteSymbols::get_cached_symbols_for_account(state, 7), QStringList{"BTCUSD"});
  EXPECT_TRUE(FavouriteSymbols::get_cached_symbols_for_account(state, 9).isEmpty());

  // Ids of 0 or less neither read nor write.
  const QString before = state.values[CACHE];
  for (std::int64_t id : {0, -1}) {
    SCOPED_TRACE(id);
    FavouriteSymbols::set_cached_symbols_for_account(state, id, {QStringLiteral("EURUSD")});
    EXPECT_EQ(state.values[CACHE], before);
    EXPECT_TRUE(FavouriteSymbols::get_cached_symbols_for_account(state, id).isEmpty());
  }
}

// Damage is contained at the smallest level possible. If the whole value is unusable, the next
// write starts a new object; if one entry is bad, the other accounts keep theirs.
TEST(FavouritesTest, DamagedCacheValuesFallBackWithoutLosingOthers) {
  struct Case {
    const char* name;
    const char* stored;
    QStringList account_3;
    const char* after_refresh_of_7;
  };
  const Case cases[] = {
      {"not JSON", "{\"3\": [", {}, R"({"7": ["BTCUSD"]})"},
      {"not an object", R"([["EURUSD"]])", {}, R"({"7": ["BTCUSD"]})"},
      {"one damaged entry", R"({"3": ["eurusd", 5], "5": "oops", "7": ["XAUUSD"]})", {"EURUSD"},
       R"({"3": ["EURUSD"], "7": ["BTCUSD"]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryState state;
    state.values[CACHE] = QString::fromUtf8(c.stored);
    state.values[FAV] = QStringLiteral(R"(["USDJPY"])");
    EXPECT_EQ(FavouriteSymbols::get_cached_symbols_for_account(state, 3), c.account_3);
    EXPECT_TRUE(FavouriteSymbols::get_cached_symbols_for_account(state, 5).isEmpty());
    // Writing account 7 rewrites the whole value from what could be read. In the last case,
    // account 3 is saved back as ["EURUSD"] without the stray 5, and the unusable entry for
    // account 5 disappears.
    FavouriteSymbols::set_cached_symbols_for_account(state, 7, {QStringLiteral("btcusd")});
    EXPECT_EQ(state.values[CACHE], QString::fromUtf8(c.after_refresh_of_7));
    // The favourites live under their own key and are untouched.
    EXPECT_EQ(FavouriteSymbols::load_favorites(state), QStringList{"USDJPY"});
  }
  // And a damaged favourites value leaves the caches readable.
  MemoryState state;
  state.values[FAV] = QStringLiteral("{oops");
  state.values[CACHE] = QStringLiteral(R"({"7": ["XAUUSD"]})");
  EXPECT_TRUE(FavouriteSymbols::load_favorites(state).isEmpty());
  EXPECT_EQ(FavouriteSymbols::get_cached_symbols_for_account(state, 7), QStringList{"XAUUSD"});
}

// The first source with symbols is used alone, never mixed: with favourites present, the catalog's
// XAUUSD does not appear. Catalog names are normalised as well, so "xauusd" comes out as XAUUSD
// and the blank is dropped.
TEST(FavouritesTest, ActiveSymbolsFallBackFromFavouritesToCatalogToDefaults) {
  const QStringList defaults = config::default_symbols();
  struct Case {
    const char* name;
    QStringList favorites;
    QStringList catalog;
    QStringList expected;
  };
  const Case cases[] = {
      {"favourites win", {"BTCUSD", "EURUSD"}, {"XAUUSD"}, {"BTCUSD", "EURUSD"}},
      {"catalog without favourites", {}, {"xauusd", " ", "usdjpy"}, {"XAUUSD", "USDJPY"}},
      {"defaults without either", {}, {}, defaults},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FavouriteSymbols::active_symbols(c.favorites, c.catalog, defaults), c.expected);
  }
}

}  // namespace
}  // namespace orvanta
