// What the program knows for the run besides its settings and ports: who it is to the
// service, what the login window handed over and captured, and how the last lookup ended.
#pragma once

#include <optional>

#include "text/text.h"

namespace korvane {

// How the plain fetches to the two service bases went, counted over the run of the program.
// A command compares two readings to tell whether the service answered it at all.
struct ServiceContact {
  long asked = 0;     // requests that ended, answered or not (a cancelled one does not count)
  long answered = 0;  // of those, the ones that got any HTTP answer

  // Whether, since the reading before, the service was asked and never answered.
  [[nodiscard]] bool UnreachableSince(const ServiceContact& before) const {
    return asked > before.asked && answered == before.answered;
  }
};

// How one single lookup ended.
enum class LookupOutcome {
  kCategory,    // a category path (or the service's usable answer) is shown
  kNotFound,    // the failure captions were shown and the report ran
  kRefused,     // a validation message was shown; nothing else changed
  kNeedsLogin,  // no goods page came (a login or verification page): guidance shown
  kNoCatId,     // the goods page holds no numeric catID: guidance shown
  // no request to the service got any HTTP answer (or the start reached neither base and
  // this lookup did not either); nothing was looked up or reported
  kServiceUnreachable,
  kGoodsMissing,  // the marketplace answered 404 or 410 for the goods page
  // the goods page got no HTTP answer at all (refused, unresolved, timed out, broken off in
  // transport): no login window opened, nothing reported
  kMarketUnreachable,
  kCancelled,  // the seller stopped it (Esc, "取消", Ctrl-C): "已取消", nothing reported
};

// The lookup whose result the window shows, as the error report needs it.
struct ShownLookup {
  Text address;  // what was looked up, as typed
  LookupOutcome outcome = LookupOutcome::kRefused;
  // The lookup's own report of a category it did not find is running: it tells nothing.
  bool reporting = false;
};

struct Session {
  // The installation's client id, sent with every rule-set request; set by the startup.
  Text clientId;
  // Openings of the login window this run; automatic ones stop at 99, 100 means "no more".
  int loginOpenings = 1;
  // True from a closing of the login window until the next hand-over clears it.
  bool loginDone = false;
  // The address a fetch handed to the login window; the window opens on it.
  Text loginAddress;
  // The marketplace cookie the login window captured at its last closing.
  Text loginCookie;
  // The help page (rule-set slot 14 of the start probe); empty until the service answered.
  Text helpAddress;
  // The page text captured when the login window last closed.
  Text capturedPageHtml;

  // The order in which rule-set requests try the two service bases (settled at start).
  Text primaryBase;
  Text secondaryBase;
  // False from a start that reached neither service base until a profile arrives again.
  bool serviceReachable = true;
  ServiceContact serviceContact;

  // The last lookup that showed a result; none before the first.
  std::optional<ShownLookup> shownLookup;
};

}  // namespace korvane
