#pragma once

#include <optional>

#include <QString>
#include <QStringList>

namespace orvanta {

// Asset folders copied into the data folder at every start, in this order.
QStringList default_runtime_asset_subdirs();  // "icons", "sounds", "default-chart-panel"

// Folders that may hold the program's packaged assets, in order: "assets"
// beside the executable, then the source tree's assets folder the program
// was built from. A folder met twice (same resolved path, ignoring letter
// case) is listed once.
QStringList candidate_packaged_asset_roots();

// Tests replace the roots; nullopt restores the real ones.
void set_packaged_asset_roots_for_tests(std::optional<QStringList> roots);

// A relative asset path from parts: each trimmed, empty parts dropped;
// empty when no part is left.
QString relative_asset_path(const QStringList& parts);

// The first root holding the path as a regular file larger than 0 bytes.
std::optional<QString> resolve_packaged_asset(const QStringList& parts);
// The user's copy in the data folder when it is a non-empty regular file,
// else the packaged asset.
std::optional<QString> resolve_runtime_asset(const QStringList& parts);

// Copies every file of the packaged asset folders that is missing from the
// data folder or differs from it (content, file times and permission bits),
// keeping files that exist only in the data folder. Returns the destination
// paths written. Never fails: a missing root, folder or file, or a failed
// copy, skips only that one.
QStringList ensure_runtime_assets(const QStringList& subdirs = default_runtime_asset_subdirs());

}  // namespace orvanta
