/*
 * Turns parallel "$"-joined lists of names and values into a signed query. BuildSignedQuery sorts
 * the rows, signs the sorted lists, then encodes them, so the signature and the query run in the
 * same order. The sorted lists begin with "$", which splits into an empty first name and value;
 * the blank-value test skips that pair, and the other rows stay aligned.
 */
#include "engine/open_api.h"

#include <utility>
#include <vector>

#include "digest/md5_hex.h"
#include "text/error.h"

namespace korvane {
namespace {

constexpr std::size_t kMaxApiParameters = 21;

void RequireNamesForValues(const std::vector<Text>& names, const std::vector<Text>& values) {
  if (names.size() < values.size()) throw FormatError("fewer parameter names than values");
}

}  // namespace

Text SortApiParameters(const Text& names, const Text& values) {
  std::vector<Text> nameList = Split(names, u'$');
  std::vector<Text> valueList = Split(values, u'$');
  // This return precedes the checks below, so a single name gives an empty text even when its
  // value is missing.
  if (nameList.size() < 2) return {};
  if (nameList.size() > kMaxApiParameters) throw FormatError("more than 21 parameters");
  if (valueList.size() < nameList.size()) throw FormatError("fewer parameter values than names");

  // Surplus values are cut off so that each row has one name: "3$1$2$extra" for three names keeps
  // 3, 1 and 2.
  valueList.resize(nameList.size());
  // The signature was defined with this exchange order; it is not stable, so rows with
  // equal names come out in its order and in no other.
  for (std::size_t i = 0; i + 1 < nameList.size(); ++i) {
    for (std::size_t j = i + 1; j < nameList.size(); ++j) {
      // For b$b$a with 1$2$3, the first b is swapped with a, giving a, b, b with 3, 2, 1. Equal
      // names are not swapped, so 2 stays ahead of 1.
      if (nameList[i] > nameList[j]) {
        std::swap(nameList[i], nameList[j]);
        std::swap(valueList[i], valueList[j]);
      }
    }
  }
  Text out;
  for (const Text& name : nameList) out += u"$" + name;
  out += u"^";
  for (const Text& value : valueList) out += u"$" + value;
  return out;
}

Text ComputeApiSign(const OpenApiValues& api, const Text& names, const Text& values) {
  const std::vector<Text> nameList = Split(names, u'$');
  const std::vector<Text> valueList = Split(values, u'$');
  RequireNamesForValues(nameList, valueList);
  Text digestSource;
  for (std::size_t i = 0; i < valueList.size(); ++i) {
    // The name is skipped along with its blank value; other values are digested as given,
    // untrimmed.
    if (!IsBlank(valueList[i])) digestSource += nameList[i] + valueList[i];
  }
  return Md5Hex(api.clientSecret + digestSource + api.clientSecret);
}

Text BuildSignedQuery(const OpenApiValues& api, const Text& names, const Text& values) {
  // This must look at the unsorted lists, since sorting discards surplus values and would hide the
  // mismatch.
  RequireNamesForValues(Split(names, u'$'), Split(values, u'$'));
  const Text sorted = SortApiParameters(names, values);
  if (!Contains(sorted, u"^")) return {};
  // Names hold no "^", so the first one is the separator even when a value contains another.
  const Text sortedNames = *Before(sorted, u"^");
  const Text sortedValues = *After(sorted, u"^");
  const Text sign = ComputeApiSign(api, sortedNames, sortedValues);

  const std::vector<Text> nameList = Split(sortedNames, u'$');
  const std::vector<Text> valueList = Split(sortedValues, u'$');
  Text query;
  for (std::size_t i = 0; i < valueList.size(); ++i) {
    if (!IsBlank(valueList[i])) {
      query +=
          EncodeQueryValue(nameList[i], u"+") + u"=" + EncodeQueryValue(valueList[i], u"+") + u"&";
    }
  }
  // Each pair already ends in "&", and the hexadecimal digest needs no encoding.
  return query + u"sign=" + sign;
}

}  // namespace korvane
