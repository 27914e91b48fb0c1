#pragma once

#include <functional>

#include <QIcon>

namespace orvanta {

class CandleStore;
class MainWindow;

// The last steps of the start-up sequence: builds the main window with the
// store, gives it the icon (when not empty), shows it maximised, clears the
// boot guard 8 s later, and runs the application's event loop. Returns the
// loop's result once the window has closed and is destroyed; the caller then
// closes the store. Needs a QApplication. A failing construction throws.
//
// on_shown, when given, runs right after the window is shown (tests use it to
// watch and close the window).
int run_main_window(CandleStore& store, const QIcon& icon,
                    const std::function<void(MainWindow&)>& on_shown = {});

}  // namespace orvanta
