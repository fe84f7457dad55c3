/*
 * Pins what the access log may show of a request: query values are kept or replaced by "-"
 * according to their parameter name, and the finished line is built from the redacted target.
 */
#include "tools/lib/access_log.h"

#include <gtest/gtest.h>

namespace korvane::tools {
namespace {

// A bare query without "=" stays when it is a number, as 48213, and is blanked otherwise. Empty
// fields survive, so "&&" keeps its shape, and control, non-ASCII and quote characters come out
// percent-encoded.
TEST(AccessLogTest, BlanksEveryValueThatCouldBeATokenOrACredential) {
  const struct {
    const char* target;
    const char* logged;
  } cases[] = {
      {"/soft/vexlo/getvexlo.asp?id=9212&m=0c9d3f2e6a1b", "/soft/vexlo/getvexlo.asp?id=9212&m=-"},
      {"/soft/vexlo/get_lm2.asp?na=K0RVANE&t=192212121",
       "/soft/vexlo/get_lm2.asp?na=-&t=192212121"},
      {"/soft/vexlo/get_lm2.asp?48213", "/soft/vexlo/get_lm2.asp?48213"},
      {"/soft/vexlo/get_lm2.asp?secret", "/soft/vexlo/get_lm2.asp?-"},
      {"/soft/vexlo/err_vexlo.asp?id=1&lmid=9212&ws=s&f=2",
       "/soft/vexlo/err_vexlo.asp?id=1&lmid=9212&ws=s&f=2"},
      {"/api/router?client_id=8c1f&sign=ABCD&timestamp=1715306370&type=pdd.time.get",
       "/api/router?client_id=-&sign=-&timestamp=1715306370&type=pdd.time.get"},
      {"/login.html?from=%2Fgoods.html&submit=1&phone=13800000000&code=1234",
       "/login.html?from=%2Fgoods.html&submit=1&phone=-&code=-"},
      {"/soft/vexlo/vexlo_f1.txt", "/soft/vexlo/vexlo_f1.txt"},
      {"/x?id=1&&m", "/x?id=1&&-"},
      {"/goods.html?goods_id=1\x01\xE4\"", "/goods.html?goods_id=1%01%E4%22"},
  };
  for (const auto& c : cases) EXPECT_EQ(RedactTarget(c.target), c.logged) << c.target;
}

// The duration goes in as microseconds and is printed in milliseconds with three decimals: 125
// becomes 0.125ms.
TEST(AccessLogTest, ALineNamesTimeMethodTargetStatusAndDuration) {
  EXPECT_EQ(AccessLogLine(1715306370, "GET", "/soft/vexlo/getvexlo.asp?id=9212&m=abc", 200,
                          std::chrono::microseconds(125)),
            "2024-05-10T01:59:30Z GET /soft/vexlo/getvexlo.asp?id=9212&m=- 200 0.125ms");
}

}  // namespace
}  // namespace korvane::tools
