/*
 * Drives a ServerPanel through its public widgets and methods and checks cell text, fonts,
 * colours, signals and window position. Most tests never show the panel: they fill it with
 * update_servers and read the table back, or click its buttons with QTest and watch the resulting
 * signal. Rows and the active base URL arrive through separate calls, and the drawn table depends
 * on both. Each test builds its own panel, so no state passes from one test to another; the last
 * one opens the panel on a parent window and renders it.
 */
#include "servers/server_panel.h"

#include <QFont>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "support/qt_printers.h"

namespace orvanta {
namespace {

ServerSnapshot snap(const char* name, const char* base, const char* host, QList<bool> hist,
                    std::optional<double> rtt) {
  return ServerSnapshot{QString::fromUtf8(name), QString::fromUtf8(base), QString::fromUtf8(host), std::move(hist), rtt};
}

QString cell(const ServerPanel& p, int row, int col) {
  const QTableWidgetItem* item = p.table->item(row, col);
  return item ? item->text() : QStringLiteral("<none>");
}

TEST(ServerPanel, BuildsTheLayoutHidden) {
  ServerPanel p;
  EXPECT_EQ(p.objectName(), QStringLiteral("serverPanel"));
  EXPECT_TRUE(p.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(p.windowModality(), Qt::WindowModal);
  EXPECT_EQ(p.title->text(), QStringLiteral("Servers"));
  const std::vector<std::pair<QToolButton*, const char*>> buttons = {{p.btn_add, "srvBtnAdd"},
                                                                     {p.btn_refresh, "srvBtnRefresh"},
                                                                     {p.btn_close, "srvBtnClose"},
                                                                     {p.btn_save, "srvBtnSave"},
                                                                     {p.btn_cancel, "srvBtnCancel"}};
  for (const auto& [button, name] : buttons) {
    SCOPED_TRACE(name);
    EXPECT_EQ(button->objectName(), QString::fromLatin1(name));
    EXPECT_EQ(button->size(), QSize(26, 26));
    EXPECT_EQ(button->iconSize(), QSize(14, 14));
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
  }
  EXPECT_EQ(p.table->columnCount(), 3);
  EXPECT_EQ(p.table->horizontalHeaderItem(0)->text(), QStringLiteral("Name"));
  EXPECT_EQ(p.table->horizontalHeaderItem(1)->text(), QStringLiteral("Ping"));
  EXPECT_EQ(p.table->horizontalHeaderItem(2)->text(), QStringLiteral("Link"));
  EXPECT_EQ(p.table->columnWidth(0), 220);
  EXPECT_EQ(p.table->columnWidth(1), 80);
  EXPECT_EQ(p.table->columnWidth(2), 50);
  EXPECT_EQ(p.table->size(), QSize(360, 210));
  EXPECT_TRUE(p.table->verticalHeader()->isHidden());
  EXPECT_FALSE(p.table->showGrid());
  EXPECT_FALSE(p.table->horizontalHeader()->stretchLastSection());
  EXPECT_EQ(p.table->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(p.table->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(p.table->editTriggers(), QAbstractItemView::NoEditTriggers);
  // isHidden() reads the widget's own hidden flag. isVisible() would be false for every child
  // here, because the panel itself is never shown.
  EXPECT_TRUE(p.add_form->isHidden());
  EXPECT_EQ(p.edit_host->placeholderText(), QStringLiteral("Host/IP"));
  EXPECT_EQ(p.edit_scheme->placeholderText(), QStringLiteral("http"));
  EXPECT_EQ(p.theme(), QStringLiteral("dark"));
}

TEST(ServerPanel, RowsShowNamePingAndLink) {
  struct Case {
    const char* name;
    ServerSnapshot snapshot;
    QString name_text, ping, link;
  };
  // The link text has one bar for each success among the last five results, and "NA" when there
  // are none. In the seven-result case the last five are four failures and one success, giving
  // "|"; counting all seven would give "|||". A round trip of 0.4 still prints "0 ms", while
  // exactly 0.0 prints "-" like a missing value.
  const std::vector<Case> cases = {
      {"ping rounds halves to even", snap("A", "http://a", "a", {true}, 36.5), "A", "36 ms", "|"},
      {"ping rounds up above the half", snap("A", "http://a", "a", {true}, 36.51), "A", "37 ms", "|"},
      {"no ping with a host", snap("B", "http://b", "b", {false, true, false, true, true}, std::nullopt), "B", "-", "|||"},
      {"no host", snap("", "", "", {}, std::nullopt), "Server", "NA", "NA"},
      {"five failures", snap("C", "http://c", "c", {false, false, false, false, false}, std::nullopt), "C", "-", "NA"},
      {"only the last five count", snap("D", "http://d", "d", {true, true, false, false, false, false, true}, 0.4), "D",
       "0 ms", "|"},
      {"a zero round trip is no ping", snap("E", "http://e", "e", {true, true, true, true, true}, 0.0), "E", "-", "|||||"},
  };
  // One panel serves all cases, so each update has to replace the previous row; appending would
  // break the row count check.
  ServerPanel p;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.update_servers({c.snapshot});
    ASSERT_EQ(p.table->rowCount(), 1);
    EXPECT_EQ(cell(p, 0, 0), c.name_text);
    EXPECT_EQ(cell(p, 0, 1), c.ping);
    EXPECT_EQ(cell(p, 0, 2), c.link);
  }
}

TEST(ServerPanel, ActiveRowIsBoldShadedAndMarked) {
  ServerPanel p;
  p.update_servers({snap("A", "http://a.test", "a.test", {}, std::nullopt),
                    snap("B", "http://b.test/", "b.test", {}, std::nullopt)});
  p.set_active_base_url(QStringLiteral(" http://b.test// "));
  EXPECT_EQ(p.active_base_url(), QStringLiteral("http://b.test"));
  EXPECT_EQ(cell(p, 0, 0), QStringLiteral("A"));
  EXPECT_EQ(cell(p, 1, 0), QStringLiteral("● B"));
  for (int col = 0; col < 3; ++col) {
    EXPECT_TRUE(p.table->item(1, col)->font().bold());
    EXPECT_FALSE(p.table->item(0, col)->font().bold());
    EXPECT_EQ(p.table->item(1, col)->background().color(), QColor(255, 255, 255, 20));
  }
  // The theme change alone must recolour the active row, as no new rows are sent.
  p.apply_theme(QStringLiteral("light"));
  EXPECT_EQ(p.table->item(1, 0)->background().color(), QColor(0, 0, 0, 18));
  // Moving the active base has to undo the old row's marker and bold font as well as mark the new
  // row.
  p.set_active_base_url(QStringLiteral("http://a.test"));
  EXPECT_EQ(cell(p, 0, 0), QStringLiteral("● A"));
  EXPECT_EQ(cell(p, 1, 0), QStringLiteral("B"));
  EXPECT_FALSE(p.table->item(1, 0)->font().bold());
  // An unknown theme name falls back to "dark".
  p.apply_theme(QStringLiteral("blue"));
  EXPECT_EQ(p.theme(), QStringLiteral("dark"));
  EXPECT_TRUE(p.styleSheet().contains(QStringLiteral("#FFD54A")));
}

TEST(ServerPanel, SelectedBaseFollowsTheCurrentRowAndRedrawsDoNotSelect) {
  ServerPanel p;
  EXPECT_FALSE(p.selected_base_url().has_value());
  const ServerSnapshotList rows = {snap("A", " http://a.test ", "a.test", {}, std::nullopt),
                                   snap("B", "http://b.test", "b.test", {}, std::nullopt)};
  p.update_servers(rows);
  // The spy is attached after the first fill, so its count starts with the explicit selection
  // below.
  QSignalSpy changed(p.table, &QTableWidget::itemSelectionChanged);
  p.table->selectRow(0);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(p.selected_base_url(), std::optional<QString>(QStringLiteral("http://a.test")));
  // Three kinds of redraw follow: the same rows, a new active base, and a shorter list that drops
  // the selected row. None may emit itemSelectionChanged, so the count stays at 1.
  p.update_servers(rows);
  p.set_active_base_url(QStringLiteral("http://b.test"));
  p.update_servers({rows[1]});
  EXPECT_EQ(changed.count(), 1);
}

TEST(ServerPanel, AddFormEmitsTheEntry) {
  struct Case {
    const char* name;
    QString name_text, host, port, scheme;
    Json expected;
  };
  const std::vector<Case> cases = {
      {"empty name, empty port, HTTPS", "", " 10.0.0.7 ", "", "HTTPS",
       Json{{"name", "10.0.0.7"}, {"host", "10.0.0.7"}, {"port", 80}, {"scheme", "https"}, {"priority", 100},
            {"is_active", true}, {"base_url", "https://10.0.0.7:80"}}},
      {"port that is not a number", "Mine", "m.test", "abc", "ftp",
       Json{{"name", "Mine"}, {"host", "m.test"}, {"port", 80}, {"scheme", "http"}, {"priority", 100},
            {"is_active", true}, {"base_url", "http://m.test:80"}}},
      {"a port", " Mine ", "m.test", " 8443 ", " https ",
       Json{{"name", "Mine"}, {"host", "m.test"}, {"port", 8443}, {"scheme", "https"}, {"priority", 100},
            {"is_active", true}, {"base_url", "https://m.test:8443"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerPanel p;
    QSignalSpy added(&p, &ServerPanel::server_add_requested);
    QTest::mouseClick(p.btn_add, Qt::LeftButton);
    EXPECT_FALSE(p.add_form->isHidden());
    p.edit_name->setText(c.name_text);
    p.edit_host->setText(c.host);
    p.edit_port->setText(c.port);
    p.edit_scheme->setText(c.scheme);
    QTest::mouseClick(p.btn_save, Qt::LeftButton);
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added[0][0].value<Json>(), c.expected);
    EXPECT_TRUE(p.add_form->isHidden());
    EXPECT_EQ(p.edit_host->text(), QString());
    EXPECT_EQ(p.edit_port->text(), QString());
    // After a save the scheme field goes back to the text "http", not to empty like the host and
    // port.
    EXPECT_EQ(p.edit_scheme->text(), QStringLiteral("http"));
  }
}

TEST(ServerPanel, SaveWithoutAHostKeepsTheFormAndCancelClearsIt) {
  ServerPanel p;
  QSignalSpy added(&p, &ServerPanel::server_add_requested);
  QTest::mouseClick(p.btn_add, Qt::LeftButton);
  p.edit_name->setText(QStringLiteral("Nameless"));
  // A host of spaces counts as empty after trimming, so saving emits nothing and keeps what was
  // typed.
  p.edit_host->setText(QStringLiteral("   "));
  QTest::mouseClick(p.btn_save, Qt::LeftButton);
  EXPECT_EQ(added.count(), 0);
  EXPECT_FALSE(p.add_form->isHidden());
  EXPECT_EQ(p.edit_name->text(), QStringLiteral("Nameless"));
  QTest::mouseClick(p.btn_cancel, Qt::LeftButton);
  EXPECT_TRUE(p.add_form->isHidden());
  EXPECT_EQ(p.edit_name->text(), QString());
  // The add button toggles the form: the first click opens it and the second closes it.
  QTest::mouseClick(p.btn_add, Qt::LeftButton);
  QTest::mouseClick(p.btn_add, Qt::LeftButton);
  EXPECT_TRUE(p.add_form->isHidden());
}

TEST(ServerPanel, PlacementStaysSixPixelsInsideTheScreen) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) GTEST_SKIP() << "no screen";
  const QRect area = screen->availableGeometry();
  QMainWindow parent;
  parent.resize(200, 150);
  // The 200x150 parent has its centre 40 pixels right of and 35 below the area's corner, so
  // centring alone would put the panel partly off screen.
  parent.move(area.right() - 60, area.bottom() - 40);  // mostly off the bottom right corner
  // The panel is declared after its parent so that it is destroyed first; otherwise the parent
  // would delete a child that lives on the stack.
  ServerPanel p(&parent);
  p._center_on_parent();
  const QSize size = p.sizeHint();
  // With a right edge of 799 and a hint width of 400, x is 799 - 400 - 6 = 393.
  const QPoint expected(area.right() - size.width() - 6, area.bottom() - size.height() - 6);
  EXPECT_EQ(p.pos(), expected);

  // Now the parent's centre lies 50 pixels left of and 45 above the area, which tests the opposite
  // limits.
  parent.move(area.left() - 150, area.top() - 120);
  p._center_on_parent();
  EXPECT_EQ(p.pos(), QPoint(area.left() + 6, area.top() + 6));

  // Without a parent only the top-left corner is checked to be on the screen.
  ServerPanel orphan;
  orphan._center_on_parent();
  EXPECT_TRUE(area.contains(orphan.pos()));
}

TEST(ServerPanel, ShowsAndRendersOffscreen) {
  QMainWindow parent;
  parent.resize(800, 600);
  parent.show();
  ServerPanel p(&parent);
  p.update_servers({snap("Orvanta Sim", "http://127.0.0.1:1", "127.0.0.1", {true, true}, 0.8)});
  p.set_active_base_url(QStringLiteral("http://127.0.0.1:1"));
  p._center_on_parent();
  // open() returns at once instead of running its own event loop, so the checks below run while
  // the panel is up.
  p.open();
  EXPECT_TRUE(p.isVisible());
  const QImage image = p.grab().toImage();
  EXPECT_FALSE(image.isNull());
  EXPECT_GT(image.width(), 360);
  // The dark panel background fills the corner inside the border.
  const QColor corner = image.pixelColor(image.width() / 2, 3);
  // Lightness runs from 0 to 255, so a value under 80 tells the dark fill from an unpainted light
  // background.
  EXPECT_LT(corner.lightness(), 80);
  QTest::mouseClick(p.btn_close, Qt::LeftButton);
  EXPECT_FALSE(p.isVisible());
}

}  // namespace
}  // namespace orvanta
