#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "text/text.h"

namespace korvane {

// Every endpoint of the program. Defaults point the service at the bundled korvane-service
// on loopback; the marketplace values are the real marketplace's. The application overrides
// them from "--set Name=Value" and KORVANE_NAME environment variables.
struct Settings {
  Text ServiceBaseA = u"http://127.0.0.1:8600/soft/";
  Text ServiceBaseB = u"http://127.0.0.1:8601/soft/";
  Text MarketMobileBase = u"https://mobile.yangkeduo.com/";
  std::array<Text, 2> MarketWebDomains = {u"yangkeduo.com", u"pinduoduo.com"};
  Text OpenApiEndpoint = u"https://gw-api.pinduoduo.com/api/router";
  Text CompanionPageUrl = u"http://127.0.0.1:8600/soft/vexlo/companion.html";
  Text AppTitle = u"Korvane";
  Text BlockCheckExemptHost = u"h5api.m.taobao.com";
  Text SecurityCheckHost = u"sec.taobao.com";
  std::array<Text, 2> BlockCheckDomains = {u"taobao.com", u"tmall.com"};
  // iconv name of the system's ANSI code page, in which the service's texts are read.
  std::string AnsiCodePage = "GBK";
  // How many goods pages a batch fetches at a time; 1 fetches them one after the other.
  int BatchParallelFetches = 4;
  // CatIDs a batch may ask of the resolution script when the tables lack them.
  int BatchResolutions = 20;
  // A reply body larger than this fails like a broken transfer instead of filling memory.
  std::uint64_t MaxBodyBytes = std::uint64_t{64} << 20;
};

}  // namespace korvane
