/*
 * Answers one router call: it checks the parameters' form, the required names, the client, the
 * signature, the timestamp and the type, in that order. The parameters are gathered into two
 * parallel "$"-joined strings, which SortApiParameters orders and ComputeApiSign turns into the
 * expected signature. The first check that fails ends the call with an error_response, and only a
 * call that passes them all gets the time.
 */
#include "tools/lib/open_platform.h"

#include <map>

#include "engine/open_api.h"
#include "text/error.h"
#include "tools/lib/json_text.h"
#include "tools/lib/resolution.h"

namespace korvane::tools {

namespace {

std::string ErrorReply(RouterError code, const std::string& message, const std::string& requestId) {
  return R"({"error_response":{"error_code":)" + std::to_string(static_cast<int>(code)) +
         R"(,"error_msg":)" + JsonString(message) + R"(,"request_id":)" + JsonString(requestId) +
         "}}";
}

// The cap of 18 digits keeps the value below 10^18, so std::stoll on an accepted text cannot
// overflow. A sign, a space or an empty text is refused.
bool IsWholeNumber(const std::string& text) {
  if (text.empty() || text.size() > 18) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::string AnswerRouterCall(const std::vector<std::pair<std::string, std::string>>& parameters,
                             const ApiCredentials& credentials, std::int64_t unixNow,
                             const std::string& requestId, RouterError* error) {
  RouterError ignored;
  RouterError& code = error != nullptr ? *error : ignored;
  const auto fail = [&](RouterError which, const std::string& message) {
    code = which;
    return ErrorReply(which, message, requestId);
  };

  std::map<std::string, std::string> byName;
  Text names, values;
  std::string sign;
  for (const auto& [name, value] : parameters) {
    if (name.find_first_of("$^") != std::string::npos || value.find('$') != std::string::npos ||
        byName.count(name) != 0 || name.empty()) {
      return fail(RouterError::kBadParameters, "参数格式错误");
    }
    byName[name] = value;
    // The signature cannot cover itself, so it stays out of both joined strings, yet byName holds
    // it for the required-name check.
    if (name == "sign") {
      sign = value;
      continue;
    }
    // Testing names decides for both strings, since a name is not empty here but a value may be:
    // a="" and b="2" give "a$b" and "$2", still in step.
    if (!names.empty()) {
      names += u"$";
      values += u"$";
    }
    names += FromUtf8(name);
    values += FromUtf8(value);
  }
  for (const char* required : {"type", "client_id", "timestamp", "sign"}) {
    const auto found = byName.find(required);
    if (found == byName.end() || found->second.empty()) {
      return fail(RouterError::kMissingParameter, std::string("缺少必选参数: ") + required);
    }
  }
  if (byName["client_id"] != credentials.clientId) {
    return fail(RouterError::kUnknownClient, "client_id不存在");
  }

  Text expected;
  try {
    const Text sorted = SortApiParameters(names, values);
    const std::optional<Text> sortedNames = Before(sorted, u"^");
    const std::optional<Text> sortedValues = After(sorted, u"^");
    if (!sortedNames || !sortedValues) return fail(RouterError::kBadParameters, "参数格式错误");
    OpenApiValues api;
    api.clientSecret = FromUtf8(credentials.clientSecret);
    expected = ComputeApiSign(api, *sortedNames, *sortedValues);
  } catch (const Error&) {
    return fail(RouterError::kBadParameters, "参数格式错误");
  }
  if (FromUtf8(sign) != expected) return fail(RouterError::kBadSignature, "签名验证失败");

  const std::string& timestamp = byName["timestamp"];
  if (!IsWholeNumber(timestamp)) return fail(RouterError::kBadTimestamp, "timestamp格式错误");
  const std::int64_t sent = std::stoll(timestamp);
  // Both ends are inclusive: a timestamp 600 seconds off passes, 601 does not.
  if (sent < unixNow - kTimestampWindowSeconds || sent > unixNow + kTimestampWindowSeconds) {
    return fail(RouterError::kBadTimestamp, "timestamp与服务器时间相差超过10分钟");
  }
  if (byName["type"] != "pdd.time.get") return fail(RouterError::kUnknownType, "接口不存在");

  code = RouterError::kNone;
  return R"({"time_get_response":{"time":)" + JsonString(FormatLocalTime(LocalTimeOf(unixNow))) +
         R"(,"request_id":)" + JsonString(requestId) + "}}";
}

}  // namespace korvane::tools
