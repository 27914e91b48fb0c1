#pragma once

// The program's start-up sequence: opens the store, creates the application
// object, picks the service site behind a connecting splash, seeds the
// symbol list, gates on the desktop token and runs the main
// window. Every exit path closes the store.

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "core/prompt.h"

class QApplication;
class QSplashScreen;

namespace orvanta {

class CandleStore;
class StateStore;

class MainWindow;

namespace auth {
class TokenDialog;
}

namespace bootstrap {

// What tests can watch or shorten. The program runs with the defaults.
struct StartupSeams {
  // Every message the connecting splash shows, in order.
  std::function<void(const QString&)> on_splash_message;
  // The pause after "Connected: ..." so the message can be read.
  int connected_pause_ms = 250;
  // Shows the token dialog and returns its result; empty runs it modally.
  std::function<int(auth::TokenDialog&)> token_dialog_runner;
  // Runs right after the main window is shown (tests close it from here).
  std::function<void(MainWindow&)> on_main_window_shown;
};

// Runs the whole sequence and returns the process exit code: 2 when no site
// base could be reached, 0 when the token gate is left, otherwise the event
// loop's result.
int run_startup(int argc, char** argv);
int run_startup(int argc, char** argv, const StartupSeams& seams);

// ---- pieces of the sequence --------------------------------------------------

// Sets the Windows application user-model id ("Orvanta.Orvanta"); nothing elsewhere.
void _set_windows_app_id();

// "app.ico" beside the executable, in the working folder, then in the packaged assets.
QStringList _app_icon_candidates();
// "splash_logo.png" beside the executable, then in the packaged assets.
QStringList _splash_logo_candidates();
// The first candidate that exists (existence alone decides); empty icon when none.
QIcon _load_app_icon_from(const QStringList& candidates);
// The first candidate that exists and loads to a non-empty image.
QPixmap _load_splash_logo_from(const QStringList& candidates);
QIcon _load_app_icon();
QPixmap _load_splash_logo_pixmap();

// The splash canvas (560 x 340) with the logo, or the icon at 256 x 256 when
// there is no logo, and the caption.
QPixmap _paint_connecting_canvas(const QIcon& icon, const QPixmap& logo);
// The splash window over that canvas, kept on top, not yet shown. Its
// messages are drawn at the bottom centre.
std::unique_ptr<QSplashScreen> _create_connecting_splash(const QIcon& icon);
void _show_splash_message(QSplashScreen& splash, const QString& message);

// Picks the site base behind the splash; the chosen base, or nullopt when
// none answers (any failure inside counts as none).
std::optional<QString> _pick_site_base(StateStore& store, const QIcon& icon, const StartupSeams& seams);

// Opens the store. A file the engine reports as not a database or malformed
// is reported in a box naming the file and the reason: Yes moves it aside
// (StoreFileAside) and opens a new store, No gives nullptr (the caller quits
// with 1). The application object is made here when the box needs it. Other
// failures throw StoreError as before.
std::unique_ptr<CandleStore> _open_store(const QString& db_path, int argc, char** argv,
                                         std::unique_ptr<QApplication>& own_app);
// The box for a damaged store (see _open_store).
PromptRequest _damaged_store_request(const QString& db_path, const QString& reason, const QString& aside_path);

// Seeds an empty symbol list with the default symbols, priorities 1 to 10.
// A failure is ignored and leaves the table as it was.
void _seed_default_symbols(CandleStore& store);

}  // namespace bootstrap
}  // namespace orvanta
