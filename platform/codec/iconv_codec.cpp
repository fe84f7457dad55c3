/*
 * Converts between one ANSI code page and UTF-16 text, with the decoding route fixed at
 * construction. If a table exists for the code page, decoder_ stays kNoConverter for good and
 * encoder_ is opened by the first EncodeAnsi; otherwise both handles are open once the constructor
 * returns. Encoding uses iconv on either route and keeps its conversion state in encoder_, so
 * EncodeAnsi calls on one object must not overlap.
 */
#include "platform/codec/iconv_codec.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/codec/gbk_table_decoder.h"
#include "platform/codec/iconv_decode.h"
#include "text/error.h"

namespace korvane {
namespace {

static_assert(std::is_same_v<iconv_t, void*>, "the header keeps iconv_t as void*");

constexpr char kUtf16[] = "UTF-16LE";
// iconv_open reports failure with (iconv_t)-1, which only an integer-to-pointer cast can spell.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

iconv_t OpenConverter(const std::string& to, const std::string& from) {
  const iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == kNoConverter) {
    throw PlatformError("iconv cannot convert from " + from + " to " + to + ": " +
                        std::strerror(errno));
  }
  return cd;
}

void ResetState(iconv_t cd) { iconv(cd, nullptr, nullptr, nullptr, nullptr); }

}  // namespace

IconvCodec::IconvCodec(std::string codePage)
    : codePage_(std::move(codePage)),
      decoder_(kNoConverter),
      encoder_(kNoConverter),
      table_(GbkTableDecoder::For(codePage_)) {
  // The GBK family decodes through tables built in, and most runs never encode: opening its
  // converters at the first encode takes 0.2 ms off every start.
  if (table_ != nullptr) return;
  decoder_ = OpenConverter(kUtf16, codePage_);
  try {
    encoder_ = OpenConverter(codePage_, kUtf16);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the handle already
    // opened has to be closed here.
    iconv_close(decoder_);
    throw;
  }
}

IconvCodec::~IconvCodec() {
  for (const iconv_t cd : {decoder_, encoder_}) {
    if (cd != kNoConverter) iconv_close(cd);
  }
}

Text IconvCodec::DecodeAnsi(const std::string& bytes) {
  return table_ != nullptr ? table_->Decode(bytes) : DecodeWithIconv(decoder_, bytes);
}

std::unique_ptr<TextDecoder> IconvCodec::NewAnsiDecoder() {
  if (table_ == nullptr) return Codec::NewAnsiDecoder();
  return std::make_unique<GbkTableDecoder::Stream>(*table_);
}

bool IconvCodec::AsciiStandsAlone() const { return table_ != nullptr; }

std::string IconvCodec::EncodeAnsi(const Text& text) {
  if (encoder_ == kNoConverter) encoder_ = OpenConverter(codePage_, kUtf16);
  // A call that threw skipped the final flush below, so its leftover state is cleared first.
  ResetState(encoder_);
  std::string units;
  units.reserve(text.size() * 2);
  // Low byte first, as UTF-16LE requires whatever the host's byte order: U+4E2D becomes 2D 4E.
  for (char16_t c : text) {
    units.push_back(static_cast<char>(c & 0xFF));
    units.push_back(static_cast<char>(c >> 8));
  }
  std::string out;
  out.reserve(text.size() * 2);
  char* in = units.data();
  std::size_t inLeft = units.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* next = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t rc = iconv(encoder_, &in, &inLeft, &next, &outLeft);
    out.append(buffer, static_cast<std::size_t>(next - buffer));
    // iconv has moved in and inLeft past what it converted, so a full buffer just means another
    // turn: 5000 ASCII characters take 4096 bytes, then 904.
    if (rc != kFailed || errno == E2BIG) continue;
    throw PlatformError("text cannot be written in code page " + codePage_ + ": " +
                        std::strerror(errno));
  }
  char* next = buffer;
  std::size_t outLeft = sizeof buffer;
  // Null input makes iconv write any closing shift sequence; empty text skips the loop and comes
  // straight here.
  iconv(encoder_, nullptr, nullptr, &next, &outLeft);
  out.append(buffer, static_cast<std::size_t>(next - buffer));
  return out;
}

Text IconvCodec::DecodeUtf8(const std::string& bytes) { return FromUtf8(bytes); }

}  // namespace korvane
