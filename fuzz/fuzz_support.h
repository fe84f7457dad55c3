// Shared by the harnesses: turning fuzzer bytes into texts, and stopping with a message when
// a property does not hold (libFuzzer then keeps the input as a crash).
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/text.h"

namespace korvane::fuzz {

// Bytes as UTF-8, so that ASCII markers mutate easily, except that 0xFF followed by two bytes
// stands for one raw UTF-16 code unit (little-endian): lone surrogates and U+FFFF reach the
// code under test too.
inline Text TextFromBytes(std::string_view bytes) {
  Text out;
  std::string run;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 0xFF && i + 2 < bytes.size()) {
      out += FromUtf8(run);
      run.clear();
      out += static_cast<char16_t>(static_cast<unsigned char>(bytes[i + 1]) |
                                   static_cast<unsigned char>(bytes[i + 2]) << 8);
      i += 2;
    } else {
      run += bytes[i];
    }
  }
  return out + FromUtf8(run);
}

inline Text ConsumeText(FuzzedDataProvider& in, std::size_t maxBytes = 256) {
  return TextFromBytes(in.ConsumeRandomLengthString(maxBytes));
}

inline Text RemainingText(FuzzedDataProvider& in) {
  return TextFromBytes(in.ConsumeRemainingBytesAsString());
}

// The bytes a percent-encoded text stands for; nullopt when a "%" is not followed by two
// hexadecimal digits.
inline std::optional<std::string> PercentDecoded(const Text& text) {
  auto hex = [](char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'%') {
      out += ToUtf8(text.substr(i, 1));
      continue;
    }
    if (i + 2 >= text.size() || hex(text[i + 1]) < 0 || hex(text[i + 2]) < 0) return std::nullopt;
    out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
    i += 2;
  }
  return out;
}

// The "&" pieces of an address's query, each split at its first "="; an empty name stands for
// a piece without "=".
inline std::vector<std::pair<Text, Text>> QueryOf(const Text& address) {
  std::vector<std::pair<Text, Text>> pieces;
  const std::size_t question = address.find(u'?');
  if (question == Text::npos) return pieces;
  for (const Text& piece : Split(address.substr(question + 1), u'&')) {
    const std::size_t eq = piece.find(u'=');
    if (eq == Text::npos) {
      pieces.emplace_back(Text(), piece);
    } else {
      pieces.emplace_back(piece.substr(0, eq), piece.substr(eq + 1));
    }
  }
  return pieces;
}

// Inputs that begin with this byte stand for a large one: the rest repeated to kLargeUnits code
// units. A parser that is not linear in its input then runs past the -timeout that
// scripts/fuzz sets, and libFuzzer reports it.
inline constexpr std::uint8_t kLargeInput = 0xFE;
inline constexpr std::size_t kLargeUnits = std::size_t{1} << 20;

// The large text an input stands for, or nullopt when it is an ordinary input.
inline std::optional<Text> LargeText(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || data[0] != kLargeInput) return std::nullopt;
  const Text piece = TextFromBytes({reinterpret_cast<const char*>(data) + 1, size - 1});
  if (piece.empty()) return std::nullopt;
  Text large;
  large.reserve(kLargeUnits + piece.size());
  while (large.size() < kLargeUnits) large += piece;
  return large;
}

[[noreturn]] inline void Fail(const char* file, int line, const char* what, const Text& detail) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n  with: %s\n  units:", file, line, what,
               ToUtf8(detail).c_str());
  for (const char16_t unit : detail.substr(0, 64)) std::fprintf(stderr, " %04X", unsigned{unit});
  std::fprintf(stderr, "\n");
  std::abort();
}

}  // namespace korvane::fuzz

// Like assert, but kept in every build and telling which input broke it.
#define KORVANE_FUZZ_CHECK(condition, detail)                                          \
  do {                                                                                 \
    if (!(condition)) ::korvane::fuzz::Fail(__FILE__, __LINE__, #condition, (detail)); \
  } while (false)
