#pragma once

// The site's update routes: the manifest, the package it names and the
// update history. Knobs live in state()["updates"] (tests set them with
// SimServerThread::run); the version on offer is "version" there, else the
// "latest_version" option, else the running version.
//
//   "version"           text     the version on offer
//   "manifest"          any      served as the manifest instead of the built one
//   "notes"             text     the manifest's notes ("" leaves them out)
//   "kind"              text     the manifest's kind (default "zip")
//   "omit_url"          bool     no "url"
//   "omit_digest"       bool     no "sha256"
//   "wrong_digest"      bool     a "sha256" of other bytes
//   "omit_history"      bool     no "history_url"
//   "package_size"      integer  the package is padded to exactly this many bytes
//   "no_content_length" bool     the package is sent chunked, without a length
//   "escape_entry"      bool     the package also holds "../escape.txt"
//   "absolute_entry"    bool     ... and "/abs/absolute.txt"
//   "link_entry"        bool     ... and a symbolic link "link" to "/etc/passwd"
//   "wrap"              text     every entry inside this one top folder
//   "history"           any      served as the history instead of the built one
//
// Routes: GET /updates/latest.json, GET /updates/files/<name> (the package),
// GET /updates/history.json, GET /updates/redirect?to=<url> (a 302).

#include <QByteArray>
#include <QString>

#include "core/json_text.h"

namespace orvanta::sim {

class SimServer;
struct SimResponse;

inline constexpr char UPDATE_PACKAGE_PATH_PREFIX[] = "/updates/files/";

// The version on offer.
QString offered_update_version(const SimServer& s);
// The package the knobs describe, and its SHA-256 in hexadecimal.
QByteArray build_update_package(const SimServer& s);
QString update_package_digest(const SimServer& s);
// What GET /updates/latest.json answers.
SimResponse update_manifest_response(const SimServer& s);

}  // namespace orvanta::sim
