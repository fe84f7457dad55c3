#include "platform/system/path_text.h"

namespace korvane {

#ifdef _WIN32
// wchar_t is a UTF-16 code unit on Windows, so the units are copied as they are: a converting
// accessor would throw on a name with a lone surrogate, which the file system allows.
Text PathText(const std::filesystem::path& path) {
  const std::wstring& native = path.native();
  return Text(native.begin(), native.end());
}

std::string PathUtf8(const std::filesystem::path& path) { return ToUtf8(PathText(path)); }

std::filesystem::path PathFromUtf8(std::string_view utf8) {
  const Text text = FromUtf8(utf8);
  return std::filesystem::path(std::wstring(text.begin(), text.end()));
}
#else
Text PathText(const std::filesystem::path& path) { return FromUtf8(path.native()); }

std::string PathUtf8(const std::filesystem::path& path) { return path.native(); }

std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::string(utf8));
}
#endif

}  // namespace korvane
