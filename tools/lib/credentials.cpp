/*
 * Checks that both credentials survive scrambling and joins their scrambled forms into one slot.
 * CredentialSlot does not check anything itself, so the values should have passed CheckCredentials
 * first.
 */
#include "tools/lib/credentials.h"

#include <stdexcept>

#include "engine/resolution_token.h"
#include "text/error.h"

namespace korvane::tools {

namespace {

void CheckOne(const std::string& value, std::size_t length, const std::string& what) {
  // The slot has no separator between its two parts, so only fixed lengths, 32 and 40 characters,
  // tell where one ends.
  if (value.size() != length) {
    throw std::invalid_argument(what + " must be exactly " + std::to_string(length) +
                                " characters long");
  }
  for (char c : value) {
    // Space (0x20) is refused as well. Bytes above 0x7F fail whether char is signed or not: they
    // are either negative or too large.
    if (c < 0x21 || c > 0x7E) {
      throw std::invalid_argument(what + " may hold only printable ASCII characters");
    }
  }
  const Text plain = FromUtf8(value);
  Text scrambled;
  try {
    scrambled = ScrambleCredential(plain);
  } catch (const Error&) {
    throw std::invalid_argument(what + " cannot be scrambled for the profile; choose another");
  }
  // The scrambled form must keep the length, as the slot is cut by position.
  if (scrambled.size() != length || scrambled.find(u'#') != Text::npos ||
      UnscrambleCredential(scrambled) != plain) {
    throw std::invalid_argument(what + " cannot be scrambled for the profile; choose another");
  }
  for (char16_t unit : scrambled) {
    if (unit < 0x20 || unit > 0x7E) {
      throw std::invalid_argument(what + " scrambles to characters the profile cannot carry");
    }
  }
}

}  // namespace

void CheckCredentials(const ApiCredentials& credentials) {
  CheckOne(credentials.clientId, kApiClientIdLength, "the open-platform client id");
  CheckOne(credentials.clientSecret, kApiClientSecretLength, "the open-platform client secret");
}

Text CredentialSlot(const ApiCredentials& credentials) {
  return ScrambleCredential(FromUtf8(credentials.clientId)) +
         ScrambleCredential(FromUtf8(credentials.clientSecret));
}

}  // namespace korvane::tools
