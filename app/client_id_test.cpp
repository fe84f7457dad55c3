/*
 * Checks the client identifier against a faked machine: the form of the digest, its repeatability
 * and its dependence on the machine id, then the escaping applied when it goes into a query.
 */
#include "app/client_id.h"

#include <gtest/gtest.h>

#include "platform/fakes/fakes.h"

namespace korvane {
namespace {

bool IsUpperHexDigest(const Text& t) {
  if (t.size() != 32) return false;
  for (char16_t c : t) {
    if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return false;
  }
  return true;
}

TEST(ClientIdTest, IsAStableDigestThatHidesTheMachineId) {
  fakes::FakeSystemInfo machine;
  machine.machineId = "4c4c4544-0042-3510-8051-b7c04f4d3232";
  const Text id = ClientId(machine);
  EXPECT_TRUE(IsUpperHexDigest(id)) << ToUtf8(id);
  EXPECT_EQ(ClientId(machine), id);
  EXPECT_FALSE(Contains(id, u"4C4C4544")) << "no part of the raw id shows";

  fakes::FakeSystemInfo other;
  // Differs from the first id in its last digit only, so a digest that ignored the tail would be
  // caught.
  other.machineId = "4c4c4544-0042-3510-8051-b7c04f4d3233";
  EXPECT_NE(ClientId(other), id);

  fakes::FakeSystemInfo anonymous;
  anonymous.machineId = "";
  EXPECT_TRUE(IsUpperHexDigest(ClientId(anonymous)));
}

TEST(ClientIdTest, TransmittedFormEscapesAllButUnreservedCharacters) {
  fakes::FakeSystemInfo machine;
  const Text id = ClientId(machine);
  EXPECT_EQ(TransmittedClientId(id), id);
  EXPECT_EQ(TransmittedClientId(u"a-b.c_d~e"), u"a-b.c_d~e");
  EXPECT_EQ(TransmittedClientId(u"a b&c=d#e/+"), u"a%20b%26c%3Dd%23e%2F%2B");
  // One character gives three escapes, because its UTF-8 bytes E5 8F B7 are escaped one by one.
  EXPECT_EQ(TransmittedClientId(u"号"), u"%E5%8F%B7");
}

}  // namespace
}  // namespace korvane
