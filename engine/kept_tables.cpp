#include "engine/kept_tables.h"

#include <cstdio>
#include <utility>

namespace korvane {
namespace {

// The addresses FetchCategoryTables asks for.
constexpr char16_t kParentPath[] = u"vexlo/vexlo_f1.txt?t=12413221";
constexpr char16_t kLeafPath[] = u"vexlo/vexlo_f2.txt?t=12413221";

constexpr char16_t kOfflineBefore[] = u"离线：类目表来自 ";
constexpr char16_t kOfflineAfter[] = u" 的缓存";

bool Earlier(const LocalTime& a, const LocalTime& b) { return WholeSeconds(a) < WholeSeconds(b); }

}  // namespace

std::optional<KeptTables> KeptCategoryTables(Runtime& rt) {
  std::optional<KeptCopy> parent = rt.http.Kept(rt.settings.ServiceBaseA + kParentPath);
  std::optional<KeptCopy> leaf = rt.http.Kept(rt.settings.ServiceBaseA + kLeafPath);
  if (!parent || !leaf || leaf->body.empty()) return std::nullopt;
  KeptTables kept;
  kept.confirmed =
      Earlier(parent->confirmed, leaf->confirmed) ? parent->confirmed : leaf->confirmed;
  const auto held = [&](auto& body) {
    return rt.codec.AsciiStandsAlone() ? EncodedText(std::move(body), rt.codec)
                                       : EncodedText(rt.codec.DecodeAnsi(body));
  };
  if (!parent->body.empty()) kept.tables.parentTable = held(parent->body);
  kept.tables.leafTable = held(leaf->body);
  return kept;
}

Text OfflineNotice(const LocalTime& t) {
  char when[32];
  std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute);
  return kOfflineBefore + FromUtf8(when) + kOfflineAfter;
}

}  // namespace korvane
