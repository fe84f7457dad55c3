#include "app/client_id.h"

#include <string>

#include "digest/md5_hex.h"

namespace korvane {
namespace {

// Keeps the identifier apart from any other digest of the same machine id.
constexpr char16_t kClientIdPrefix[] = u"korvane-client-id:";

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

Text ClientId(SystemInfo& system) {
  return Md5Hex(kClientIdPrefix + FromUtf8(system.MachineUniqueId()));
}

Text TransmittedClientId(const Text& clientId) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : ToUtf8(clientId)) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return FromUtf8(out);
}

}  // namespace korvane
