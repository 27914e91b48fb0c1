#pragma once

#include <atomic>
#include <cstdint>

#include <QString>

#include "core/json_text.h"
#include "widgets/background_worker.h"

namespace orvanta {

class CandleStore;

// Copies a pair's history into the local candle cache, page by page backward
// in time, over a WebSocket of its own so the live chart sockets are left
// alone. Talks to the GUI thread only through its signals.
class SyncDataWorker : public BackgroundWorker {
  Q_OBJECT

 public:
  SyncDataWorker(CandleStore& store, const QString& ws_url, const QString& full_symbol, const QString& timeframe,
                 int page_size = 2000, QObject* parent = nullptr);

  void stop() override { _stop.store(true); }

  // Bounds of the run; tests shorten them. A page's answer is awaited in one
  // bounded read; leaving it without the answer (bound or stop) fails the sync.
  int connect_timeout_ms = 10000;
  int answer_timeout_ms = 20000;
  int page_pause_ms = 50;

  // One bar of an answer in the cache's form; nullopt when it has no time.
  static std::optional<Json> convert_bar(const Json& bar);

 signals:
  void progress(qint64 total, const QString& text);
  void finished_ok(qint64 total);
  void failed(const QString& error);

 protected:
  void run() override;

 private:
  qint64 _sync();

  CandleStore& _store;
  QString _ws_url;
  QString _full_symbol;
  QString _timeframe;
  int _page_size;
  std::atomic<bool> _stop{false};
};

}  // namespace orvanta
