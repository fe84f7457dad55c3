/*
 * Computes MD5 through OpenSSL's EVP interface, with a fresh context for each call.
 */
#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "digest/md5.h"
#include "text/error.h"

namespace korvane {

std::array<unsigned char, 16> Md5(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  // The smart pointer frees the context on return and on throw alike.
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
  // Each step runs only if the one before succeeded, and the copy below relies on the length being
  // 16.
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1 || length != 16) {
    throw Error("MD5 is not available from libcrypto");
  }
  std::array<unsigned char, 16> out{};
  std::copy_n(digest.begin(), out.size(), out.begin());
  return out;
}

}  // namespace korvane
