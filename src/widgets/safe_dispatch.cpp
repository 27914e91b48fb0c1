#include "widgets/safe_dispatch.h"

namespace orvanta {

void SafeDispatch::add(const QString& method_name, Operation operation) {
  if (method_name.isEmpty() || !operation) return;
  _operations.insert(method_name, std::move(operation));
}

void SafeDispatch::add_simple(const QString& method_name, std::function<void()> operation) {
  if (!operation) return;
  add(method_name, [op = std::move(operation)](const QVariantList&) { op(); });
}

bool SafeDispatch::has(const QString& method_name) const { return _operations.contains(method_name); }

QStringList SafeDispatch::names() const { return _operations.keys(); }

const SafeDispatch::Operation* SafeDispatch::_find(const QString& method_name) const {
  auto it = _operations.constFind(method_name);
  if (it != _operations.constEnd()) return &it.value();
  static const QString open_prefix = QStringLiteral("_open_");
  if (method_name.startsWith(open_prefix)) {
    const QString alt = QStringLiteral("_on_") + method_name.mid(open_prefix.size());
    it = _operations.constFind(alt);
    if (it != _operations.constEnd()) return &it.value();
  }
  return nullptr;
}

void SafeDispatch::_safe_call(const QString& method_name, const QVariantList& args) const {
  guarded(
      [&] {
        const Operation* op = _find(method_name);
        if (op == nullptr) {
          // A button wired to a name nobody registered would otherwise do
          // nothing without a trace.
          ContainedCall::write_limited(QStringLiteral("unknown operation ") + method_name,
                                       QStringLiteral("no operation named \"%1\"").arg(method_name));
          return;
        }
        // A copy, so an operation that re-registers itself cannot pull the
        // callable out from under its own call.
        const Operation run = *op;
        run(args);
      },
      method_name);
}

}  // namespace orvanta
