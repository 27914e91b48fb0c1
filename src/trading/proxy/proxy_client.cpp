/*
 * Sends trading commands to a proxy over TCP and blocks the calling thread until the reply, an
 * error or a time-out. Apart from connecting, a call trims the session, refuses a blank one, hands
 * "demo:" sessions to the demo facade and sends the rest over the network. That path runs from
 * request_object and request_line through exchange, one connection per command with one JSON line
 * each way, to the reply checks in call_remote. Trade commands pass one more check in
 * trade_result, as an accepted request can still carry a failed trade. The only shared state is
 * two atomics, a time-out override and an exchange counter. A session comes from mt5_connect, so
 * that call goes first for a non-demo account.
 */
#include "trading/proxy/proxy_client.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <exception>
#include <set>
#include <utility>

#include "core/app_config.h"
#include "trading/demo/demo_facade.h"

namespace orvanta {

namespace proxy_detail {

namespace {

// Zero means no override. Atomic, as it may be set on one thread while another is inside exchange.
std::atomic<int> g_read_timeout_override_ms{0};
std::atomic<std::int64_t> g_exchanges{0};

}  // namespace

// Replaces the read time-out of later exchanges, whatever their caller asked for. Zero or less
// restores the caller's value, and the connect time-out is not touched.
void set_read_timeout_override_ms(int ms) { g_read_timeout_override_ms = ms; }
// Counts attempts, including those that never connected, because exchange adds one before it opens
// the socket.
std::int64_t exchange_count() { return g_exchanges.load(); }

// Id128 gives 32 hex digits without braces or hyphens.
std::string new_request_id() { return QUuid::createUuid().toString(QUuid::Id128).toLower().toStdString(); }

// Puts the command's own members beside id, cmd and session in one flat object. Members are copied
// last and win on an equal name, so callers must keep those three names out of them.
Json request_object(const char* cmd, const QString& session, const Json& members) {
  Json out = Json::object();
  out["id"] = new_request_id();
  out["cmd"] = cmd;
  // mt5_connect has no session yet and passes an empty one, so the key is left out of its request.
  if (!session.isEmpty()) out["session"] = session.toStdString();
  if (members.is_object()) {
    for (auto it = members.begin(); it != members.end(); ++it) out[it.key()] = it.value();
  }
  return out;
}

// The newline tells the peer that the request is complete; exchange looks for the same mark at the
// end of the reply.
QByteArray request_line(const Json& request) {
  QByteArray line = QByteArray::fromStdString(json_ordinary(request, /*ensure_ascii=*/false));
  line.append('\n');
  return line;
}

// Reduces socket errors to a small set of fixed texts. The error code decides first; for other
// codes the message is searched without regard to case, so a general error reading "Network
// unreachable" becomes "network is unreachable". A message that matches nothing is returned as it
// stands.
QString socket_error_text(QAbstractSocket::SocketError error, const QString& fallback) {
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QStringLiteral("connection refused");
    case QAbstractSocket::SocketTimeoutError: return QStringLiteral("timed out");
    case QAbstractSocket::RemoteHostClosedError: return QStringLiteral("connection reset by peer");
    default: break;
  }
  const QString lower = fallback.toLower();
  if (lower.contains(QLatin1String("reset"))) return QStringLiteral("connection reset by peer");
  if (lower.contains(QLatin1String("broken pipe"))) return QStringLiteral("broken pipe");
  if (lower.contains(QLatin1String("network is unreachable")) || lower.contains(QLatin1String("network unreachable")))
    return QStringLiteral("network is unreachable");
  if (lower.contains(QLatin1String("no route"))) return QStringLiteral("no route to host");
  if (lower.contains(QLatin1String("timed out")) || lower.contains(QLatin1String("timeout")))
    return QStringLiteral("timed out");
  if (lower.contains(QLatin1String("refused"))) return QStringLiteral("connection refused");
  return fallback.isEmpty() ? QStringLiteral("connection failed") : fallback;
}

// Runs one request and reply on a fresh socket. On failure ok stays false and error is set; ok
// true says only that a line or the peer's close was reached, so the line may be empty and its
// content is still unchecked.
Exchange exchange(const QString& host, int port, const QByteArray& line, int read_timeout_ms,
                  int connect_timeout_ms) {
  ++g_exchanges;
  // Read once at the start, so a change made during an exchange affects only later ones.
  if (const int o = g_read_timeout_override_ms.load(); o > 0) read_timeout_ms = o;
  Exchange out;
  QTcpSocket socket;
  // The clamp keeps the cast from wrapping: 70000 becomes 65535, where a bare cast to 16 bits
  // would give port 4464.
  socket.connectToHost(host, static_cast<quint16>(std::clamp(port, 0, 65535)));
  // Connecting has its own limit and the deadline below starts afterwards, so the longest wait is
  // about the sum of both time-outs.
  if (!socket.waitForConnected(connect_timeout_ms)) {
    out.error = socket_error_text(socket.error(), socket.errorString());
    socket.abort();
    return out;
  }
  // The read time-out bounds the whole exchange, not each wait: a peer that
  // drips a byte now and then must not hold the thread past it.
  const QDeadlineTimer deadline(std::max(0, read_timeout_ms));
  // Shared exit for the points where the deadline has passed. abort drops the connection at once,
  // without waiting for unsent bytes.
  const auto timed_out = [&out, &socket] {
    out.error = QStringLiteral("timed out");
    socket.abort();
    return out;
  };
  // Qt takes a wait of -1 as no limit, so the value passed on must not go below zero.
  const auto remaining_ms = [&deadline] { return static_cast<int>(std::max<qint64>(0, deadline.remainingTime())); };
  socket.write(line);
  // write only queues the bytes. Without an event loop here, the waits are what push them out, and
  // one wait may send just a part.
  while (socket.bytesToWrite() > 0) {
    if (deadline.hasExpired()) return timed_out();
    if (!socket.waitForBytesWritten(remaining_ms())) {
      // A wait cut short by the deadline also returns false, so the deadline is tested before the
      // socket's own error is reported.
      if (deadline.hasExpired()) return timed_out();
      // A close by the peer while sending reads "broken pipe"; socket_error_text would call the
      // same code a connection reset.
      out.error = socket.error() == QAbstractSocket::RemoteHostClosedError
                      ? QStringLiteral("broken pipe")
                      : socket_error_text(socket.error(), socket.errorString());
      socket.abort();
      return out;
    }
  }

  QByteArray received;
  qsizetype newline = -1;
  while (newline < 0) {
    if (deadline.hasExpired()) return timed_out();
    // Buffered bytes are taken before waiting, because waitForReadyRead waits for new data and
    // could time out with a full reply already here.
    if (socket.bytesAvailable() <= 0 && !socket.waitForReadyRead(remaining_ms())) {
      // A peer that closes without sending anything ends up as ok with an empty line, which
      // call_remote then judges by its shape.
      if (socket.error() == QAbstractSocket::RemoteHostClosedError ||
          socket.state() == QAbstractSocket::UnconnectedState) {
        break;  // the peer closed: what came is the line
      }
      if (deadline.hasExpired()) return timed_out();
      out.error = socket_error_text(socket.error(), socket.errorString());
      socket.abort();
      return out;
    }
    while (socket.bytesAvailable() > 0 && newline < 0) {
      const QByteArray chunk = socket.read(PROXY_READ_CHUNK_BYTES);
      if (chunk.isEmpty()) break;
      const qsizetype at = chunk.indexOf('\n');
      if (at >= 0) {
        // Turns the position in the chunk into one in the whole buffer, so it must come before the
        // append: with 10 bytes held and the newline at 3 in the chunk, the result is 13.
        newline = received.size() + at;
      }
      received.append(chunk);
      // The limit applies to the line, not to what follows it. A buffer over the limit passes if
      // its newline lies within it; with no newline yet, or one beyond the limit, the reply is
      // refused, which also bounds memory.
      if (received.size() > PROXY_REPLY_MAX_BYTES && (newline < 0 || newline > PROXY_REPLY_MAX_BYTES)) {
        out.error = QStringLiteral("reply too large");
        socket.abort();
        return out;
      }
    }
  }
  socket.abort();
  out.ok = true;
  // The newline itself is cut off, and bytes after it are dropped with the connection.
  out.line = newline >= 0 ? received.left(newline) : received;
  return out;
}

// Finds the text to show for a reply that is not ok. An error object gives its message, else its
// code, skipping null and empty values: {"message": "", "code": 5} gives "5". Without a usable
// text the result is a fixed default, which differs for the positions list.
QString reply_error_text(const Json& reply, bool positions_list) {
  const QString none = positions_list ? QStringLiteral("proxy error") : QStringLiteral("error");
  // For a non-object the iterator is only a placeholder; the test below checks is_object first and
  // so never compares it.
  const auto it = reply.is_object() ? reply.find("error") : Json::const_iterator();
  if (!reply.is_object() || it == reply.end() || it->is_null()) return none;
  if (it->is_object()) {
    for (const char* key : {"message", "code"}) {
      const auto m = it->find(key);
      if (m != it->end() && !m->is_null()) {
        const QString text = m->is_string() ? QString::fromStdString(m->get<std::string>())
                                            : QString::fromStdString(json_ordinary(*m));
        if (!text.isEmpty()) return text;
      }
    }
    return none;
  }
  if (it->is_string()) {
    const QString text = QString::fromStdString(it->get<std::string>());
    return text.isEmpty() ? none : text;
  }
  // Numbers, booleans and arrays end here. A value that json_truthy rejects says nothing useful
  // and gives the default.
  return json_truthy(*it) ? QString::fromStdString(json_ordinary(*it)) : none;
}

namespace {

// Accepts a whole number in several JSON forms: 10009, 10009.0 and " 10009 " all give 10009, while
// 10009.5 or other text gives nothing.
std::optional<long long> as_integer(const Json& v) {
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number_unsigned()) return static_cast<long long>(v.get<std::uint64_t>());
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // The 9e18 bound stays below the largest long long, about 9.22e18, so the cast is defined.
    // Infinity and NaN fail isfinite.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e18) return static_cast<long long>(d);
    return std::nullopt;
  }
  if (v.is_string()) {
    bool ok = false;
    const long long n = QString::fromStdString(v.get<std::string>()).trimmed().toLongLong(&ok);
    if (ok) return n;
  }
  return std::nullopt;
}

// Missing, null and blank members all come back empty, so trade_result can try one key after
// another with isEmpty.
QString text_member(const Json& obj, const char* key) {
  const auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return QString();
  return (it->is_string() ? QString::fromStdString(it->get<std::string>())
                          : QString::fromStdString(json_ordinary(*it)))
      .trimmed();
}

}  // namespace

// Gives the final verdict on a trade whose reply was ok, using the retcode in its result. A
// missing or null result becomes an empty object, and a result without a readable retcode counts
// as success.
ProxyCallResult trade_result(const Json& data, bool wrap_non_object) {
  Json result = Json::object();
  const auto it = data.is_object() ? data.find("result") : Json::const_iterator();
  if (data.is_object() && it != data.end() && !it->is_null()) {
    if (it->is_object()) {
      result = *it;
    } else if (wrap_non_object) {
      result["result"] = *it;
    }
  }
  const auto rc = result.find("retcode");
  if (rc != result.end() && !rc->is_null()) {
    // These three codes pass as success and any other readable one fails. A retcode of 1 with both
    // comments blank gives "trade failed (retcode=1)".
    if (const std::optional<long long> code = as_integer(*rc); code && *code != 10008 && *code != 10009 && *code != 10010) {
      QString text = text_member(result, "comment");
      if (text.isEmpty()) text = text_member(result, "comment2");
      if (text.isEmpty()) text = QStringLiteral("trade failed (retcode=%1)").arg(*code);
      // The result goes back with the failure, so the caller can still read the retcode and the
      // other members.
      return ProxyCallResult{false, std::move(result), text};
    }
  }
  return ProxyCallResult::success(std::move(result));
}

}  // namespace proxy_detail

namespace {

using proxy_detail::exchange;
using proxy_detail::reply_error_text;
using proxy_detail::request_line;
using proxy_detail::request_object;

// Selects where call_remote departs from the common rules: error texts, decoding of the bytes and
// the handling of an empty reply.
enum class Shape { Plain, Connect, PositionsList, PositionTrade };

// The outcome of call_remote. data stays an empty object unless an ok reply brings an object, so
// callers can search it without a type check.
struct Reply {
  bool ok = false;
  Json data = Json::object();   // `data` of an ok reply (an object)
  Json reply = Json::object();  // the whole reply object, when there was one
  QString error;
};

// Sends one command and applies the shared reply rules (empty, not JSON, not
// an object, not ok).
Reply call_remote(const QString& host, int port, const QString& session, const char* cmd, const Json& members,
                  int read_timeout_ms, Shape shape, int connect_timeout_ms = PROXY_CONNECT_TIMEOUT_MS) {
  Reply out;
  // Errors thrown while building, decoding or parsing become error text, so callers have one
  // failure path and need no handler of their own.
  try {
    const proxy_detail::Exchange ex =
        exchange(host, port, request_line(request_object(cmd, session, members)), read_timeout_ms,
                 connect_timeout_ms);
    if (!ex.ok) {
      out.error = ex.error;
      return out;
    }
    // Connect keeps a mark in place of bad UTF-8 bytes, as fromUtf8 does; the other shapes decode
    // with the helper that drops them.
    const QString text =
        (shape == Shape::Connect ? QString::fromUtf8(ex.line) : config::decode_utf8_dropping_invalid(ex.line)).trimmed();
    Json reply;
    if (text.isEmpty()) {
      // An empty reply to a position trade goes on as an empty object, fails the ok test below and
      // ends with the text "error" instead of "empty response".
      if (shape == Shape::PositionTrade) {
        reply = Json::object();
      } else {
        out.error = shape == Shape::Connect ? QStringLiteral("empty response from proxy") : QStringLiteral("empty response");
        return out;
      }
    } else {
      std::optional<Json> parsed = json_parse(text);
      if (!parsed) {
        // Only a connect failure quotes the reply, cut to 200 characters to keep the message
        // short.
        out.error = shape == Shape::Connect ? QStringLiteral("invalid JSON response: ") + text.left(200)
                                            : QStringLiteral("invalid JSON response");
        return out;
      }
      reply = std::move(*parsed);
    }
    if (!reply.is_object()) {
      out.error = shape == Shape::PositionTrade ? QStringLiteral("error") : QStringLiteral("reply is not a JSON object");
      return out;
    }
    // Stored before the ok test, because trade_call returns the whole reply when a position
    // command fails.
    out.reply = reply;
    const auto ok = reply.find("ok");
    // A reply without an ok member counts as failed.
    if (ok == reply.end() || !json_truthy(*ok)) {
      out.error = reply_error_text(reply, shape == Shape::PositionsList);
      return out;
    }
    const auto d = reply.find("data");
    // Data of another type is ignored without failing the call, which leaves the empty object in
    // place.
    if (d != reply.end() && d->is_object()) out.data = *d;
    out.ok = true;
  } catch (const std::exception& e) {
    out.error = QString::fromUtf8(e.what());
  } catch (...) {
    out.error = QStringLiteral("error");
  }
  return out;
}

// The prefix matches in any case, so "Demo:1" is a demo session. Leading spaces would defeat it,
// hence the trimmed argument.
bool is_demo(const QString& trimmed_session) { return trimmed_session.toLower().startsWith(QLatin1String("demo:")); }

// Runs a demo facade call and turns what it throws into a failure, so demo and remote sessions
// report errors in the same way.
template <class F>
ProxyCallResult demo_call(F&& f) {
  try {
    return f();
  } catch (const std::exception& e) {
    return ProxyCallResult::failure(QString::fromUtf8(e.what()));
  } catch (...) {
    return ProxyCallResult::failure(QStringLiteral("demo broker failure"));
  }
}

std::string upper(const QString& s) { return s.trimmed().toUpper().toStdString(); }

// An unset value is sent as an explicit null. The modify commands use this; order.create leaves
// the key out instead.
Json opt_real(std::optional<double> v) { return v ? Json(*v) : Json(nullptr); }

// Returns the rows under the first key that is present and not null. That key settles it even if
// it holds no array: {"positions": 5, "items": [1]} gives an empty list. second may be a null
// pointer when there is no alternative name.
Json list_of(const Json& data, const char* first, const char* second) {
  for (const char* key : {first, second}) {
    if (key == nullptr) continue;
    const auto it = data.find(key);
    if (it != data.end() && !it->is_null()) return it->is_array() ? *it : Json::array();
  }
  return Json::array();
}

Json object_or_empty(const Json& v) { return v.is_object() ? v : Json::object(); }

// The pointer leads into data and is valid only while data lives and is unchanged; callers keep
// the Reply in a local variable and copy the object out.
const Json* member_object(const Json& data, const char* key) {
  const auto it = data.find(key);
  return (it != data.end() && it->is_object()) ? &*it : nullptr;
}

// Runs a trade command through both checks, the reply's ok and then the retcode. order_command
// separates the order commands from the position ones in three places: the reply shape, the data
// returned on failure and the wrapping of a bare result.
ProxyCallResult trade_call(const QString& host, int port, const QString& session, const char* cmd, const Json& members,
                           int timeout, bool order_command) {
  const Reply r = call_remote(host, port, session, cmd, members, timeout,
                              order_command ? Shape::Plain : Shape::PositionTrade);
  if (!r.ok) {
    // A refused order returns an empty object, while a refused position command returns the whole
    // reply, which is empty if none could be read.
    return ProxyCallResult{false, order_command ? Json::object() : r.reply, r.error};
  }
  return proxy_detail::trade_result(r.data, order_command);
}

}  // namespace

// Opens a session and returns it as the result's value. Of the three timings, timeout_ms travels
// to the proxy as a member, while read_ms and connect_ms limit the waits on this side.
ProxyCallResult proxy_detail::mt5_connect(const QString& host, int port, const QString& login,
                                          const QString& password, const QString& server,
                                          const ConnectTimings& timings) {
  Json members = Json::object();
  members["login"] = login.toStdString();
  members["password"] = password.toStdString();
  members["server"] = server.toStdString();
  members["timeout_ms"] = timings.timeout_ms;
  const Reply r = call_remote(host, port, QString(), "mt5.connect", members, timings.read_ms, Shape::Connect,
                              timings.connect_ms);
  if (!r.ok) return ProxyCallResult::failure(r.error, Json());
  // A reply that is ok but has no session still succeeds, with a null value, so the caller has to
  // look at the value as well.
  const auto s = r.data.find("session");
  return ProxyCallResult::success(s != r.data.end() ? *s : Json());
}

ProxyCallResult _proxy_mt5_connect_blocking_static(const QString& host, int port, const QString& login,
                                                   const QString& password, const QString& server) {
  return proxy_detail::mt5_connect(host, port, login, password, server, proxy_detail::ConnectTimings{});
}

// Returns the symbol names sorted and without duplicates; failures carry an empty array.
ProxyCallResult _proxy_symbols_list_blocking_static(const QString& host, int port, const QString& session) {
  const QString sid = session.trimmed();
  if (sid.isEmpty()) return ProxyCallResult::failure(QStringLiteral("not connected"), Json::array());
  // The facade receives the session as the caller gave it, not the trimmed copy.
  if (is_demo(sid)) return demo_call([&] { return demo::demo_symbols_list_call(session); });

  Reply r = call_remote(host, port, sid, "symbols.tradeable", Json::object(), proxy_timeouts::SYMBOLS, Shape::Plain);
  // Any failure of the first command leads to the second, a time-out included, so the call can
  // last for two full exchanges. Only the second error is reported.
  if (!r.ok) {
    r = call_remote(host, port, sid, "symbols.list", Json::object(), proxy_timeouts::SYMBOLS, Shape::Plain);
    if (!r.ok) {
      return ProxyCallResult::failure(r.error.isEmpty() ? QStringLiteral("error") : r.error, Json::array());
    }
  }
  // The set sorts and removes duplicates in one step: EURUSD, AUDUSD, EURUSD becomes AUDUSD,
  // EURUSD. An entry that is not a string is kept as its JSON text.
  std::set<std::string> unique;
  const auto it = r.data.find("symbols");
  if (it != r.data.end() && it->is_array()) {
    for (const Json& s : *it) unique.insert(s.is_string() ? s.get<std::string>() : json_ordinary(s));
  }
  Json out = Json::array();
  for (const std::string& s : unique) out.push_back(s);  // std::set orders by character code
  return ProxyCallResult::success(std::move(out));
}

// Places an order. Symbol and type are normalised here, to upper and lower case, so callers may
// pass either in any case.
ProxyCallResult _proxy_order_create_blocking_static(const QString& host, int port, const QString& session,
                                                    const QString& symbol, const QString& order_type, double volume,
                                                    std::optional<double> price, std::optional<double> sl,
                                                    std::optional<double> tp, const QString& comment) {
  const QString sid = session.trimmed();
  if (sid.isEmpty()) return ProxyCallResult::failure(QStringLiteral("not connected"));
  if (is_demo(sid)) {
    return demo_call([&] { return demo::demo_order_create_call(session, symbol, order_type, volume, price, sl, tp, comment); });
  }
  Json m = Json::object();
  m["symbol"] = upper(symbol);
  m["order_type"] = order_type.trimmed().toLower().toStdString();
  m["volume"] = volume;
  m["deviation"] = PROXY_DEVIATION;
  m["magic"] = PROXY_MAGIC;
  const QString c = comment.trimmed();
  m["comment"] = c.isEmpty() ? std::string(PROXY_DEFAULT_ORDER_COMMENT) : c.toStdString();
  // An unset price, stop or target is left out of the request, unlike in order.modify, where it
  // goes as null.
  if (price) m["price"] = *price;
  if (sl) m["sl"] = *sl;
  if (tp) m["tp"] = *tp;
  return trade_call(host, port, sid, "order.create", m, proxy_timeouts::ORDER_CREATE, true);
}

// Changes a pending order. Price, stop and target are all sent each time, with null for an unset
// one, so a caller that means to keep a level should pass it again and not rely on leaving it out.
ProxyCallResult _proxy_pending_order_modify_blocking_static(const QString& host, int port, const QString& session,
                                                            std::int64_t ticket, const QString& symbol,
                                                            std::optional<double> price, std::optional<double> sl,
                                                            std::optional<double> tp) {
  const QString sid = session.trimmed();
  if (sid.isEmpty()) return ProxyCallResult::failure(QStringLiteral("not connected"));
  if (is_demo(sid)) {
    return demo_call([&] { return demo::demo_pending_order_modify_call(session, ticket, symbol, price, sl, tp); });
  }
  // Comes after the demo branch, so this check covers remote sessions only and the facade gets the
  // ticket as given.
  if (ticket <= 0) return ProxyCallResult::failure(QStringLiteral("order ticket is required"));
  Json m = Json::object();
  m["order"] = ticket;
  m["price"] = opt_real(price);
  m["sl"] = opt_real(sl);
  m["tp"] = opt_real(tp);
  if (!symbol.trimmed().isEmpty()) m["symbol"] = upper(symbol);
  return trade_call(host, port, sid, "order.modify", m, proxy_timeouts::ORDER_MODIFY, true);
}

// Needs a ticket above zero for a remote session; the symbol is optional and left out when blank.
ProxyCallResult _proxy_pending_order_cancel_blocking_static(const QString& host, int port, const QString& session,
                                                            std::int64_t ticket, const QString& symbol) {
  const QString sid = session.trimmed();
  if (sid.isEmpty()) return ProxyCallResult::failure(QStringLiteral("not connected"));
  if (is_demo(sid)) return demo_call([&] { return demo::demo_pending_order_cancel_call(session, ticket, symbol); });
  if (ticket <= 0) return ProxyCallResult::failure(QStringLiteral("order ticket is required"));
  Json m = Json::object();
  m["order"] = ticket;
  if (!symbol.trimmed().isEmpty()) m["symbol"] = upper(symbol);
  return trade_call(host, port, sid, "order.cancel", m, proxy_timeouts::ORDER_CANCEL, true);
}

namespace {

// Shared path of the list commands. Success and failure both carry an array, so a caller can loop
// over the value before it looks at the error.
ProxyCallResult rows_call(const QString& host, int port, const QString& sid, const char* cmd, const Json& members,
                          int timeout, Shape shape, const char* first, const char* second) {
  const Reply r = call_remote(host, port, sid, cmd, members, timeout, shape);
  if (!r.ok) return ProxyCallResult::failure(r.error, Json::array());
  return ProxyCallResult::success(list_of(r.data, first, second));
}

// " eurusd " gives {"symbol": "EURUSD"}; a blank symbol gives an empty object, so the request
// names no symbol at all.
Json symbol_member(const QString& symbol) {
  Json m = Json::object();
  if (!symbol.trimmed().isEmpty()) m["symbol"] = upper(symbol);
  return m;
}

}  // namespace

ProxyCallResult _proxy_positions_list_blocking_static(const QString& host, int port, const QString& session,
                                                      const QString& symbol) {
  const QString sid = session.trimmed();
  if (sid.isEmpty()) return ProxyCallResult::failure(QStringLiteral("not connected"), Json::array());
  if (is_demo(sid)) return demo_call([&] { return demo::demo_positions_list_call(session, symbol); });
  // The PositionsList shape matters only when a failed reply has no usable error: the text is then
  // "proxy error" instead of "error".
  return rows_call(host, port, sid, "positions.list", symbol_member(symbol), proxy_timeouts::POSITIONS,
                   Shape::PositionsList, "positions", "items");
}

ProxyCallResult _proxy_pending_orders_list_blocking_static(const QString& host, int port, const QString& session,
                                                           const QString& symbol) {
  const QString sid = session.trimmed();
  if (sid.isEmpty()) return ProxyCallResult::failure(QStringLiteral("not connected"), Json::array());
  if (is_demo(sid)) return demo_call([&] { return demo::demo_pending_orders_list_call(session, symbol); });
  return rows_call(host, port, sid, "orders.pending", symbol_member(symbol), proxy_timeouts::PENDING, Shape::Plain,
                   "orders", "items");
}

// Fetches history rows between two bounds, which may be numbers or text. A blank mode asks for
// deals.
ProxyCallResult _proxy_history_get_blocking_static(const QString& host, int port, const QString& session,
                                                   const QString& mode, const Json& from, const Json& to,
                                                   const QString& symbol) {
  const QString sid = session.trimmed();
  if (sid.isEmpty()) return ProxyCallResult::failure(QStringLiteral("not connected"), Json::array());
  if (is_demo(sid)) return demo_call([&] { return demo::demo_history_get_call(session, mode, from, to, symbol); });
  // Numbers pass unchanged and keep their JSON type. Everything else becomes trimmed text, and
  // null becomes an empty string, so both bounds are present in the request.
  const auto bound = [](const Json& v) -> Json {
    if (v.is_number()) return v;
    const QString t = v.is_string() ? QString::fromStdString(v.get<std::string>())
                                    : (v.is_null() ? QString() : QString::fromStdString(json_ordinary(v)));
    return t.trimmed().toStdString();
  };
  Json m = Json::object();
  const QString md = mode.trimmed().toLower();
  m["mode"] = md.isEmpty() ? std::string("deals") : md.toStdString();
  m["from"] = bound(from);
  m["to"] = bound(to);
  if (!symbol.trimmed().isEmpty()) m["symbol"] = upper(symbol);
  // This reply has one list name only, so the second key is null and list_of skips it.
  return rows_call(host, port, sid, "history.get", m, proxy_timeouts::HISTORY, Shape::Plain, "items", nullptr);
}

ProxyCallResult _proxy_symbol_tick_blocking_static(const QString& host, int port, const QString& session,
                                                   const QString& symbol) {
  const QString sid = session.trimmed();
  if (sid.isEmpty()) return ProxyCallResult::failure(QStringLiteral("not connected"));
  if (is_demo(sid)) return demo_call([&] { return demo::demo_symbol_tick_call(session, symbol); });
  if (symbol.trimmed().isEmpty()) return ProxyCallResult::failure(QStringLiteral("symbol is required"));
  const Reply r = call_remote(host, port, sid, "symbol.tick", symbol_member(symbol), proxy_timeouts::TICK, Shape::Plain);
  if (!r.ok) return ProxyCallResult::failure(r.error);
  // The tick may sit under "tick", under a nested "data" or directly in the reply's data, and is
  // looked for in that order.
  if (const Json* t = member_object(r.data, "tick")) return ProxyCallResult::success(*t);
  if (const Json* d = member_object(r.data, "data")) return ProxyCallResult::success(*d);
  return ProxyCallResult::success(r.data);
}

ProxyCallResult _proxy_symbol_info_blocking_static(const QString& host, int port, const QString& session,
                                                   const QString& symbol) {
  const QString sid = session.trimmed();
  if (sid.isEmpty()) return ProxyCallResult::failure(QStringLiteral("not connected"));
  if (is_demo(sid)) return demo_call([&] { return demo::demo_symbol_info_call(session, symbol); });
  if (symbol.trimmed().isEmpty()) return ProxyCallResult::failure(QStringLiteral("symbol is required"));
  const Reply r = call_remote(host, port, sid, "symbol.info", symbol_member(symbol), proxy_timeouts::INFO, Shape::Plain);
  if (!r.ok) return ProxyCallResult::failure(r.error);
  // Unlike the tick call, a reply without an info object gives an empty object and not the
  // surrounding data, still as a success.
  const Json* info = member_object(r.data, "info");
  return ProxyCallResult::success(info ? *info : Json::object());
}

ProxyCallResult _proxy_symbol_costs_blocking_static(const QString& host, int port, const QString& session,
                                                    const QString& symbol, double lot, int lookback_days,
                                                    int max_deals) {
  const QString sid = session.trimmed();
  if (sid.isEmpty()) return ProxyCallResult::failure(QStringLiteral("not connected"));
  if (is_demo(sid)) return demo_call([&] { return demo::demo_symbol_costs_call(session, symbol, lot); });
  if (symbol.trimmed().isEmpty()) return ProxyCallResult::failure(QStringLiteral("symbol is required"));
  Json m = symbol_member(symbol);
  // Zero stands for "not given" in these three arguments and is replaced by 1.0 lot, 30 days and
  // 5000 deals. Other values, negative ones included, are sent as they are.
  m["lot"] = lot == 0.0 ? 1.0 : lot;
  m["lookback_days"] = lookback_days == 0 ? 30 : lookback_days;
  m["max_deals"] = max_deals == 0 ? 5000 : max_deals;
  const Reply r = call_remote(host, port, sid, "symbol.costs", m, proxy_timeouts::COSTS, Shape::Plain);
  if (!r.ok) return ProxyCallResult::failure(r.error);
  return ProxyCallResult::success(object_or_empty(r.data));
}

ProxyCallResult _proxy_account_info_blocking_static(const QString& host, int port, const QString& session) {
  const QString sid = session.trimmed();
  if (sid.isEmpty()) return ProxyCallResult::failure(QStringLiteral("not connected"));
  if (is_demo(sid)) return demo_call([&] { return demo::demo_account_info_call(session); });
  const Reply r = call_remote(host, port, sid, "account.info", Json::object(), proxy_timeouts::ACCOUNT, Shape::Plain);
  if (!r.ok) return ProxyCallResult::failure(r.error);
  // Tries "account", then "info", then takes the data itself as the account.
  if (const Json* a = member_object(r.data, "account")) return ProxyCallResult::success(*a);
  if (const Json* i = member_object(r.data, "info")) return ProxyCallResult::success(*i);
  return ProxyCallResult::success(object_or_empty(r.data));
}

// Sends both stop and target each time, with null for an unset one. On failure the value is the
// whole reply, if there was one.
ProxyCallResult _proxy_position_modify_blocking_static(const QString& host, int port, const QString& session,
                                                       std::int64_t ticket, const QString& symbol,
                                                       std::optional<double> sl, std::optional<double> tp) {
  const QString sid = session.trimmed();
  if (sid.isEmpty()) return ProxyCallResult::failure(QStringLiteral("not connected"));
  if (is_demo(sid)) return demo_call([&] { return demo::demo_position_modify_call(session, ticket, symbol, sl, tp); });
  Json m = Json::object();
  m["position"] = ticket;
  if (!symbol.trimmed().isEmpty()) m["symbol"] = upper(symbol);
  m["sl"] = opt_real(sl);
  m["tp"] = opt_real(tp);
  return trade_call(host, port, sid, "position.modify", m, proxy_timeouts::POSITION_MODIFY, false);
}

ProxyCallResult _proxy_position_close_blocking_static(const QString& host, int port, const QString& session,
                                                      std::int64_t ticket, const QString& symbol,
                                                      std::optional<double> volume) {
  const QString sid = session.trimmed();
  if (sid.isEmpty()) return ProxyCallResult::failure(QStringLiteral("not connected"));
  if (is_demo(sid)) return demo_call([&] { return demo::demo_position_close_call(session, ticket, symbol, volume); });
  Json m = Json::object();
  m["position"] = ticket;
  m["deviation"] = PROXY_DEVIATION;
  m["magic"] = PROXY_MAGIC;
  m["comment"] = PROXY_CLOSE_COMMENT;
  if (!symbol.trimmed().isEmpty()) m["symbol"] = upper(symbol);
  // Without a volume the key is left out, so the request itself states no amount to close.
  if (volume) m["volume"] = *volume;
  return trade_call(host, port, sid, "position.close", m, proxy_timeouts::POSITION_CLOSE, false);
}

}  // namespace orvanta
