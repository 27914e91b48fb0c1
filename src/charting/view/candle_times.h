#pragma once

// CandleTimes: the open times of a chart's candles, in order, read straight
// from the candle list: no second copy of the times, and nothing to rebuild
// or keep in step when the list changes. Reads as a list of integers (size,
// at, first, last, random-access iterators for binary searches).
//
// A consumer that wants a list of its own to tell changes apart gets one on
// demand (the conversion to QList<qint64>): it is made once and shared until
// the owner reports a change of the times with changed(), so equal data
// pointers mean equal times, as with a copy that detaches on every write.

#include <cstddef>
#include <iterator>

#include <QList>

#include "charting/view/candle.h"

namespace orvanta {

class CandleTimes {
 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = qint64;
    using difference_type = std::ptrdiff_t;
    using pointer = const qint64*;
    using reference = const qint64&;

    const_iterator() = default;
    explicit const_iterator(const Candle* at) : _at(at) {}
    reference operator*() const { return _at->time; }
    reference operator[](difference_type n) const { return _at[n].time; }
    const_iterator& operator++() { ++_at; return *this; }
    const_iterator operator++(int) { return const_iterator(_at++); }
    const_iterator& operator--() { --_at; return *this; }
    const_iterator operator--(int) { return const_iterator(_at--); }
    const_iterator& operator+=(difference_type n) { _at += n; return *this; }
    const_iterator& operator-=(difference_type n) { _at -= n; return *this; }
    friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
    friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
    friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const_iterator a, const_iterator b) { return a._at - b._at; }
    friend bool operator==(const_iterator a, const_iterator b) { return a._at == b._at; }
    friend auto operator<=>(const_iterator a, const_iterator b) { return a._at <=> b._at; }

   private:
    const Candle* _at = nullptr;
  };

  explicit CandleTimes(const QList<Candle>* source) : _source(source) {}
  CandleTimes(const CandleTimes&) = delete;
  CandleTimes& operator=(const CandleTimes&) = delete;

  qsizetype size() const { return _source->size(); }
  bool isEmpty() const { return _source->isEmpty(); }
  qint64 at(qsizetype i) const { return _source->at(i).time; }
  qint64 operator[](qsizetype i) const { return _source->at(i).time; }
  qint64 first() const { return _source->constFirst().time; }
  qint64 last() const { return _source->constLast().time; }
  qint64 constFirst() const { return first(); }
  qint64 constLast() const { return last(); }
  const_iterator cbegin() const { return const_iterator(_source->constData()); }
  const_iterator cend() const { return const_iterator(_source->constData() + _source->size()); }
  const_iterator begin() const { return cbegin(); }
  const_iterator end() const { return cend(); }

  // The times were written (a bar added, inserted or the list replaced).
  void changed() { _list = QList<qint64>(); }

  // The shared list of the times, made on the first ask after a change.
  operator QList<qint64>() const { return list(); }
  const qint64* constData() const { return list().constData(); }

 private:
  const QList<qint64>& list() const {
    if (_list.size() != _source->size()) {
      _list.clear();
      _list.reserve(_source->size());
      for (const Candle& c : *_source) _list.append(c.time);
    }
    return _list;
  }

  const QList<Candle>* _source;
  mutable QList<qint64> _list;
};

}  // namespace orvanta
