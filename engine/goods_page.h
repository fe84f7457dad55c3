// A goods page and what it shows: the fetch cascade the commands share, and the cuts of catID
// and goods name by the rule set's markers.
#pragma once

#include <functional>
#include <span>

#include "engine/rule_set.h"
#include "platform/runtime.h"
#include "text/text.h"

namespace korvane {

// One way of trying for the goods page.
struct FetchStep {
  enum class Fetcher {
    kUtf8,  // HttpGetUtf8, normal wait
    kAnsi,  // HttpGetText, normal wait (the ANSI code page)
    // The browser-identity fetch with the captured cookie (Text12); with none captured (the
    // field truly empty), the login window.
    kBrowserWithCookieElseLoginWindow,
    kLoginWindow,  // FetchViaLoginWindow
  };
  enum class Target {
    kGiven,              // the address as given
    kResolved,           // where the hidden browser's navigation ends; no fetch if it fails
    kResolvedElseGiven,  // the same, falling back to the address as given
  };
  Fetcher fetcher;
  Target target = Target::kGiven;
};

// What a cascade ended with.
struct RetrievedPage {
  Text text;  // the last page text, valid or not
  // The marketplace answered 404 or 410 to a plain UTF-8 or browser-identity step: the goods
  // does not exist (any more), and the cascade stopped there, before any login window.
  bool goodsMissing = false;
};

// Runs the steps in order, each guarded on its own (a failing step keeps the earlier text),
// until the text holds pageMarker or the goods is missing; the first step always runs.
RetrievedPage FetchGoodsPage(Runtime& rt, const Text& address, std::span<const FetchStep> steps,
                             const Text& pageMarker);

// The single lookup's cascade, from the cheapest way to the most intrusive: plain UTF-8
// fetch; browser-identity fetch with the captured cookie or, with no cookie, the login
// window; the login window; the plain fetch again; the plain fetch of where the hidden
// browser's navigation ends.
RetrievedPage RetrieveGoodsPage(Runtime& rt, const Text& address, const RuleSet& rules);

// The catID at its first place on the page, or at its other place when the first gives a
// blank (by isBlank). Each cut is guarded on its own.
Text CutCatId(const Text& page, const RuleSet& rules,
              const std::function<bool(const Text&)>& isBlank = IsBlank);

// The goods name, its "\u" escapes decoded; a malformed escape keeps the name as cut.
Text CutGoodsName(const Text& page, const RuleSet& rules);

}  // namespace korvane
