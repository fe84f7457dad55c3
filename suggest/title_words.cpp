#include "suggest/title_words.h"

#include <algorithm>

#include "engine/category_search.h"

namespace korvane {
namespace {

// Selling words of any category: they say how a shop sells, never what the goods is.
constexpr const char16_t* kSellingWords[] = {
    u"买一送一", u"买二送一", u"第二件半价", u"厂家直销", u"运费险", u"旗舰店", u"专卖店",
    u"新款",     u"爆款",     u"包邮",       u"免邮",     u"顺丰",   u"热卖",   u"热销",
    u"特价",     u"特惠",     u"清仓",       u"促销",     u"限时",   u"秒杀",   u"正品",
    u"官方",     u"同款",     u"网红",       u"现货",     u"批发",   u"直销",   u"推荐",
    u"优惠",     u"福利",     u"亏本",       u"低价",     u"抖音",   u"ins",    u"一件代发",
};

constexpr char16_t kGap = u' ';

// Measure words of a count ("3条", "10包", "500g" is a size and stays): how many come in one
// order says nothing of what the goods is.
constexpr char16_t kCountUnits[] = u"件个只双条包瓶盒袋支片箱罐张本卷根粒对副组提枚抽份块颗";

// Measure words of a size or an age ("20寸", "1段", "6个月" is cut at 个): these tell goods
// apart.
constexpr char16_t kSizeUnits[] = u"寸码段岁月号匹升斤克米层档位孔色代年款英";

bool IsHan(char16_t u) { return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF); }
bool IsLatin(char16_t u) { return u >= u'a' && u <= u'z'; }
bool IsDigit(char16_t u) { return u >= u'0' && u <= u'9'; }

std::uint64_t HashUnits(TextView units) {
  std::uint64_t h = 1469598103934665603ull;
  for (const char16_t u : units) {
    h ^= u;
    h *= 1099511628211ull;
  }
  return h;
}

std::uint64_t Pair(std::uint64_t a, std::uint64_t b) {
  return (a * 0x9E3779B97F4A7C15ull) ^ (b + 0x7F4A7C159E3779B9ull + (a << 6) + (a >> 2));
}

// Drops what lies between open and close (both included); an unclosed bracket stays as text.
void DropBracketed(Text& text, char16_t open, char16_t close) {
  for (std::size_t at = text.find(open); at != Text::npos; at = text.find(open, at)) {
    const std::size_t end = text.find(close, at + 1);
    if (end == Text::npos) break;
    text.replace(at, end - at + 1, 1, kGap);
  }
}

}  // namespace

Text NormalizeTitle(TextView title) {
  Text text = FoldForSearch(title);
  DropBracketed(text, u'【', u'】');
  DropBracketed(text, u'〖', u'〗');
  DropBracketed(text, u'[', u']');
  // "一段" is "1段" and "二十寸" "20寸": the tree writes sizes in digits.
  static constexpr char16_t kNumerals[] = u"零一二三四五六七八九";
  static constexpr char16_t kSpelledUnits[] = u"段寸码号岁";
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::size_t end = at;
    int value = 0;
    bool ten = false;  // after "十" a numeral adds its units: "十二" is 12
    while (end < text.size() && end - at < 3) {
      const std::size_t digit = TextView(kNumerals).find(text[end]);
      if (digit != TextView::npos) {
        value = ten ? value + static_cast<int>(digit) : value * 10 + static_cast<int>(digit);
      } else if (text[end] == u'十' && !ten) {
        value = (value == 0 ? 1 : value) * 10;
        ten = true;
      } else {
        break;
      }
      ++end;
    }
    if (end > at && end < text.size() &&
        TextView(kSpelledUnits).find(text[end]) != TextView::npos) {
      const Text digits = ToText(value);
      text.replace(at, end - at, digits);
      at += digits.size() - 1;
    }
  }
  for (const char16_t* word : kSellingWords) {
    const TextView w(word);
    for (std::size_t at = text.find(w); at != Text::npos; at = text.find(w, at)) {
      text.replace(at, w.size(), 1, kGap);
    }
  }
  return text;
}

std::vector<TitleGram> TitleGrams(TextView text) {
  std::vector<TitleGram> grams;
  // Titles are short: a look back over what is there is cheaper than a hash set.
  const auto add = [&](std::uint64_t hash, bool bigram, bool number) {
    for (const TitleGram& g : grams) {
      if (g.hash == hash) return;
    }
    grams.push_back({hash, bigram, number});
  };
  bool hasPrevious = false;  // a piece before this one in the same run
  std::uint64_t previous = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char16_t u = text[i];
    if (IsDigit(u)) {
      std::size_t end = i;
      while (end < text.size() && (IsDigit(text[end]) || text[end] == u'.')) ++end;
      const std::size_t digitsEnd = end;
      while (end < text.size() && IsLatin(text[end])) ++end;
      // A number's unit is the Han character after it when that is a measure ("20寸", "3条"),
      // and "装" after a count ("3条装"); any other character starts the next word.
      if (end == digitsEnd && end < text.size() &&
          (TextView(kSizeUnits).find(text[end]) != TextView::npos ||
           TextView(kCountUnits).find(text[end]) != TextView::npos)) {
        ++end;
        if (end < text.size() && text[end] == u'装') ++end;
      }
      const TextView number = text.substr(i, end - i);
      // A year says when the goods was listed, not what it is.
      const bool year =
          digitsEnd - i == 4 && (number.starts_with(u"19") || number.starts_with(u"20")) &&
          (end == digitsEnd || number.substr(4) == u"年" || number.substr(4) == u"款");
      const bool count =
          end > digitsEnd && TextView(kCountUnits).find(text[digitsEnd]) != TextView::npos;
      if (!year && !count) add(HashUnits(number) ^ 0x5bd1e995ull, false, true);
      hasPrevious = false;
      i = end;
      continue;
    }
    std::size_t end = i + 1;
    if (IsLatin(u)) {
      while (end < text.size() && IsLatin(text[end])) ++end;
      while (end < text.size() && IsDigit(text[end])) ++end;
    } else if (!IsHan(u)) {
      hasPrevious = false;  // anything else parts runs
      i = end;
      continue;
    }
    const std::uint64_t piece = HashUnits(text.substr(i, end - i));
    add(piece, false, false);
    if (hasPrevious) add(Pair(previous, piece), true, false);
    previous = piece;
    hasPrevious = true;
    i = end;
  }
  return grams;
}

}  // namespace korvane
