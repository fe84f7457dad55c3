// How the browser-identity request turns a response body into text: by the charset that the
// Content-Type header names.
#pragma once

#include <string>
#include <string_view>

#include "platform/codec.h"
#include "text/text.h"

namespace korvane {

// The charset parameter of a Content-Type value, lower case, without quotes; empty when none.
std::string CharsetOf(std::string_view contentType);

// The body decoded by the charset of contentType: UTF-8 when none is named; GBK, GB2312 and
// GB18030 as GB18030; other names through the codec that codecs makes, UTF-8 if it knows no
// such code page. A leading UTF-8 byte-order mark is dropped from a UTF-8 body.
Text DecodeResponseBody(const std::string& body, std::string_view contentType,
                        const CodecFactory& codecs);

}  // namespace korvane
