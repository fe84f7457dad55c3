/*
 * Computes MD5 through Windows CNG, opening and closing the provider within each call.
 */
#include "platform/system/windows_api.h"
// After windows.h, which it needs.
#include <bcrypt.h>

#include "digest/md5.h"
#include "text/error.h"

namespace korvane {

std::array<unsigned char, 16> Md5(std::string_view bytes) {
  std::array<unsigned char, 16> out{};
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  // CNG returns zero for success; when this call fails there is no handle to close before
  // throwing.
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0) != 0) {
    throw Error("MD5 is not available from Windows CNG");
  }
  BCRYPT_HASH_HANDLE hash = nullptr;
  // BCryptHashData takes a non-const pointer but only reads the bytes.
  auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
  // The chain stops at the first failure, and hash stays null if it was never created.
  const bool ok = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0 &&
                  BCryptHashData(hash, data, static_cast<ULONG>(bytes.size()), 0) == 0 &&
                  BCryptFinishHash(hash, out.data(), static_cast<ULONG>(out.size()), 0) == 0;
  // Both handles are released before the throw below, the hash ahead of its provider.
  if (hash != nullptr) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!ok) throw Error("MD5 failed in Windows CNG");
  return out;
}

}  // namespace korvane
