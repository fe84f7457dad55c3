// Writes the tables GbkTableDecoder reads: GBK's and GB18030's, as this machine's iconv reads
// each byte and each pair, so that a process decoding them loads no iconv and builds nothing.
// Run by the build, on the build machine:
//
//   korvane_gbk_tables_gen OUTPUT.cpp
#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/codec/gbk_tables.h"

namespace {

using korvane::gbk_tables::kFirstLead;
using korvane::gbk_tables::kFirstTrail;
using korvane::gbk_tables::kInvalid;
using korvane::gbk_tables::kLastLead;
using korvane::gbk_tables::kThroughIconv;
using korvane::gbk_tables::kTrails;

constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

struct Tables {
  std::vector<char16_t> single = std::vector<char16_t>(256, kInvalid);
  std::vector<char16_t> pairs = std::vector<char16_t>(std::size_t{1} << 16, kInvalid);
  bool asciiIsAscii = true;
  bool pairsAreFast = true;
  bool fourByte = false;

  char16_t& Pair(unsigned lead, unsigned trail) { return pairs[trail << 8 | lead]; }
  bool operator==(const Tables&) const = default;
};

// The code points of one whole sequence, or nullopt when iconv does not read all of it.
std::optional<std::vector<std::uint32_t>> ConvertWhole(iconv_t cd, const char* bytes,
                                                       std::size_t count) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::uint32_t out[4];
  char* in = const_cast<char*>(bytes);
  std::size_t inLeft = count;
  char* next = reinterpret_cast<char*>(out);
  std::size_t outLeft = sizeof out;
  if (iconv(cd, &in, &inLeft, &next, &outLeft) == kFailed || inLeft != 0) return std::nullopt;
  return std::vector<std::uint32_t>(out, out + (sizeof out - outLeft) / sizeof out[0]);
}

// The table entry of a sequence that iconv reads as the code points cps.
char16_t Entry(const std::uint32_t* cps, std::size_t count) {
  if (count != 1) return count == 0 ? kInvalid : kThroughIconv;
  return cps[0] < kThroughIconv ? static_cast<char16_t>(cps[0]) : kThroughIconv;
}

// One conversion per lead byte over all its pairs: a pair iconv cannot read stops it, is
// marked and skipped. Should the output ever not line up one code point per pair, that lead's
// pairs are converted one by one instead.
void ReadPairs(iconv_t cd, Tables& tables) {
  std::string in;
  std::vector<std::uint32_t> out(kTrails);
  for (unsigned lead = kFirstLead; lead <= kLastLead; ++lead) {
    in.clear();
    for (unsigned t = 0; t < kTrails; ++t) {
      in += static_cast<char>(lead);
      in += static_cast<char>(kFirstTrail + t);
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* at = in.data();
    std::size_t inLeft = in.size();
    bool linedUp = true;
    while (inLeft > 0 && linedUp) {
      const auto firstPair = static_cast<std::size_t>(at - in.data()) / 2;
      char* next = reinterpret_cast<char*>(out.data());
      std::size_t outLeft = out.size() * sizeof out[0];
      const std::size_t rc = iconv(cd, &at, &inLeft, &next, &outLeft);
      const auto consumed = static_cast<std::size_t>(at - in.data());
      const std::size_t produced = out.size() - outLeft / sizeof out[0];
      linedUp = consumed % 2 == 0 && produced == consumed / 2 - firstPair;
      for (std::size_t k = 0; linedUp && k < produced; ++k) {
        tables.Pair(lead, static_cast<unsigned>(kFirstTrail + firstPair + k)) = Entry(&out[k], 1);
      }
      if (linedUp && rc == kFailed) {
        linedUp = errno == EILSEQ || errno == EINVAL;
        tables.Pair(lead, static_cast<unsigned>(kFirstTrail + consumed / 2)) = kInvalid;
        at += 2;
        inLeft -= 2;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
      }
    }
    if (linedUp) continue;
    for (unsigned t = 0; t < kTrails; ++t) {
      const auto cps = ConvertWhole(cd, in.data() + std::size_t{2} * t, 2);
      tables.Pair(lead, kFirstTrail + t) = cps ? Entry(cps->data(), cps->size()) : kInvalid;
    }
  }
}

std::optional<Tables> Read(const char* codePage) {
  // UCS-4LE is built into iconv: unlike UTF-32LE it loads no module of its own.
  const iconv_t cd = iconv_open("UCS-4LE", codePage);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's own failure value
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  Tables tables;
  for (unsigned b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    const auto cps = ConvertWhole(cd, &byte, 1);
    tables.single[b] = cps ? Entry(cps->data(), cps->size()) : kInvalid;
    if (b < 0x80 && tables.single[b] != b) tables.asciiIsAscii = false;
    if (b >= kFirstLead && b <= kLastLead && tables.single[b] != kInvalid) {
      tables.pairsAreFast = false;
    }
  }
  tables.fourByte = ConvertWhole(cd, "\x81\x30\x81\x30", 4).has_value();
  ReadPairs(cd, tables);
  iconv_close(cd);
  return tables;
}

void WriteArray(std::FILE* out, const char* name, const std::vector<char16_t>& units) {
  std::fprintf(out, "alignas(64) constexpr char16_t %s[%zu] = {", name, units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::fprintf(out, "%s0x%X,", i % 16 == 0 ? "\n" : "", static_cast<unsigned>(units[i]));
  }
  std::fprintf(out, "\n};\n\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
    return 64;
  }
  // Every name the decoder answers to; aliases that read alike share one table.
  const char* const codePages[] = {"GBK", "CP936", "MS936", "WINDOWS-936", "GB18030"};
  std::vector<Tables> distinct;
  std::vector<std::size_t> tableOf;  // by code page, an index into distinct
  for (const char* codePage : codePages) {
    std::optional<Tables> tables = Read(codePage);
    if (!tables) {
      std::fprintf(stderr, "%s: iconv cannot read %s\n", argv[0], codePage);
      return 1;
    }
    std::size_t k = 0;
    while (k < distinct.size() && !(distinct[k] == *tables)) ++k;
    if (k == distinct.size()) distinct.push_back(*tables);
    tableOf.push_back(k);
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out,
               "// Written by korvane_gbk_tables_gen from the build machine's iconv.\n"
               "#include \"platform/codec/gbk_tables.h\"\n\n"
               "namespace korvane::gbk_tables {\nnamespace {\n\n");
  for (std::size_t k = 0; k < distinct.size(); ++k) {
    WriteArray(out, ("kSingle" + std::to_string(k)).c_str(), distinct[k].single);
    WriteArray(out, ("kPairs" + std::to_string(k)).c_str(), distinct[k].pairs);
    std::fprintf(out, "constexpr Tables kTables%zu{kSingle%zu, kPairs%zu, %s, %s, %s};\n\n", k, k,
                 k, distinct[k].asciiIsAscii ? "true" : "false",
                 distinct[k].pairsAreFast ? "true" : "false",
                 distinct[k].fourByte ? "true" : "false");
  }
  std::fprintf(out, "}  // namespace\n\nconst Tables* Find(std::string_view codePage) {\n");
  for (std::size_t c = 0; c < std::size(codePages); ++c) {
    std::fprintf(out, "  if (codePage == \"%s\") return &kTables%zu;\n", codePages[c], tableOf[c]);
  }
  std::fprintf(out, "  return nullptr;\n}\n\n}  // namespace korvane::gbk_tables\n");
  const bool written = std::ferror(out) == 0;
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
