#include "app/startup.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "app/client_id.h"
#include "engine/rule_set.h"
#include "korvane/version.h"
#include "net/fetchers.h"
#include "platform/form_texts.h"
#include "platform/shell.h"
#include "text/guarded.h"

namespace korvane {
namespace {

constexpr double kOwnVersion = kVersionNumber;
constexpr char16_t kCaptionPrefix[] = u"Korvanev";
constexpr char16_t kNewerVersionQuestion[] = u"已有最新版本,请下载更新";
constexpr int kCacheBusterBound = 100000;
// Standards mode of the browser engine ("IE11 edge" in the emulation value's terms).
constexpr std::uint32_t kBrowserEmulation = 11000;

constexpr char16_t kEmulationPath64[] =
    u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Internet Explorer\\MAIN\\"
    u"FeatureControl\\FEATURE_BROWSER_EMULATION\\Korvane.exe";
constexpr char16_t kEmulationPath[] =
    u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer\\MAIN\\"
    u"FeatureControl\\FEATURE_BROWSER_EMULATION\\Korvane.exe";

#ifdef _WIN32
constexpr char16_t kExecutableName[] = u"Korvane.exe";
#else
constexpr char16_t kExecutableName[] = u"Korvane";
#endif

Text CacheBuster(Runtime& rt) { return ToText(rt.random.NextBelow(kCacheBusterBound)); }

// One probe request; a fetch that fails counts as a silent base.
Text Probe(Runtime& rt, const Text& base) {
  Text reply;
  Guarded([&] {
    Text url = base + u"vexlo/get_lm2.asp?" + CacheBuster(rt);
    reply = HttpGetText(rt, url, WaitMode::kProbe);
  });
  return reply;
}

// The version file's number as "0.0" formatting shows it: one decimal, halves away from
// zero (2.55 is newer than 2.5). Anything that is not a number counts as our own version.
// The file is edited by hand and usually ends in a line break ("2.6\r\n"): line breaks and
// blanks around the number do not make it unreadable.
double PublishedVersion(const Text& reply) {
  constexpr TextView kAround = u" \t\r\n";
  const std::size_t first = reply.find_first_not_of(kAround);
  const Text number = first == Text::npos
                          ? Text()
                          : reply.substr(first, reply.find_last_not_of(kAround) - first + 1);
  const std::optional<double> value = ParseNumber(number);
  if (!value) return kOwnVersion;
  return std::round(*value * 10.0) / 10.0;
}

void CheckVersion(Runtime& rt) {
  Text reply;
  Guarded([&] {
    Text url = rt.session.primaryBase + u"vexlo/s_ver.txt?" + CacheBuster(rt);
    reply = HttpGetText(rt, url, WaitMode::kNormal);
  });
  if (PublishedVersion(reply) <= kOwnVersion) return;
  Guarded([&] {
    if (rt.form1.ShowMessage(kNewerVersionQuestion, MessageButtons::kOkCancel) ==
        MessageAnswer::kOk) {
      OpenInBrowser(rt.shell, rt.settings.ServiceBaseB + u"vexlo");
    }
  });
}

bool ReadsAsEmulationValue(Runtime& rt, const Text& path) {
  bool ok = false;
  Guarded([&] {
    ok = ParseNumber(rt.registry.RegRead(path)) == static_cast<double>(kBrowserEmulation);
  });
  return ok;
}

}  // namespace

StartupOutcome RunStartup(Runtime& rt) {
  rt.session.primaryBase = rt.settings.ServiceBaseA;
  rt.session.secondaryBase = rt.settings.ServiceBaseB;
  Text reply = Probe(rt, rt.settings.ServiceBaseA);
  if (!IsProfile(reply)) {
    reply = Probe(rt, rt.settings.ServiceBaseB);
    rt.session.primaryBase = rt.settings.ServiceBaseB;
    rt.session.secondaryBase = rt.settings.ServiceBaseA;
  }

  if (IsProfile(reply)) {
    Guarded([&] { rt.session.helpAddress = ParseRuleSet(reply)[kHelpAddressSlot]; });
    CheckVersion(rt);
  } else {
    // The window still opens; it says why lookups cannot work until the service answers.
    rt.session.serviceReachable = false;
    Guarded([&] { rt.form1.SetServiceNotice(form1_texts::kServiceUnreachable); });
  }

  Guarded([&] { rt.session.clientId = ClientId(rt.system); });
  Guarded([&] { rt.form1.SetWindowCaption(Text(kCaptionPrefix) + kVersionText); });
  LeaveBusyState(rt.form1);

  bool wow64 = false;
  Guarded([&] { wow64 = rt.system.IsWow64(); });
  const Text path = wow64 ? kEmulationPath64 : kEmulationPath;
  if (ReadsAsEmulationValue(rt, path)) return StartupOutcome::kShowWindow;

  // Restart only when the value now sticks: a new instance that found it missing again would
  // write and restart for ever.
  if (!Guarded([&] { rt.registry.RegWriteDword(path, kBrowserEmulation); })) {
    return StartupOutcome::kShowWindow;
  }
  if (!ReadsAsEmulationValue(rt, path)) return StartupOutcome::kShowWindow;
  // Without a new instance this one must not end.
  if (!Guarded([&] { rt.shell.StartProgram(rt.shell.ProgramFolder() + kExecutableName); })) {
    return StartupOutcome::kShowWindow;
  }
  Guarded([&] { rt.form1.Close(); });
  return StartupOutcome::kRestart;
}

}  // namespace korvane
