#pragma once

// One bug report sent to the site on its own thread. It touches only its own
// copies of base, token and payload; the token travels only in its header.

#include <QByteArray>
#include <QString>
#include <QThread>

#include "core/http_client.h"

namespace orvanta::auth {

inline constexpr char BUG_REPORT_PATH[] = "api/public/bug-report/";
inline constexpr char BUG_REPORT_USER_AGENT[] = "Orvanta-NEXO-BugReport";
inline constexpr double BUG_REPORT_TIMEOUT_S = 20.0;
// Before the failure text of a redirect to another origin that was refused.
inline constexpr char BUG_REPORT_REFUSED_PREFIX[] = "Bug report was not submitted: ";

struct BugReportPayload {
  QString title;  // trimmed
  QString text;   // trimmed
};

// The request body: {"title": ..., "text": ...}, ", " / ": ", non-ASCII kept.
QByteArray bug_report_body(const BugReportPayload& payload);

// The outcome of one report: ok with the message for the user, or the
// failure text.
struct BugReportOutcome {
  bool ok = false;
  QString message;
};
// What a reply (or its absence) means for the user.
BugReportOutcome bug_report_outcome(const HttpResponse& response);
// Sends the report and waits for the answer (blocking, up to 20 s).
BugReportOutcome send_bug_report(const QString& base_url, const QString& token, const BugReportPayload& payload);

class BugReportThread : public QThread {
  Q_OBJECT

 public:
  BugReportThread(const QString& base_url, const QString& token, const BugReportPayload& payload,
                   QObject* parent = nullptr);

 signals:
  void ok(const QString& message);
  void failed(const QString& message);

 protected:
  void run() override;

 private:
  QString base_url_;
  QString token_;
  BugReportPayload payload_;
};

}  // namespace orvanta::auth
