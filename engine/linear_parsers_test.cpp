// ParseRuleSet and UnescapeUnicode read their text in one pass. These tests hold them to the
// step-by-step reading they replace (cut before the marker, keep the rest, start again), over
// every short text of the characters that matter to them.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "engine/rule_set.h"
#include "engine/text_fields.h"
#include "text/error.h"

namespace korvane {
namespace {

// The step-by-step readings, as they were written before.
RuleSet StepwiseRuleSet(const Text& reply) {
  RuleSet slots;
  Text rest = reply;
  while (Contains(rest, u"#")) {
    const Text value = *Before(rest, u"#");
    rest = *After(rest, u"#");
    const std::optional<Text> indexText = Before(rest, u"#");
    if (!indexText) break;
    rest = *After(rest, u"#");
    const std::optional<long long> index = RoundToWhole(*indexText);
    if (index && *index >= 0 && *index < static_cast<long long>(slots.size())) {
      slots[static_cast<std::size_t>(*index)] = value;
    }
  }
  return slots;
}

int Hex(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

std::optional<Text> StepwiseUnescape(const Text& text) {
  Text out;
  Text rest = text;
  while (Contains(rest, u"\\u")) {
    const Text head = *Before(rest, u"\\u");
    const Text after = *After(rest, u"\\u");
    if (after.size() < 4) return out + rest;
    int code = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      if (Hex(after[i]) < 0) return std::nullopt;
      code = code * 16 + Hex(after[i]);
    }
    out += head;
    out += static_cast<char16_t>(code);
    rest = after.substr(4);
  }
  return out + rest;
}

// Every text of up to maxLength characters of alphabet.
void ForEveryText(const Text& alphabet, std::size_t maxLength,
                  const std::function<void(const Text&)>& check) {
  Text text;
  std::function<void()> grow = [&] {
    check(text);
    if (text.size() == maxLength) return;
    for (const char16_t c : alphabet) {
      text.push_back(c);
      grow();
      text.pop_back();
    }
  };
  grow();
}

TEST(LinearParsersTest, ParseRuleSetReadsEveryShortReplyAsTheStepwiseReadingDid) {
  int texts = 0;
  ForEveryText(u"#a51 .", 7, [&](const Text& reply) {
    ++texts;
    ASSERT_EQ(ParseRuleSet(reply), StepwiseRuleSet(reply)) << ToUtf8(reply);
  });
  EXPECT_GT(texts, 300000);
}

TEST(LinearParsersTest, UnescapeUnicodeDecodesEveryShortTextAsTheStepwiseReadingDid) {
  ForEveryText(u"\\u0aFg", 7, [&](const Text& text) {
    const std::optional<Text> expected = StepwiseUnescape(text);
    if (expected) {
      ASSERT_EQ(UnescapeUnicode(text), *expected) << ToUtf8(text);
    } else {
      ASSERT_THROW(UnescapeUnicode(text), FormatError) << ToUtf8(text);
    }
  });
}

}  // namespace
}  // namespace korvane
