/*
 * Builds a time-dependent MD5 token and converts credentials between their plain and stored forms.
 * The conversion XORs each character with a repeating key chosen by position, so the same step
 * serves both directions. One character is exchanged for another in the stored form, after the XOR
 * when scrambling and before it when unscrambling.
 */
#include "engine/resolution_token.h"

#include <iterator>

#include "digest/md5_hex.h"
#include "text/error.h"

namespace korvane {
namespace {

constexpr std::size_t kCredentialPeriod = std::size(kCredentialXor);

char16_t XorAt(char16_t unit, std::size_t position) {
  return static_cast<char16_t>(unit ^ kCredentialXor[position % kCredentialPeriod]);
}

}  // namespace

Text ResolutionTimeText(const LocalTime& now) {
  // Seconds 58 and 59 count towards the next minute. Numbers are not padded: 3 May, 9:07:58 gives
  // "5398".
  const int minute = now.minute + (now.second > 57 ? 1 : 0);
  return ToText(now.month) + ToText(now.day) + ToText(now.hour) + ToText(minute);
}

Text ResolutionToken(const LocalTime& now, const Text& apiClientSecret, const Text& catId) {
  return Md5Hex(ResolutionTimeText(now) + apiClientSecret + catId);
}

Text UnscrambleCredential(const Text& text) {
  Text out = ReplaceAll(text, Text(1, kCredentialStoredChar), Text(1, kCredentialPlainChar));
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Units from 0x80 up pass through unchanged but still use up a key position.
    if (out[i] < 0x80) out[i] = XorAt(out[i], i);
  }
  return out;
}

Text ScrambleCredential(const Text& text) {
  Text out = text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] < 0x20 || out[i] > 0x7E) {
      throw FormatError("a credential holds a character outside printable ASCII");
    }
    out[i] = XorAt(out[i], i);
    // A result equal to the stored character would be turned into the plain one on the way back,
    // so it is refused before the final exchange.
    if (out[i] == kCredentialStoredChar || out[i] == 0x7F) {
      throw FormatError("a credential character cannot be scrambled so that it comes back");
    }
  }
  return ReplaceAll(out, Text(1, kCredentialPlainChar), Text(1, kCredentialStoredChar));
}

}  // namespace korvane
