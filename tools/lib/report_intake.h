// What the report endpoint checks before a report reaches the store.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace korvane::tools {

inline constexpr std::size_t kGoodsIdMaxDigits = 20;
inline constexpr std::size_t kCatIdMaxBytes = 256;
inline constexpr std::size_t kKindMaxBytes = 16;

enum class ReportFields {
  kAcceptable,
  kBadGoodsId,  // not a whole number of up to 20 digits
  kTooLong,     // lmid or f beyond its cap
  kUnreadable,  // lmid or f not UTF-8, or holding a NUL, which no store keeps as sent
};

ReportFields CheckReportFields(const std::string& goodsId, const std::string& catId,
                               const std::string& kind);

inline constexpr std::size_t kDefaultReportsPerMinute = 60;

// A token bucket per client: up to `perMinute` reports at once, then one every
// 60/perMinute seconds. IPv6 clients count per /64, since one host commonly holds a whole
// /64. A limit of 0 lets everything through.
class ReportRateLimit {
 public:
  explicit ReportRateLimit(std::size_t perMinute) : perMinute_(perMinute) {}

  // True, taking one report from the client's bucket, when the client may report now.
  bool Allow(const std::string& clientAddress, std::chrono::steady_clock::time_point now);

 private:
  struct Bucket {
    double tokens = 0;
    std::chrono::steady_clock::time_point updated;
  };
  // REQUIRES: mutex_ is held. Drops full buckets, which hold nothing a fresh one would not.
  void Prune(std::chrono::steady_clock::time_point now);
  double Refilled(const Bucket& bucket, std::chrono::steady_clock::time_point now) const;

  const std::size_t perMinute_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  std::chrono::steady_clock::time_point lastPrune_;
};

// The key a client is counted under: the address itself, or its /64 for IPv6.
std::string RateLimitKey(const std::string& clientAddress);

}  // namespace korvane::tools
