#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/json_text.h"

namespace orvanta {

// What a live tick showed last, as a flat list of values, compared with the
// values of the next tick one by one. Building the list as a JSON array on
// every tick (and an array per bar) cost more than the comparison itself.
//
//   take(each)  each(sink) hands every value to sink.value(v) or, for a text,
//               sink.text(utf8), in a fixed order. True when the values differ
//               from those of the last take (or nothing is kept); the new
//               values are then kept. Equal values keep the earlier ones, as
//               the JSON comparison of two whole arrays would.
//   clear()     nothing kept: the next take is a change.
class DpValueSignature {
 public:
  void clear() {
    _known = false;
    _values.clear();
  }
  bool empty() const { return !_known; }
  const std::vector<Json>& values() const { return _values; }

  template <class Each>
  bool take(Each&& each) {
    if (_known) {
      Compare compare{_values};
      each(compare);
      if (!compare.differs && compare.at == _values.size()) return false;
    }
    Store store{_values};
    each(store);
    _values.resize(store.at);
    _known = true;
    return true;
  }

 private:
  struct Compare {
    const std::vector<Json>& kept;
    std::size_t at = 0;
    bool differs = false;
    void value(const Json& v) {
      if (!differs) differs = at >= kept.size() || !(kept[at] == v);
      ++at;
    }
    void text(const std::string& utf8) {
      if (!differs) differs = at >= kept.size() || !kept[at].is_string() || kept[at].get_ref<const std::string&>() != utf8;
      ++at;
    }
  };
  struct Store {
    std::vector<Json>& kept;
    std::size_t at = 0;
    void value(const Json& v) {
      if (at < kept.size()) {
        kept[at] = v;
      } else {
        kept.push_back(v);
      }
      ++at;
    }
    void text(const std::string& utf8) {
      if (at < kept.size() && kept[at].is_string()) {
        kept[at].get_ref<std::string&>() = utf8;
      } else if (at < kept.size()) {
        kept[at] = utf8;
      } else {
        kept.emplace_back(utf8);
      }
      ++at;
    }
  };

  std::vector<Json> _values;
  bool _known = false;
};

}  // namespace orvanta
