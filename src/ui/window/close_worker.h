#pragma once

#include <cstdint>

#include <QString>

#include "widgets/background_worker.h"

namespace orvanta {

// Closes one whole position off the GUI thread. It holds copies only (the
// broker symbol is resolved before it starts), so it never reaches back into
// the window while it runs.
class CloseWorker : public BackgroundWorker {
  Q_OBJECT

 public:
  CloseWorker(QString host, int port, QString session, std::int64_t ticket, QString symbol,
               QObject* parent = nullptr);

  std::int64_t ticket() const { return _ticket; }

  // The close call itself, with anything it throws turned into a failure;
  // also the GUI-thread fallback when the thread cannot start.
  static void close_now(const QString& host, int port, const QString& session, std::int64_t ticket,
                        const QString& symbol, bool& ok, QString& result_json, QString& error);

 signals:
  // Emitted once; result_json is the call's result map as compact JSON.
  void resultReady(bool ok, const QString& result_json, const QString& error);

 protected:
  void run() override;

 private:
  QString _host;
  int _port;
  QString _session;
  std::int64_t _ticket;
  QString _symbol;
};

}  // namespace orvanta
