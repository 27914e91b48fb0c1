#pragma once

// Unpacks an update archive into its stage folder, entry by entry, under
// sanitised names: drive letters, leading separators, "." and ".." are
// dropped, the final path must lie inside the stage, and no entry is made a
// link (a link entry becomes a plain file holding its target's text).

#include <QString>

namespace orvanta::update {

// The relative path an entry name is written under; empty when nothing
// remains of it.
QString sanitize_zip_entry_name(const QString& name);

// True when every entry was written; false with *error at the first failure
// (what was written until then stays).
bool extract_zip_into(const QString& zip_path, const QString& stage_dir, QString* error);

}  // namespace orvanta::update
