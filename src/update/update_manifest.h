#pragma once

// What a check learns from the site's update manifest, and the rules it is
// read by: dotted-digit versions, the version order, relative package
// addresses and the package kind.

#include <QMetaType>
#include <QString>

#include <array>
#include <optional>

#include "core/json_text.h"

namespace orvanta::update {

inline constexpr char INVALID_MANIFEST[] = "Invalid manifest";

struct UpdateInfo {
  bool available = false;
  QString current_version;
  QString latest_version;
  QString package_url;  // resolved against the manifest address
  QString sha256;       // lower-case hexadecimal
  QString notes;
  QString kind;         // normally "exe" or "zip"
  QString update_time;
  qint64 debug_count = 0;
  QString history_url;  // resolved; empty when the manifest has none
};

// One or more groups of decimal digits joined by single dots ("1", "1.2.30").
bool is_dotted_digits(const QString& version);

// The first three dot-separated parts, each the number formed by its first
// run of decimal digits (0 when it has none); missing parts are 0.
std::array<qint64, 3> _semver_tuple(const QString& version);
// <0, 0, >0 as a is older than, equal to or newer than b.
int compare_versions(const QString& a, const QString& b);

// "exe" when the address ends with ".exe" in any case, else "zip".
QString kind_for_package_url(const QString& url);

// ref resolved as a relative reference against base; empty stays empty.
QString resolve_update_url(const QString& base, const QString& ref);

// Reads a manifest fetched from manifest_url. nullopt with *error set to
// "Invalid manifest" when it is not an object or its version is not dotted
// digits.
std::optional<UpdateInfo> read_update_manifest(const Json& manifest, const QString& manifest_url,
                                               const QString& current_version, QString* error);

}  // namespace orvanta::update

Q_DECLARE_METATYPE(orvanta::update::UpdateInfo)
