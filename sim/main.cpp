// orvanta-sim --port N [--trading-proxy-port N] [--token T] [--set key=value ...]
// Prints "orvanta-sim listening on http://127.0.0.1:PORT" as its first line,
// "orvanta-sim desktop token: T" (the token the site accepts) as its second
// and "orvanta-sim trading proxy on 127.0.0.1:PORT" as its third.
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

#include "sim/sim_server.h"
#include "sim/site_auth.h"
#include "sim/trading_proxy.h"

// Parses the command line, stores the options in the server's state, registers the routes, then
// listens and hands over to the event loop. It returns 2 for a bad argument and 1 when a port
// can't be opened, so a caller can tell the two apart.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("orvanta-sim"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Local service simulator on 127.0.0.1"));
  parser.addHelpOption();
  const QCommandLineOption port_option(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."),
                                       QStringLiteral("N"), QStringLiteral("0"));
  const QCommandLineOption set_option(QStringLiteral("set"), QStringLiteral("Option for the route files."),
                                      QStringLiteral("key=value"));
  const QCommandLineOption token_option(QStringLiteral("token"), QStringLiteral("Desktop token the site accepts."),
                                        QStringLiteral("T"), QString::fromLatin1(orvanta::sim::DEMO_DESKTOP_TOKEN));
  const QCommandLineOption proxy_port_option(QStringLiteral("trading-proxy-port"),
                                             QStringLiteral("Port of the trading proxy (0: any free port)."),
                                             QStringLiteral("N"), QStringLiteral("0"));
  parser.addOption(port_option);
  parser.addOption(proxy_port_option);
  parser.addOption(token_option);
  parser.addOption(set_option);
  parser.process(app);

  bool ok = false;
  // toUInt clears ok for text such as "abc" or "-1", while 70000 parses and is caught by the range
  // check. 0 passes and means any free port.
  const uint port = parser.value(port_option).toUInt(&ok);
  if (!ok || port > 65535) {
    std::fprintf(stderr, "orvanta-sim: invalid port: %s\n", qPrintable(parser.value(port_option)));
    return 2;
  }

  orvanta::sim::SimServer server;
  orvanta::Json options = orvanta::Json::object();
  for (const QString& pair : parser.values(set_option)) {
    const qsizetype eq = pair.indexOf(QLatin1Char('='));
    // indexOf gives -1 without "=" and 0 for an empty key, and both are refused. Only the first
    // "=" splits: "a=b=c" sets a to "b=c", and a repeated key keeps its last value.
    if (eq <= 0) {
      std::fprintf(stderr, "orvanta-sim: --set needs key=value: %s\n", qPrintable(pair));
      return 2;
    }
    options[pair.left(eq).toStdString()] = pair.mid(eq + 1).toStdString();
  }
  // Runs after the --set loop, so a token that isn't blank replaces one set there under the same
  // key.
  if (!parser.value(token_option).trimmed().isEmpty()) {
    options[orvanta::sim::OPTION_DESKTOP_TOKEN] = parser.value(token_option).trimmed().toStdString();
  }
  const uint proxy_port = parser.value(proxy_port_option).toUInt(&ok);
  if (!ok || proxy_port > 65535) {
    std::fprintf(stderr, "orvanta-sim: invalid trading proxy port: %s\n", qPrintable(parser.value(proxy_port_option)));
    return 2;
  }
  options["trading_proxy_listen_port"] = QString::number(proxy_port).toStdString();
  // Must come before the routes register, so that their setup can already read the options.
  server.state()["options"] = options;
  orvanta::sim::register_all_routes(server);

  if (!server.listen(static_cast<quint16>(port))) {
    std::fprintf(stderr, "orvanta-sim: cannot listen on 127.0.0.1:%u\n", port);
    return 1;
  }
  std::printf("orvanta-sim listening on %s\n", qPrintable(server.base_url()));
  std::printf("orvanta-sim desktop token: %s\n", qPrintable(orvanta::sim::accepted_desktop_token(server)));
  const orvanta::sim::SimTradingProxy* proxy = orvanta::sim::SimTradingProxy::of(server);
  // The first two lines are printed by now, so only the third tells a launcher that both ports are
  // up.
  if (proxy == nullptr || proxy->port() == 0) {
    std::fprintf(stderr, "orvanta-sim: cannot listen for the trading proxy on 127.0.0.1:%u\n", proxy_port);
    return 1;
  }
  std::printf("orvanta-sim trading proxy on 127.0.0.1:%u\n", static_cast<unsigned>(proxy->port()));
  // Piped output is usually block buffered and exec() doesn't return while the simulator runs, so
  // without the flush a waiting launcher might see nothing.
  std::fflush(stdout);
  return app.exec();
}
