#include "report/report_category_error.h"

#include <optional>

#include "engine/fetch_rule_set.h"
#include "engine/goods_page.h"
#include "engine/text_fields.h"
#include "net/fetchers.h"
#include "platform/form_texts.h"
#include "report/clean_text.h"
#include "text/guarded.h"

namespace korvane {

namespace {

constexpr char16_t kBadAddress[] = u"输入的商品网址！";
constexpr char16_t kBusyCaption[] = u"正在提交......";
constexpr char16_t kBadGoodsId[] = u"输入的商品网址错误！";
constexpr char16_t kAccepted[] = u"提交成功";
constexpr char16_t kReportDone[] = u"提交网址成功！";
constexpr char16_t kReportFailed[] = u"没有提交成功，请再提交网址";
constexpr char16_t kRuleSetTail[] = u"&t=1243221";

// The page is read in the ANSI code page, and without a browser-identity fetch.
constexpr FetchStep kReportSteps[] = {
    {FetchStep::Fetcher::kAnsi},
    {FetchStep::Fetcher::kLoginWindow},
    {FetchStep::Fetcher::kAnsi},
    {FetchStep::Fetcher::kAnsi, FetchStep::Target::kResolved},
};

void Tell(Runtime& rt, const Text& message) {
  Guarded([&] { rt.form1.ShowMessage(message, MessageButtons::kOk); });
}

void EmptyAndFocusReportBox(Runtime& rt) {
  Guarded([&] { rt.form1.SetReportAddress(u""); });
  Guarded([&] { rt.form1.FocusReportAddress(); });
}

// Refuses a missing id, one that is no number and zero. The text itself is not changed, so "+5"
// passes and is sent as typed.
bool IsUsableGoodsId(const std::optional<Text>& goodsId) {
  if (!goodsId) return false;
  const std::optional<double> value = ParseNumber(*goodsId);
  return value.has_value() && *value != 0;
}

// silent: the lookup's own report, which tells nothing.
ReportOutcome Report(Runtime& rt, const CategoryReport& report, bool silent) {
  ReportOutcome outcome = ReportOutcome::kRefused;
  const Text& address = report.address;
  const bool noCategory = report.missingCategory;
  // The report box goes back to its placeholder after a report while a lookup's "not found"
  // is shown, so a report started afterwards takes the input box's address.
  const bool afterNotFound = rt.session.shownLookup.has_value() &&
                             rt.session.shownLookup->outcome == LookupOutcome::kNotFound;
  if (Mid(address, 2, 3) != u"ttp") {
    Tell(rt, kBadAddress);
    EmptyAndFocusReportBox(rt);
    return outcome;
  }

  if (silent) {
    EnterBusyState(rt.form1);
  } else {
    EnterBusyState(rt.form1, kBusyCaption);
  }
  ShowWaitStep(rt.form1, wait_steps::kSendingReport);

  std::optional<Text> goodsId;
  Guarded([&] { goodsId = GoodsIdFromUrl(address); });
  if (!IsUsableGoodsId(goodsId)) {
    if (!silent) Tell(rt, kBadGoodsId);
    EmptyAndFocusReportBox(rt);
  } else {
    const Text kind = noCategory ? u"1" : u"2";
    RuleSet rules;
    Guarded([&] { rules = FetchRuleSet(rt, kRuleSetTail, kRuleSetTail); });

    const Text page = FetchGoodsPage(rt, address, kReportSteps, rules[kPageMarkerSlot]).text;
    const Text catId =
        CutCatId(page, rules, [](const Text& cut) { return CleanText(cut).empty(); });
    const Text lmid = Trim(catId);

    // Both values come from typed input or a foreign page: encoded, neither can add or change
    // a parameter of the report. Digit strings go out unchanged.
    Text url = rt.settings.ServiceBaseA + u"vexlo/err_vexlo.asp?id=" + EncodeQueryValue(*goodsId) +
               u"&lmid=" + EncodeQueryValue(lmid) + u"&ws=s&f=" + kind;
    Text reply;
    Guarded([&] { reply = HttpGetText(rt, url, WaitMode::kNormal); });
    if (!Contains(reply, kAccepted)) {
      Guarded([&] { reply = HttpGetText(rt, url, WaitMode::kNormal); });
    }

    const bool accepted = Contains(reply, kAccepted);
    outcome = accepted ? ReportOutcome::kAccepted : ReportOutcome::kNotAccepted;
    if (!silent) Tell(rt, accepted ? kReportDone : kReportFailed);
  }

  // Empty, the box shows its hint again.
  if (afterNotFound) Guarded([&] { rt.form1.SetReportAddress(u""); });
  LeaveBusyState(rt.form1);
  return outcome;
}

}  // namespace

ReportOutcome ReportCategoryErrorWithResult(Runtime& rt) {
  const std::optional<ShownLookup>& shown = rt.session.shownLookup;
  CategoryReport report;
  Guarded([&] { report.missingCategory = rt.form1.ReportsMissingCategory(); });
  if (shown && shown->reporting) {
    report.address = shown->address;
    return Report(rt, report, true);
  }
  Text reportBox, input;
  Guarded([&] { reportBox = rt.form1.ReportAddress(); });
  Guarded([&] { input = rt.form1.InputText(); });
  // A box showing only its hint (empty, or still holding the hint's text) selects the lookup
  // input; anything the seller typed is the address.
  const bool untouched = reportBox.empty() || Contains(reportBox, form1_texts::kText1Placeholder);
  report.address = untouched ? input : reportBox;
  return Report(rt, report, false);
}

ReportOutcome ReportCategoryErrorWithResult(Runtime& rt, const CategoryReport& report) {
  return Report(rt, report, false);
}

void ReportCategoryError(Runtime& rt) { ReportCategoryErrorWithResult(rt); }

}  // namespace korvane
