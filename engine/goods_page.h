// A goods page and what it shows: the fetch cascade the commands share, and the cuts of catID
// and goods name by the rule set's markers.
#pragma once

#include <functional>
#include <memory>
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
  // A step brought a page that was no goods page (a login or a check) and a later step ran.
  bool sawOtherPage = false;
  // Every step that ran got no HTTP answer at all (refused, unresolved, timed out, or broken
  // off in transport): the marketplace cannot be reached. The cascade stops at the first such
  // fetch, so no login window opens on a browser's error page. A cancel is never this.
  bool unreachable = false;
};

class PendingUtf8Fetch;
class PendingTextFetch;

// The cascade in steps: runs the steps in order, each guarded on its own (a failing step
// keeps the earlier text, unless the step's body had begun to arrive: then, like a transfer
// broken off, it leaves no text, so that two big pages are never held at once), until the
// text holds pageMarker or the goods is missing; the first
// step always runs. Plain fetches wait in steps, so several cascades can run side by side in
// one loop; the browser-identity fetch, the login window and the hidden browser run within
// the call that reaches them, one at a time.
class PendingGoodsPage {
 public:
  // Runs the steps up to the first plain fetch, which it sends; steps must outlive this.
  PendingGoodsPage(Runtime& rt, Text address, std::span<const FetchStep> steps, Text pageMarker);
  ~PendingGoodsPage();
  PendingGoodsPage(const PendingGoodsPage&) = delete;
  PendingGoodsPage& operator=(const PendingGoodsPage&) = delete;

  // Drives the cascade alone, going on from a fetch that ended to the next without handing
  // events over between them; true once it is over. What Await calls.
  bool Poll(int milliseconds);
  // Drives the fetch in flight once, blocking at most about milliseconds; when it ends, runs
  // the steps up to the next fetch, which waits for the next turn, so that cascades side by
  // side take turns in one loop. True when the fetch in flight ended.
  bool Turn(int milliseconds);
  // A plain fetch is in flight; otherwise the cascade is over.
  bool InFlight() const;
  bool Over() const { return over_; }
  // The page so far holds the page marker.
  bool Valid() const;
  const RetrievedPage& Page() const { return page_; }
  // The page handed over, for a caller that is done with the cascade: a page of megabytes is
  // not copied.
  RetrievedPage TakePage() { return std::move(page_); }
  // Ends a fetch in flight; the page keeps what came before it, if the fetch's body had not
  // begun to arrive.
  void Abort();

 private:
  void Advance();
  // The status of the reply taken into the page.
  int TakeReply();
  // A step that made a request (or opened a window) ended, with an HTTP answer or without.
  void StepEnded(bool answered);

  Runtime& rt_;
  Text address_;
  std::span<const FetchStep> steps_;
  Text pageMarker_;
  std::size_t next_ = 0;
  std::unique_ptr<PendingUtf8Fetch> utf8_;
  std::unique_ptr<PendingTextFetch> ansi_;
  RetrievedPage page_;
  bool answered_ = false;  // a step so far got an HTTP answer, or a person saw a window
  bool over_ = false;
};

// PendingGoodsPage awaited.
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
