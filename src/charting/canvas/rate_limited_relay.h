#pragma once

// RateLimitedRelay: passes calls on at most rateLimit() times per second and
// keeps only the latest arguments.
//
// push(args) delivers at once when the last delivery is at least one interval
// (1000 / rate ms) old; otherwise it stores the arguments (replacing any that
// wait) and delivers the stored ones when the interval is over. A relay that
// is deleted delivers nothing more. Lives on the thread that uses it.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QVariantList>

namespace orvanta::canvas {

class RateLimitedRelay : public QObject {
  Q_OBJECT

 public:
  explicit RateLimitedRelay(int rateLimit, QObject* parent = nullptr);

  int rateLimit() const { return rate_; }
  int intervalMs() const;
  bool hasPending() const { return pending_; }

 public slots:
  void push(const QVariantList& args);

 signals:
  void delivered(const QVariantList& args);

 private:
  void deliverPending();

  int rate_;
  QTimer timer_;
  QElapsedTimer since_last_;
  bool delivered_once_ = false;
  bool pending_ = false;
  QVariantList args_;
};

}  // namespace orvanta::canvas
