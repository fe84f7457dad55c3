#include "suggest/suggester.h"

#include <gtest/gtest.h>

#include <optional>

#include "suggest/title_words.h"

namespace korvane {
namespace {

std::vector<CategoryMatch> SmallTree() {
  return {
      {u"1", u"女装==>上衣==>T恤==>短袖T恤"},
      {u"2", u"男装==>上装==>男士T恤==>男士短袖T恤"},
      {u"3", u"母婴用品==>童装==>儿童羽绒服"},
      {u"4", u"男装==>上装==>羽绒服==>加厚羽绒服"},
      {u"5", u"鞋靴箱包==>旅行箱包==>拉杆箱（20寸）"},
      {u"6", u"鞋靴箱包==>旅行箱包==>拉杆箱（24寸）"},
      {u"7", u"家居日用==>收纳用品==>收纳箱"},
      {u"8", u"手机数码==>手机配件==>手机壳"},
      {u"9", u"男装==>内衣袜子==>男士内裤==>冰丝内裤（3条装）"},
      {u"10", u"男装==>内衣袜子==>男士内裤==>平角内裤"},
      {u"11", u"女装==>女鞋==>凉鞋"},
      {u"12", u"母婴用品==>童鞋==>凉鞋"},
  };
}

Text First(const Suggester& s, const Text& title) {
  const std::vector<Suggestion> found = s.Suggest(title, 3);
  return found.empty() ? Text(u"none") : found[0].catId;
}

TEST(SuggesterTest, TheLeafNameLeadsAndTheLevelsAboveDecideBetweenLookAlikes) {
  const Suggester s(SmallTree());
  const struct {
    const char16_t* title;
    const char16_t* catId;
  } cases[] = {
      {u"夏季纯棉短袖t恤女 宽松", u"1"}, {u"男士短袖T恤 纯棉圆领", u"2"},
      {u"童鞋 凉鞋 夏季 软底", u"12"},  // the same leaf name: the levels above decide
      {u"女鞋凉鞋 坡跟", u"11"},         {u"女装短袖Ｔ恤", u"1"},  // full-width letters
      {u"儿童羽绒服男童 冬季", u"3"},    {u"羽绒服 男 加厚 冬季", u"4"},
      {u"24寸拉杆箱 万向轮", u"6"},  // sizes choose between two leaves
      {u"拉杆箱20寸 登机箱", u"5"},      {u"ＩＰＨＯＮＥ15 手机壳 透明", u"8"},
      {u"男士平角内裤 3条装", u"10"},  // a count is no cue for the "3条装" leaf
  };
  for (const auto& c : cases) {
    EXPECT_EQ(First(s, c.title), c.catId) << ToUtf8(c.title);
  }
}

TEST(SuggesterTest, MarketingNoiseChangesNothing) {
  const Suggester s(SmallTree());
  const std::vector<Suggestion> plain = s.Suggest(u"收纳箱 大号", 5);
  const std::vector<Suggestion> noisy = s.Suggest(u"【买一送一】2024新款 包邮 收纳箱 大号 爆款", 5);
  ASSERT_FALSE(plain.empty());
  ASSERT_EQ(plain.size(), noisy.size());
  for (std::size_t k = 0; k < plain.size(); ++k) {
    EXPECT_EQ(plain[k].catId, noisy[k].catId);
    EXPECT_DOUBLE_EQ(plain[k].confidence, noisy[k].confidence);
  }
}

TEST(SuggesterTest, ConfidencesLieBetweenZeroAndOneBestFirst) {
  const Suggester s(SmallTree());
  for (const Text title : {u"短袖t恤", u"拉杆箱", u"男装羽绒服", u"手机壳"}) {
    const std::vector<Suggestion> found = s.Suggest(title, 10);
    ASSERT_FALSE(found.empty()) << ToUtf8(title);
    for (std::size_t k = 0; k < found.size(); ++k) {
      EXPECT_GT(found[k].confidence, 0);
      EXPECT_LE(found[k].confidence, 1);
      if (k > 0) {
        EXPECT_LE(found[k].confidence, found[k - 1].confidence);
      }
      EXPECT_EQ(found[k].path, s.PathOf(found[k].catId));
    }
  }
  // Two leaves the title fits equally well want a look.
  EXPECT_TRUE(NeedsConfirming(s.Suggest(u"拉杆箱", 3)));
  EXPECT_FALSE(NeedsConfirming(s.Suggest(u"手机壳", 3)));
}

TEST(SuggesterTest, NothingInTheTitlePointingAtALeafGivesNoSuggestion) {
  const Suggester s(SmallTree());
  for (const Text title : {u"", u"   ", u"洗发水 500ml", u"xyz 2024 包邮", u"【手机壳】"}) {
    EXPECT_TRUE(s.Suggest(title, 5).empty()) << ToUtf8(title);
  }
  EXPECT_TRUE(s.Suggest(u"手机壳", 0).empty());
}

TEST(SuggesterTest, ATitleLikeALearntOneGetsItsCategory) {
  Suggester s(SmallTree());
  // The tree alone cannot tell this goods from a suitcase or has no word for it.
  EXPECT_NE(First(s, u"苹果15保护套 磨砂防摔"), u"8");
  const std::size_t kept = s.AddExamples({{u"iPhone15保护套 磨砂 防摔", u"8"},
                                          {u"登机箱 静音轮", u"5"},
                                          {u"不在树里的类目", u"999"},
                                          {u"2024新款 包邮", u"7"}});  // nothing left of it
  EXPECT_EQ(kept, 2u);
  EXPECT_EQ(s.ExampleCount(), 2u);
  EXPECT_EQ(First(s, u"苹果15保护套 磨砂防摔"), u"8");
  for (const Suggestion& found : s.Suggest(u"不在树里的类目", 10)) EXPECT_NE(found.catId, u"999");
}

// A Suggester is handed around by value (LoadSuggester returns one): copies and moves keep
// their own leaves, short catIDs included.
// A learnt title of one size's leaf shares every other word with a title of the other size:
// the size the title names still decides.
TEST(SuggesterTest, ATitleOfAnotherSizeIsNotPulledToALearntSize) {
  const struct {
    const char16_t *learntCatId, *learnt, *title, *want;
  } cases[] = {
      {u"5", u"登机箱 万向轮 静音 拉杆箱20寸", u"万向轮 静音 登机箱 拉杆箱24寸 男女", u"6"},
      {u"6", u"登机箱 万向轮 静音 拉杆箱24寸", u"万向轮 静音 登机箱 拉杆箱20寸 男女", u"5"},
  };
  for (const auto& c : cases) {
    Suggester s(SmallTree());
    ASSERT_EQ(s.AddExamples({{c.learnt, c.learntCatId}}), 1u);
    EXPECT_EQ(First(s, c.title), c.want) << ToUtf8(c.title);
  }
}

TEST(SuggesterTest, CopiesAndMovesKeepTheirLeaves) {
  std::optional<Suggester> kept;
  {
    Suggester first(std::vector<CategoryMatch>{{u"1", u"a==>手机壳"}, {u"2", u"b==>收纳箱"}});
    EXPECT_TRUE(first.HasLeaf(u"2"));  // its index made before the copy
    Suggester copy = first;
    kept.emplace(std::move(copy));
  }
  EXPECT_TRUE(kept->HasLeaf(u"1"));
  EXPECT_EQ(kept->PathOf(u"2"), u"b==>收纳箱");
  EXPECT_EQ(kept->AddExamples({{u"保护套", u"1"}}), 1u);
  EXPECT_EQ(kept->Suggest(u"保护套", 1).at(0).catId, u"1");
}

TEST(SuggesterTest, KeptLeavesReadBackTheSameAndBrokenOnesAreNone) {
  const Suggester s(SmallTree());
  const std::string bytes(s.SaveLeaves());
  const std::optional<Suggester> back = Suggester::LoadLeaves(bytes);
  ASSERT_TRUE(back.has_value());
  for (const Text title : {u"24寸拉杆箱", u"男士平角内裤", u"童鞋 凉鞋"}) {
    const auto a = s.Suggest(title, 5), b = back->Suggest(title, 5);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
      EXPECT_EQ(a[k].catId, b[k].catId);
      EXPECT_EQ(a[k].path, b[k].path);
      EXPECT_EQ(a[k].confidence, b[k].confidence);
    }
  }
  // Cut anywhere, or with a byte changed, it reads as none or as a sound index: never one that
  // reads past its arrays.
  for (std::size_t cut = 0; cut < bytes.size(); cut += 7) {
    EXPECT_FALSE(Suggester::LoadLeaves(std::string_view(bytes).substr(0, cut)).has_value()) << cut;
  }
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ 0x5A);
    if (const auto loaded = Suggester::LoadLeaves(changed)) {
      for (std::size_t l = 0; l < loaded->LeafCount(); ++l) loaded->LeafAt(l);
      loaded->Suggest(u"24寸拉杆箱 男士", 3);
    }
  }
}

TEST(TitleWordsTest, NormalisingFoldsWidthAndCaseAndDropsNoise) {
  const struct {
    const char16_t* title;
    const char16_t* normalized;
  } cases[] = {
      {u"ＡＢＣ　ｔ恤", u"abc t恤"},
      {u"【买一送一】T恤", u" t恤"},
      {u"2024新款包邮T恤", u"2024  t恤"},
      {u"[热卖]连衣裙【未闭合", u" 连衣裙【未闭合"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeTitle(c.title), c.normalized);

  // Years and counts stand alone; a year makes no gram at all.
  const auto grams = [](const Text& text) { return TitleGrams(NormalizeTitle(text)); };
  EXPECT_TRUE(grams(u"2024年 2023款 2022").empty());
  EXPECT_EQ(grams(u"20寸").size(), 1u);
  EXPECT_TRUE(grams(u"20寸")[0].number);
  EXPECT_EQ(grams(u"t恤").size(), 3u);             // t, 恤, t恤
  EXPECT_EQ(grams(u"3条装内裤"), grams(u"内裤"));  // a count says nothing of the goods
  EXPECT_EQ(grams(u"T恤"), grams(u"ｔ恤"));
  // Sizes spelt in numerals are the tree's digits.
  EXPECT_EQ(grams(u"一段"), grams(u"1段"));
  EXPECT_EQ(grams(u"二十寸"), grams(u"20寸"));
  EXPECT_EQ(grams(u"十二码"), grams(u"12码"));
  EXPECT_EQ(grams(u"二十四寸"), grams(u"24寸"));
  EXPECT_NE(grams(u"一次性"), grams(u"1次性"));  // no size: the numeral stays a word
}

}  // namespace
}  // namespace korvane
