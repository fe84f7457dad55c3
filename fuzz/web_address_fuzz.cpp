// What may reach the desktop's browser: only an http or https address with a host.
#include "fuzz/fuzz_support.h"
#include "platform/shell.h"

using namespace korvane;

namespace {

// The host of an absolute http(s) address, by the generic syntax: the authority runs to the
// first "/", "?" or "#"; user information ends at its last "@"; a port is ":" and digits.
Text HostOf(const Text& address) {
  for (const Text& scheme : {Text(u"http://"), Text(u"https://")}) {
    if (!StartsWith(address, scheme)) continue;
    Text authority = address.substr(scheme.size());
    authority = authority.substr(0, authority.find_first_of(u"/?#\\"));
    const std::size_t at = authority.rfind(u'@');
    if (at != Text::npos) authority = authority.substr(at + 1);
    if (!authority.empty() && authority.front() == u'[') {
      const std::size_t close = authority.find(u']');
      return close == Text::npos || close < 2 ? Text() : authority.substr(0, close + 1);
    }
    const std::size_t colon = authority.rfind(u':');
    if (colon != Text::npos) authority = authority.substr(0, colon);
    return authority;
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Text address = fuzz::TextFromBytes({reinterpret_cast<const char*>(data), size});
  if (!IsWebAddress(address)) return 0;
  const Text trimmed = Trim(address);
  KORVANE_FUZZ_CHECK(StartsWith(trimmed, u"http://") || StartsWith(trimmed, u"https://"), address);
  const Text host = HostOf(trimmed);
  KORVANE_FUZZ_CHECK(!host.empty(), address);
  for (const char16_t c : host) KORVANE_FUZZ_CHECK(c > u' ' && c != 0x7F, address);
  return 0;
}
