/*
 * Checks how server lists, picks and connection reports travel between the ServerManager, the
 * server panel, the status bar and the symbol catalog sync. The manager reports by signals, and
 * drain_manager lets those still waiting arrive before a test looks at the result. The panel is
 * made on demand: server_panel() creates it, while the field _server_panel stays null until then,
 * so tests about its absence must read the field. The last test runs a whole window against the
 * local simulator; the others feed the manager or call the window's slots directly.
 */
#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "core/app_config.h"
#include "core/secret_sealer.h"
#include "servers/server_manager.h"
#include "servers/server_panel.h"
#include "servers/symbol_catalog_sync.h"
#include "sim/sim_server_thread.h"
#include "sim_window_fixture.h"
#include "support/qt_printers.h"
#include "ui/window/status_fixture.h"
#include "ui/window/window_data_servers.h"
#include "ui/window/window_status_bar.h"
#include "ui/window/window_symbols.h"
#include "ui/window/window_theme.h"
#include "ui/window/main_window.h"
#include "widgets/clickable_label.h"

namespace orvanta::test {
namespace {

// The host is taken from the base URL, so the two cannot contradict each other. An rtt of nullopt
// stands for a server without a measured ping.
ServerSnapshot snapshot(const QString& name, const QString& base, const QList<bool>& hist,
                        std::optional<double> rtt) {
  ServerSnapshot s;
  s.name = name;
  s.base_url = base;
  s.host = host_of_base(base);
  s.hist = hist;
  s.rtt_ms = rtt;
  return s;
}

Json two_servers() {
  return Json::array({Json{{"name", "Alpha"}, {"base_url", "http://10.0.0.1:8000"}, {"is_active", true}},
                      Json{{"name", "Beta"}, {"base_url", "http://10.0.0.2:8000"}, {"is_active", true}}});
}

// A cell without an item reads as empty text, so a gap fails the comparison instead of
// dereferencing null.
QString cell(ServerPanel* panel, int row, int column) {
  QTableWidgetItem* item = panel->table->item(row, column);
  return item != nullptr ? item->text() : QString();
}

TEST_F(StatusWindowTest, ServerListFillsThePanel) {
  WindowDataServers& ds = quiet_window().data_servers();
  // Alpha covers the filled cells: 12.4 is shown rounded as "12 ms", and the history of two hits
  // and one miss as "||", one bar for each true. Beta has no ping and shows "-".
  const ServerSnapshotList list = {
      snapshot(QStringLiteral("Alpha"), QStringLiteral("http://10.0.0.1:8000"), {true, true, false}, 12.4),
      snapshot(QStringLiteral("Beta"), QStringLiteral("http://10.0.0.2:8000"), {false}, std::nullopt)};
  ds._on_servers_updated(list);
  ServerPanel* panel = ds.server_panel();
  ASSERT_EQ(panel->table->rowCount(), 2);
  EXPECT_EQ(panel->rows().size(), 2);
  EXPECT_EQ(cell(panel, 0, 0), QStringLiteral("Alpha"));
  EXPECT_EQ(cell(panel, 0, 1), QStringLiteral("12 ms"));
  EXPECT_EQ(cell(panel, 0, 2), QStringLiteral("||"));
  EXPECT_EQ(cell(panel, 1, 1), QStringLiteral("-"));

  // An empty list must clear the old rows, not leave them standing.
  ds._on_servers_updated({});
  EXPECT_EQ(panel->table->rowCount(), 0);
}

TEST_F(StatusWindowTest, PickedRowBecomesTheManualChoice) {
  MainWindow& w = quiet_window();
  WindowDataServers& ds = w.data_servers();
  ServerManager& mgr = *ds._server_mgr;
  mgr._set_servers_from_items(two_servers());  // through servers_updated into the panel
  drain_manager();
  // The panel is first asked for after the list has come in and must show both rows all the same.
  ServerPanel* panel = ds.server_panel();
  ASSERT_EQ(panel->table->rowCount(), 2);
  // The spy starts only now, so a selection made while the list was set is not counted.
  QSignalSpy selected(&mgr, &ServerManager::server_selected);

  // Selecting the row is enough: the table's signal leads to the manager, which has already
  // reported server_selected when selectRow returns.
  panel->table->selectRow(1);
  ASSERT_EQ(selected.count(), 1);
  EXPECT_EQ(selected.at(0).at(0).toString(), QStringLiteral("http://10.0.0.2:8000"));
  EXPECT_EQ(selected.at(0).at(1).toString(), QStringLiteral("manual"));
  EXPECT_EQ(mgr.manual_base_url(), QStringLiteral("http://10.0.0.2:8000"));
  EXPECT_EQ(mgr.get_current_base_url(), QStringLiteral("http://10.0.0.2:8000"));
  // The choice is also written to the store, under the key for a manual pick.
  EXPECT_EQ(store_->get_state(QString::fromLatin1(STATE_KEY_SERVER_MANUAL_BASE_URL)),
            QStringLiteral("http://10.0.0.2:8000"));
  // The manager's "connecting" waits out the delay like any other report.
  EXPECT_EQ(w.status()._data_server_pending_status, std::optional<QString>(QStringLiteral("connecting")));

  // The current server again: nothing new.
  ds._on_server_row_selected();
  EXPECT_EQ(selected.count(), 1);

  panel->table->selectRow(0);
  ASSERT_EQ(selected.count(), 2);
  EXPECT_EQ(mgr.manual_base_url(), QStringLiteral("http://10.0.0.1:8000"));

  // No current row: nothing.
  panel->table->setCurrentCell(-1, -1);
  ds._on_server_row_selected();
  EXPECT_EQ(selected.count(), 2);
}

TEST_F(StatusWindowTest, ServerPanelToggleShowsTheManagersListAndHidesAgain) {
  MainWindow& w = shown_window();
  WindowDataServers& ds = w.data_servers();
  // The manager's own threads are stopped and their last reports drained first; a late one could
  // otherwise replace the list set below.
  ds.stop_server_manager();
  ASSERT_TRUE(ds._server_mgr->_wait_for_threads(5000));
  drain_manager();
  ServerManager& mgr = *ds._server_mgr;
  mgr._set_servers_from_items(two_servers());
  mgr._select_base(QStringLiteral("http://10.0.0.2:8000"), QStringLiteral("auto"));
  drain_manager();
  ds._on_servers_updated({});  // the panel starts out empty
  ServerPanel* panel = ds.server_panel();

  // A press on the speed label opens it, filled from the manager.
  QTest::mouseClick(w.status()._status_speed, Qt::LeftButton);
  ASSERT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
  ASSERT_EQ(panel->table->rowCount(), 2);
  EXPECT_EQ(panel->active_base_url(), QStringLiteral("http://10.0.0.2:8000"));
  // The dot marks the active server, and the other row must stay without one.
  EXPECT_EQ(cell(panel, 1, 0), QStringLiteral("● Beta"));
  EXPECT_EQ(cell(panel, 0, 0), QStringLiteral("Alpha"));

  ds._toggle_server_panel();
  EXPECT_FALSE(panel->isVisible());
}

// What a server panel shows and how it draws, hidden and once opened.
struct PanelLook {
  // Holds the cells twice in a row, first as read while hidden and then as read once opened.
  QStringList cells;  // text, bold, background of every cell
  QString theme, active, sheet;
  QList<QImage> icons;
  QSize size;
  QImage hidden, opened;
};

QStringList panel_cells(ServerPanel* panel) {
  QStringList out;
  for (int r = 0; r < panel->table->rowCount(); ++r) {
    for (int c = 0; c < panel->table->columnCount(); ++c) {
      const QTableWidgetItem* item = panel->table->item(r, c);
      if (item == nullptr) {
        out << QStringLiteral("<none>");
        continue;
      }
      out << QStringLiteral("%1|%2|%3|%4")
                 .arg(item->text())
                 .arg(item->font().bold())
                 .arg(item->background().color().name(QColor::HexArgb))
                 .arg(panel->table->rowHeight(r));
    }
  }
  return out;
}

// The panel is made the first time it is needed. One made at the start and
// one made only when the user first opens it, after the same switches and
// server reports, must be the same: texts, look, icons and pixels, hidden
// and opened by a click on the speed label.
TEST_F(StatusWindowTest, APanelMadeWhenFirstNeededEqualsOneMadeAtTheStart) {
  auto servers_json = [](int n) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i) {
      list.push_back(Json{{"name", "Server " + std::to_string(i)},
                          {"base_url", "http://10.0.0." + std::to_string(i + 1) + ":8000"},
                          {"is_active", true}});
    }
    return list;
  };
  struct Step {
    char kind;  // 't' a theme, 'r' that many servers, 'a' the manager's pick
    // Read according to kind: a theme name, a number of servers or a base URL.
    const char* text;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"no switch", {}},
      {"switches", {{'t', "light"}, {'t', "dark"}, {'t', "light"}}},
      {"servers and a pick between switches",
       {{'r', "3"}, {'t', "light"}, {'a', "http://10.0.0.2:8000"}, {'t', "dark"}, {'r', "2"}}},
      {"a pick before any list, light at the end",
       {{'a', "http://10.0.0.1:8000"}, {'t', "dark"}, {'r', "2"}, {'t', "light"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Index 0 is the panel made at the start, index 1 the one made late.
    PanelLook got[2];
    for (const bool early : {true, false}) {
      SCOPED_TRACE(early ? "made at the start" : "made when opened");
      // The manager's pick is stored; each window starts with none.
      store_->set_state(QString::fromLatin1(STATE_KEY_SERVER_BASE_URL), QString());
      MainWindow& w = shown_window();
      WindowDataServers& ds = w.data_servers();
      // With an empty hook no status report can start a catalog sync during the comparison.
      ds.request_catalog_sync = [] {};
      ds.stop_server_manager();
      ASSERT_TRUE(ds._server_mgr->_wait_for_threads(5000));
      drain_manager();
      // The call is what makes the panel; from here on it lives through every step.
      if (early) ASSERT_NE(ds.server_panel(), nullptr);
      ServerManager& mgr = *ds._server_mgr;
      for (const Step& step : c.steps) {
        if (step.kind == 't') {
          w._theme = QString::fromLatin1(step.text);
          w.theme().apply_theme(w._theme);
        } else if (step.kind == 'r') {
          mgr._set_servers_from_items(servers_json(QByteArray(step.text).toInt()));
        } else {
          mgr._select_base(QString::fromLatin1(step.text), QStringLiteral("auto"));
        }
        // Each step's signals are delivered before the next step, so both runs see the same order
        // of events.
        drain_manager();
      }
      if (!early) {
        // The field is read because server_panel() would make the panel. The search by object name
        // also finds one that exists without the field pointing to it.
        EXPECT_EQ(ds._server_panel, nullptr);
        const QWidgetList all = QApplication::allWidgets();
        EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](QWidget* widget) {
          return widget->objectName() == QLatin1String("serverPanel");
        }));
      }
      // In the late run the panel is made here, after all the steps, and has to catch up with
      // theme, list and pick at once. In the early run this returns the existing one.
      ServerPanel* panel = ds.server_panel();
      ASSERT_NE(panel, nullptr);
      PanelLook& look = got[early ? 0 : 1];
      look.cells = panel_cells(panel);
      look.theme = panel->theme();
      look.active = panel->active_base_url();
      look.sheet = panel->styleSheet();
      for (QToolButton* b :
           {panel->btn_add, panel->btn_refresh, panel->btn_close, panel->btn_save, panel->btn_cancel}) {
        // QIcon has no comparison of its own, so each icon is drawn at a fixed size and compared
        // as an image.
        look.icons << b->icon().pixmap(QSize(14, 14)).toImage();
      }
      // Must come before the click, which shows the panel and ends its hidden state.
      look.hidden = panel->grab().toImage();
      QTest::mouseClick(w.status()._status_speed, Qt::LeftButton);
      ASSERT_TRUE(panel->isVisible());
      // Lets the pending layout and paint events run, so size and picture are the final ones.
      QApplication::processEvents();
      look.size = panel->size();
      look.opened = panel->grab().toImage();
      look.cells << panel_cells(panel);
      ds._toggle_server_panel();
      EXPECT_FALSE(panel->isVisible());
      // Ends this run's window, so the next shown_window() starts a fresh one; ds, mgr and panel
      // are dangling from here on.
      destroy_window();
    }
    EXPECT_EQ(got[0].cells, got[1].cells);
    EXPECT_EQ(got[0].theme, got[1].theme);
    EXPECT_EQ(got[0].active, got[1].active);
    EXPECT_EQ(got[0].sheet, got[1].sheet);
    EXPECT_EQ(got[0].size, got[1].size);
    // Equal lengths are required before the loop indexes both lists.
    ASSERT_EQ(got[0].icons.size(), got[1].icons.size());
    for (qsizetype i = 0; i < got[0].icons.size(); ++i) EXPECT_TRUE(got[0].icons[i] == got[1].icons[i]) << i;
    EXPECT_TRUE(got[0].hidden == got[1].hidden) << "the hidden panel draws differently";
    EXPECT_TRUE(got[0].opened == got[1].opened) << "the opened panel draws differently";
    // Two null images compare equal, so the check above would also pass if nothing had been drawn.
    EXPECT_FALSE(got[0].opened.isNull());
  }
}

// A window that never opens the panel holds none of its widgets, through
// switches and server reports alike, and goes down cleanly without it.
TEST_F(StatusWindowTest, APanelNeverOpenedIsNeverMade) {
  MainWindow& w = quiet_window();
  WindowDataServers& ds = w.data_servers();
  ds.request_catalog_sync = [] {};
  for (const char* mode : {"light", "dark"}) {
    w._theme = QString::fromLatin1(mode);
    w.theme().apply_theme(w._theme);
  }
  ds._server_mgr->_set_servers_from_items(two_servers());
  ds._server_mgr->_select_base(QStringLiteral("http://10.0.0.2:8000"), QStringLiteral("auto"));
  drain_manager();
  ds._on_server_row_selected();  // no panel, no row: nothing
  EXPECT_EQ(ds._server_panel, nullptr);
  // Also looks through the window's children, in case a panel was made without being kept in the
  // field.
  EXPECT_EQ(w.findChild<ServerPanel*>(), nullptr);
  // Destroys the window within the test, so closing down without a panel is part of what is
  // tested.
  destroy_window();
}

TEST_F(StatusWindowTest, ServerPanelWithAnEmptyListAsksTheManagerForANewOne) {
  MainWindow& w = quiet_window();
  WindowDataServers& ds = w.data_servers();
  // The empty list is the precondition: it is what makes opening the panel ask the manager for a
  // refresh.
  ASSERT_TRUE(ds._server_mgr->get_servers_snapshot().isEmpty());
  QSignalSpy status(ds._server_mgr.get(), &ServerManager::status_changed);
  ds._toggle_server_panel();
  // The panel is shown at once and does not wait for the refresh.
  EXPECT_TRUE(ds._server_panel->isVisible());
  // The refresh runs on a thread of the manager's own and begins with "connecting".
  ASSERT_TRUE(QTest::qWaitFor([&] { return status.count() > 0; }, 5000));
  EXPECT_EQ(status.at(0).at(0).toString(), QStringLiteral("connecting"));
  // Waits for the refresh thread to end, so it does not run on into the later steps.
  EXPECT_TRUE(ds._server_mgr->_wait_for_threads(10000));
  ds._toggle_server_panel();
  EXPECT_FALSE(ds._server_panel->isVisible());
}

TEST_F(StatusWindowTest, ConnectedStartsOneCatalogSyncPerApiBase) {
  MainWindow& w = quiet_window();
  WindowDataServers& ds = w.data_servers();
  int syncs = 0;
  // Counts the requests instead of starting a sync.
  ds.request_catalog_sync = [&syncs] { ++syncs; };
  struct Report {
    const char* api_base;
    const char* status;
  };
  struct Case {
    const char* name;
    const char* stored_meta_base;
    std::vector<Report> reports;
    int syncs;
  };
  // A base is asked for once, and a slash at its end makes no difference, so the three reports
  // give 1. Only "connected" counts, and a base that is empty or blank is passed over. A stored
  // metadata sync alone does not hold back the request, as the last case shows.
  const Case cases[] = {
      {"three reports for one base", "", {{"http://a/backend/api", "connected"},
                                          {"http://a/backend/api", "connected"},
                                          {"http://a/backend/api/", "connected"}}, 1},
      {"a second base", "", {{"http://a/backend/api", "connected"}, {"http://b/backend/api", "connected"}}, 2},
      {"only losses", "", {{"http://a/backend/api", "connecting"}, {"http://a/backend/api", "disconnected"}}, 0},
      {"no API base", "", {{"", "connected"}, {"  ", "connected"}}, 0},
      {"metadata synced already, catalog not", "http://a/backend/api", {{"http://a/backend/api", "connected"}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    syncs = 0;
    // Forgets the base requested by the case before. Without this the second case would find its
    // first base already asked for and count 1 instead of 2.
    ds._symbol_catalog_auto_requested_api_base.clear();
    store_->set_state(QString::fromLatin1(STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_API_BASE),
                      QString::fromLatin1(c.stored_meta_base));
    for (const Report& r : c.reports) {
      // The report carries only the status; the base is taken from this field, so it has to be set
      // first.
      ds._api_base_url = QString::fromLatin1(r.api_base);
      ds._on_server_status(QString::fromLatin1(r.status));
    }
    EXPECT_EQ(syncs, c.syncs);
  }
}

// The window against the local simulator: the status bar turns green, the
// panel lists the simulator with its ping and the catalog is synced.
TEST(WindowDataServersSimTest, StatusTurnsGreenAndThePanelShowsTheSimulator) {
  // The order of the scopes sets the lifetimes: the window goes first, then the store it writes
  // to, and the simulator last.
  SimWindowEnv env;
  sim::SimServerThread& sim = env.sim;
  {
    CandleStore store(env.store_path());
    {
      MainWindow w(store);
      WindowStatusBar& bar = w.status();
      ASSERT_TRUE(QTest::qWaitFor([&] { return bar._status_conn->text() == QLatin1String("connected"); }, 15000));
      EXPECT_EQ(bar._status_conn->styleSheet(), QStringLiteral("color:#16C172;font-weight:800;"));

      WindowDataServers& ds = w.data_servers();
      ds._toggle_server_panel();
      ServerPanel* panel = ds.server_panel();
      ASSERT_TRUE(panel->isVisible());
      ASSERT_EQ(panel->table->rowCount(), 1);
      EXPECT_EQ(cell(panel, 0, 0), QStringLiteral("● Orvanta Sim"));
      EXPECT_EQ(cell(panel, 0, 1), QStringLiteral("3 ms"));

      const QString api_base = sim.base_url() + QStringLiteral("/backend/api");
      // Waits for both signs of a finished sync: the stored status "ok" and the window's record of
      // the base it synced.
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            return store.get_state(QString::fromLatin1(STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_STATUS)) ==
                       QLatin1String("ok") &&
                   w.symbols()._last_symbol_catalog_sync_base() == api_base;
          },
          15000));
      EXPECT_EQ(store.get_state(QString::fromLatin1(STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_API_BASE)), api_base);

      // Synced for this base already: a later report starts nothing.
      int syncs = 0;
      ds.request_catalog_sync = [&syncs] { ++syncs; };
      // With the remembered request gone, only the record of the finished sync can hold back a new
      // one, so a count of 0 shows that the record is respected.
      ds._symbol_catalog_auto_requested_api_base.clear();
      ds._on_server_status(QStringLiteral("connected"));
      EXPECT_EQ(syncs, 0);
      w.close();
    }
    // Closed only here, after the inner scope has destroyed the window that uses the store.
    store.close();
  }
}

}  // namespace
}  // namespace orvanta::test
