// The table files a client downloads: the same bytes however fast they are built, and a
// GBK writer that writes what iconv writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/category_tables.h"
#include "platform/codec/iconv_codec.h"
#include "text/error.h"
#include "tools/lib/category_tables_builder.h"
#include "tools/lib/category_tree.h"
#include "tools/lib/position_index.h"
#include "tools/lib/synthetic_tree.h"
#include "tools/lib/unit_table_encoder.h"

namespace korvane::tools {
namespace {

using ::testing::IsEmpty;

std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  char two[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

// The tables as they were first built: each record scrambled and proved on its own, and the
// whole texts converted by iconv.
TableFiles ReferenceFiles(const CategoryTree& tree, IconvCodec& codec) {
  Text parentTable, leafTable;
  for (const CategoryNode* parent : tree.PublishedParents()) {
    parentTable += u"i" + FromUtf8(parent->catId) + u"d" +
                   ScrambleForTable(PlainParentPath(tree, parent->catId), codec, parent->catId);
  }
  parentTable += u"i";
  for (const CategoryNode* leaf : tree.Leaves()) {
    if (!leaf->published) continue;
    leafTable += u"#" + FromUtf8(leaf->catId) + u"*i" + FromUtf8(leaf->parentId) + u"d" +
                 ScrambleForTable(leaf->name, codec, leaf->catId);
  }
  leafTable += u"#";
  return {codec.EncodeAnsi(parentTable), codec.EncodeAnsi(leafTable)};
}

CategoryTree SyntheticTree(int leaves) {
  return CategoryTree::FromTsvText("synthetic.tsv", SynthesizeCategoriesTsv({.leaves = leaves}));
}

TEST(TableBytesTest, BuiltTablesAreTheReferenceBytesInEveryCodePage) {
  const CategoryTree bundled =
      CategoryTree::Load(std::string(KORVANE_BUNDLED_DATA_DIR) + "/categories.tsv");
  const CategoryTree synthetic = SyntheticTree(50000);
  const struct {
    const char* what;
    const CategoryTree& tree;
    const char* codePage;
  } cases[] = {
      {"bundled", bundled, "GBK"},       {"bundled", bundled, "GB18030"},
      {"bundled", bundled, "UTF-8"},     {"synthetic", synthetic, "GBK"},
      {"synthetic", synthetic, "CP936"},
  };
  for (const auto& c : cases) {
    IconvCodec codec(c.codePage);
    const TableFiles reference = ReferenceFiles(c.tree, codec);
    const BuiltTables built = BuildTables(c.tree, codec);
    EXPECT_TRUE(built.files.parentTable == reference.parentTable) << c.what << " " << c.codePage;
    EXPECT_TRUE(built.files.leafTable == reference.leafTable) << c.what << " " << c.codePage;
    const TableTexts decoded = DecodeTables(built.files, codec);
    EXPECT_TRUE(built.texts.parentTable == decoded.parentTable) << c.what << " " << c.codePage;
    EXPECT_TRUE(built.texts.leafTable == decoded.leafTable) << c.what << " " << c.codePage;
  }
}

// The files of `korvane-tables synth --leaves 50000` built by `korvane-tables build`, as
// sha256sum prints them: a change here changes what every client downloads.
TEST(TableBytesTest, TheSyntheticTablesKeepTheirChecksums) {
  IconvCodec codec("GBK");
  const TableFiles files = BuildTables(SyntheticTree(50000), codec).files;
  EXPECT_EQ(Sha256Hex(files.parentTable),
            "c2fcdf24997303bf22660d95fe07b159d72ecbff8188b0ffd09c09d6fe03befb");
  EXPECT_EQ(Sha256Hex(files.leafTable),
            "2ffa85b6c963881f1419cc0cdd0dd668ef87483d22d9d811dd3496840c6c317f");
}

std::optional<std::string> ThroughIconv(IconvCodec& codec, const Text& text) {
  try {
    return codec.EncodeAnsi(text);
  } catch (const PlatformError&) {
    return std::nullopt;
  }
}

std::string Units(const Text& text) {
  std::string shown;
  char unit[8];
  for (const char16_t c : text) {
    std::snprintf(unit, sizeof unit, "%04X ", static_cast<unsigned>(c));
    shown += unit;
  }
  return shown;
}

// Every unit of the plane on its own, then random texts of the units each code page holds,
// with one it lacks put in now and then; the encoder keeps what it learnt between texts.
TEST(UnitTableEncoderTest, WritesWhatIconvWritesInEveryGbkCodePage) {
  for (const char* codePage : {"GBK", "cp936", "GB18030"}) {
    IconvCodec codec(codePage);
    const std::unique_ptr<UnitTableEncoder> encoder = UnitTableEncoder::For(codePage);
    ASSERT_NE(encoder, nullptr) << codePage;
    std::vector<std::string> differences;
    const auto compare = [&](const Text& text) {
      if (encoder->Encode(text) != ThroughIconv(codec, text) && differences.size() < 10) {
        differences.push_back(Units(text));
      }
    };
    std::vector<char16_t> held, lacking;
    for (unsigned unit = 0; unit <= 0xFFFF; ++unit) {
      if (unit >= 0xD800 && unit <= 0xDFFF) continue;
      const Text text(1, static_cast<char16_t>(unit));
      compare(text);
      (ThroughIconv(codec, text) ? held : lacking).push_back(static_cast<char16_t>(unit));
    }
    std::mt19937 random(17);
    const auto pick = [&](const std::vector<char16_t>& from) {
      return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    for (int round = 0; round < 2000; ++round) {
      Text text;
      const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 40)(random);
      for (std::size_t i = 0; i < length; ++i) {
        // ASCII and ideographs most of all, as in the tables.
        const int kind = std::uniform_int_distribution<int>(0, 9)(random);
        text += kind < 4   ? static_cast<char16_t>(0x20 + random() % 0x5F)
                : kind < 8 ? static_cast<char16_t>(0x4E00 + random() % 0x51A6)
                           : pick(held);
      }
      if (!lacking.empty() && round % 50 == 0) text.insert(text.size() / 2, 1, pick(lacking));
      compare(text);
    }
    EXPECT_THAT(differences, IsEmpty()) << codePage;
  }
}

TEST(UnitTableEncoderTest, LeavesOtherCodePagesAndSurrogatesToIconv) {
  for (const char* codePage : {"UTF-8", "BIG5", "ISO-2022-CN", "GBK//TRANSLIT"}) {
    EXPECT_EQ(UnitTableEncoder::For(codePage), nullptr) << codePage;
  }
  // GB18030 writes a pair as one four-byte character, which unit by unit cannot.
  const std::unique_ptr<UnitTableEncoder> encoder = UnitTableEncoder::For("GB18030");
  ASSERT_NE(encoder, nullptr);
  EXPECT_EQ(encoder->Encode(u"a\U0001F600b"), std::nullopt);
  EXPECT_EQ(encoder->Encode(Text(u"a") + static_cast<char16_t>(0xDC00)), std::nullopt);
  EXPECT_EQ(encoder->Encode(u""), std::string());
}

// Tables index far more records than they reserve for; growing must keep every position.
TEST(PositionIndexTest, FindsEveryKeyAfterGrowingAndNoOther) {
  std::vector<std::string> keys;
  for (int i = 0; i < 5000; ++i) keys.push_back(std::to_string(i * 7919));
  const auto keyOf = [&](std::uint32_t at) -> std::string_view { return keys[at]; };
  PositionIndex index;
  for (std::uint32_t i = 0; i < keys.size(); ++i) index.Add(i, keyOf);
  for (std::uint32_t i = 0; i < keys.size(); ++i) {
    ASSERT_EQ(index.Find(keys[i], keyOf), std::optional<std::uint32_t>(i)) << keys[i];
  }
  for (const char* absent : {"", "1", "7918", "39595000"}) {
    EXPECT_EQ(index.Find(absent, keyOf), std::nullopt) << absent;
  }
}

}  // namespace
}  // namespace korvane::tools
