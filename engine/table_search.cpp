#include "engine/table_search.h"

#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace korvane {
namespace {

// Three units of the key are tested at every offset before the key is compared whole: its
// first and the two before its last. In "#" catID "*" and "i" parentId "d" those are the mark
// and the id's last two digits, so only about one record in a hundred is compared.
struct Probes {
  std::size_t second, third;
};

Probes ProbesOf(std::size_t n) { return {n >= 4 ? n - 3 : n - 1, n >= 3 ? n - 2 : n - 1}; }

bool KeyAt(TextView text, std::size_t at, TextView key) {
  return text.compare(at, key.size(), key) == 0;
}

// Tests each candidate of mask (two bits per unit, as movemask gives them) from offset base.
template <typename Mask>
std::size_t FirstOf(Mask mask, std::size_t base, TextView text, TextView key) {
  while (mask != 0) {
    const auto bit = static_cast<unsigned>(std::countr_zero(mask));
    const std::size_t at = base + bit / 2;
    if (KeyAt(text, at, key)) return at;
    mask &= static_cast<Mask>(~(Mask{3} << bit));
  }
  return TextView::npos;
}

#if defined(__SSE2__)
// Scans offsets from `at` while eight more can start a key; sets at to where it stopped.
std::size_t ScanSse2(TextView text, TextView key, std::size_t& at, std::size_t last) {
  const Probes p = ProbesOf(key.size());
  const char16_t* d = text.data();
  const __m128i a = _mm_set1_epi16(static_cast<short>(key[0]));
  const __m128i b = _mm_set1_epi16(static_cast<short>(key[p.second]));
  const __m128i c = _mm_set1_epi16(static_cast<short>(key[p.third]));
  for (; at + 8 <= last + 1; at += 8) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at + p.second));
    const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at + p.third));
    const __m128i hit = _mm_and_si128(_mm_cmpeq_epi16(x, a),
                                      _mm_and_si128(_mm_cmpeq_epi16(y, b), _mm_cmpeq_epi16(z, c)));
    const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(hit));
    if (mask != 0) {
      const std::size_t found = FirstOf(mask, at, text, key);
      if (found != TextView::npos) return found;
    }
  }
  return TextView::npos;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define KORVANE_TABLE_SEARCH_AVX2 1
// Where the three probes of sixteen offsets from d all hold.
__attribute__((target("avx2"))) inline __m256i HitsAvx2(const char16_t* d, Probes p, __m256i a,
                                                        __m256i b, __m256i c) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
  const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + p.second));
  const __m256i z = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + p.third));
  return _mm256_and_si256(_mm256_cmpeq_epi16(x, a),
                          _mm256_and_si256(_mm256_cmpeq_epi16(y, b), _mm256_cmpeq_epi16(z, c)));
}

// The same with sixteen offsets a step, where the processor has AVX2.
__attribute__((target("avx2"))) std::size_t ScanAvx2(TextView text, TextView key, std::size_t& at,
                                                     std::size_t last) {
  const Probes p = ProbesOf(key.size());
  const char16_t* d = text.data();
  const __m256i a = _mm256_set1_epi16(static_cast<short>(key[0]));
  const __m256i b = _mm256_set1_epi16(static_cast<short>(key[p.second]));
  const __m256i c = _mm256_set1_epi16(static_cast<short>(key[p.third]));
  // Two steps at a time with one test for both: candidates are rare, so the test is the cost.
  for (; at + 32 <= last + 1; at += 32) {
    const __m256i first = HitsAvx2(d + at, p, a, b, c);
    const __m256i second = HitsAvx2(d + at + 16, p, a, b, c);
    const __m256i any = _mm256_or_si256(first, second);
    if (_mm256_testz_si256(any, any) != 0) continue;
    for (const auto& [hit, base] : {std::pair{first, at}, std::pair{second, at + 16}}) {
      const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(hit));
      const std::size_t found = FirstOf(mask, base, text, key);
      if (found != TextView::npos) return found;
    }
  }
  for (; at + 16 <= last + 1; at += 16) {
    const auto mask =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(HitsAvx2(d + at, p, a, b, c)));
    if (mask != 0) {
      const std::size_t found = FirstOf(mask, at, text, key);
      if (found != TextView::npos) return found;
    }
  }
  return TextView::npos;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return has;
}
#endif

}  // namespace

std::size_t FindTableKey(TextView text, TextView key, std::size_t from) {
  const std::size_t n = key.size();
  if (n == 0 || from >= text.size() || n > text.size() - from) return TextView::npos;
  const std::size_t last = text.size() - n;  // the last offset a key can start at
  std::size_t at = from;
#ifdef KORVANE_TABLE_SEARCH_AVX2
  if (HasAvx2()) {
    const std::size_t found = ScanAvx2(text, key, at, last);
    if (found != TextView::npos) return found;
  }
#endif
#if defined(__SSE2__)
  const std::size_t found = ScanSse2(text, key, at, last);
  if (found != TextView::npos) return found;
#endif
  for (; at <= last; ++at) {
    if (text[at] == key[0] && KeyAt(text, at, key)) return at;
  }
  return TextView::npos;
}

}  // namespace korvane
