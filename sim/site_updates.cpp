#include "sim/site_updates.h"

#include <QCryptographicHash>
#include <QUrl>

#include "core/app_config.h"
#include "sim/sim_server.h"
#include "sim/zip_builder.h"

namespace orvanta::sim {

namespace {

const Json& knobs(const SimServer& s) {
  static const Json empty = Json::object();
  const Json& state = const_cast<SimServer&>(s).state();
  const auto it = state.find("updates");
  return it != state.end() && it->is_object() ? *it : empty;
}

bool knob_on(const SimServer& s, const char* name) {
  const Json& k = knobs(s);
  const auto it = k.find(name);
  return it != k.end() && it->is_boolean() && it->get<bool>();
}

QString knob_text(const SimServer& s, const char* name, const QString& fallback) {
  const Json& k = knobs(s);
  const auto it = k.find(name);
  if (it == k.end() || !it->is_string()) return fallback;
  return QString::fromStdString(it->get<std::string>());
}

QString package_file_name(const QString& version) { return QStringLiteral("orvanta-%1.zip").arg(version); }

}  // namespace

QString offered_update_version(const SimServer& s) {
  QString version = QString::fromUtf8(config::APP_VERSION);
  const Json& state = const_cast<SimServer&>(s).state();
  const auto options = state.find("options");
  if (options != state.end() && options->is_object()) {
    const auto latest = options->find("latest_version");
    if (latest != options->end() && latest->is_string()) version = QString::fromStdString(latest->get<std::string>());
  }
  return knob_text(s, "version", version);
}

QByteArray build_update_package(const SimServer& s) {
  const QString version = offered_update_version(s);
  QByteArray prefix = knob_text(s, "wrap", QString()).toUtf8();
  if (!prefix.isEmpty() && !prefix.endsWith('/')) prefix += '/';
  ZipBuilder zip;
  zip.add({prefix + "orvanta", "#!/bin/sh\necho orvanta " + version.toUtf8() + "\n", 0100755});
  zip.add({prefix + "assets/readme.txt", "Orvanta " + version.toUtf8() + "\n", 0100644});
  zip.add({prefix + "VERSION", version.toUtf8(), 0100644});
  if (knob_on(s, "escape_entry")) zip.add({"../escape.txt", "escaped\n", 0100644});
  if (knob_on(s, "absolute_entry")) zip.add({"/abs/absolute.txt", "absolute\n", 0100644});
  if (knob_on(s, "link_entry")) zip.add({prefix + "link", "/etc/passwd", 0120777});
  const Json& k = knobs(s);
  const auto size = k.find("package_size");
  if (size != k.end() && size->is_number_integer()) {
    const QByteArray name = prefix + "padding.bin";
    const qsizetype fill = size->get<qint64>() - zip.size_with(name, 0);
    if (fill >= 0) zip.add({name, QByteArray(fill, 'p'), 0100644});
  }
  return zip.build();
}

QString update_package_digest(const SimServer& s) {
  return QString::fromLatin1(QCryptographicHash::hash(build_update_package(s), QCryptographicHash::Sha256).toHex());
}

SimResponse update_manifest_response(const SimServer& s) {
  const Json& k = knobs(s);
  const auto verbatim = k.find("manifest");
  if (verbatim != k.end()) return SimResponse::json(*verbatim);

  const QString version = offered_update_version(s);
  Json manifest = Json::object();
  manifest["version"] = version.toStdString();
  if (!knob_on(s, "omit_url")) {
    manifest["url"] = (QStringLiteral("files/") + package_file_name(version)).toStdString();
  }
  if (knob_on(s, "wrong_digest")) {
    manifest["sha256"] = QString::fromLatin1(QCryptographicHash::hash("other bytes", QCryptographicHash::Sha256).toHex())
                             .toStdString();
  } else if (!knob_on(s, "omit_digest")) {
    manifest["sha256"] = update_package_digest(s).toUpper().toStdString();
  }
  const QString notes = knob_text(s, "notes", QStringLiteral("Faster charts.\nFixed the <b>ruler</b>."));
  if (!notes.isEmpty()) manifest["notes"] = notes.toStdString();
  manifest["kind"] = knob_text(s, "kind", QStringLiteral("zip")).toStdString();
  manifest["update_time"] = "2026-01-05 10:00:00";
  manifest["debug_count"] = 3;
  if (!knob_on(s, "omit_history")) manifest["history_url"] = "history.json";
  return SimResponse::json(manifest);
}

void register_site_update_routes(SimServer& s) {
  s.add_prefix_route("GET", QString::fromLatin1(UPDATE_PACKAGE_PATH_PREFIX), [&s](const SimRequest&) {
    SimResponse r;
    r.headers = {{"Content-Type", "application/zip"}};
    const QByteArray package = build_update_package(s);
    if (!knob_on(s, "no_content_length")) {
      r.body = package;
      return r;
    }
    r.headers.append(qMakePair(QByteArray("Transfer-Encoding"), QByteArray("chunked")));
    constexpr qsizetype kChunk = 100000;
    for (qsizetype at = 0; at < package.size(); at += kChunk) {
      const QByteArray piece = package.mid(at, kChunk);
      r.body += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    r.body += "0\r\n\r\n";
    return r;
  });
  s.add_route("GET", "/updates/history.json", [&s](const SimRequest&) {
    const Json& k = knobs(s);
    const auto verbatim = k.find("history");
    if (verbatim != k.end()) return SimResponse::json(*verbatim);
    return SimResponse::json(Json{
        {"items",
         Json::array({Json{{"version", "0.2.8"}, {"update_time", "2025-11-02 09:00:00"}, {"debug_count", 1},
                           {"kind", "zip"}, {"notes", "Older release."}},
                      Json{{"version", offered_update_version(s).toStdString()},
                           {"update_time", "2026-01-05 10:00:00"},
                           {"debug_count", 3},
                           {"url", "files/" + package_file_name(offered_update_version(s)).toStdString()},
                           {"text", "Newest release."}}})}});
  });
  s.add_route("GET", "/updates/redirect", [](const SimRequest& r) {
    SimResponse resp;
    resp.status = 302;
    resp.headers = {{"Location", r.query.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded).toUtf8()}};
    return resp;
  });
}

}  // namespace orvanta::sim
