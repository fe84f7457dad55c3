#include "engine/category_via_service.h"

#include <cstddef>

#include "engine/date_time.h"
#include "engine/open_api.h"
#include "engine/resolution_token.h"
#include "engine/text_fields.h"
#include "net/fetchers.h"
#include "text/guarded.h"

namespace korvane {

namespace {

constexpr std::size_t kClientIdLength = 32;
constexpr std::size_t kClientSecretLength = 40;

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

}  // namespace

bool CanBeCategoryAnswer(const Text& answer) {
  if (answer.size() > kMaxCategoryAnswerLength) return false;
  for (std::size_t i = 0; i < answer.size(); ++i) {
    const char16_t c = answer[i];
    // C0 (line feed and carriage return among them), DEL, C1 and the two Unicode line breaks.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == u'\u2028' || c == u'\u2029') return false;
    if (c == u'<' && i + 1 < answer.size()) {
      const char16_t next = answer[i + 1];
      if (IsAsciiLetter(next) || next == u'/' || next == u'!') return false;
    }
  }
  return true;
}

Text FetchMarketplaceTime(Runtime& rt) {
  // The open platform refuses a timestamp minutes away from real Unix time, so the local wall
  // clock read as if it were UTC would be refused on every machine outside UTC.
  const Text timestamp = ToText(rt.clock.UnixSeconds());
  const Text names = u"client_id$data_type$timestamp$type";
  const Text values =
      rt.api.clientId + u"$" + rt.api.dataType + u"$" + timestamp + u"$" + u"pdd.time.get";
  const Text query = BuildSignedQuery(rt.api, names, values);
  Text reply = HttpGetUtf8(rt, rt.api.endpoint + u"?" + query, WaitMode::kNormal);
  const Text key = u"\"time\"";
  // {"time": "x"} gives x; an error reply without the key passes whole, and ReadDateTime then
  // rejects it.
  if (Contains(reply, key)) return CutField(reply, key, u"\"", u"\"");
  return reply;
}

Text ResolveCategoryViaService(Runtime& rt, const Text& catId, const RuleSet& rules) {
  const Text& credentials = rules[kCredentialsSlot];
  rt.api.endpoint = rt.settings.OpenApiEndpoint;
  rt.api.dataType = u"JSON";
  Guarded([&] { rt.api.clientId = UnscrambleCredential(Left(credentials, kClientIdLength)); });
  Guarded(
      [&] { rt.api.clientSecret = UnscrambleCredential(Right(credentials, kClientSecretLength)); });

  std::optional<LocalTime> now;
  Guarded([&] { now = ReadDateTime(FetchMarketplaceTime(rt)); });
  if (!now) now = rt.clock.Now();

  const Text token = ResolutionToken(*now, rt.api.clientSecret, catId);
  const Text url = rt.settings.ServiceBaseA + u"vexlo/getvexlo.asp?id=" + EncodeQueryValue(catId) +
                   u"&m=" + token;
  Text answer = HttpGetUtf8(rt, url, WaitMode::kNormal);
  if (!CanBeCategoryAnswer(answer)) answer.clear();
  return answer;
}

}  // namespace korvane
