#pragma once

// CandleCut: the candles a chart shows, as a view of the head of the list of
// all its candles: all of them, or during replay those up to the replay bar.
// It holds no copy, so a write into the list it views never has to detach a
// shared buffer; it follows the list's changes at once.

#include <algorithm>
#include <span>

#include <QList>

#include "charting/view/candle.h"

namespace orvanta {

class CandleCut {
 public:
  explicit CandleCut(const QList<Candle>* source) : _source(source) {}
  CandleCut(const CandleCut&) = delete;
  CandleCut& operator=(const CandleCut&) = delete;

  // Shows every candle of the source, or the first `count` of them.
  void show_all() { _count = -1; }
  void show_first(qsizetype count) { _count = std::max<qsizetype>(0, count); }
  void clear() { _count = 0; }

  qsizetype size() const { return _count < 0 ? _source->size() : std::min(_count, _source->size()); }
  bool isEmpty() const { return size() == 0; }
  const Candle& at(qsizetype i) const { return _source->at(i); }
  const Candle& operator[](qsizetype i) const { return _source->at(i); }
  const Candle& constFirst() const { return _source->constFirst(); }
  const Candle& constLast() const { return _source->at(size() - 1); }
  const Candle* constData() const { return _source->constData(); }
  const Candle* begin() const { return constData(); }
  const Candle* end() const { return constData() + size(); }
  std::span<const Candle> span() const { return {constData(), static_cast<std::size_t>(size())}; }
  // A copy of up to `length` candles from `pos` (all to the end when negative).
  QList<Candle> mid(qsizetype pos, qsizetype length = -1) const {
    const qsizetype n = size();
    pos = std::clamp<qsizetype>(pos, 0, n);
    const qsizetype end = length < 0 ? n : std::min(n, pos + length);
    return QList<Candle>(begin() + pos, begin() + end);
  }

 private:
  const QList<Candle>* _source;
  qsizetype _count = -1;
};

}  // namespace orvanta
