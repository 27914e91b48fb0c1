#pragma once

#include <functional>

#include <QHash>
#include <QString>
#include <QVariantList>

// guarded() for every caller that includes the dispatch.
#include "core/contained_call.h"

namespace orvanta {

// The window's table of operations that menus, buttons, shortcuts and timers
// call by name. A call never lets a failure out.
class SafeDispatch {
 public:
  using Operation = std::function<void(const QVariantList& args)>;

  // A later registration under the same name replaces the earlier one.
  void add(const QString& method_name, Operation operation);
  void add_simple(const QString& method_name, std::function<void()> operation);
  bool has(const QString& method_name) const;
  QStringList names() const;

  // Runs the named operation with args. Any failure inside is swallowed and
  // written under the name; a missing "_open_x" is tried as "_on_x", and a
  // name found under neither runs nothing and is written as unknown.
  void _safe_call(const QString& method_name, const QVariantList& args = {}) const;

 private:
  const Operation* _find(const QString& method_name) const;

  QHash<QString, Operation> _operations;
};

}  // namespace orvanta
