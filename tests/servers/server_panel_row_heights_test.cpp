// Row heights of the server panel: rows drawn while the panel is hidden are
// measured when it is shown, and then match rows drawn while it is shown.

#include "servers/server_panel.h"

#include <QMainWindow>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <vector>

namespace orvanta {
namespace {

ServerSnapshot row(const char* name, const char* base) {
  return ServerSnapshot{QString::fromUtf8(name), QString::fromUtf8(base), QStringLiteral("host"), {true}, 12.0};
}

std::vector<int> heights(const ServerPanel& p) {
  std::vector<int> out;
  for (int r = 0; r < p.table->rowCount(); ++r) out.push_back(p.table->rowHeight(r));
  return out;
}

std::vector<int> content_heights(const ServerPanel& p) {
  std::vector<int> out;
  // Public on the item view, protected on the table.
  const QAbstractItemView* view = p.table;
  for (int r = 0; r < p.table->rowCount(); ++r) out.push_back(view->sizeHintForRow(r));
  return out;
}

// A name on two lines makes its row taller than the default row height, so a
// row that was never measured shows.
const ServerSnapshotList TALL_FIRST = {row("Alpha\nNorth", "http://a.test"), row("Beta", "http://b.test")};
const ServerSnapshotList TALL_LAST = {row("Alpha", "http://a.test"), row("Beta\nSouth", "http://b.test")};

class ServerPanelRowHeights : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_.resize(800, 600);
    parent_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent_));
  }
  void open(ServerPanel& p) {
    p._center_on_parent();
    p.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
  }
  QMainWindow parent_;
};

TEST_F(ServerPanelRowHeights, RowsDrawnWhileHiddenTakeTheirHeightsWhenShown) {
  struct Step {
    const char* name;
    bool shown;  // the panel is open when the rows arrive
    ServerSnapshotList rows;
  };
  const Step steps[] = {
      {"first rows, hidden", false, TALL_FIRST},
      {"new rows while open", true, TALL_LAST},
      {"new rows while hidden again", false, TALL_FIRST},
      {"same rows while hidden", false, TALL_FIRST},
  };
  ServerPanel p(&parent_);
  // The same rows, always drawn while open: the heights to match.
  ServerPanel reference(&parent_);
  ASSERT_NO_FATAL_FAILURE(open(reference));
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.shown && !p.isVisible()) {
      ASSERT_NO_FATAL_FAILURE(open(p));
    }
    if (!s.shown && p.isVisible()) QTest::mouseClick(p.btn_close, Qt::LeftButton);
    ASSERT_EQ(p.isVisible(), s.shown);
    p.update_servers(s.rows);
    reference.update_servers(s.rows);
    if (!p.isVisible()) {
      ASSERT_NO_FATAL_FAILURE(open(p));
    }
    ASSERT_EQ(p.table->rowCount(), 2);
    EXPECT_EQ(heights(p), content_heights(p));
    EXPECT_EQ(heights(p), heights(reference));
    const bool tall_first = s.rows[0].name.contains(QLatin1Char('\n'));
    EXPECT_EQ(p.table->rowHeight(0) > p.table->rowHeight(1), tall_first);
    EXPECT_EQ(p.table->rowHeight(1) > p.table->rowHeight(0), !tall_first);
  }
}

// The active row is bold; a new active base while hidden is measured on show too.
TEST_F(ServerPanelRowHeights, ANewActiveBaseWhileHiddenIsMeasuredOnShow) {
  ServerPanel p(&parent_);
  ServerPanel reference(&parent_);
  ASSERT_NO_FATAL_FAILURE(open(reference));
  p.update_servers(TALL_LAST);
  reference.update_servers(TALL_LAST);
  p.set_active_base_url(QStringLiteral("http://b.test"));
  reference.set_active_base_url(QStringLiteral("http://b.test"));
  ASSERT_NO_FATAL_FAILURE(open(p));
  EXPECT_TRUE(p.table->item(1, 0)->font().bold());
  EXPECT_EQ(heights(p), content_heights(p));
  EXPECT_EQ(heights(p), heights(reference));
}

}  // namespace
}  // namespace orvanta
