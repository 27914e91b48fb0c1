#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QUrl>

#include "core/json_text.h"
#include "ui/window/window_feature.h"

class QLabel;
class QWidget;

namespace orvanta {

struct PublicMessagesList;

inline constexpr char PUBLIC_MESSAGES_REFUSED_PREFIX[] = "Public messages were not loaded: ";

// The public-message banner over the charts: the site's live messages in one
// line on a red bar, fetched on a worker thread after each update check.
// Failures go to diagnosis/public_messages.log; only a refused redirect to
// another origin (the site tried to send the token elsewhere) is also shown
// on the bar, since the user must know.
class WindowPublicMessages : public WindowFeature {
 public:
  explicit WindowPublicMessages(MainWindow& window);

  QWidget* _pubmsg_bar = nullptr;
  QLabel* _pubmsg_label = nullptr;
  // Opens a banner link in the browser; replaceable for tests. Only http and
  // https links ever reach it.
  std::function<void(const QUrl&)> _open_link;

  // Constructor step 28: the bar as the first item of the root layout.
  void build_bar();
  void _check_public_messages();

  // The current site base, trimmed, without a trailing "/"; empty when none.
  static QString _desktop_api_base();
  // The request address for the current site base; empty without one.
  static QString _desktop_public_messages_url(const Json& since_id);
  static QString _desktop_public_messages_url_for(const QString& base, const Json& since_id);

  void _on_public_messages_fetched(const Json& messages);
  void _on_public_messages_failed(const QString& text);
  // Shows PUBLIC_MESSAGES_REFUSED_PREFIX and the refusal as plain text on the bar.
  void _on_public_messages_redirect_refused(const QString& text);
  // A banner link was clicked.
  void _on_link_activated(const QString& link);

  static bool _looks_like_html(const QString& text);
  static QString _linkify_plain_text(const QString& text);
  static bool _contains_web_address(const QString& text);
  // A message's expiry in microseconds since the epoch (UTC); nullopt when it
  // cannot be read.
  static std::optional<qint64> _expiry_epoch_us(const QString& text);
  // "id", else "pk", else "message_id", read as an integer.
  static std::optional<qint64> _message_identity(const Json& message);
  // The first non-empty of "text", "message", "title", trimmed.
  static QString _message_text(const Json& message);

  // diagnosis/public_messages.log
  static QString _public_messages_log_path();
};

}  // namespace orvanta
