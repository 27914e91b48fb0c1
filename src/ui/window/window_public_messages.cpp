/*
 * Shows the site's public messages as one line of text on a bar at the top of the main window. A
 * check reads the token, starts a single worker thread, and the worker's signals come back queued
 * to the window's thread, where one of three handlers updates the bar or the log. A fetched list
 * replaces the whole line after duplicates, expired entries and entries without text are dropped.
 * build_bar has to run first, because the handlers that draw return at once while the bar or label
 * is null.
 */
#include "ui/window/window_public_messages.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStringList>
#include <QVBoxLayout>

#include <cmath>

#include "auth/token_auth.h"
#include "core/app_config.h"
#include "core/general_settings.h"
#include "storage/candle_store.h"
#include "ui/window/main_window.h"
#include "ui/window/public_messages_thread.h"
#include "ui/window/worker_registry.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

constexpr char PUBLIC_MESSAGES_LOG_NAME[] = "public_messages.log";
// Sent to the site as the request's limit; the handler for the reply does not cut the list itself.
constexpr int PUBLIC_MESSAGES_LIMIT = 50;

const QRegularExpression& url_re() {
  // _URL_RE: lower-case scheme only, up to white space or "<".
  static const QRegularExpression re(QStringLiteral("https?://[^\\s<]+"),
                                     QRegularExpression::UseUnicodePropertiesOption);
  return re;
}

// A letter must follow the "<", with white space allowed between, so "3 < 5" is not taken for a
// tag.
const QRegularExpression& tag_re() {
  static const QRegularExpression re(QStringLiteral("<\\s*[A-Za-z][^>]*>"));
  return re;
}

// Groups 1 to 3 hold the date, 4 to 7 hour, minute, second and fraction, 8 the "Z", 9 the offset's
// sign, 10 and 11 its hours and minutes. _expiry_epoch_us reads them by number, so a new group
// would shift its indexes.
const QRegularExpression& iso_re() {
  static const QRegularExpression re(QStringLiteral(
      "^(\\d{4})-(\\d{2})-(\\d{2})(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,6}))?)?)?"
      "(?:(Z)|([+-])(\\d{2}):?(\\d{2}))?$"));
  return re;
}

// Works one character at a time, so the "&" of an entity just written is not escaped again. Set
// quotes for text that goes inside an attribute, where a quote mark would end the value.
QString escape_html(const QString& text, bool quotes) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '&': out += QLatin1String("&amp;"); break;
      case '<': out += QLatin1String("&lt;"); break;
      case '>': out += QLatin1String("&gt;"); break;
      case '"':
        if (quotes) {
          out += QLatin1String("&quot;");
        } else {
          out += c;
        }
        break;
      case '\'':
        if (quotes) {
          out += QLatin1String("&#x27;");
        } else {
          out += c;
        }
        break;
      default: out += c;
    }
  }
  return out;
}

// Strings have their own branch so that they come out without JSON quotes, and booleans are
// spelled "True" and "False".
QString value_text(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
  if (value.is_number_float()) return QString::fromStdString(format_real(value.get<double>()));
  return QString::fromStdString(json_ordinary(value));
}

// The first of keys whose value is not empty (in the usual truth of values).
const Json* first_non_empty(const Json& message, std::initializer_list<const char*> keys) {
  // The order of keys decides, not the order in the message. The returned pointer points into the
  // message and is valid only while that lives unchanged.
  for (const char* key : keys) {
    const auto it = message.find(key);
    if (it != message.end() && json_truthy(*it)) return &*it;
  }
  return nullptr;
}

}  // namespace

WindowPublicMessages::WindowPublicMessages(MainWindow& window) : WindowFeature(window) {
  _open_link = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

void WindowPublicMessages::build_bar() {
  _pubmsg_bar = new QWidget(w._root);
  _pubmsg_bar->setVisible(false);
  _pubmsg_bar->setStyleSheet(QStringLiteral("background:#b10000;"));
  // This value stays if the menu bar cannot be measured. A hint of 18 gives 22, 30 gives 30, and 0
  // gives 26.
  int height = 26;
  guarded([&] {
    const int menu_height = w.menuBar()->sizeHint().height();
    height = menu_height > 0 ? std::max(22, menu_height) : 26;
  });
  _pubmsg_bar->setFixedHeight(height);
  _pubmsg_bar->setMinimumWidth(0);
  // Ignoring the width hint here and on the label keeps a long message from forcing the window
  // wider; the text is cut off instead.
  _pubmsg_bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

  auto* layout = new QHBoxLayout(_pubmsg_bar);
  layout->setContentsMargins(10, 0, 10, 0);
  layout->setSpacing(10);

  _pubmsg_label = new QLabel(QString(), _pubmsg_bar);
  _pubmsg_label->setStyleSheet(
      QStringLiteral("QLabel{color:#ffffff;} QLabel a{color:#ffffff; text-decoration: underline;}"));
  _pubmsg_label->setMinimumWidth(0);
  _pubmsg_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  _pubmsg_label->setWordWrap(false);
  _pubmsg_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  _pubmsg_label->setTextInteractionFlags(Qt::TextBrowserInteraction);
  // Links go through our handler, which opens only web addresses: the site's
  // HTML could name any scheme, and another one may start a local program.
  _pubmsg_label->setOpenExternalLinks(false);
  QObject::connect(_pubmsg_label, &QLabel::linkActivated, &w,
                   [this](const QString& link) { guarded([&] { _on_link_activated(link); }); });
  layout->addWidget(_pubmsg_label, 1);

  w._root_layout->insertWidget(0, _pubmsg_bar, 0);
  // Starts with an empty slot, so the first check finds no running worker.
  w.workers().set_slot(QString::fromLatin1(SLOT_PUBLIC_MSG_THREAD), nullptr);
}

// A base that cannot be read becomes an empty string, which the URL builder passes on as an empty
// address and the check takes as a reason not to fetch.
QString WindowPublicMessages::_desktop_api_base() {
  QString base;
  try {
    base = auth::get_auth_base_url().trimmed();
  } catch (...) {
    return QString();
  }
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return base;
}

QString WindowPublicMessages::_desktop_public_messages_url_for(const QString& base, const Json& since_id) {
  if (base.isEmpty()) return QString();
  qint64 since = 0;
  // A negative id is raised to 0, and anything that is not an integer leaves 0, so -5 and null
  // both ask from the start.
  if (since_id.is_number_integer()) since = std::max<qint64>(0, since_id.get<qint64>());
  return base + QLatin1Char('/') + QStringLiteral("api/desktop/public-messages/") +
         QStringLiteral("?since_id=%1&limit=%2").arg(since).arg(PUBLIC_MESSAGES_LIMIT);
}

QString WindowPublicMessages::_desktop_public_messages_url(const Json& since_id) {
  return _desktop_public_messages_url_for(_desktop_api_base(), since_id);
}

void WindowPublicMessages::_check_public_messages() {
  QString token;
  try {
    token = get_desktop_token(w._store).trimmed();
  } catch (...) {
    token.clear();
  }
  // Without a token the bar is hidden, so messages from an earlier login do not stay on screen. A
  // token that could not be read counts as none.
  if (token.isEmpty()) {
    guarded([this] {
      if (_pubmsg_bar != nullptr) _pubmsg_bar->hide();
    });
    return;
  }
  const QString slot_name = QString::fromLatin1(SLOT_PUBLIC_MSG_THREAD);
  // One fetch at a time: a check made while the worker still runs is dropped, not queued.
  if (QThread* running = w.workers().slot(slot_name); running != nullptr && running->isRunning()) return;

  // Asks from id 0 each time because the handler rebuilds the line from the reply alone; a request
  // for newer messages only would make the older ones vanish.
  const QString url = _desktop_public_messages_url(Json(0));
  if (url.isEmpty()) return;

  auto* worker = new PublicMessagesThread(url, token);
  // The signals are connected before the start so that an early result is not lost. Queued
  // delivery runs the handlers in the window's thread, as widgets may be touched only there.
  QObject::connect(
      worker, &PublicMessagesThread::fetched, &w,
      [this](const PublicMessagesList& list) { guarded([&] { _on_public_messages_fetched(list.messages); }); },
      Qt::QueuedConnection);
  QObject::connect(
      worker, &PublicMessagesThread::failed, &w,
      [this](const QString& text) { guarded([&] { _on_public_messages_failed(text); }); }, Qt::QueuedConnection);
  QObject::connect(
      worker, &PublicMessagesThread::redirect_refused, &w,
      [this](const QString& text) { guarded([&] { _on_public_messages_redirect_refused(text); }); },
      Qt::QueuedConnection);
  // Without a start there is no fallback on the GUI thread: the next cycle
  // tries again.
  w.workers().start_background_worker(worker, slot_name);
}

// The first key that is present decides, even if its value cannot be read: {"id": null, "pk": 7}
// gives no identity. Otherwise 7, 7.9 and "7" all give 7, and true gives 1.
std::optional<qint64> WindowPublicMessages::_message_identity(const Json& message) {
  for (const char* key : {"id", "pk", "message_id"}) {
    const auto it = message.find(key);
    if (it == message.end()) continue;
    const Json& v = *it;
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number_float()) {
      const double d = v.get<double>();
      // The bound lies below the largest qint64, about 9.22e18, so the cast cannot overflow;
      // infinity and NaN are refused too.
      if (std::isfinite(d) && std::fabs(d) < 9.0e18) return static_cast<qint64>(std::trunc(d));
      return std::nullopt;
    }
    if (v.is_string()) {
      const auto whole = parse_whole_decimal_text(QString::fromStdString(v.get<std::string>()));
      if (whole) return static_cast<qint64>(*whole);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

QString WindowPublicMessages::_message_text(const Json& message) {
  const Json* value = first_non_empty(message, {"text", "message", "title"});
  return value != nullptr ? value_text(*value).trimmed() : QString();
}

std::optional<qint64> WindowPublicMessages::_expiry_epoch_us(const QString& raw) {
  const QString text = raw.trimmed();
  if (text.size() == 10 && text[4] == QLatin1Char('-') && text[7] == QLatin1Char('-')) {
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) return std::nullopt;
    const QDateTime next_midnight(date.addDays(1), QTime(0, 0), Qt::UTC);
    // A bare date is valid through that whole day in UTC: the last microsecond before the next
    // midnight.
    return next_midnight.toMSecsSinceEpoch() * 1000 - 1;
  }
  const QRegularExpressionMatch m = iso_re().match(text);
  if (!m.hasMatch()) return std::nullopt;
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  if (!date.isValid()) return std::nullopt;
  QTime time(0, 0);
  if (m.hasCaptured(4)) {
    // Missing seconds count as 0. An impossible time such as 25:00 makes the whole expiry
    // unreadable.
    time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.hasCaptured(6) ? m.captured(6).toInt() : 0);
    if (!time.isValid()) return std::nullopt;
  }
  qint64 micros = 0;
  // The fraction is padded on the right to six digits, so ".5" becomes 500000 microseconds and not
  // 5.
  if (m.hasCaptured(7)) micros = m.captured(7).leftJustified(6, QLatin1Char('0')).toLongLong();
  qint64 offset_s = 0;
  if (m.hasCaptured(9)) {
    const int hours = m.captured(10).toInt();
    const int minutes = m.captured(11).toInt();
    if (hours > 23 || minutes > 59) return std::nullopt;
    // Only a signed offset gets here; "Z" and no zone at all both leave 0 and are read as UTC.
    // "+03:30" gives 12600 seconds, which is subtracted below, so 12:00 local becomes 08:30 UTC.
    offset_s = (hours * 3600 + minutes * 60) * (m.captured(9) == QLatin1String("-") ? -1 : 1);
  }
  const QDateTime utc(date, time, Qt::UTC);
  return (utc.toMSecsSinceEpoch() / 1000 - offset_s) * 1000000 + micros;
}

bool WindowPublicMessages::_looks_like_html(const QString& raw) {
  if (raw.isEmpty()) return false;
  const QString text = raw.trimmed();
  if (text.contains(QLatin1String("</"))) return true;
  if (text.contains(QLatin1String("<br"), Qt::CaseInsensitive) || text.contains(QLatin1String("<a "), Qt::CaseInsensitive)) {
    return true;
  }
  return tag_re().match(text).hasMatch();
}

bool WindowPublicMessages::_contains_web_address(const QString& text) { return url_re().match(text).hasMatch(); }

// Walks the matches and escapes the text between them, the link target and the visible address
// separately. In "go X now", with X an address, the pieces are "go ", the link and " now".
// Escaping the finished string instead would destroy the link tags.
QString WindowPublicMessages::_linkify_plain_text(const QString& text) {
  if (text.isEmpty()) return QString();
  QString out;
  qsizetype last = 0;
  auto it = url_re().globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    out += escape_html(text.mid(last, m.capturedStart() - last), false);
    const QString address = m.captured();
    out += QStringLiteral("<a href=\"") + escape_html(address, true) + QStringLiteral("\">") +
           escape_html(address, false) + QStringLiteral("</a>");
    last = m.capturedEnd();
  }
  // The tail after the last match, or the whole text when nothing matched.
  out += escape_html(text.mid(last), false);
  return out;
}

void WindowPublicMessages::_on_public_messages_fetched(const Json& messages) {
  if (_pubmsg_bar == nullptr || _pubmsg_label == nullptr) return;
  if (!messages.is_array()) {
    _pubmsg_bar->hide();
    return;
  }
  // Read once, so the whole list is judged against the same moment.
  const qint64 now_us = QDateTime::currentDateTimeUtc().toMSecsSinceEpoch() * 1000;
  QStringList texts;
  QList<qint64> seen;
  for (const Json& message : messages) {
    if (!message.is_object()) continue;
    // An entry without a readable identity is not checked for duplicates.
    if (const auto identity = _message_identity(message)) {
      // Remembered before the text is looked at: an element without text
      // still blocks a later one with the same identity.
      if (seen.contains(*identity)) continue;
      seen.append(*identity);
    }
    const QString text = _message_text(message);
    if (text.isEmpty()) continue;
    if (const Json* expiry = first_non_empty(message, {"expire_date", "expires_at", "expire_at"})) {
      const auto expires = _expiry_epoch_us(value_text(*expiry));
      // An expiry that cannot be read does not hide the message; one equal to the current time
      // does.
      if (expires && *expires <= now_us) continue;
    }
    texts.append(text);
  }
  if (texts.isEmpty()) {
    _pubmsg_label->clear();
    _pubmsg_bar->hide();
    return;
  }

  bool any_html = false;
  for (const QString& text : std::as_const(texts)) any_html = any_html || _looks_like_html(text);
  // The label has one format for its whole text, so a single HTML message makes the line rich
  // text. Plain messages are then escaped, so that a "<" in them shows as a character.
  if (any_html) {
    QStringList parts;
    for (const QString& text : std::as_const(texts)) parts.append(_looks_like_html(text) ? text : escape_html(text, false));
    _pubmsg_label->setTextFormat(Qt::RichText);
    _pubmsg_label->setText(parts.join(QStringLiteral(" <span style=\"color:#ffffff;\"> | </span> ")));
  } else {
    const QString joined = texts.join(QStringLiteral(" | "));
    if (_contains_web_address(joined)) {
      _pubmsg_label->setTextFormat(Qt::RichText);
      _pubmsg_label->setText(_linkify_plain_text(joined));
    } else {
      // Set explicitly, since the label may still be in rich text from an earlier list.
      _pubmsg_label->setTextFormat(Qt::PlainText);
      _pubmsg_label->setText(joined);
    }
  }
  _pubmsg_bar->show();
}

QString WindowPublicMessages::_public_messages_log_path() {
  return QDir(config::diag_dir()).filePath(QString::fromLatin1(PUBLIC_MESSAGES_LOG_NAME));
}

// The bar is left alone, so messages from the last good fetch stay visible. The folder is made
// first because opening a file for appending does not create missing folders.
void WindowPublicMessages::_on_public_messages_failed(const QString& text) {
  guarded([&] {
    QDir().mkpath(config::diag_dir());
    QFile file(_public_messages_log_path());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    const QString line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(' ') + text +
        QLatin1Char('\n');
    file.write(line.toUtf8());
  });
}

void WindowPublicMessages::_on_public_messages_redirect_refused(const QString& text) {
  if (_pubmsg_bar == nullptr || _pubmsg_label == nullptr) return;
  // Plain text keeps markup inside the refusal from being interpreted.
  _pubmsg_label->setTextFormat(Qt::PlainText);
  _pubmsg_label->setText(QString::fromLatin1(PUBLIC_MESSAGES_REFUSED_PREFIX) + text);
  _pubmsg_bar->show();
}

void WindowPublicMessages::_on_link_activated(const QString& link) {
  const QUrl url(link);
  const QString scheme = url.scheme().toLower();
  // Other schemes, such as "file" or "mailto", and links without a scheme are dropped silently.
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return;
  if (_open_link) _open_link(url);
}

}  // namespace orvanta
