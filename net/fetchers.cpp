#include "net/fetchers.h"

namespace korvane {

// Placeholders until the fetch logic is built.
Text HttpGetText(Runtime&, Text&, int) { return {}; }
Text HttpGetUtf8(Runtime&, const Text&, int) { return {}; }
Text BytesToText(const std::string&, const Text&) { return {}; }
Text HttpGetAsBrowser(Runtime&, const Text&, const Text&) { return {}; }

}  // namespace korvane
