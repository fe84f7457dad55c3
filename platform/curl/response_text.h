// How the browser-identity request turns a response body into text: by the charset that the
// Content-Type header names.
#pragma once

#include <string>
#include <string_view>

#include "text/text.h"

namespace korvane {

// The charset parameter of a Content-Type value, lower case, without quotes; empty when none.
std::string CharsetOf(std::string_view contentType);

// The body decoded by the charset of contentType: UTF-8 when none is named; GBK, GB2312 and
// GB18030 as GB18030; other names through iconv, UTF-8 if iconv does not know them. A leading
// UTF-8 byte-order mark is dropped from a UTF-8 body.
Text DecodeResponseBody(const std::string& body, std::string_view contentType);

}  // namespace korvane
