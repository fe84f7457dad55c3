#include "platform/codec/gbk_table_decoder.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/codec/iconv_decode.h"

namespace korvane {
namespace {

using gbk_tables::kFirstLead;
using gbk_tables::kFirstTrail;
using gbk_tables::kInvalid;
using gbk_tables::kLastLead;
using gbk_tables::kThroughIconv;
using gbk_tables::kTrails;

constexpr std::size_t kFailed = static_cast<std::size_t>(-1);
static_assert(std::endian::native == std::endian::little,
              "a pair read as one word has its lead in the low byte");
// Units beyond its bytes that a window of the text is given: a four-byte sequence begun at
// its last byte ends three bytes past it.
constexpr std::size_t kWindowSlack = 3;

std::string AsciiUpper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// Writes the UTF-16 of one sequence read by iconv; the count of units, 0 when it is unreadable.
std::size_t DecodeOneThroughIconv(iconv_t cd, const unsigned char* bytes, std::size_t count,
                                  char16_t* out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(bytes));
  std::size_t inLeft = count;
  char16_t units[4];
  char* next = reinterpret_cast<char*>(units);
  std::size_t outLeft = sizeof units;
  if (iconv(cd, &in, &inLeft, &next, &outLeft) == kFailed || inLeft != 0) return 0;
  const std::size_t written = (sizeof units - outLeft) / sizeof units[0];
  for (std::size_t k = 0; k < written; ++k) out[k] = units[k];
  return written;
}

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
constexpr std::uintptr_t kPage = 4096;

// The capacity to reserve for at least units units. malloc gives a large block a mapping of
// its own, and Linux starts a mapping of whole huge pages on a huge-page boundary: sized so,
// the text's room can be huge pages from its first byte.
std::size_t HugePageCapacity(std::size_t units) {
  constexpr std::size_t kMallocHeader = 24;  // with the 8 bytes of malloc's own rounding
  const std::size_t bytes = (units + 1) * sizeof(char16_t) + kMallocHeader;  // 1: terminator
  if (bytes < kHugePage / 2) return units;
  const std::size_t mapped = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  return (mapped - kMallocHeader) / sizeof(char16_t) - 1;
}

// A text of megabytes is written into fresh memory page by page; huge pages, where the
// system grants them on request, take a fraction of the time of small ones (here 0.12 ms
// for 2 MiB, against 3 us for each 4 KiB). A huge-page boundary in the same page as an end
// of the room counts as that end.
void PreferHugePages(const void* start, std::size_t length) {
#ifdef MADV_HUGEPAGE
  if (length < kHugePage / 2) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(start);
  std::uintptr_t first = begin & ~(kHugePage - 1);
  if (begin - first >= kPage) first += kHugePage;
  std::uintptr_t end = (begin + length + kHugePage - 1) & ~(kHugePage - 1);
  if (end - (begin + length) >= kPage) end -= kHugePage;
  if (end <= first) return;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): madvise takes the page-aligned address back
  madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
  // malloc's header already took a small page of the first huge one, so its faults would
  // bring small pages too: that one is made huge at once (MADV_COLLAPSE, Linux 6.1, which
  // glibc 2.36 does not name; an older system refuses it, harmlessly).
  constexpr int kCollapse = 25;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): as above
  if (first < begin) madvise(reinterpret_cast<void*>(first), kHugePage, kCollapse);
#else
  (void)start;
  (void)length;
#endif
}

// Appends to text the units write(start) puts at start, at most most of them, and returns
// their count. Where the library can, the room is not zero-filled first: the text is written
// straight into fresh memory once.
template <typename String, typename Write>
void AppendWritten(String& text, std::size_t most, Write write) {
  const std::size_t at = text.size();
  std::exception_ptr failure;
  const auto op = [&](typename String::pointer data, std::size_t) noexcept {
    try {
      return at + write(data + at);
    } catch (...) {
      failure = std::current_exception();
      return at;
    }
  };
  if constexpr (requires { text.resize_and_overwrite(at + most, op); }) {
    text.resize_and_overwrite(at + most, op);
  } else if constexpr (requires { text.__resize_and_overwrite(at + most, op); }) {
    text.__resize_and_overwrite(at + most, op);
  } else {
    text.resize(at + most);
    text.resize(op(text.data(), at + most));
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

const GbkTableDecoder* GbkTableDecoder::For(const std::string& codePage) {
  const std::string name = AsciiUpper(codePage);
  const gbk_tables::Tables* tables = gbk_tables::Find(name);
  if (tables == nullptr) return nullptr;
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<GbkTableDecoder>> made;
  const std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<GbkTableDecoder>& decoder = made[name];
  if (decoder == nullptr) decoder = std::make_unique<GbkTableDecoder>(name, *tables);
  return decoder.get();
}

GbkTableDecoder::GbkTableDecoder(std::string iconvName, const gbk_tables::Tables& tables)
    : iconvName_(std::move(iconvName)), tables_(tables) {}

Text GbkTableDecoder::Decode(std::string_view bytes) const {
  Stream stream(*this);
  stream.Reserve(bytes.size());
  stream.Feed(bytes);
  return stream.Finish();
}

std::size_t GbkTableDecoder::DecodeRun(const unsigned char* p, std::size_t stop, std::size_t n,
                                       bool final, char16_t*& out,
                                       std::unique_ptr<IconvHandle>& rare) const {
  // Locals, not members: every unit written could otherwise alias the tables and the cursor.
  char16_t* o = out;
  const char16_t* const single = tables_.single;
  const char16_t* const pairs = tables_.pairs;
  const bool asciiIsAscii = tables_.asciiIsAscii;
  const bool fourByte = tables_.fourByte;
  // Where a pair may start: its trail must be there, and unless final, so must the rest of
  // the longest sequence that could start at it.
  const std::size_t reach = final ? 1 : 3;
  const std::size_t pairStop = tables_.pairsAreFast ? std::min(stop, n > reach ? n - reach : 0) : 0;
  std::size_t i = 0;
  while (i < stop) {
    if (asciiIsAscii) {
#ifdef __SSE2__
      // Sixteen bytes at a time: their leading ASCII ones become units (all sixteen are
      // written; a unit never outruns its byte, so there is room).
      const __m128i zero = _mm_setzero_si128();
      while (i + 16 <= stop) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(chunk, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(chunk, zero));
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(chunk));
        const unsigned ascii = high == 0 ? 16 : static_cast<unsigned>(std::countr_zero(high));
        i += ascii;
        o += ascii;
        if (ascii < 16) break;
      }
#endif
      while (i < stop && p[i] < 0x80) *o++ = p[i++];
      if (i == stop) break;
      // A run of two-byte characters, the bulk of a Chinese text; one ASCII byte between
      // two runs (a separator) does not end it.
      for (;;) {
        // Two pairs a step while both read; the loop below takes over at the first that does not.
        bool runEnded = false;  // at a pair that does not read, which needs no second look
        while (i + 2 < pairStop) {
          std::uint16_t first, second;  // the lead in its low byte
          std::memcpy(&first, p + i, 2);
          std::memcpy(&second, p + i + 2, 2);
          const char16_t u0 = pairs[first];
          const char16_t u1 = pairs[second];
          if (u0 >= kThroughIconv) {
            runEnded = true;
            break;
          }
          *o++ = u0;
          i += 2;
          if (u1 >= kThroughIconv) {
            runEnded = true;
            break;
          }
          *o++ = u1;
          i += 2;
        }
        while (!runEnded && i < pairStop) {
          std::uint16_t word;  // the lead in its low byte
          std::memcpy(&word, p + i, 2);
          const char16_t unit = pairs[word];
          if (unit >= kThroughIconv) break;
          *o++ = unit;
          i += 2;
        }
        if (i >= pairStop || p[i] >= 0x80 || p[i + 1] < 0x80) break;
        *o++ = p[i++];
      }
      if (i >= stop || p[i] < 0x80) continue;
    }
    // No sequence is longer than four bytes: one that may go on past n waits for more.
    if (!final && n - i < 4) break;
    const unsigned b = p[i];
    std::size_t length = 1;  // of a sequence left to iconv
    char16_t unit = single[b];
    if (unit == kInvalid && b >= kFirstLead && b <= kLastLead && i + 1 < n) {
      const unsigned t = p[i + 1];
      if (t >= kFirstTrail && t < kFirstTrail + kTrails) {
        unit = pairs[t << 8 | b];
        length = 2;
      } else if (fourByte && t >= '0' && t <= '9' && i + 3 < n) {
        unit = kThroughIconv;
        length = 4;
      }
    }
    if (unit < kThroughIconv) {
      *o++ = unit;
      i += length;
      continue;
    }
    if (unit == kThroughIconv) {
      if (!rare) rare = std::make_unique<IconvHandle>("UTF-16LE", iconvName_.c_str());
      if (const std::size_t written = DecodeOneThroughIconv(rare->get(), p + i, length, o)) {
        o += written;
        i += length;
        continue;
      }
    }
    *o++ = u'\uFFFD';
    ++i;
  }
  out = o;
  return i;
}

GbkTableDecoder::Stream::Stream(const GbkTableDecoder& tables) : tables_(tables) {}

GbkTableDecoder::Stream::~Stream() = default;

void GbkTableDecoder::Stream::Reserve(std::size_t bytes) {
  // Every byte gives at most one unit (a four-byte sequence at most a surrogate pair); the
  // last window asks for a few units more than it fills.
  out_.reserve(HugePageCapacity(bytes + kWindowSlack));
  PreferHugePages(out_.data(), (out_.capacity() + 1) * sizeof(char16_t));
}

// The text grows by one window at a time: its zero fill lands in the cache just before the
// decoder overwrites it, instead of being a pass of its own over the whole text.
void GbkTableDecoder::Stream::DecodeWindows(const unsigned char* p, std::size_t n, bool final,
                                            std::size_t& used) {
  constexpr std::size_t kWindow = 16384;
  while (used < n) {
    const std::size_t stop = std::min(n - used, kWindow);
    std::size_t read = 0;
    // A sequence begun before stop may end past it.
    AppendWritten(out_, stop + kWindowSlack, [&](char16_t* start) {
      char16_t* o = start;
      read = tables_.DecodeRun(p + used, stop, n - used, final, o, rare_);
      return static_cast<std::size_t>(o - start);
    });
    if (read == 0) return;
    used += read;
  }
}

void GbkTableDecoder::Stream::Feed(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t used = 0;
  if (heldCount_ > 0) {
    // The held tail, completed with the first bytes of this piece, is read on its own.
    const std::size_t held = heldCount_;
    const std::size_t taken = std::min(bytes.size(), sizeof held_ - held);
    std::memcpy(held_ + held, p, taken);
    std::size_t read = 0;
    DecodeWindows(held_, held + taken, false, read);
    if (read < held) {
      // Too few bytes came to finish the held sequence: all of them wait.
      heldCount_ = held + taken - read;
      std::memmove(held_, held_ + read, heldCount_);
      return;
    }
    heldCount_ = 0;
    used = read - held;
  }
  DecodeWindows(p, bytes.size(), false, used);
  heldCount_ = bytes.size() - used;
  std::memcpy(held_, p + used, heldCount_);
}

Text GbkTableDecoder::Stream::Finish() {
  std::size_t read = 0;
  DecodeWindows(held_, heldCount_, true, read);
  heldCount_ = 0;
  rare_.reset();
  return std::exchange(out_, Text());
}

}  // namespace korvane
