// The open platform's signed query: whatever names and values it is given, every "&" piece
// is exactly one name=value, and the last one is the signature.
#include <algorithm>

#include "engine/open_api.h"
#include "fuzz/fuzz_support.h"
#include "text/error.h"

using namespace korvane;

namespace {

bool IsUpperHex(const Text& text) {
  for (const char16_t c : text) {
    if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  OpenApiValues api;
  api.clientSecret = fuzz::ConsumeText(in, 48);
  const Text names = fuzz::ConsumeText(in, 128);
  const Text values = fuzz::RemainingText(in);

  Text query;
  try {
    query = BuildSignedQuery(api, names, values);
  } catch (const FormatError&) {
    return 0;
  }
  if (query.empty()) return 0;
  const std::vector<Text> pieces = Split(query, u'&');
  for (const Text& piece : pieces) {
    KORVANE_FUZZ_CHECK(std::count(piece.begin(), piece.end(), u'=') == 1, query);
  }
  const Text& sign = pieces.back();
  KORVANE_FUZZ_CHECK(StartsWith(sign, u"sign=") && sign.size() == 37 && IsUpperHex(sign.substr(5)),
                     query);
  return 0;
}
