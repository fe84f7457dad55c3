// The open-platform credentials the service hands out in profile slot 1 and checks tokens
// and signatures with. They come from flags or the environment; the defaults below are
// published test values, good for loopback tests and nothing else.
#pragma once

#include <cstddef>
#include <string>

#include "text/text.h"

namespace korvane::tools {

inline constexpr std::size_t kApiClientIdLength = 32;
inline constexpr std::size_t kApiClientSecretLength = 40;
inline constexpr char kTestApiClientId[] = "8c1f4e7a2b9d4036a5e1c7f2d8b3a6e9";
inline constexpr char kTestApiClientSecret[] = "3f7a9c2e5b8d1f4a6c0e9b7d2a5f8c1e4b7d0a3f";

struct ApiCredentials {
  std::string clientId = kTestApiClientId;
  std::string clientSecret = kTestApiClientSecret;

  bool IsTestDefault() const {
    return clientId == kTestApiClientId || clientSecret == kTestApiClientSecret;
  }
};

// Throws std::invalid_argument when the credentials cannot travel in slot 1: wrong length
// (the client cuts the first 32 and the last 40 characters), characters outside printable
// ASCII, or a scrambled form that holds "#" or does not unscramble to the original. The
// message never contains the values.
void CheckCredentials(const ApiCredentials& credentials);

// Slot 1 of the profile: the scrambled client id followed by the scrambled secret.
Text CredentialSlot(const ApiCredentials& credentials);

}  // namespace korvane::tools
