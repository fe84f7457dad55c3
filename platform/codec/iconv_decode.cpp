#include "platform/codec/iconv_decode.h"

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

#include "text/error.h"

namespace korvane {
namespace {

// iconv_open reports failure with (iconv_t)-1, which only an integer-to-pointer cast can spell.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

static_assert(std::endian::native == std::endian::little,
              "UTF-16LE output is copied into the text as it stands");

void AppendUtf16Le(Text& out, const char* bytes, std::size_t count) {
  const std::size_t units = count / 2;
  const std::size_t at = out.size();
  out.resize(at + units);
  std::memcpy(out.data() + at, bytes, units * 2);
}

}  // namespace

IconvHandle::IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {
  if (cd_ == kNoConverter) {
    throw PlatformError(std::string("iconv cannot convert from ") + from + " to " + to + ": " +
                        std::strerror(errno));
  }
}

IconvHandle::~IconvHandle() { iconv_close(cd_); }

Text DecodeWithIconv(iconv_t cd, std::string_view bytes) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  Text out;
  out.reserve(bytes.size());
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char buffer[16384];
  while (inLeft > 0) {
    char* next = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t rc = iconv(cd, &in, &inLeft, &next, &outLeft);
    AppendUtf16Le(out, buffer, static_cast<std::size_t>(next - buffer));
    if (rc != kFailed || errno == E2BIG) continue;
    if (errno != EILSEQ && errno != EINVAL) {
      throw PlatformError(std::string("iconv failed: ") + std::strerror(errno));
    }
    // iconv stops in front of the sequence it cannot read (EINVAL: cut off at the end);
    // only its first byte is replaced, the next one starts afresh.
    out.push_back(u'\uFFFD');
    ++in;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* next = buffer;
  std::size_t outLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &next, &outLeft);
  AppendUtf16Le(out, buffer, static_cast<std::size_t>(next - buffer));
  return out;
}

}  // namespace korvane
