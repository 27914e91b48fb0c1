/*
 * Blends premultiplied 32-bit pixels over a destination: a row from a row of pixels, a row from
 * one value, or a list of spans placed in a picture. The widest kernel in use goes first and
 * returns how many pixels it did; the next narrower one and then a scalar loop carry on from that
 * index. The vector kernels repeat the rounding of the header's byte_mul(), so where one stops and
 * the next starts does not show in the bytes. AVX2 code is entered only after has_avx2() has said
 * yes.
 */
#include "charting/canvas/raster_blend.h"

#include <algorithm>

#if defined(__SSE2__) && defined(__GNUC__)
#include <immintrin.h>
// The vector kernels and their calls are built only under this macro; without it the scalar loops
// do all the work and the path argument changes no result.
#define ORVANTA_ROW_SIMD 1
#endif

namespace orvanta::canvas {

namespace {

#ifdef ORVANTA_ROW_SIMD
// Each 16-bit channel c * a / 255 as the engine's BYTE_MUL: (t + (t >> 8) + 0x80) >> 8, t = c * a.
inline __m128i byte_mul_epi16(__m128i c, __m128i a) {
  // The low half of the product is enough: 255 * 255 = 65025 still fits 16 unsigned bits.
  const __m128i t = _mm_mullo_epi16(c, a);
  // The largest sum is 65025 + 254 + 128 = 65407, so no lane wraps, but lanes may pass 32767 and
  // need the logical shift. For c = 200, a = 128: 25600 + 100 + 128 = 25828, and 25828 >> 8 = 100.
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0x80)), 8);
}

// 255 minus the alpha of each of two pixels, spread over its four channels.
inline __m128i inverse_alpha_epi16(__m128i s16) {
  // After unpacking, alpha is word 3 of a pixel's four words. The low shuffle copies it over the
  // first pixel, the high shuffle over the second.
  const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
  return _mm_sub_epi16(_mm_set1_epi16(0xff), a);
}

// Four pixels: s + d * (255 - s alpha) / 255. Each channel sum stays within
// a byte (a premultiplied channel is at most its alpha).
inline __m128i over4(__m128i s, __m128i d, __m128i ia_lo, __m128i ia_hi) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i d_lo = byte_mul_epi16(_mm_unpacklo_epi8(d, zero), ia_lo);
  const __m128i d_hi = byte_mul_epi16(_mm_unpackhi_epi8(d, zero), ia_hi);
  // Source alpha 128 over an opaque pixel: 255 * 127 / 255 = 127, and 128 + 127 = 255 keeps it
  // opaque. This add wraps instead of saturating, so a source channel above its alpha would spill.
  return _mm_add_epi8(s, _mm_packus_epi16(d_lo, d_hi));
}

// Returns the number of pixels handled, a multiple of four. The caller must finish the remaining
// zero to three; n below 4 returns 0.
inline int row_sse2(quint32* dst, const quint32* src, int n) {
  const __m128i zero = _mm_setzero_si128();
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    // Unaligned loads and stores, because a row may begin at any pixel.
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
    // Most of a slanted rim's band is clear.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xffff) continue;
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x));
    const __m128i out = over4(s, d, inverse_alpha_epi16(_mm_unpacklo_epi8(s, zero)),
                              inverse_alpha_epi16(_mm_unpackhi_epi8(s, zero)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), out);
  }
  return x;
}

inline int const_row_sse2(quint32* dst, quint32 src, int n) {
  const __m128i s = _mm_set1_epi32(static_cast<int>(src));
  // The source is the same for all pixels, so one inverse alpha, taken from the low half, serves
  // both halves of each step.
  const __m128i ia = inverse_alpha_epi16(_mm_unpacklo_epi8(s, _mm_setzero_si128()));
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), over4(s, d, ia, ia));
  }
  return x;
}

// The same steps on eight pixels: AVX2 unpacks and packs within each
// 128-bit half, so the halves come back in their order.
__attribute__((target("avx2"))) inline __m256i byte_mul_epi16_avx2(__m256i c, __m256i a) {
  const __m256i t = _mm256_mullo_epi16(c, a);
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), _mm256_set1_epi16(0x80)),
                           8);
}

__attribute__((target("avx2"))) inline __m256i inverse_alpha_epi16_avx2(__m256i s16) {
  const __m256i a =
      _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s16, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
  return _mm256_sub_epi16(_mm256_set1_epi16(0xff), a);
}

__attribute__((target("avx2"))) inline __m256i over8(__m256i s, __m256i d, __m256i ia_lo, __m256i ia_hi) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i d_lo = byte_mul_epi16_avx2(_mm256_unpacklo_epi8(d, zero), ia_lo);
  const __m256i d_hi = byte_mul_epi16_avx2(_mm256_unpackhi_epi8(d, zero), ia_hi);
  return _mm256_add_epi8(s, _mm256_packus_epi16(d_lo, d_hi));
}

// The target attribute builds this function for AVX2 whatever the rest of the file is built for,
// so a caller must have checked the processor first.
__attribute__((target("avx2"))) inline int row_avx2(quint32* dst, const quint32* src, int n) {
  const __m256i zero = _mm256_setzero_si256();
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
    // True only when all eight pixels are clear. Blending them would give back the same
    // destination, so the load and the store are saved.
    if (_mm256_testz_si256(s, s)) continue;
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + x));
    const __m256i out = over8(s, d, inverse_alpha_epi16_avx2(_mm256_unpacklo_epi8(s, zero)),
                              inverse_alpha_epi16_avx2(_mm256_unpackhi_epi8(s, zero)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), out);
  }
  return x;
}

__attribute__((target("avx2"))) inline int const_row_avx2(quint32* dst, quint32 src, int n) {
  const __m256i s = _mm256_set1_epi32(static_cast<int>(src));
  const __m256i ia = inverse_alpha_epi16_avx2(_mm256_unpacklo_epi8(s, _mm256_setzero_si256()));
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + x));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), over8(s, d, ia, ia));
  }
  return x;
}

inline void plain_tail(quint32* dst, const quint32* src, int x, int n) {
  for (; x < n; ++x) {
    if (src[x]) dst[x] = source_over(dst[x], src[x]);
  }
}

inline void plain_const_tail(quint32* dst, quint32 src, int x, int n) {
  for (; x < n; ++x) dst[x] = source_over(dst[x], src);
}

// One dispatch for a whole picture of short spans: each span's call would
// cost about as much as its pixels.
__attribute__((target("avx2"))) void spans_avx2(uchar* bits, qsizetype stride, int dx, int dy,
                                                const BlendSpan* spans, std::size_t count, const quint32* pixels) {
  for (std::size_t i = 0; i < count; ++i) {
    const BlendSpan& s = spans[i];
    // The stride counts bytes, so the row is found before the cast, while dx and s.x count pixels.
    // With stride 400, dy 2 and s.y 3 the row starts at byte 2000.
    auto* d = reinterpret_cast<quint32*>(bits + (dy + s.y) * stride) + dx + s.x;
    if (s.offset >= 0) {
      const quint32* p = pixels + s.offset;
      int x = row_avx2(d, p, s.length);
      // Fewer than eight pixels are left here. A length of 15 goes as 8, then 4, then 3 in the
      // tail.
      x += row_sse2(d + x, p + x, s.length - x);
      plain_tail(d, p, x, s.length);
    } else if (s.value >= 0xff000000u) {
      // Alpha is the top byte, so this one comparison finds opaque values, which simply replace
      // the destination.
      std::fill_n(d, s.length, s.value);
    } else {
      int x = const_row_avx2(d, s.value, s.length);
      x += const_row_sse2(d + x, s.value, s.length - x);
      plain_const_tail(d, s.value, x, s.length);
    }
  }
}

bool has_avx2() {
  // The processor is asked once, on the first call; later calls read the stored answer.
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}
#endif

}  // namespace

void source_over_row(quint32* dst, const quint32* src, int n, RowPath path) {
  int x = 0;
#ifdef ORVANTA_ROW_SIMD
  if (path == RowPath::Best && has_avx2()) x = row_avx2(dst, src, n);
  // Starts where the AVX2 kernel stopped, or at 0 if it did not run.
  if (path != RowPath::Plain) x += row_sse2(dst + x, src + x, n - x);
#endif
  for (; x < n; ++x) {
    if (src[x]) dst[x] = source_over(dst[x], src[x]);
  }
}

void source_over_const_row(quint32* dst, quint32 src, int n, RowPath path) {
  // A clear source changes nothing, so the row need not be touched.
  if (n <= 0 || src == 0) return;
  if (src >= 0xff000000u) {
    std::fill_n(dst, n, src);
    return;
  }
  int x = 0;
#ifdef ORVANTA_ROW_SIMD
  if (path == RowPath::Best && has_avx2()) x = const_row_avx2(dst, src, n);
  if (path != RowPath::Plain) x += const_row_sse2(dst + x, src, n - x);
#endif
  for (; x < n; ++x) dst[x] = source_over(dst[x], src);
}

void source_over_spans(uchar* bits, qsizetype stride, int dx, int dy, const BlendSpan* spans, std::size_t count,
                       const quint32* pixels, RowPath path) {
#ifdef ORVANTA_ROW_SIMD
  // The batch version keeps the loop inside AVX2 code, so its kernels can be inlined there.
  if (path == RowPath::Best && has_avx2()) return spans_avx2(bits, stride, dx, dy, spans, count, pixels);
#endif
  for (std::size_t i = 0; i < count; ++i) {
    const BlendSpan& s = spans[i];
    auto* d = reinterpret_cast<quint32*>(bits + (dy + s.y) * stride) + dx + s.x;
    // Best gets here only when the batch version could not be used, so it is lowered to Sse2 and
    // the rows do not ask for AVX2 again.
    const RowPath narrow = path == RowPath::Plain ? RowPath::Plain : RowPath::Sse2;
    if (s.offset >= 0) {
      source_over_row(d, pixels + s.offset, s.length, narrow);
    } else {
      source_over_const_row(d, s.value, s.length, narrow);
    }
  }
}

}  // namespace orvanta::canvas
