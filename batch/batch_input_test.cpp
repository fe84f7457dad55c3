/*
 * Checks the filter and the splitter behind a batch list on fixed texts, without files or a
 * runtime. The tests pass the domains in themselves, so the results do not depend on any setting.
 */
#include "batch/batch_input.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

const std::array<Text, 2> kDomains{u"pdd.localhost", u"pinduoduo.localhost"};

TEST(IsGoodsUrlTest, NeedsTheSchemeSpellingADomainAndAnId) {
  // The first four units decide the scheme, so a leading space or byte-order mark is enough to
  // refuse an address. "mall_id=9" passes because "id=" is sought as plain text, not as a
  // parameter's whole name.
  const std::pair<Text, bool> cases[] = {
      {u"http://mobile.pdd.localhost/goods.html?goods_id=1", true},
      {u"Http://mobile.pdd.localhost/goods.html?goods_id=1", true},
      {u"https://www.pinduoduo.localhost/goods.html?goods_id=1", true},
      {u"HTTP://mobile.pdd.localhost/goods.html?goods_id=1", false},
      {u"hTTp://mobile.pdd.localhost/goods.html?goods_id=1", false},
      {u" http://mobile.pdd.localhost/goods.html?goods_id=1", false},
      {u"http://shop.example.localhost/goods.html?goods_id=1", false},
      {u"http://mobile.pdd.localhost/mall_page.html", false},  // no "id="
      {u"http://mobile.pdd.localhost/?mall_id=9", true},       // "id=" anywhere
      {u"\uFEFFhttp://mobile.pdd.localhost/goods.html?goods_id=1", false},
      {u"", false},
  };
  for (const auto& [item, accepted] : cases) {
    EXPECT_EQ(IsGoodsUrl(item, kDomains), accepted) << ToUtf8(item);
  }
}

TEST(IsGoodsUrlTest, ABlankDomainMatchesNothing) {
  const Text item = u"http://shop.example.localhost/goods.html?goods_id=1";
  EXPECT_FALSE(IsGoodsUrl(item, {u"", u" "}));
  // The same item passes once one real domain is present, so the refusal above comes from the
  // blank ones.
  EXPECT_TRUE(IsGoodsUrl(item, {u"", u"example.localhost"}));
}

TEST(ReadBatchItemsTest, SplitsAtCommasAndLineEnds) {
  // In "  \"a\r\nb\",c" the spaces are skipped first, so the quote opens a quoted item and CR LF
  // stays inside it; in "a\"b\",c" the item has already begun with a, and its quotes are ordinary
  // units.
  const std::pair<Text, std::vector<Text>> cases[] = {
      {u"", {}},
      {u"a", {u"a"}},
      {u"a\r\nb\rc\nd", {u"a", u"b", u"c", u"d"}},
      {u"a\r\n", {u"a"}},
      {u"a\r\n\r\nb", {u"a", u"", u"b"}},  // an empty line
      {u"a\n\rb", {u"a", u"", u"b"}},      // LF CR is two line ends
      {u"a,,b,", {u"a", u"", u"b"}},
      {u"a,b\r\nc", {u"a", u"b", u"c"}},
      {u"   a  ,  b \r\n", {u"a", u"b"}},
      {u"\"x,y\"\r\nz", {u"x,y", u"z"}},
      {u"  \"a\r\nb\",c", {u"a\r\nb", u"c"}},
      {u"\"a\"tail,b", {u"a", u"b"}},  // text after the closing quote is dropped
      {u"\"\",b", {u"", u"b"}},
      {u"\"open to the end", {u"open to the end"}},
      {u"a\"b\",c", {u"a\"b\"", u"c"}},  // a quote inside an unquoted item stays
      {u"\t a", {u"\t a"}},              // only spaces are skipped
  };
  for (const auto& [text, items] : cases) EXPECT_EQ(ReadBatchItems(text), items) << ToUtf8(text);
}

}  // namespace
}  // namespace korvane
