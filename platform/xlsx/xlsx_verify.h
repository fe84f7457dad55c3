// Checks a written workbook file the way a reader would open it, before it takes its name.
#pragma once

#include <filesystem>

namespace korvane {

// Throws PlatformError with the reason unless the file is a whole zip package whose every part
// inflates to its recorded size and checksum, with the workbook's main parts present, not
// empty, and the worksheet complete.
void VerifyWorkbookFile(const std::filesystem::path& file);

}  // namespace korvane
