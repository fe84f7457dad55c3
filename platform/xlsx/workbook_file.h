// The workbook's file on disk, apart from libxlsxwriter: made under a hidden name beside the
// name it will take, filled, pushed to the disk and only then moved into place in one step, so
// no reader ever finds a workbook that is empty or cut short under a workbook's name. POSIX
// calls off Windows; wide paths and the Windows calls on it. Every failure throws
// PlatformError with the system's reason; the caller names the file.
#pragma once

#include <filesystem>
#include <string_view>

namespace korvane {

// A new, empty file beside `final` named "." + its name + "." + six letters or digits (and
// hidden on Windows), which no reader takes for a workbook. Never an existing file.
std::filesystem::path CreateHiddenFileBeside(const std::filesystem::path& final);

// Replaces the content of an existing file with bytes.
void WriteWholeFile(const std::filesystem::path& file, std::string_view bytes);

// Returns once the file's content is on the disk: a power cut after the move must not leave
// an empty file under the workbook's name.
void FlushToDisk(const std::filesystem::path& file);

// Gives `from` the name `to` in one step (shown, no longer hidden). With replace false an
// existing `to` is kept, and the call returns false.
bool MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to,
                   bool replace);

}  // namespace korvane
