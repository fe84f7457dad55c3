/*
 * Picks the platform's converter at compile time; off Windows an empty name becomes GBK, on
 * Windows it is passed on unchanged.
 */
#include "platform/codec/make_codec.h"

#ifdef _WIN32
#include "platform/codec/windows_codec.h"
#else
#include "platform/codec/iconv_codec.h"
#endif

namespace korvane {

std::unique_ptr<Codec> MakeCodec(const std::string& codePage) {
#ifdef _WIN32
  return std::make_unique<WindowsCodec>(codePage);
#else
  return std::make_unique<IconvCodec>(codePage.empty() ? "GBK" : codePage);
#endif
}

}  // namespace korvane
