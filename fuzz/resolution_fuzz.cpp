// The resolution fallback over fakes, with the rule slot of the credentials, the open
// platform's reply and the script's answer drawn from the fuzzer: the time request carries
// exactly its five parameters, the script request its two with the right token, and the
// script's answer comes back as it was sent unless it cannot be a category.
#include <map>
#include <string>

#include "digest/md5_hex.h"
#include "engine/category_via_service.h"
#include "engine/date_time.h"
#include "engine/resolution_token.h"
#include "engine/text_fields.h"
#include "fuzz/fuzz_support.h"
#include "platform/fakes/fakes.h"

using namespace korvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  fakes::FakeRuntime f;
  f.clock.Advance(in.ConsumeIntegralInRange<std::int64_t>(0, 400 * 24 * 3600));
  RuleSet rules;
  rules[1] = fuzz::ConsumeText(in, 96);
  const Text catId = fuzz::ConsumeText(in, 24);
  const std::string timeReply = in.ConsumeRandomLengthString(96);
  const std::string scriptReply = in.ConsumeRemainingBytesAsString();

  const Text scriptBase = f.rt.settings.ServiceBaseA + u"vexlo/getvexlo.asp?";
  f.http.route = [&](const Text& url) {
    if (StartsWith(url, f.rt.settings.OpenApiEndpoint + u"?"))
      return fakes::FakeResponse{timeReply};
    if (StartsWith(url, scriptBase)) return fakes::FakeResponse{scriptReply};
    return fakes::FakeResponse{};
  };
  const LocalTime localNow = f.clock.Now();
  const Text answer = ResolveCategoryViaService(f.rt, catId, rules);
  // As a stream reader does, a leading byte-order mark is dropped.
  const bool bom = scriptReply.rfind("\xEF\xBB\xBF", 0) == 0;
  const Text received = FromUtf8(bom ? scriptReply.substr(3) : scriptReply);
  // What cannot be a category path (markup, controls, line breaks, overlong) comes back empty.
  KORVANE_FUZZ_CHECK(answer == received || answer.empty(), answer);
  KORVANE_FUZZ_CHECK(answer.size() <= kMaxCategoryAnswerLength, answer);
  for (std::size_t i = 0; i < answer.size(); ++i) {
    KORVANE_FUZZ_CHECK(answer[i] >= 0x20 && answer[i] != 0x7F, answer);
    const char16_t next = i + 1 < answer.size() ? answer[i + 1] : u' ';
    const bool tagStart = (next >= u'a' && next <= u'z') || (next >= u'A' && next <= u'Z') ||
                          next == u'/' || next == u'!';
    KORVANE_FUZZ_CHECK(answer[i] != u'<' || !tagStart, answer);
  }
  if (answer.empty() && !received.empty()) {
    KORVANE_FUZZ_CHECK(!CanBeCategoryAnswer(received), received);
  }

  std::optional<LocalTime> tokenTime;
  for (const Text& url : f.http.SentUrls()) {
    const auto query = fuzz::QueryOf(url);
    std::map<Text, Text> byName(query.begin(), query.end());
    KORVANE_FUZZ_CHECK(byName.size() == query.size(), url);  // every name once
    for (const auto& [name, value] : query) {
      KORVANE_FUZZ_CHECK(!name.empty() && value.find(u'=') == Text::npos, url);
      KORVANE_FUZZ_CHECK(fuzz::PercentDecoded(value).has_value(), url);
    }
    if (StartsWith(url, scriptBase)) {
      KORVANE_FUZZ_CHECK(query.size() == 2 && byName.count(u"id") && byName.count(u"m"), url);
      KORVANE_FUZZ_CHECK(*fuzz::PercentDecoded(byName[u"id"]) == ToUtf8(catId), url);
      const LocalTime when = tokenTime.value_or(localNow);
      KORVANE_FUZZ_CHECK(byName[u"m"] == ResolutionToken(when, f.rt.api.clientSecret, catId), url);
    } else {
      // A blank value is left out of the query.
      const bool withId = !IsBlank(f.rt.api.clientId);
      KORVANE_FUZZ_CHECK(query.size() == (withId ? 5u : 4u), url);
      for (const Text name : {u"data_type", u"timestamp", u"type", u"sign"}) {
        KORVANE_FUZZ_CHECK(byName.count(name) == 1, url);
      }
      if (withId) {
        KORVANE_FUZZ_CHECK(*fuzz::PercentDecoded(byName[u"client_id"]) == ToUtf8(f.rt.api.clientId),
                           url);
      }
      KORVANE_FUZZ_CHECK(*fuzz::PercentDecoded(byName[u"type"]) == "pdd.time.get", url);
      const Text reply =
          FromUtf8(timeReply.rfind("\xEF\xBB\xBF", 0) == 0 ? timeReply.substr(3) : timeReply);
      tokenTime = ReadDateTime(
          Contains(reply, u"\"time\"") ? CutField(reply, u"\"time\"", u"\"", u"\"") : reply);
    }
  }
  return 0;
}
