#pragma once

#include <cstdint>

#include <QString>

#include "widgets/background_worker.h"

namespace orvanta {

// Cancels one pending order off the GUI thread. Like the close workers it
// holds copies only, the broker symbol resolved before it starts.
class PendingCancelWorker : public BackgroundWorker {
  Q_OBJECT

 public:
  PendingCancelWorker(QString host, int port, QString session, std::int64_t order_ticket, QString symbol,
                       QObject* parent = nullptr);

  // The cancel call, with anything it throws turned into a failure; also the
  // GUI-thread fallback when the thread cannot start.
  static void cancel_now(const QString& host, int port, const QString& session, std::int64_t order_ticket,
                         const QString& symbol, bool& ok, QString& result_json, QString& error);

 signals:
  void resultReady(bool ok, const QString& result_json, const QString& error);

 protected:
  void run() override;

 private:
  QString _host;
  int _port;
  QString _session;
  std::int64_t _order_ticket;
  QString _symbol;
};

}  // namespace orvanta
