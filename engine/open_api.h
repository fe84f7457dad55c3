// Signing of open-platform requests: parameters sorted by name, joined as name + value,
// wrapped in the client secret and digested with Md5Hex.
//
// A parameter list is two "$"-joined texts, element i of the names belonging to element i of
// the values. Names hold neither "$" nor "^"; values hold no "$". A parameter with a blank
// value is left out of the signature and of the query.
#pragma once

#include "platform/open_api_values.h"
#include "text/text.h"

namespace korvane {

// "$" + the names sorted by code unit, "$"-joined, then "^", then "$" + the values in the
// same order. Empty for fewer than two names. Fails with FormatError for more than 21
// names or fewer values than names; values beyond the names are ignored.
Text SortApiParameters(const Text& names, const Text& values);

// Md5Hex of clientSecret + (name + value of every non-blank value, in the given order) +
// clientSecret. Fails with FormatError when there are fewer names than values.
Text ComputeApiSign(const OpenApiValues& api, const Text& names, const Text& values);

// "name=value&" for every non-blank value in sorted order, then "sign=" + the signature;
// empty for fewer than two names. Names and values are percent-encoded as UTF-8 except for
// the unreserved characters and "+", which the platform reads as the space that the
// signature digests; the signature covers the values as given. Fails with FormatError for
// fewer names than values and as SortApiParameters does.
Text BuildSignedQuery(const OpenApiValues& api, const Text& names, const Text& values);

}  // namespace korvane
