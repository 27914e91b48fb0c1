/*
 * Checks that texts with equal keys from SymbolDockTextExtents give equal size hints in real
 * widgets, and that SymbolCatalogLabelsCache answers as a fresh read of the store does. For the
 * keys, each style builds one Row, measure puts each sample text into its widgets, and the sizes
 * are then compared within groups of one key. The fonts have to reach use_fonts from polished
 * widgets, so the Row comes before any key. The cache tests run on a database file in a temporary
 * directory, written through one or two connections.
 */
#include <map>
#include <memory>
#include <vector>

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/json_text.h"
#include "storage/candle_store.h"
#include "support/qt_printers.h"
#include "support/test_fonts.h"
#include "ui/symbols/symbol_catalog_labels.h"
#include "ui/symbols/symbol_catalog_labels_cache.h"
#include "ui/symbols/symbol_dock_row_widget.h"
#include "ui/symbols/symbol_dock_text_extents.h"

namespace orvanta {
namespace {

// Texts that share an extent in the test fonts (tabular digits, mirrored
// kerning pairs), texts a widget may size by more than their extent, and one
// line far wider than any row.
std::vector<QString> sample_texts() {
  std::vector<QString> texts = {
      QStringLiteral("SYM1"),  QStringLiteral("SYM2"),   QStringLiteral("SYM7"),   QStringLiteral("SYM10"),
      QStringLiteral("SYM11"), QStringLiteral("SYM1 | Broker A | Pro"), QStringLiteral("SYM2 | Broker A | Pro"),
      QStringLiteral("WWWW"),  QStringLiteral("iiii"),   QStringLiteral("AV"),     QStringLiteral("VA"),
      QStringLiteral("To"),    QStringLiteral("oT"),     QStringLiteral("A&B"),    QStringLiteral("A&&B"),
      QStringLiteral("&"),     QString(),                QStringLiteral("A\tB"),   QStringLiteral("AB\t"),
      QStringLiteral("A\nB"),  QStringLiteral("AB\nC"),  QStringLiteral("e\u0301"), QStringLiteral("\u00e9"),
      QStringLiteral("x\u200dy"), QStringLiteral("\u202eABC"), QStringLiteral("ABC"),
      QString::fromUtf8("\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85"),
  };
  // Both long lines hold 400 characters and differ in the last one alone, so a key that looked
  // only at the start or the character count would merge them.
  texts.push_back(QString(400, QLatin1Char('M')));
  texts.push_back(QString(399, QLatin1Char('M')) + QLatin1Char('N'));
  return texts;
}

// A row made as the dock makes one: the label, then the mapping button.
struct Row {
  std::unique_ptr<SymbolDockRowWidget> row;
  // The label and the button are children of row and are deleted with it, so these are plain
  // pointers; side has no parent and needs its own owner.
  QLabel* label = nullptr;
  QPushButton* button = nullptr;
  std::unique_ptr<QPushButton> side;  // the stand-in beside the list

  Row(const QString& row_sheet, const QString& button_sheet, const QFont& font) {
    row = std::make_unique<SymbolDockRowWidget>(std::function<void()>{}, nullptr);
    row->setObjectName(QStringLiteral("symbolDockRowWidget"));
    row->setMinimumHeight(24);
    row->setFont(font);
    auto* layout = new QHBoxLayout(row.get());
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(8);
    label = new QLabel(row.get());
    label->setObjectName(QStringLiteral("symbolDockRowLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(label, 1);
    button = new QPushButton(row.get());
    button->setObjectName(QStringLiteral("symbolDockMapButton"));
    button->setStyleSheet(button_sheet);
    layout->addWidget(button, 0, Qt::AlignRight | Qt::AlignVCenter);
    row->setStyleSheet(row_sheet);
    side = std::make_unique<QPushButton>();
    side->setObjectName(QStringLiteral("symbolDockMapButton"));
    side->setFont(font);
    side->setStyleSheet(button_sheet);
    // A font size or weight from a sheet is sure to show in font() only once the widget is
    // polished. Without this the dock look's buttons could still report the row's font instead of
    // 8px, and the keys would rest on the wrong metrics. The list type is spelled out because the
    // pointers differ in type.
    for (QWidget* w : std::initializer_list<QWidget*>{label, button, side.get()}) w->ensurePolished();
  }
};

struct Style {
  const char* name;
  QString row_sheet;
  QString button_sheet;
  QFont font;
};

std::vector<Style> styles() {
  const QString dock_row =
      QStringLiteral("QWidget#symbolDockRowWidget { background: transparent; border: 1px solid transparent;"
                     " border-radius: 8px; } QLabel#symbolDockRowLabel { background: transparent; border: none;"
                     " padding: 0px; font-weight: 600; color: #111111; }");
  const QString dock_button =
      QStringLiteral("QPushButton#symbolDockMapButton { padding: 0px 6px 0px 6px; border-radius: 5px;"
                     " border: 1px solid #6B7280; background: #eeeeee; color: #6B7280; font-size: 8px;"
                     " font-weight: 700; min-height: 18px; }");
  // The boxed look puts borders, padding and a minimum width around the text. A narrow text can be
  // held at the label's 60px while a wide one grows past it, and texts with one key must agree in
  // both cases.
  const QString boxed_row = QStringLiteral(
      "QLabel#symbolDockRowLabel { border: 2px solid red; padding: 3px 5px 1px 7px; margin: 1px; min-width: 60px;"
      " font-size: 17px; }");
  const QString boxed_button = QStringLiteral(
      "QPushButton#symbolDockMapButton { padding: 4px 9px; border: 3px solid blue; font-size: 13px;"
      " min-width: 50px; }");
  return {
      {"dock look, sans", dock_row, dock_button, test::test_font(test::TEST_SANS_FAMILY, 12)},
      {"dock look, bold mono", dock_row, dock_button, test::test_font(test::TEST_MONO_FAMILY, 13, true)},
      {"boxed, sans", boxed_row, boxed_button, test::test_font(test::TEST_SANS_FAMILY, 11)},
      {"no sheets, sans", QString(), QString(), test::test_font(test::TEST_SANS_FAMILY, 15)},
  };
}

// Every widget size a text gives a row's label, its button, the stand-in
// button and the whole row.
struct Sizes {
  QSize label, label_min, button, button_min, side, row, row_without_button;
};

Sizes measure(Row& r, const QString& text) {
  Sizes s;
  r.label->setText(text);
  s.label = r.label->sizeHint();
  s.label_min = r.label->minimumSizeHint();
  r.button->setText(text);
  s.button = r.button->sizeHint();
  s.button_min = r.button->minimumSizeHint();
  r.side->setText(text);
  s.side = r.side->sizeHint();
  // A box layout leaves out a widget that is explicitly hidden. The previous call ended with
  // hide(), so show() has to come before the full row is read, and hide() before the row without
  // its button. The row itself need not be on screen for this.
  r.button->show();
  s.row = r.row->sizeHint();
  r.button->hide();
  s.row_without_button = r.row->sizeHint();
  return s;
}

// Texts with one key must size every widget alike, under every style: the
// keys stand in for the texts in the dock's measured sizes.
TEST(SymbolDockTextExtentsTest, TextsWithOneKeySizeEveryWidgetAlike) {
  for (const Style& style : styles()) {
    SCOPED_TRACE(style.name);
    Row r(style.row_sheet, style.button_sheet, style.font);
    SymbolDockTextExtents extents;
    extents.use_fonts(r.label->font(), r.button->font(), r.side->font());
    struct Kind {
      const char* name;
      std::function<QString(const QString&)> key;
      std::function<QSize(const Sizes&)> pick;
    };
    // Each kind pairs a key with one size it has to stand for. Hint and minimum hint share a key,
    // so that key must settle both. The row kinds pass a null button text for the row whose button
    // is hidden.
    const std::vector<Kind> kinds = {
        {"label", [&](const QString& t) { return extents.label_key(t); }, [](const Sizes& s) { return s.label; }},
        {"label minimum", [&](const QString& t) { return extents.label_key(t); },
         [](const Sizes& s) { return s.label_min; }},
        {"row button", [&](const QString& t) { return extents.row_button_key(t); },
         [](const Sizes& s) { return s.button; }},
        {"row button minimum", [&](const QString& t) { return extents.row_button_key(t); },
         [](const Sizes& s) { return s.button_min; }},
        {"side button", [&](const QString& t) { return extents.side_button_key(t); },
         [](const Sizes& s) { return s.side; }},
        {"row", [&](const QString& t) { return extents.row_key(t, t); }, [](const Sizes& s) { return s.row; }},
        {"row without button", [&](const QString& t) { return extents.row_key(t, QString()); },
         [](const Sizes& s) { return s.row_without_button; }},
    };
    std::vector<Sizes> sizes;
    for (const QString& text : sample_texts()) sizes.push_back(measure(r, text));
    // sample_texts() returns the same list in the same order each time, so texts[i] belongs to
    // sizes[i].
    const std::vector<QString> texts = sample_texts();
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(kind.name);
      std::map<QString, size_t> first_with_key;
      int shared = 0;
      for (size_t i = 0; i < texts.size(); ++i) {
        // emplace leaves an existing entry alone, so the iterator points at the first text with
        // this key. If "SYM1" at index 0 and "SYM2" at index 1 had one key, sizes[1] would be
        // checked against sizes[0]. Texts with different keys are not compared, as they may still
        // be equally large.
        const auto [it, fresh] = first_with_key.emplace(kind.key(texts[i]), i);
        if (fresh) continue;
        ++shared;
        // Two samples are 400 characters long, so the trace is cut to 20 of each.
        SCOPED_TRACE((texts[it->second].left(20) + QStringLiteral(" / ") + texts[i].left(20)).toStdString());
        EXPECT_EQ(kind.pick(sizes[i]), kind.pick(sizes[it->second]));
      }
      // Otherwise the case shows nothing.
      EXPECT_GT(shared, 0);
    }
  }
}

// Takes one text through small, large and small fonts again: the key has to change with the font
// and the label key has to come back to its first value, so nothing of the large font may linger.
TEST(SymbolDockTextExtentsTest, KeysFollowTheFontsInForce) {
  const QFont small = test::test_font(test::TEST_SANS_FAMILY, 8);
  const QFont large = test::test_font(test::TEST_SANS_FAMILY, 30);
  SymbolDockTextExtents extents;
  extents.use_fonts(small, small, small);
  const QString small_key = extents.label_key(QStringLiteral("WWWW"));
  const QString small_button = extents.side_button_key(QStringLiteral("WWWW"));
  extents.use_fonts(large, large, large);
  EXPECT_NE(extents.label_key(QStringLiteral("WWWW")), small_key);
  EXPECT_NE(extents.side_button_key(QStringLiteral("WWWW")), small_button);
  extents.use_fonts(small, small, small);
  EXPECT_EQ(extents.label_key(QStringLiteral("WWWW")), small_key);

  // Without fonts, only equal texts share a key.
  extents.stop();
  EXPECT_NE(extents.label_key(QStringLiteral("SYM1")), extents.label_key(QStringLiteral("SYM2")));
  EXPECT_EQ(extents.label_key(QStringLiteral("SYM1")), extents.label_key(QStringLiteral("SYM1")));
}

TEST(SymbolDockTextExtentsTest, RowKeysTellLabelAndButtonApart) {
  SymbolDockTextExtents extents;
  extents.use_fonts(test::test_font(test::TEST_SANS_FAMILY, 12), test::test_font(test::TEST_SANS_FAMILY, 8),
                    test::test_font(test::TEST_SANS_FAMILY, 8));
  struct Pair {
    QString label_a, button_a, label_b, button_b;
  };
  // The last pair swaps label and button texts, so a row key that ignored which is which would
  // fail.
  const Pair pairs[] = {
      {QStringLiteral("SYM1"), QString(), QStringLiteral("SYM1"), QStringLiteral("")},
      {QStringLiteral("SYM1"), QString(), QStringLiteral("SYM1"), QStringLiteral("SYM1")},
      // A label keyed as itself that ends as another row's button key would.
      {QStringLiteral("\t"), QStringLiteral("&"), QStringLiteral("\tt:&"), QString()},
      {QStringLiteral("&"), QStringLiteral("&&"), QStringLiteral("&&"), QStringLiteral("&")},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.label_b.toStdString());
    EXPECT_NE(extents.row_key(p.label_a, p.button_a), extents.row_key(p.label_b, p.button_b));
  }
}

// ---- Catalog labels kept between reads ----------------------------------------

class SymbolCatalogLabelsCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test meets a null store_.
    ASSERT_TRUE(dir_.isValid());
    path_ = QDir(dir_.path()).filePath(QStringLiteral("store.sqlite"));
    store_ = std::make_unique<CandleStore>(path_);
  }
  static Json catalog(std::initializer_list<std::pair<const char*, const char*>> rows) {
    // The pair EURUSD, A becomes an object with name "EURUSD" and broker_name "A", and the order
    // of the pairs is kept.
    Json items = Json::array();
    for (const auto& [name, broker] : rows) items.push_back(Json{{"name", name}, {"broker_name", broker}});
    return items;
  }
  // What a fresh read gives, to compare the kept labels with.
  static void expect_same(const SymbolCatalogLabels& kept, const SymbolCatalogLabels& fresh) {
    // The lists are compared first: a symbol that only the kept labels still hold would go
    // unnoticed in the loop, which walks the fresh ones.
    EXPECT_EQ(kept.catalog_symbols(), fresh.catalog_symbols());
    for (const QString& s : fresh.catalog_symbols()) {
      SCOPED_TRACE(s.toStdString());
      EXPECT_EQ(kept.display_label(s), fresh.display_label(s));
      EXPECT_EQ(kept.tooltip_text(s), fresh.tooltip_text(s));
    }
  }

  // Members are destroyed in reverse order, so the store is gone before the directory with its
  // file is removed.
  QTemporaryDir dir_;
  QString path_;
  std::unique_ptr<CandleStore> store_;
};

TEST_F(SymbolCatalogLabelsCacheTest, EveryWriteOfTheSymbolsIsSeenOnTheNextRead) {
  SymbolCatalogLabelsCache cache;
  store_->replace_symbol_catalog(catalog({{"EURUSD", "A"}, {"XAUUSD", "B"}}));
  // This first read fills the cache, so that a step below would show stale labels if its write
  // went unnoticed.
  EXPECT_EQ(cache.labels(*store_).display_label(QStringLiteral("XAUUSD")), QStringLiteral("XAUUSD | B"));

  // A second connection to the same file; its writes do not pass through store_.
  CandleStore other(path_);
  struct Step {
    const char* name;
    std::function<void()> write;
  };
  const Step steps[] = {
      {"catalog through this store", [&] { store_->replace_symbol_catalog(catalog({{"XAUUSD", "C"}})); }},
      {"plain symbols through this store",
       [&] { store_->replace_symbols({{QStringLiteral("GBPUSD"), Json(1)}, {QStringLiteral("EURUSD"), Json(2)}}); }},
      {"catalog through another connection",
       [&] { other.replace_symbol_catalog(catalog({{"BTCUSD", "D"}, {"ETHUSD", "E"}})); }},
      {"an unrelated write, then the catalog through another connection",
       [&] {
         // store_ writes something other than symbols just before, which must not hide the change
         // made by other: ETHUSD goes from broker E to F.
         store_->set_state(QStringLiteral("k"), QStringLiteral("v"));
         other.replace_symbol_catalog(catalog({{"ETHUSD", "F"}}));
       }},
      {"the same catalog again", [&] { store_->replace_symbol_catalog(catalog({{"ETHUSD", "F"}})); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.write();
    expect_same(cache.labels(*store_), SymbolCatalogLabels::from_store(*store_));
    // Read again with nothing written in between.
    expect_same(cache.labels(*store_), SymbolCatalogLabels::from_store(*store_));
  }
}

TEST_F(SymbolCatalogLabelsCacheTest, AClosedStoreGivesWhatAFreshReadGives) {
  SymbolCatalogLabelsCache cache;
  store_->replace_symbol_catalog(catalog({{"EURUSD", "A"}}));
  EXPECT_EQ(cache.labels(*store_).catalog_symbols(), QStringList{QStringLiteral("EURUSD")});
  // The cache has just given EURUSD. After close() it must not answer from that, but give the
  // empty list a fresh read gives.
  store_->close();
  EXPECT_TRUE(cache.labels(*store_).catalog_symbols().isEmpty());
  EXPECT_TRUE(SymbolCatalogLabels::from_store(*store_).catalog_symbols().isEmpty());
}

}  // namespace
}  // namespace orvanta
