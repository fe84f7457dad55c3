#pragma once

#include <array>
#include <cstddef>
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
  // The kept copies of the service's files together; the oldest go first beyond it.
  std::uint64_t CacheMaxBytes = std::uint64_t{256} << 20;
  // A goods page larger than this fails the same way: far above any real goods page, it keeps
  // a batch's pages fetched side by side within a bound of their own.
  std::uint64_t MaxGoodsPageBytes = std::uint64_t{16} << 20;
  // Whether lookups are kept in the local history, and how many rows it keeps at most (the
  // oldest go first).
  bool KeepHistory = true;
  std::size_t HistoryLimit = 100000;
};

}  // namespace korvane
