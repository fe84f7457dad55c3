#include "engine/goods_page.h"

#include "engine/resolve_url_via_browser.h"
#include "engine/text_fields.h"
#include "net/fetch_via_login_window.h"
#include "net/fetchers.h"
#include "platform/wait.h"
#include "text/guarded.h"

namespace korvane {
namespace {

constexpr FetchStep kLookupSteps[] = {
    {FetchStep::Fetcher::kUtf8},
    {FetchStep::Fetcher::kBrowserWithCookieElseLoginWindow},
    {FetchStep::Fetcher::kLoginWindow},
    {FetchStep::Fetcher::kUtf8},
    {FetchStep::Fetcher::kUtf8, FetchStep::Target::kResolved},
};

// The page's text replaced, its old storage given back: assigning an empty text would keep
// the old page's room, so a page of megabytes would stay while the next one arrives.
void Replace(Text& page, Text next) { page.swap(next); }

int Take(HttpReply reply, RetrievedPage& page) {
  // Goods pages keep their body whatever the status, but for the goods' own word.
  page.goodsMissing = reply.GoodsMissing();
  Replace(page.text, page.goodsMissing ? Text() : std::move(reply.text));
  return reply.status;
}

// What a login window captured has no status; it stands for an answer, since a person saw it.
constexpr int kWindowStatus = -1;

// The steps that wait within the call, with no plain fetch to poll.
HttpReply FetchAtOnce(Runtime& rt, FetchStep::Fetcher fetcher, const Text& address) {
  if (fetcher == FetchStep::Fetcher::kBrowserWithCookieElseLoginWindow) {
    // Only a truly empty field means "nothing captured"; blanks go to the browser fetch.
    if (rt.session.loginCookie.empty()) {
      return {FetchViaLoginWindow(rt, address), kWindowStatus};
    }
    return HttpGetAsBrowserReply(rt, address, address);
  }
  return {FetchViaLoginWindow(rt, address), kWindowStatus};
}

Text Cut(const Text& page, const RuleSet& rules, MarkerSlots slots) {
  return CutField(page, rules[slots.first], rules[slots.second], rules[slots.end]);
}

}  // namespace

PendingGoodsPage::PendingGoodsPage(Runtime& rt, Text address, std::span<const FetchStep> steps,
                                   Text pageMarker)
    : rt_(rt), address_(std::move(address)), steps_(steps), pageMarker_(std::move(pageMarker)) {
  Advance();
}

PendingGoodsPage::~PendingGoodsPage() = default;

bool PendingGoodsPage::InFlight() const { return utf8_ != nullptr || ansi_ != nullptr; }

bool PendingGoodsPage::Valid() const { return Contains(page_.text, pageMarker_); }

void PendingGoodsPage::Advance() {
  while (!InFlight() && !over_) {
    if (next_ >= steps_.size() || (next_ > 0 && (page_.goodsMissing || Valid()))) {
      over_ = true;
      break;
    }
    if (!page_.text.empty()) page_.sawOtherPage = true;
    const FetchStep& step = steps_[next_++];
    Text target = address_;
    if (step.target != FetchStep::Target::kGiven) {
      bool resolved = false;
      Guarded([&] {
        target = ResolveUrlViaBrowser(rt_, address_);
        resolved = true;
      });
      // Without a resolved address such a step fetches nothing.
      if (!resolved && step.target == FetchStep::Target::kResolved) continue;
    }
    // A request that cannot even start (a refused connection may show so) got no answer.
    switch (step.fetcher) {
      case FetchStep::Fetcher::kUtf8:
        if (!Guarded([&] {
              utf8_ = std::make_unique<PendingUtf8Fetch>(rt_, target, WaitMode::kNormal,
                                                         rt_.settings.MaxGoodsPageBytes);
              // Once a body arrives this step ends with a page of its own, so the earlier
              // page is no answer any more: two big pages are not held at once.
              utf8_->OnBodyBegun([this] { Replace(page_.text, Text()); });
            })) {
          StepEnded(false);
        }
        break;
      case FetchStep::Fetcher::kAnsi:
        if (!Guarded([&] {
              ansi_ = std::make_unique<PendingTextFetch>(rt_, target, WaitMode::kNormal,
                                                         PendingTextFetch::Form::kText,
                                                         rt_.settings.MaxGoodsPageBytes);
            })) {
          StepEnded(false);
        }
        break;
      case FetchStep::Fetcher::kBrowserWithCookieElseLoginWindow:
      case FetchStep::Fetcher::kLoginWindow: {
        int status = 0;
        Guarded([&] { status = Take(FetchAtOnce(rt_, step.fetcher, target), page_); });
        StepEnded(status != 0);
        break;
      }
    }
  }
}

void PendingGoodsPage::StepEnded(bool answered) {
  if (answered) {
    answered_ = true;
  } else if (!answered_ && !rt_.cancel.Requested()) {
    page_.unreachable = true;
    over_ = true;
  }
}

int PendingGoodsPage::TakeReply() {
  if (utf8_) return Take(utf8_->TakeReply(), page_);
  // A service text has no status of its own (an error page is no text): only whether an
  // answer came is told.
  Take({ansi_->Result()}, page_);
  return ansi_->Status();
}

bool PendingGoodsPage::Turn(int milliseconds) {
  if (!InFlight()) return false;
  // A fetch refused before it sent anything (an address without "http") tells nothing.
  const bool sent = utf8_ ? utf8_->Sent() : ansi_->Sent();
  bool ended = true;  // a fetch that fails while it runs is over, the page as it was
  int status = 0;
  Guarded([&] {
    ended = utf8_ ? utf8_->Poll(milliseconds) : ansi_->Poll(milliseconds);
    if (ended) status = TakeReply();
  });
  if (!ended) return false;
  utf8_.reset();
  ansi_.reset();
  if (sent) StepEnded(status != 0);
  Advance();
  return true;
}

bool PendingGoodsPage::Poll(int milliseconds) {
  while (InFlight()) {
    if (!Turn(milliseconds)) return false;
  }
  return true;
}

void PendingGoodsPage::Abort() {
  if (utf8_) Guarded([&] { utf8_->Abort(); });
  if (ansi_) Guarded([&] { ansi_->Abort(); });
  utf8_.reset();
  ansi_.reset();
  over_ = true;
}

RetrievedPage FetchGoodsPage(Runtime& rt, const Text& address, std::span<const FetchStep> steps,
                             const Text& pageMarker) {
  PendingGoodsPage pending(rt, address, steps, pageMarker);
  Await(rt, pending);
  return pending.TakePage();
}

RetrievedPage RetrieveGoodsPage(Runtime& rt, const Text& address, const RuleSet& rules) {
  return FetchGoodsPage(rt, address, kLookupSteps, rules[kPageMarkerSlot]);
}

Text CutCatId(const Text& page, const RuleSet& rules,
              const std::function<bool(const Text&)>& isBlank) {
  Text catId;
  Guarded([&] { catId = Cut(page, rules, kCatIdMarkers); });
  // A first cut that throws leaves catId empty, which leads here too under the default isBlank. If
  // this cut throws, the first result stands.
  Guarded([&] {
    if (isBlank(catId)) catId = Cut(page, rules, kCatIdFallbackMarkers);
  });
  return catId;
}

Text CutGoodsName(const Text& page, const RuleSet& rules) {
  Text name;
  Guarded([&] { name = Cut(page, rules, kNameMarkers); });
  // The assignment happens only after decoding succeeds, so a throw leaves the name as cut.
  Guarded([&] { name = UnescapeUnicode(name); });
  return name;
}

}  // namespace korvane
