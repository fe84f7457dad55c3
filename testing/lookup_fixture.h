// A fake service, marketplace and user around FakeRuntime for the lookup, report and cascade
// tests: answers by address prefix, a rule set with fixed markers, scrambled tables, and a
// login window that a "user" closes on the next event.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/category_tables.h"
#include "engine/resolution_token.h"
#include "engine/rule_set.h"
#include "platform/fakes/fakes.h"
#include "text/text.h"

namespace korvane::testing {

// Markers of the sample pages: <cat>=ID</cat>, a second place <cat2>=ID</cat2>, and
// <name>:NAME</name>.
inline constexpr char16_t kCat1[] = u"<cat>", kCat2[] = u"=", kCatEnd[] = u"</cat>";
inline constexpr char16_t kName1[] = u"<name>", kName2[] = u":", kNameEnd[] = u"</name>";
inline constexpr char16_t kAlt1[] = u"<cat2>", kAlt2[] = u"=", kAltEnd[] = u"</cat2>";

inline const Text kApiClientId = u"0123456789abcdef0123456789abcdef";              // 32
inline const Text kApiClientSecret = u"fedcba9876543210fedcba9876543210fedc0042";  // 40

inline Text GoodsPage(const Text& catId, const Text& name) {
  return u"<html>" + Text(kCat1) + kCat2 + catId + kCatEnd + kName1 + kName2 + name + kNameEnd +
         u"</html>";
}

inline Text RuleSetReply() {
  std::vector<std::pair<int, Text>> slots = {
      {1, ScrambleCredential(kApiClientId) + ScrambleCredential(kApiClientSecret)},
      {5, kCat1},
      {6, kCat2},
      {7, kCatEnd},
      {8, kName1},
      {9, kName2},
      {10, kNameEnd},
      {11, kAlt1},
      {12, kAlt2},
      {13, kAltEnd},
      {14, u"http://help.test/"}};
  Text reply = u"vexlo#0#";
  for (const auto& [index, value] : slots) reply += value + u"#" + ToText(index) + u"#";
  return reply;
}

class LookupFixture {
 public:
  using Handler = std::function<fakes::FakeResponse(const Text& url)>;

  LookupFixture() {
    f.http.route = [this](const Text& url) {
      for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
        if (StartsWith(url, it->first)) return it->second(url);
      }
      auto it = pages.find(url);
      if (it != pages.end()) return fakes::FakeResponse{ToUtf8(it->second)};
      return fakes::FakeResponse{};
    };
    f.pump.onProcessEvents = [this] {
      if (!f.form4.open) return;
      // The user closes the login window: what the closing steps leave behind.
      const Text address = f.rt.session.loginAddress;
      f.http.log.emplace_back("login", address);
      auto page = loginPages.find(address);
      f.rt.session.capturedPageHtml = page != loginPages.end() ? page->second : loginCapture;
      if (!loginCookie.empty()) f.rt.session.loginCookie = loginCookie;
      f.rt.session.loginDone = true;
      f.form4.open = false;
    };
  }

  // Answers every address that begins with prefix; a later route wins over an earlier one.
  void Route(const Text& prefix, Handler handler) {
    routes_.emplace_back(prefix, std::move(handler));
  }
  void Route(const Text& prefix, const Text& body) {
    Route(prefix, [body](const Text&) { return fakes::FakeResponse{ToUtf8(body)}; });
  }

  Text ServiceA(const Text& path) const { return f.rt.settings.ServiceBaseA + path; }
  Text ServiceB(const Text& path) const { return f.rt.settings.ServiceBaseB + path; }

  void ServeRuleSet() { Route(ServiceA(u"vexlo/get_lm2.asp"), RuleSetReply()); }

  // One leaf under one parent: the path reads parentPath + "==>" + leaf.
  void ServeTables(const Text& catId, const Text& parentPath, const Text& leaf) {
    const Text parentId = u"77";
    const Text leafTable = u"#1*i1d" + ShiftScramble(u"^x", ScrambleMode::kScramble) + u"#" +
                           catId + u"*i" + parentId + u"d" +
                           ShiftScramble(u"^" + leaf, ScrambleMode::kScramble) + u"#";
    const Text parentTable =
        u"i" + parentId + u"d" + ShiftScramble(parentPath, ScrambleMode::kScramble) + u"i";
    Route(ServiceA(u"vexlo/vexlo_f1.txt"), parentTable);
    Route(ServiceA(u"vexlo/vexlo_f2.txt"), leafTable);
  }

  // Addresses of the plain and browser-identity requests, and the login-window sessions
  // ("login:" + address), in the order they happened.
  std::vector<Text> Trail() const {
    std::vector<Text> trail;
    for (const auto& [kind, url] : f.http.log) {
      if (kind == "send") trail.push_back(url);
      if (kind == "browser-send") trail.push_back(u"browser:" + url);
      if (kind == "login") trail.push_back(u"login:" + url);
    }
    return trail;
  }
  std::vector<Text> SentWithPrefix(const Text& prefix) const {
    std::vector<Text> sent;
    for (const Text& url : f.http.SentUrls()) {
      if (StartsWith(url, prefix)) sent.push_back(url);
    }
    return sent;
  }

  fakes::FakeRuntime f;
  Runtime& rt = f.rt;
  std::map<Text, Text> pages;  // marketplace pages by exact address
  // What the login window captures: the page kept for the handed-over address, else
  // loginCapture.
  std::map<Text, Text> loginPages;
  Text loginCapture, loginCookie;

 private:
  std::vector<std::pair<Text, Handler>> routes_;
};

}  // namespace korvane::testing
