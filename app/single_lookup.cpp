#include "app/single_lookup.h"

#include <optional>

#include "engine/category_tables.h"
#include "engine/category_via_service.h"
#include "engine/fetch_category_tables.h"
#include "engine/fetch_rule_set.h"
#include "engine/goods_page.h"
#include "engine/kept_tables.h"
#include "engine/text_fields.h"
#include "platform/form_texts.h"
#include "platform/history_record.h"
#include "platform/wait.h"
#include "report/report_category_error.h"
#include "suggest/suggest_source.h"
#include "text/guarded.h"

namespace korvane {

namespace {

constexpr char16_t kEnterAddress[] = u"输入拼多多商品网址！";
// Names both inputs a lookup takes.
constexpr char16_t kBadAddress[] = u"输入有误：请粘贴以http开头的拼多多商品网址，或输入数字catID";
constexpr char16_t kOfferSuggestions[] = u"\n\n这像是商品标题：点“确定”按标题推荐类目";
constexpr char16_t kBusyCaption[] = u"正在查询..如果需要登录拼多多，输入后待网页完成后保存退出";
constexpr char16_t kGuidance[] = u"请软件右上角先登录拼多多，如果不能登录可以直接输入catID";
// The category line while the lookup reports what it did not find, and after.
constexpr char16_t kNotFoundReporting[] = u"没找到该商品类目";
constexpr char16_t kNotFoundAfter[] = u"没找到该商品 类目";
constexpr char16_t kRuleSetTail[] = u"&t=192212121";
constexpr char16_t kGoodsMissing[] = u"该商品不存在或已下架";
constexpr char16_t kMarketUnreachable[] = u"无法连接拼多多，请检查网络后重试";

bool IsUsableCategory(const Text& category) {
  return !IsBlank(category) && !Contains(category, u"error") && !Contains(category, u"没找");
}

// The last lookup's answer goes first, so it is never read as the answer to the refused input.
void Reject(Runtime& rt, const Text& message) {
  Guarded([&] { rt.form1.ShowResult({}); });
  rt.session.shownLookup.reset();
  Guarded([&] { rt.form1.ShowMessage(message, MessageButtons::kOk); });
  Guarded([&] { rt.form1.FocusInput(); });
}

// The catID line shows the id as it was used, without the blanks a typed one may carry.
void Show(Runtime& rt, const Text& goodsName, const Text& category, const Text& catId,
          ShownResult::Kind kind) {
  Guarded([&] { rt.form1.ShowResult({goodsName, category, Trim(catId), kind}); });
}

// A typed catID found in the kept tables when the service cannot be reached at all: the path,
// then where it came from.
bool AnswerFromKeptTables(Runtime& rt, const Text& input, const Text& catId, LookupResult& result) {
  std::optional<KeptTables> kept;
  Guarded([&] { kept = KeptCategoryTables(rt); });
  std::optional<TableLookup> found;
  if (kept) {
    Guarded([&] {
      found = LookupCategoryInTables(catId, kept->tables.leafTable, kept->tables.parentTable);
    });
  }
  if (!found || found->kind != TableLookup::Kind::kPath || !IsUsableCategory(found->path)) {
    return false;
  }
  result = {LookupResult::Outcome::kCategory, Text(), found->path, true};
  Show(rt, u"", found->path + u"  " + OfflineNotice(kept->confirmed), catId,
       ShownResult::Kind::kCategory);
  rt.session.shownLookup = ShownLookup{input, result.outcome};
  LeaveBusyState(rt.form1);
  return true;
}

// The refusal with the offer; true when the seller takes it.
bool OfferSuggestions(Runtime& rt, const Text& message) {
  Guarded([&] { rt.form1.ShowResult({}); });
  rt.session.shownLookup.reset();
  MessageAnswer answer = MessageAnswer::kCancel;
  Guarded([&] { answer = rt.form1.ShowMessage(message, MessageButtons::kOkCancel); });
  Guarded([&] { rt.form1.FocusInput(); });
  return answer == MessageAnswer::kOk;
}

}  // namespace

LookupResult RunSingleLookupWithResult(Runtime& rt) {
  Text input;
  Guarded([&] { input = rt.form1.InputText(); });
  return RunSingleLookupWithResult(rt, input);
}

LookupResult RunSingleLookupWithResult(Runtime& rt, const Text& input) {
  LookupResult result;
  if (Contains(input, u"请输入")) {
    Reject(rt, kEnterAddress);
    return result;
  }
  // "９２１２" typed in full-width mode is the catID 9212; "-5" or "1.5" is no catID at all.
  const Text typedForm = TypedCatIdForm(input);
  const bool typedCatId = IsDigitString(typedForm);
  if (!typedCatId && Mid(input, 2, 3) != u"ttp") {
    if (input == form1_texts::kText2Placeholder || !LooksLikeTitle(input)) {
      Reject(rt, kBadAddress);
    } else {
      result.suggestForTitle = OfferSuggestions(rt, Text(kBadAddress) + kOfferSuggestions);
    }
    return result;
  }

  EnterBusyState(rt.form1, kBusyCaption);
  const ServiceContact contactBefore = rt.session.serviceContact;

  // Fetched for a typed catID too: slot 1 carries the resolution service's credentials.
  RuleSet rules;
  bool rulesCame = false;
  std::optional<CategoryTables> earlyTables;
  ShowWaitStep(rt.form1, wait_steps::kConnecting);
  if (typedCatId && rt.session.serviceReachable) {
    // A typed catID needs both tables whatever the rule set brings, so all three download at
    // once. Not for a service the program started without: the lookup may end at the rule set.
    PendingRuleSet pendingRules(rt, kRuleSetTail, kRuleSetTail);
    PendingCategoryTables pendingTables(rt);
    Await(rt, pendingRules, pendingTables);
    rulesCame = pendingRules.Came();
    rules = pendingRules.Take();
    earlyTables = pendingTables.Take();
  } else {
    Guarded([&] { rules = FetchRuleSet(rt, kRuleSetTail, kRuleSetTail, &rulesCame); });
  }
  // Started without the service and still without it: no step after this could work, and a
  // "not found" would send the seller looking for a wrong catID.
  if (!rt.session.serviceReachable) {
    if (typedCatId && AnswerFromKeptTables(rt, input, typedForm, result)) return result;
    result.outcome = LookupResult::Outcome::kServiceUnreachable;
    result.category = form1_texts::kServiceUnreachable;
    Show(rt, u"", result.category, typedCatId ? typedForm : Text(), ShownResult::Kind::kMessage);
    rt.session.shownLookup = ShownLookup{input, result.outcome};
    LeaveBusyState(rt.form1);
    return result;
  }

  Text catId, goodsName;
  RetrievedPage page;
  if (typedCatId) {
    catId = typedForm;
  } else {
    ShowWaitStep(rt.form1, wait_steps::kOpeningPage);
    Guarded([&] { page = RetrieveGoodsPage(rt, input, rules); });
    catId = CutCatId(page.text, rules);
    goodsName = CutGoodsName(page.text, rules);
  }

  Text category;
  if (page.goodsMissing || page.unreachable) {
    // The marketplace says the goods is gone, or says nothing: there is no catID to look up.
  } else if (!IsNumeric(catId)) {
    category = kGuidance;
  } else {
    CategoryTables tables;
    ShowWaitStep(rt.form1, wait_steps::kDownloadingTables);
    if (earlyTables) {
      tables = std::move(*earlyTables);
    } else {
      Guarded([&] { tables = FetchCategoryTables(rt); });
    }
    if (typedCatId && tables.leafTable.empty() &&
        rt.session.serviceContact.UnreachableSince(contactBefore) &&
        AnswerFromKeptTables(rt, input, catId, result)) {
      return result;
    }
    std::optional<TableLookup> found;
    Guarded([&] { found = LookupCategoryInTables(catId, tables.leafTable, tables.parentTable); });
    if (found && found->kind == TableLookup::Kind::kPath) {
      category = found->path;
    } else if (found && found->kind == TableLookup::Kind::kNotFound) {
      ShowWaitStep(rt.form1, wait_steps::kAskingService);
      Guarded([&] { category = ResolveCategoryViaService(rt, catId, rules); });
    }
  }

  using Outcome = LookupResult::Outcome;
  result.goodsName = goodsName;
  result.category = category;
  if (page.goodsMissing) {
    result.outcome = Outcome::kGoodsMissing;
    result.category = kGoodsMissing;
  } else if (category != kGuidance && IsUsableCategory(category)) {
    result.outcome = Outcome::kCategory;
  } else if (rt.session.serviceContact.UnreachableSince(contactBefore) ||
             (!rulesCame && !rt.cancel.Requested())) {
    // Without the service nothing could be cut or looked up: neither "log in" nor "not
    // found" would be true, and a report could not go out either. Error pages from both
    // bases are no rule set either.
    result.outcome = Outcome::kServiceUnreachable;
    result.category = form1_texts::kServiceUnreachable;
  } else if (page.unreachable) {
    result.outcome = Outcome::kMarketUnreachable;
    result.category = kMarketUnreachable;
  } else if (category == kGuidance) {
    result.outcome = Contains(page.text, rules[5]) ? Outcome::kNoCatId : Outcome::kNeedsLogin;
  } else {
    result.outcome = Outcome::kNotFound;
  }

  if (result.outcome == Outcome::kCategory) {
    RecordInHistory(rt, input, typedCatId ? Text() : GoodsIdFromUrl(input).value_or(Text()),
                    goodsName, catId, category);
  }
  // Stopped by the seller: whatever the steps left behind is no answer.
  if (rt.cancel.Requested() && result.outcome != Outcome::kCategory) {
    result.outcome = Outcome::kCancelled;
    result.category = form1_texts::kCancelled;
  }

  // The report is about a goods address: a typed catID nothing knows has nothing to report.
  if (result.outcome == Outcome::kNotFound && typedCatId) {
    Show(rt, goodsName, kNotFoundAfter, catId, ShownResult::Kind::kMessage);
    rt.session.shownLookup = ShownLookup{input, result.outcome};
  } else if (result.outcome != Outcome::kNotFound) {
    const auto kind = result.outcome == Outcome::kCategory ? ShownResult::Kind::kCategory
                                                           : ShownResult::Kind::kMessage;
    Show(rt, goodsName, result.category, catId, kind);
    rt.session.shownLookup = ShownLookup{input, result.outcome};
  } else {
    Show(rt, goodsName, kNotFoundReporting, catId, ShownResult::Kind::kMessage);
    rt.session.shownLookup = ShownLookup{input, result.outcome, true};
    // The report box shows what the report sends.
    Guarded([&] { rt.form1.SetReportAddress(input); });
    ShowWaitStep(rt.form1, wait_steps::kSendingReport);
    Guarded([&] { ReportCategoryError(rt); });
    rt.session.shownLookup->reporting = false;
    Show(rt, goodsName, kNotFoundAfter, catId, ShownResult::Kind::kMessage);
  }

  LeaveBusyState(rt.form1);
  return result;
}

void RunSingleLookup(Runtime& rt) { RunSingleLookupWithResult(rt); }

}  // namespace korvane
