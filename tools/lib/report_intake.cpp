/*
 * Holds two independent gates for incoming reports. CheckReportFields judges the fields by form
 * and size alone, while ReportRateLimit::Allow counts reports in a token bucket found under
 * RateLimitKey. The buckets are shared between threads and guarded by mutex_, and they refill only
 * when a call looks at them.
 */
#include "tools/lib/report_intake.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "tools/lib/category_tree.h"

namespace korvane::tools {

namespace {

// Decodes each sequence by hand. min is the lowest code point that needs that length, which
// exposes overlong forms: E0 80 80 decodes to 0, below 0x800, and is refused.
bool IsStorableUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead == 0) return false;
    std::size_t length = 1;
    unsigned min = 0;
    unsigned point = lead;
    if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, min = 0x10000, point = lead & 0x07u;
    } else if (lead >= 0xE0) {
      length = 3, min = 0x800, point = lead & 0x0Fu;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, min = 0x80, point = lead & 0x1Fu;
    } else if (lead >= 0x80) {
      return false;
    }
    // Lead bytes from 0xF5 up fall into the three-byte branch and are refused here. The length
    // test must precede the loop, which reads text[i + k].
    if (lead >= 0xF5 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0u) != 0x80u) return false;
      point = (point << 6) | (next & 0x3Fu);
    }
    if (point < min || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace

ReportFields CheckReportFields(const std::string& goodsId, const std::string& catId,
                               const std::string& kind) {
  if (!IsDigits(goodsId) || goodsId.size() > kGoodsIdMaxDigits) return ReportFields::kBadGoodsId;
  if (catId.size() > kCatIdMaxBytes || kind.size() > kKindMaxBytes) return ReportFields::kTooLong;
  if (!IsStorableUtf8(catId) || !IsStorableUtf8(kind)) return ReportFields::kUnreadable;
  return ReportFields::kAcceptable;
}

std::string RateLimitKey(const std::string& clientAddress) {
  in6_addr address{};
  // IPv4-mapped addresses keep their full text: their first eight bytes are all zero, so cutting
  // them to a /64 would put every such client in one bucket.
  if (clientAddress.find(':') == std::string::npos ||
      inet_pton(AF_INET6, clientAddress.c_str(), &address) != 1 || IN6_IS_ADDR_V4MAPPED(&address)) {
    return clientAddress;
  }
  std::memset(address.s6_addr + 8, 0, 8);
  char text[INET6_ADDRSTRLEN];
  inet_ntop(AF_INET6, &address, text, sizeof text);
  return std::string(text) + "/64";
}

double ReportRateLimit::Refilled(const Bucket& bucket,
                                 std::chrono::steady_clock::time_point now) const {
  const double seconds = std::chrono::duration<double>(now - bucket.updated).count();
  const double capacity = static_cast<double>(perMinute_);
  // With a limit of 60, 0.5 tokens become 10.5 after ten seconds. A time earlier than the last
  // update adds nothing.
  return std::min(capacity, bucket.tokens + std::max(0.0, seconds) * capacity / 60.0);
}

void ReportRateLimit::Prune(std::chrono::steady_clock::time_point now) {
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    it = Refilled(it->second, now) >= static_cast<double>(perMinute_) ? buckets_.erase(it)
                                                                      : std::next(it);
  }
}

bool ReportRateLimit::Allow(const std::string& clientAddress,
                            std::chrono::steady_clock::time_point now) {
  if (perMinute_ == 0) return true;
  constexpr std::size_t kPruneAbove = 10000;
  std::lock_guard<std::mutex> lock(mutex_);
  // At most once a second, so that many clients cannot make every report walk the map.
  if (buckets_.size() > kPruneAbove && now - lastPrune_ >= std::chrono::seconds(1)) {
    Prune(now);
    lastPrune_ = now;
  }
  const auto [it, fresh] = buckets_.try_emplace(RateLimitKey(clientAddress));
  Bucket& bucket = it->second;
  bucket.tokens = fresh ? static_cast<double>(perMinute_) : Refilled(bucket, now);
  bucket.updated = now;
  // A refused call has already saved its refill and time, so part tokens add up across refusals
  // until one is whole.
  if (bucket.tokens < 1.0) return false;
  bucket.tokens -= 1.0;
  return true;
}

}  // namespace korvane::tools
