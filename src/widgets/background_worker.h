#pragma once

#include <QThread>

namespace orvanta {

// A short-lived worker thread of the main window. Besides what every thread
// offers (finished notification, interruption request, quit of its own event
// loop, running test, bounded wait) it may offer a stop operation, which the
// shutdown calls before waiting for it. The result travels to the GUI thread
// by a queued signal of the subclass.
class BackgroundWorker : public QThread {
  Q_OBJECT

 public:
  using QThread::QThread;

  // Asks the work to end soon; called on the GUI thread. Default: nothing.
  virtual void stop() {}
};

}  // namespace orvanta
