// The category tables and their scrambler: a text that scrambles comes back unchanged and
// never holds a table's syntax; tables written from scrambled names give back their paths;
// foreign tables never break the lookup.
#include <memory>
#include <string>
#include <vector>

#include "engine/category_tables.h"
#include "fuzz/fuzz_support.h"
#include "platform/codec/make_codec.h"
#include "text/error.h"

using namespace korvane;

namespace {

std::optional<Text> Scrambled(const Text& plain) {
  try {
    return ShiftScramble(plain, ScrambleMode::kScramble);
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const Text name = fuzz::ConsumeText(in, 64);

  if (const std::optional<Text> scrambled = Scrambled(name)) {
    for (const char16_t syntax : Text(u"#i*^")) {
      KORVANE_FUZZ_CHECK(scrambled->find(syntax) == Text::npos, *scrambled);
    }
    KORVANE_FUZZ_CHECK(ShiftScramble(*scrambled, ScrambleMode::kUnscramble) == name, name);
  }
  try {
    (void)ShiftScramble(name, ScrambleMode::kUnscramble);
  } catch (const RangeError&) {
  }

  // Tables as the service writes them: leaf i has catID 10 + i under parent 50 + i / 2.
  const int leaves = in.ConsumeIntegralInRange(1, 6);
  Text leafTable = u"#";
  Text parentTable = u"i";
  std::vector<Text> expected;
  for (int i = 0; i < leaves; ++i) {
    const Text parentPath = fuzz::ConsumeText(in, 32);
    const Text leaf = fuzz::ConsumeText(in, 16);
    const std::optional<Text> parent = Scrambled(parentPath);
    const std::optional<Text> leafText = Scrambled(u"^" + leaf);
    if (!parent || !leafText) {
      expected.emplace_back();
      continue;
    }
    const Text parentId = ToText(50 + i);
    leafTable += ToText(10 + i) + u"*i" + parentId + u"d" + *leafText + u"#";
    parentTable += parentId + u"d" + *parent + u"i";
    expected.push_back(ReplaceAll(parentPath + u"^" + leaf, u"^", u"==>"));
  }
  for (int i = 0; i < leaves; ++i) {
    if (expected[static_cast<std::size_t>(i)].empty()) continue;
    const TableLookup found = LookupCategoryInTables(ToText(10 + i), leafTable, parentTable);
    KORVANE_FUZZ_CHECK(found.kind == TableLookup::Kind::kPath, leafTable);
    KORVANE_FUZZ_CHECK(found.path == expected[static_cast<std::size_t>(i)], found.path);
  }

  // Foreign tables: whatever they hold, a lookup answers without failing.
  const Text catId = fuzz::ConsumeText(in, 8);
  const Text foreignLeaves = fuzz::ConsumeText(in, 512);
  const Text foreignParents = fuzz::RemainingText(in);
  const TableLookup found = LookupCategoryInTables(catId, foreignLeaves, foreignParents);
  if (found.kind != TableLookup::Kind::kPath) KORVANE_FUZZ_CHECK(found.path.empty(), found.path);
  try {
    (void)LookupParentPath(foreignParents, catId);
  } catch (const RangeError&) {
  }

  // The same foreign leaves as GBK bytes (a byte per unit): kept undecoded, they give what
  // their text gives.
  static const std::unique_ptr<Codec> gbk = MakeCodec("GBK");
  std::string bytes;
  for (const char16_t unit : foreignLeaves) bytes += static_cast<char>(unit & 0xFF);
  const Text text = gbk->DecodeAnsi(bytes);
  KORVANE_FUZZ_CHECK(LookupCategoryInTables(catId, EncodedText(bytes, *gbk), foreignParents) ==
                         LookupCategoryInTables(catId, text, foreignParents),
                     text);
  return 0;
}
