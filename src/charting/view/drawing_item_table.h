#pragma once

// DrawingItemTable: the rendered drawings' items by drawing id, a QHash that
// counts its mutable accesses. Lookups built from it (which drawing owns an
// item) are kept while the count stands; any access that could change an
// entry moves it, so such a lookup is never stale, only rebuilt more often.

#include <QHash>
#include <QString>

#include "charting/view/drawing_render_info.h"

namespace orvanta {

class DrawingItemTable : private QHash<QString, DrawingRenderInfo> {
  using Base = QHash<QString, DrawingRenderInfo>;

 public:
  using Base::const_iterator;
  using Base::iterator;
  using Base::key_type;
  using Base::mapped_type;
  using Base::size_type;
  using Base::value_type;

  DrawingItemTable() = default;
  DrawingItemTable(const DrawingItemTable& other) : Base(other) {}
  DrawingItemTable(DrawingItemTable&& other) noexcept : Base(std::move(other)) { other.bump(); }
  DrawingItemTable& operator=(const DrawingItemTable& other) {
    bump();
    Base::operator=(other);
    return *this;
  }
  DrawingItemTable& operator=(DrawingItemTable&& other) noexcept {
    bump();
    other.bump();
    Base::operator=(std::move(other));
    return *this;
  }

  // Reads.
  const Base& entries() const { return *this; }
  using Base::cbegin;
  using Base::cend;
  using Base::constBegin;
  using Base::constEnd;
  using Base::constFind;
  using Base::contains;
  using Base::count;
  using Base::empty;
  using Base::isEmpty;
  using Base::key;
  using Base::keys;
  using Base::size;
  using Base::value;
  using Base::values;
  const_iterator begin() const { return Base::begin(); }
  const_iterator end() const { return Base::end(); }
  const_iterator find(const QString& key) const { return Base::find(key); }
  const DrawingRenderInfo operator[](const QString& key) const { return Base::operator[](key); }

  // Anything that can change an entry.
  iterator begin() {
    bump();
    return Base::begin();
  }
  iterator end() {
    bump();
    return Base::end();
  }
  iterator find(const QString& key) {
    bump();
    return Base::find(key);
  }
  DrawingRenderInfo& operator[](const QString& key) {
    bump();
    return Base::operator[](key);
  }
  iterator insert(const QString& key, const DrawingRenderInfo& info) {
    bump();
    return Base::insert(key, info);
  }
  bool remove(const QString& key) {
    bump();
    return Base::remove(key);
  }
  DrawingRenderInfo take(const QString& key) {
    bump();
    return Base::take(key);
  }
  iterator erase(const_iterator it) {
    bump();
    return Base::erase(it);
  }
  void clear() {
    bump();
    Base::clear();
  }

  quint64 generation() const { return generation_; }

 private:
  void bump() { ++generation_; }
  // Never repeats within one table, also across moves.
  quint64 generation_ = 0;
};

}  // namespace orvanta
