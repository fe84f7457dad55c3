#pragma once

#include "platform/system_info.h"
#include "text/text.h"

namespace korvane {

// The installation's client identifier (Text4, sent as "na" with every rule-set request).
// It is the Md5Hex digest (32 upper-case hexadecimal digits) of a fixed prefix followed by
// the machine's unique id, so the same machine always sends the same identifier but the raw
// id never leaves it. A machine that reports no id gets the digest of the prefix alone.
Text ClientId(SystemInfo& system);

// The form in which a client identifier goes into a query: every byte of its UTF-8 outside
// the unreserved set (A-Z a-z 0-9 - . _ ~) as %XX. A hex digest passes unchanged, so the
// value of Text4 can be sent as it stands.
Text TransmittedClientId(const Text& clientId);

}  // namespace korvane
