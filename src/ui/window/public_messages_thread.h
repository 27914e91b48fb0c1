#pragma once

// The fetch of the site's public messages on its own thread: one GET (and
// one retry on the older address after a 404), the reply read into a list.
// Once asked to stop it emits nothing.

#include <QMetaType>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

#include "core/json_text.h"
#include "widgets/background_worker.h"

namespace orvanta {

inline constexpr char PUBLIC_MESSAGES_PATH[] = "/api/desktop/public-messages/";
inline constexpr char PUBLIC_MESSAGES_FALLBACK_PATH[] = "/sa/api/public-messages/";
inline constexpr char PUBLIC_MESSAGES_USER_AGENT[] = "Orvanta-NEXO";
inline constexpr double PUBLIC_MESSAGES_TIMEOUT_S = 5.0;

// The list of messages as the site sent them (a JSON array).
struct PublicMessagesList {
  Json messages = Json::array();
};

// The outcome of one fetch.
struct PublicMessagesFetch {
  bool ok = false;
  Json messages = Json::array();  // when ok
  QString error;                  // when not ok
  // Not ok because the site redirected the request, token and all, to
  // another origin: the user is told, not only the log.
  bool redirect_refused = false;
};

// The messages list inside a reply body (empty text: an empty list). nullopt
// when the body is not JSON.
std::optional<Json> read_public_messages_reply(const QString& body);

// Does the whole fetch, blocking (up to 5 s per request).
PublicMessagesFetch fetch_public_messages(const QString& url, const QString& token);

class PublicMessagesThread : public BackgroundWorker {
  Q_OBJECT

 public:
  PublicMessagesThread(const QString& url, const QString& token, QObject* parent = nullptr);

  void stop() override { stop_requested_ = true; }
  bool stop_requested() const { return stop_requested_; }

 signals:
  void fetched(const orvanta::PublicMessagesList& messages);
  void failed(const QString& text);
  // After failed(), when the failure was a refused redirect to another origin.
  void redirect_refused(const QString& text);

 protected:
  void run() override;

 private:
  QString url_;
  QString token_;
  std::atomic<bool> stop_requested_{false};
};

}  // namespace orvanta

Q_DECLARE_METATYPE(orvanta::PublicMessagesList)
