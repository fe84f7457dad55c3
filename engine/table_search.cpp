#include "engine/table_search.h"

#include <bit>
#include <cstdint>
#include <utility>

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

template <typename Unit>
using View = std::basic_string_view<Unit>;

template <typename Unit>
bool KeyAt(View<Unit> text, std::size_t at, View<Unit> key) {
  return text.compare(at, key.size(), key) == 0;
}

// Tests each candidate of mask from offset base; movemask gives one bit per byte, so a unit of
// sizeof(Unit) bytes has that many bits.
template <typename Unit, typename Mask>
std::size_t FirstOf(Mask mask, std::size_t base, View<Unit> text, View<Unit> key) {
  constexpr Mask kUnitBits = (Mask{1} << sizeof(Unit)) - 1;
  while (mask != 0) {
    const auto bit = static_cast<unsigned>(std::countr_zero(mask));
    const std::size_t at = base + bit / sizeof(Unit);
    if (KeyAt(text, at, key)) return at;
    mask &= static_cast<Mask>(~(kUnitBits << bit));
  }
  return View<Unit>::npos;
}

#if defined(__SSE2__)
// One probe broadcast and compared, for each width of unit.
template <typename Unit>
struct Sse2;
template <>
struct Sse2<char> {
  static __m128i Set1(char unit) { return _mm_set1_epi8(unit); }
  static __m128i Eq(__m128i x, __m128i y) { return _mm_cmpeq_epi8(x, y); }
};
template <>
struct Sse2<char16_t> {
  static __m128i Set1(char16_t unit) { return _mm_set1_epi16(static_cast<short>(unit)); }
  static __m128i Eq(__m128i x, __m128i y) { return _mm_cmpeq_epi16(x, y); }
};

// Scans offsets from `at` while a vector's worth more can start a key; sets at to where it
// stopped.
template <typename Unit>
std::size_t ScanSse2(View<Unit> text, View<Unit> key, std::size_t& at, std::size_t last) {
  using W = Sse2<Unit>;
  constexpr std::size_t kStep = sizeof(__m128i) / sizeof(Unit);
  const Probes p = ProbesOf(key.size());
  const Unit* d = text.data();
  const __m128i a = W::Set1(key[0]);
  const __m128i b = W::Set1(key[p.second]);
  const __m128i c = W::Set1(key[p.third]);
  for (; at + kStep <= last + 1; at += kStep) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at + p.second));
    const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at + p.third));
    const __m128i hit = _mm_and_si128(W::Eq(x, a), _mm_and_si128(W::Eq(y, b), W::Eq(z, c)));
    const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(hit));
    if (mask != 0) {
      const std::size_t found = FirstOf(mask, at, text, key);
      if (found != View<Unit>::npos) return found;
    }
  }
  return View<Unit>::npos;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define KORVANE_TABLE_SEARCH_AVX2 1
template <typename Unit>
struct Avx2;
template <>
struct Avx2<char> {
  __attribute__((target("avx2"))) static __m256i Set1(char unit) { return _mm256_set1_epi8(unit); }
  __attribute__((target("avx2"))) static __m256i Eq(__m256i x, __m256i y) {
    return _mm256_cmpeq_epi8(x, y);
  }
};
template <>
struct Avx2<char16_t> {
  __attribute__((target("avx2"))) static __m256i Set1(char16_t unit) {
    return _mm256_set1_epi16(static_cast<short>(unit));
  }
  __attribute__((target("avx2"))) static __m256i Eq(__m256i x, __m256i y) {
    return _mm256_cmpeq_epi16(x, y);
  }
};

// Where the three probes of a vector's worth of offsets from d all hold.
template <typename Unit>
__attribute__((target("avx2"))) inline __m256i HitsAvx2(const Unit* d, Probes p, __m256i a,
                                                        __m256i b, __m256i c) {
  using W = Avx2<Unit>;
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
  const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + p.second));
  const __m256i z = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + p.third));
  return _mm256_and_si256(W::Eq(x, a), _mm256_and_si256(W::Eq(y, b), W::Eq(z, c)));
}

// The same with twice the offsets a step, where the processor has AVX2.
template <typename Unit>
__attribute__((target("avx2"))) std::size_t ScanAvx2(View<Unit> text, View<Unit> key,
                                                     std::size_t& at, std::size_t last) {
  using W = Avx2<Unit>;
  constexpr std::size_t kStep = sizeof(__m256i) / sizeof(Unit);
  const Probes p = ProbesOf(key.size());
  const Unit* d = text.data();
  const __m256i a = W::Set1(key[0]);
  const __m256i b = W::Set1(key[p.second]);
  const __m256i c = W::Set1(key[p.third]);
  // Two steps at a time with one test for both: candidates are rare, so the test is the cost.
  for (; at + 2 * kStep <= last + 1; at += 2 * kStep) {
    const __m256i first = HitsAvx2(d + at, p, a, b, c);
    const __m256i second = HitsAvx2(d + at + kStep, p, a, b, c);
    const __m256i any = _mm256_or_si256(first, second);
    if (_mm256_testz_si256(any, any) != 0) continue;
    for (const auto& [hit, base] : {std::pair{first, at}, std::pair{second, at + kStep}}) {
      const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(hit));
      const std::size_t found = FirstOf(mask, base, text, key);
      if (found != View<Unit>::npos) return found;
    }
  }
  for (; at + kStep <= last + 1; at += kStep) {
    const auto mask =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(HitsAvx2(d + at, p, a, b, c)));
    if (mask != 0) {
      const std::size_t found = FirstOf(mask, at, text, key);
      if (found != View<Unit>::npos) return found;
    }
  }
  return View<Unit>::npos;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return has;
}
#endif

template <typename Unit>
std::size_t Find(View<Unit> text, View<Unit> key, std::size_t from) {
  constexpr std::size_t kNone = View<Unit>::npos;
  const std::size_t n = key.size();
  if (n == 0 || from >= text.size() || n > text.size() - from) return kNone;
  const std::size_t last = text.size() - n;  // the last offset a key can start at
  std::size_t at = from;
#ifdef KORVANE_TABLE_SEARCH_AVX2
  if (HasAvx2()) {
    const std::size_t found = ScanAvx2(text, key, at, last);
    if (found != kNone) return found;
  }
#endif
#if defined(__SSE2__)
  const std::size_t found = ScanSse2(text, key, at, last);
  if (found != kNone) return found;
#endif
  for (; at <= last; ++at) {
    if (text[at] == key[0] && KeyAt(text, at, key)) return at;
  }
  return kNone;
}

}  // namespace

std::size_t FindTableKey(TextView text, TextView key, std::size_t from) {
  return Find(text, key, from);
}

std::size_t FindTableKey(std::string_view text, std::string_view key, std::size_t from) {
  return Find(text, key, from);
}

}  // namespace korvane
