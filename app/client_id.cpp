#include "app/client_id.h"

#include "digest/md5_hex.h"

namespace korvane {
namespace {

// Keeps the identifier apart from any other digest of the same machine id.
constexpr char16_t kClientIdPrefix[] = u"korvane-client-id:";

}  // namespace

Text ClientId(SystemInfo& system) {
  return Md5Hex(kClientIdPrefix + FromUtf8(system.MachineUniqueId()));
}

Text TransmittedClientId(const Text& clientId) { return EncodeQueryValue(clientId); }

}  // namespace korvane
