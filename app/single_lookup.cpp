#include "app/single_lookup.h"

#include <optional>

#include "engine/category_tables.h"
#include "engine/category_via_service.h"
#include "engine/fetch_category_tables.h"
#include "engine/fetch_rule_set.h"
#include "engine/goods_page.h"
#include "engine/text_fields.h"
#include "platform/form_texts.h"
#include "platform/history_record.h"
#include "report/report_category_error.h"
#include "suggest/suggest_source.h"
#include "text/guarded.h"

namespace korvane {

namespace {

constexpr char16_t kEnterAddress[] = u"输入拼多多商品网址！";
constexpr char16_t kBadAddress[] =
    u"输入的商品网址有误，网址是PC电脑端的拼多多商品网址，以http开头";
constexpr char16_t kOfferSuggestions[] = u"\n\n这像是商品标题：点“确定”按标题推荐类目";
constexpr char16_t kBusyCaption[] = u"正在查询..如果需要登录拼多多，输入后待网页完成后保存退出";
constexpr char16_t kGuidance[] = u"请软件右上角先登录拼多多，如果不能登录可以直接输入catID";
constexpr char16_t kNamePrefix[] = u"商品名：";
constexpr char16_t kCategoryPrefix[] = u"商品类目：";
// The first caption tells the report to run silently; the second (with its blank) no longer
// does, so a report the user starts afterwards shows its messages.
constexpr char16_t kNotFoundReporting[] = u"商品类目：没找到该商品类目";
constexpr char16_t kNotFoundAfter[] = u"商品类目：没找到该商品 类目";
constexpr char16_t kRuleSetTail[] = u"&t=192212121";
constexpr char16_t kGoodsMissing[] = u"该商品不存在或已下架";
// The share of one wait's poll that each of the rule set and the tables gets.
constexpr int kPollMilliseconds = 10;

bool IsUsableCategory(const Text& category) {
  return !IsBlank(category) && !Contains(category, u"error") && !Contains(category, u"没找");
}

// The catID line shows the id as it was used, without the blanks a typed one may carry.
Text CatIdCaption(const Text& catId) { return form1_texts::kLabel6Start + Trim(catId); }

void Reject(Runtime& rt, const Text& message) {
  Guarded([&] { rt.form1.ShowMessage(message, MessageButtons::kOk); });
  Guarded([&] { rt.form1.SetFocus("Text2"); });
}

// The refusal with the offer; true when the seller takes it.
bool OfferSuggestions(Runtime& rt, const Text& message) {
  MessageAnswer answer = MessageAnswer::kCancel;
  Guarded([&] { answer = rt.form1.ShowMessage(message, MessageButtons::kOkCancel); });
  Guarded([&] { rt.form1.SetFocus("Text2"); });
  return answer == MessageAnswer::kOk;
}

}  // namespace

LookupResult RunSingleLookupWithResult(Runtime& rt) {
  LookupResult result;
  Text input;
  Guarded([&] { input = rt.form1.GetText("Text2"); });
  if (Contains(input, u"请输入")) {
    Reject(rt, kEnterAddress);
    return result;
  }
  // "９２１２" typed in full-width mode is the catID 9212.
  const Text typedForm = TypedCatIdForm(input);
  const bool typedCatId = IsNumeric(typedForm);
  if (!typedCatId && Mid(input, 2, 3) != u"ttp") {
    if (input == form1_texts::kText2Start || !LooksLikeTitle(input)) {
      Reject(rt, kBadAddress);
    } else {
      result.suggestForTitle = OfferSuggestions(rt, Text(kBadAddress) + kOfferSuggestions);
    }
    return result;
  }

  EnterBusyState(rt.form1, kBusyCaption);
  const ServiceContact contactBefore = rt.serviceContact;

  // Fetched for a typed catID too: slot 1 carries the resolution service's credentials.
  RuleSet rules;
  std::optional<CategoryTables> earlyTables;
  ShowWaitStep(rt.form1, wait_steps::kConnecting);
  if (typedCatId && rt.ServiceReachable) {
    // A typed catID needs both tables whatever the rule set brings, so all three download at
    // once. Not for a service the program started without: the lookup may end at the rule set.
    PendingRuleSet pendingRules(rt, kRuleSetTail, kRuleSetTail);
    PendingCategoryTables pendingTables(rt);
    bool rulesOver = false, tablesOver = false;
    for (;;) {
      rulesOver = rulesOver || pendingRules.Poll(kPollMilliseconds / 2);
      tablesOver = tablesOver || pendingTables.Poll(kPollMilliseconds / 2);
      if (rulesOver && tablesOver) break;
      rt.pump.ProcessEvents();
    }
    rules = pendingRules.Take();
    earlyTables = pendingTables.Take();
  } else {
    Guarded([&] { rules = FetchRuleSet(rt, kRuleSetTail, kRuleSetTail); });
  }
  // Started without the service and still without it: no step after this could work, and a
  // "not found" would send the seller looking for a wrong catID.
  if (!rt.ServiceReachable) {
    result.outcome = LookupResult::Outcome::kServiceUnreachable;
    result.category = form1_texts::kServiceUnreachable;
    Guarded([&] { rt.form1.SetCaption("Label2", kNamePrefix); });
    Guarded([&] { rt.form1.SetCaption("Label6", CatIdCaption(typedCatId ? typedForm : Text())); });
    Guarded([&] { rt.form1.SetCaption("Label3", kCategoryPrefix + result.category); });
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
  if (page.goodsMissing) {
    // The marketplace says the goods is gone: there is no catID to look up.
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
  Guarded([&] { rt.form1.SetCaption("Label2", kNamePrefix + goodsName); });
  Guarded([&] { rt.form1.SetCaption("Label6", CatIdCaption(catId)); });
  if (page.goodsMissing) {
    result.outcome = Outcome::kGoodsMissing;
    result.category = kGoodsMissing;
  } else if (category != kGuidance && IsUsableCategory(category)) {
    result.outcome = Outcome::kCategory;
  } else if (rt.serviceContact.UnreachableSince(contactBefore)) {
    // Without the service nothing could be cut or looked up: neither "log in" nor "not
    // found" would be true, and a report could not go out either.
    result.outcome = Outcome::kServiceUnreachable;
    result.category = form1_texts::kServiceUnreachable;
  } else if (category == kGuidance) {
    result.outcome = Contains(page.text, rules[5]) ? Outcome::kNoCatId : Outcome::kNeedsLogin;
  } else {
    result.outcome = Outcome::kNotFound;
  }

  if (result.outcome == Outcome::kCategory) {
    RecordInHistory(rt, input, typedCatId ? Text() : GoodsIdFromUrl(input).value_or(Text()),
                    goodsName, catId, category);
  }
  if (result.outcome != Outcome::kNotFound) {
    Guarded([&] { rt.form1.SetCaption("Label3", kCategoryPrefix + result.category); });
  } else {
    Guarded([&] { rt.form1.SetCaption("Label3", kNotFoundReporting); });
    Guarded([&] { rt.form1.SetText("Text1", rt.form1.GetText("Text2")); });
    // A cancelled lookup found nothing because the user stopped it: nothing to report.
    if (!rt.cancel.Requested()) {
      ShowWaitStep(rt.form1, wait_steps::kSendingReport);
      Guarded([&] { ReportCategoryError(rt); });
    }
    Guarded([&] { rt.form1.SetCaption("Label3", kNotFoundAfter); });
  }

  LeaveBusyState(rt.form1);
  return result;
}

void RunSingleLookup(Runtime& rt) { RunSingleLookupWithResult(rt); }

}  // namespace korvane
