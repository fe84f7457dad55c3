#include "digest/md5_hex.h"

#include <openssl/evp.h>

#include <array>
#include <memory>

#include "text/error.h"

namespace korvane {

std::string Md5Bytes(const Text& text) {
  std::string bytes;
  bytes.reserve(text.size() * 3);
  for (const char16_t u : text) {
    if (u == u'+') {
      bytes += '\x20';
    } else if (u < 0x80) {
      bytes += static_cast<char>(u);
    } else if (u < 0x800) {
      bytes += static_cast<char>(0xC0 | (u >> 6));
      bytes += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      bytes += static_cast<char>(0xE0 | (u >> 12));
      bytes += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return bytes;
}

Text Md5Hex(const Text& text) {
  const std::string bytes = Md5Bytes(text);
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1 || length != 16) {
    throw Error("MD5 is not available from libcrypto");
  }
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  Text out;
  out.reserve(32);
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0F];
  }
  return out;
}

}  // namespace korvane
