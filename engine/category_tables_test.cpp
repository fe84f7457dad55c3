#include "engine/category_tables.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>

#include "platform/codec/make_codec.h"
#include "text/error.h"

namespace korvane {
namespace {

// UTF-16 <-> GBK through this system's codec, the code page the tables are served in.
class Gbk {
 public:
  Gbk() : codec_(MakeCodec("GBK")) {}

  bool Ready() const { return codec_ != nullptr; }
  Codec& GbkCodec() const { return *codec_; }

  std::optional<std::string> Encode(const Text& text) const {
    try {
      return codec_->EncodeAnsi(text);
    } catch (const PlatformError&) {
      return std::nullopt;
    }
  }

  // Bytes GBK cannot read come back as U+FFFD, which no table text holds.
  std::optional<Text> Decode(const std::string& bytes) const { return codec_->DecodeAnsi(bytes); }

  // The text survives being written in GBK and read back.
  bool RoundTrips(const Text& text) const {
    const std::optional<std::string> bytes = Encode(text);
    if (!bytes) return false;
    const std::optional<Text> back = Decode(*bytes);
    return back && *back == text;
  }

 private:
  std::unique_ptr<Codec> codec_;
};

Text Scramble(const Text& plain) { return ShiftScramble(plain, ScrambleMode::kScramble); }
Text Unscramble(const Text& text) { return ShiftScramble(text, ScrambleMode::kUnscramble); }

bool HasTableSyntax(const Text& scrambled) {
  return Contains(scrambled, u"#") || Contains(scrambled, u"i") || Contains(scrambled, u"*") ||
         Contains(scrambled, u"^");
}

// Worked by hand from the walk: each shift is 1 + the last digit of the previous plain
// unit's signed code; after "~" the unit is plain.
TEST(ShiftScrambleTest, FollowsTheWalkUnitByUnit) {
  const std::pair<Text, Text> cases[] = {
      {u"", u""},
      {u"中", u"\u4E2C"},  // the first unit takes the base shift alone
      // 龙 U+9F99 is -24679 as a signed code: digit 9, shift 10 (unsigned 40857 would give 8).
      {u"龙虾", u"\u9F98\u8674"},
      // 一 is escaped; 次 follows the escaped plain unit (19968: shift 9).
      {u"一次性", u"~\u4E00\u6B18\u6021"},
      {u"3C^手机", u"~3AV\u6246\u6736"},
      {u"老年人用品", u"~\u8001\u5E6C\u4EB9\u7523\u54BE"},
      {u"手机^iPhone配件", u"\u624A\u6736WdJ~h~o~n~e\u914B\u4EEC"},
  };
  for (const auto& [plain, scrambled] : cases) {
    EXPECT_EQ(Scramble(plain), scrambled) << ToUtf8(plain);
    EXPECT_EQ(Unscramble(scrambled), plain) << ToUtf8(plain);
  }
  // Markers write nothing: two in a row still pass the next unit through, and the unit
  // after it is shifted by that plain unit's digit.
  EXPECT_EQ(Unscramble(u"~~a\u5F00"), u"a\u5F08");
  EXPECT_EQ(Unscramble(u"\u4E2C~"), u"中");
}

TEST(ShiftScrambleTest, CategoryNamesSurviveGbkAndComeBack) {
  const Gbk gbk;
  ASSERT_TRUE(gbk.Ready());
  const Text names[] = {
      u"家用电器^大家电^冰箱",        u"一次性用品^一次性餐具^一次性纸杯",
      u"一级水果【精选】^苹果",       u"手机^iPhone配件^保护壳",
      u"3C数码配件^USB/Type-C数据线", u"美妆^香水&彩妆^口红",
      u"母婴用品^0-3岁（婴儿）^奶粉", u"食品保健^龙虾、蟹类^小龙虾",
      u"服饰鞋包^男装^T恤／POLO衫",   u"影音电器^Hi-Fi耳机：头戴式",
      u"汽车用品^机油 5W-30",         u"医药保健^维生素β-胡萝卜素",
      u"宠物^猫粮·幼猫，成猫",        u"办公文具^A4纸～打印纸^Ⅱ型",
      u"图书^《三国演义》^“经典”版…", u"老年人用品^耀州瓷^考研书籍",
      u"数码^256GB存储卡×2＋读卡器",  u"zip^xyz^uvw^~",
  };
  for (const Text& plain : names) {
    SCOPED_TRACE(ToUtf8(plain));
    const Text scrambled = Scramble(plain);
    EXPECT_FALSE(HasTableSyntax(scrambled));
    const std::optional<std::string> bytes = gbk.Encode(scrambled);
    ASSERT_TRUE(bytes.has_value());
    const std::optional<Text> served = gbk.Decode(*bytes);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(*served, scrambled);
    EXPECT_EQ(Unscramble(*served), plain);
  }
}

// The guarantees hold for every unit the tables let through, in every shift it can get.
TEST(ShiftScrambleTest, EveryAcceptedUnitIsWrittenSafely) {
  const Gbk gbk;
  ASSERT_TRUE(gbk.Ready());
  std::set<char16_t> written;
  for (const CodeRange& range : kScrambleShiftedRanges) {
    for (char32_t unit = range.first; unit <= range.last; ++unit) {
      // The digits' codes 48..57 end in every digit once, so all ten shifts are taken.
      for (char16_t before = u'0'; before <= u'9'; ++before) {
        const Text plain{before, static_cast<char16_t>(unit)};
        const Text scrambled = Scramble(plain);
        ASSERT_EQ(Unscramble(scrambled), plain);
        written.insert(scrambled.back());
      }
    }
  }
  for (const CodeRange& range : kScrambleReservedRanges) {
    for (char32_t unit = range.first; unit <= range.last; ++unit) {
      const Text plain(1, static_cast<char16_t>(unit));
      ASSERT_EQ(Scramble(plain), Text(1, kScrambleEscape) + plain);
      written.insert(static_cast<char16_t>(unit));
    }
  }
  written.insert(kScrambleEscape);
  for (const char16_t unit : written) {
    const Text text(1, unit);
    EXPECT_TRUE(unit >= 0x20 && gbk.RoundTrips(text)) << std::hex << int{unit};
    EXPECT_FALSE(HasTableSyntax(text)) << std::hex << int{unit};
  }
}

TEST(ShiftScrambleTest, RefusesWhatItCannotWriteSafely) {
  const Text refused[] = {
      u"#",          u"*", u"一次性#纸杯", u"a*b", u"tab\there", u"line\nend",
      u"\u3400",      // Extension A: not in GBK
      u"\u9FA6",      // past the ideographs GBK holds
      u"\U0001F600",  // surrogates
      u"\u00E9",      // not among the reserved symbols
      u"\u007F",
  };
  for (const Text& plain : refused) {
    EXPECT_THROW(Scramble(plain), FormatError) << ToUtf8(plain);
  }
}

TEST(ShiftScrambleTest, UnscrambleFailsWhenACodeLeavesTheSignedRange) {
  EXPECT_THROW(Unscramble(u"\u7FFF"), RangeError);
  EXPECT_THROW(Unscramble(u"a\u7FF8"), RangeError);  // 'a' is 97: shift 8
  EXPECT_EQ(Unscramble(u"\u7FFE"), u"\u7FFF");
  EXPECT_EQ(Unscramble(u"\uFFFF"), Text(1, u'\0'));  // -1 plus 1: toward zero, no failure
}

class CategoryTablesTest : public ::testing::Test {
 protected:
  // The lookup in the text, checked against the same lookup in the table's GBK bytes.
  TableLookup Lookup(const Text& catId, const Text& leaf, const Text& parent) const {
    TableLookup inText = LookupCategoryInTables(catId, leaf, parent);
    const std::optional<std::string> bytes = gbk_.Encode(leaf);
    if (bytes) {
      EXPECT_EQ(LookupCategoryInTables(catId, EncodedText(*bytes, gbk_.GbkCodec()), parent), inText)
          << "in GBK bytes: " << ToUtf8(catId);
    } else {
      ADD_FAILURE() << "GBK cannot hold the leaf table";
    }
    return inText;
  }

  const Gbk gbk_;
  const Text parent_ = u"i100d" + Scramble(u"家用电器^大家电^") + u"i200d" +
                       Scramble(u"一次性用品^餐具^") + u"i300d" + Scramble(u"母婴^");
  const Text leaf_ = u"#123*i100d" + Scramble(u"冰箱") + u"#5*i200d" + Scramble(u"一次性纸杯") +
                     u"#77*i999d" + Scramble(u"未知类目") + u"#88*i100d" + u"#66*i300d" +
                     Scramble(u"奶粉") + u"#61*i100d\u7FFF" + u"#9*i200d" + Scramble(u"筷子");
};

TEST_F(CategoryTablesTest, ResolvesCatIdsAsTheTablesHoldThem) {
  using Kind = TableLookup::Kind;
  const std::pair<Text, TableLookup> cases[] = {
      {u"123", {Kind::kPath, u"家用电器==>大家电==>冰箱"}},
      {u"5", {Kind::kPath, u"一次性用品==>餐具==>一次性纸杯"}},
      {u"23", {Kind::kNotFound, u""}},                  // only the tail of 123
      {u"77", {Kind::kPath, u"未知类目"}},              // parent id not in the table
      {u"88", {Kind::kPath, u"家用电器==>大家电==>"}},  // empty leaf text
      {u"66", {Kind::kPath, u"奶粉"}},  // parent record not closed by a following "i"
      {u"61", {Kind::kPath, u"家用电器==>大家电==>"}},  // leaf part fails to unscramble
      {u"9", {Kind::kUnterminated, u""}},
      {u"404", {Kind::kNotFound, u""}},
      {u" 123", {Kind::kNotFound, u""}},
      {u"123 ", {Kind::kNotFound, u""}},
  };
  for (const auto& [catId, expected] : cases) {
    EXPECT_EQ(Lookup(catId, leaf_, parent_), expected) << ToUtf8(catId);
  }
}

// A record without its leading "#" is found only where the table starts; nowhere else may a
// catID match inside the record of a longer id that ends with it.
TEST_F(CategoryTablesTest, FindsAFirstRecordWithoutItsLeadingHashAndNoIdInsideAnother) {
  using Kind = TableLookup::Kind;
  const Text bowl = Scramble(u"纸碗");
  const Text cup = Scramble(u"纸杯");
  const struct {
    Text leaf, catId;
    TableLookup expected;
  } cases[] = {
      {u"42*i200d" + bowl + u"#", u"42", {Kind::kPath, u"一次性用品==>餐具==>纸碗"}},
      {u"42*i200d" + bowl + u"#", u"2", {Kind::kNotFound, u""}},
      {u"42*i200d" + bowl + u"#77*i200d" + cup + u"#",
       u"77",
       {Kind::kPath, u"一次性用品==>餐具==>纸杯"}},
      {u"#14477*i200d" + bowl + u"#", u"77", {Kind::kNotFound, u""}},
      {u"#14477*i200d" + bowl + u"#", u"477", {Kind::kNotFound, u""}},
      {u"14477*i200d" + bowl + u"#77*i100d" + cup + u"#",
       u"77",
       {Kind::kPath, u"家用电器==>大家电==>纸杯"}},
      {u"14477*i200d" + bowl + u"#", u"77", {Kind::kNotFound, u""}},
      {u"x#77*i200d" + bowl + u"#", u"77", {Kind::kPath, u"一次性用品==>餐具==>纸碗"}},
      {u"77*i200d" + bowl, u"77", {Kind::kUnterminated, u""}},
      {u"77*", u"77", {Kind::kUnterminated, u""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lookup(c.catId, c.leaf, parent_), c.expected)
        << ToUtf8(c.catId) << " in " << ToUtf8(c.leaf);
  }
}

TEST_F(CategoryTablesTest, EmptyTablesGiveNotFoundOrTheLeafAlone) {
  EXPECT_EQ(Lookup(u"123", u"", parent_).kind, TableLookup::Kind::kNotFound);
  EXPECT_EQ(Lookup(u"123", leaf_, u""), (TableLookup{TableLookup::Kind::kPath, u"冰箱"}));
}

// Kept in its bytes, a leaf table gives what its text gives, however broken the bytes: a
// stray lead byte before "#" or "*", a digit or a letter that is the trail of a pair ("i" and
// "d" are), GB18030's four-byte sequences of digits, catIDs that only a longer id ends with, a
// catID that is not ASCII.
TEST_F(CategoryTablesTest, BytesOfALeafTableGiveWhatItsTextGives) {
  const std::string pieces[] = {
      "#",     "*",    "i",        "d",     "1",        "2",        "12",
      "\x81",  "\xFE", "\xD6\xD0", "\x81i", "\xB0\x64", "\x81\x31", "\x81\x30\x81\x30",
      "\x81#", "\x80", "~",        "^"};
  const Text catIds[] = {u"1", u"2", u"12", u"21", u"", u"1d", u"中", u"\xFFFD", u"#"};
  std::mt19937 random(20261222);
  for (const char* codePage : {"GBK", "GB18030"}) {
    std::unique_ptr<Codec> codec;
    try {
      codec = MakeCodec(codePage);
    } catch (const PlatformError&) {
      continue;  // a system without GB18030 (Wine's): GBK is there everywhere
    }
    ASSERT_NE(codec, nullptr);
    ASSERT_TRUE(codec->AsciiStandsAlone()) << codePage;
    for (int round = 0; round < 4000; ++round) {
      std::string bytes;
      for (std::size_t n = random() % 24; n > 0; --n) bytes += pieces[random() % std::size(pieces)];
      const Text text = codec->DecodeAnsi(bytes);
      for (const Text& catId : catIds) {
        ASSERT_EQ(LookupCategoryInTables(catId, EncodedText(bytes, *codec), parent_),
                  LookupCategoryInTables(catId, text, parent_))
            << codePage << " catID " << ToUtf8(catId) << " in " << ToUtf8(text);
      }
    }
  }
}

// A parent table kept in its bytes gives what its text gives, though "i" and "d" can be the
// trail byte of a pair: a key or a closing "i" that is the trail of a pair is no key, an
// odd or even run of lead bytes before a key, GB18030's four-byte sequences before a key, and
// a key with no safe start near it (the table is then read whole).
TEST_F(CategoryTablesTest, BytesOfAParentTableGiveWhatItsTextGives) {
  const std::string leaf = "#5*i12dA#6*i1dB#7*idC#8*i2dD#";
  const std::string farRun(5000, '\xD6');
  struct Case {
    const char* what;
    std::string parent;
    bool found;  // whether catID 5 gets a parent part
  } cases[] = {
      {"a plain record", "i12dAi", true},
      {"a key's i as a trail", "\x81i12dAi", false},
      {"the trail key first, the record after", "\x81i12dXii12dAi", true},
      {"a closing i as a trail", "i12dA\xB0i\xD6\xD0i", true},
      {"only trail i to close it", "i12dA\xB0i", false},
      {"an even run of lead bytes", "i9dQ\xD6\xD0\xD6\xD0i12dAi", true},
      {"an odd run of lead bytes", "i9dQ\xD6\xD0\xD6i12dAi", false},
      {"a four-byte sequence before", "i9dQ\x81\x30\x81\x30i12dAi", true},
      {"no safe start near, found", "\xD6\xD0" + farRun + "i12dAi", true},
      {"no safe start near, a trail", "\xD6" + farRun + "i12dAi", false},
  };
  for (const char* codePage : {"GBK", "GB18030"}) {
    std::unique_ptr<Codec> codec;
    try {
      codec = MakeCodec(codePage);
    } catch (const PlatformError&) {
      continue;  // a system without GB18030 (Wine's)
    }
    const TableLookup leafOnly = LookupCategoryInTables(u"5", codec->DecodeAnsi(leaf), u"");
    for (const Case& c : cases) {
      const Text parentText = codec->DecodeAnsi(c.parent);
      const TableLookup fromText =
          LookupCategoryInTables(u"5", codec->DecodeAnsi(leaf), parentText);
      EXPECT_EQ(fromText.path != leafOnly.path, c.found) << codePage << " " << c.what;
      EXPECT_EQ(
          LookupCategoryInTables(u"5", EncodedText(leaf, *codec), EncodedText(c.parent, *codec)),
          fromText)
          << codePage << " " << c.what;
    }
  }
}

// The same over random tables of the pieces that can mislead a search among bytes.
TEST_F(CategoryTablesTest, BytesOfRandomParentTablesGiveWhatTheirTextGives) {
  const std::string leaf = "#5*i12dA#6*i1dB#7*idC#8*i2dD#";
  const std::string pieces[] = {
      "i",    "d",    "1",        "2",     "12",       "i12d",     "i1d",
      "id",   "\x81", "\xD6\xD0", "\x81i", "\xB0\x64", "\x81\x31", "\x81\x30\x81\x30",
      "\x80", "~",    "^",        " ",     "A"};
  const Text catIds[] = {u"5", u"6", u"7", u"8"};
  std::mt19937 random(20270103);
  for (const char* codePage : {"GBK", "GB18030"}) {
    std::unique_ptr<Codec> codec;
    try {
      codec = MakeCodec(codePage);
    } catch (const PlatformError&) {
      continue;
    }
    const Text leafText = codec->DecodeAnsi(leaf);
    for (int round = 0; round < 3000; ++round) {
      std::string bytes;
      for (std::size_t n = random() % 20; n > 0; --n) bytes += pieces[random() % std::size(pieces)];
      const Text text = codec->DecodeAnsi(bytes);
      for (const Text& catId : catIds) {
        ASSERT_EQ(
            LookupCategoryInTables(catId, EncodedText(leaf, *codec), EncodedText(bytes, *codec)),
            LookupCategoryInTables(catId, leafText, text))
            << codePage << " catID " << ToUtf8(catId) << " in " << ToUtf8(text);
      }
    }
  }
}

TEST_F(CategoryTablesTest, ParentPathIsUnscrambledButNotRewritten) {
  EXPECT_EQ(LookupParentPath(parent_, u"200"), u"一次性用品^餐具^");
  EXPECT_EQ(LookupParentPath(parent_, u"300"), u"");
  EXPECT_EQ(LookupParentPath(parent_, u"20"), u"");
  EXPECT_EQ(LookupParentPath(u"", u"100"), u"");
}

}  // namespace
}  // namespace korvane
