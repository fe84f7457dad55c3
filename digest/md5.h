// The MD5 digest itself, from the system's cryptography: OpenSSL's libcrypto, or Windows CNG.
#pragma once

#include <array>
#include <string_view>

namespace korvane {

// MD5 (RFC 1321) of bytes. Throws Error when the system offers no MD5.
std::array<unsigned char, 16> Md5(std::string_view bytes);

}  // namespace korvane
