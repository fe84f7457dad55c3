/*
 * Lets a caller build a file under a hidden temporary name and then give it its final name, with
 * one implementation for Windows and one for POSIX. CreateHiddenFileBeside comes first, because
 * WriteWholeFile and FlushToDisk open only files that exist; MoveIntoPlace comes last. The
 * temporary file sits in the target's folder, so the move can be a plain rename. System failures
 * are thrown as PlatformError with the system's own text, and removing a leftover temporary file
 * is up to the caller.
 */
#include "platform/xlsx/workbook_file.h"

#ifdef _WIN32
#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <utility>

#include "platform/system/windows_api.h"
#include "text/text.h"
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#endif

#include "text/error.h"

namespace korvane {

#ifdef _WIN32
namespace {

// The system allocates the message, so it is copied into text before LocalFree. Trailing blanks
// and line breaks are cut, and a code without a message is reported by its number.
[[noreturn]] void FailWith(DWORD error) {
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  Text text = length > 0 ? Text(message, message + length) : Text();
  if (message != nullptr) LocalFree(message);
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' ')) {
    text.pop_back();
  }
  if (text.empty()) text = u"Windows error " + ToText(static_cast<long long>(error));
  throw PlatformError(ToUtf8(text));
}

[[noreturn]] void FailWithLastError() { FailWith(GetLastError()); }

class Handle {
 public:
  // Wraps the CreateFileW call directly, because the error code is read here and another API call
  // in between could overwrite it.
  explicit Handle(HANDLE handle) : handle_(handle) {
    if (handle_ == INVALID_HANDLE_VALUE) FailWithLastError();
  }
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  // Reports a failed close, which the destructor ignores. The member is emptied first, so the
  // destructor does not close the same handle again when this throws.
  void Close() {
    const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
    if (!CloseHandle(handle)) FailWithLastError();
  }

 private:
  HANDLE handle_;
};

}  // namespace

std::filesystem::path CreateHiddenFileBeside(const std::filesystem::path& final) {
  static constexpr wchar_t kLetters[] =
      L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::wstring stem =
      (final.parent_path() / (L"." + final.filename().native() + L".")).native();
  std::mt19937 random(std::random_device{}());
  // kLetters holds 62 characters and a terminating NUL, so its size is 63 and the last index drawn
  // is 61.
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kLetters) - 2);
  // CREATE_NEW is what keeps another file from being taken; the letters only make a clash
  // unlikely.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring name = stem;
    for (int i = 0; i < 6; ++i) name += kLetters[pick(random)];
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return std::filesystem::path(name);
    }
    const DWORD error = GetLastError();
    // Only a taken name is worth another try; other errors, such as a missing folder, end the loop
    // at once.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) FailWith(error);
  }
  throw PlatformError("no free temporary name");
}

void WriteWholeFile(const std::filesystem::path& file, std::string_view bytes) {
  Handle handle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count, so one call gets at most 1 GiB: 2.5 GiB go as 1, 1 and 0.5
    // when each call writes its full chunk.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
    DWORD written = 0;
    if (!WriteFile(handle.get(), bytes.data(), chunk, &written, nullptr)) FailWithLastError();
    bytes.remove_prefix(written);
  }
  handle.Close();
}

void FlushToDisk(const std::filesystem::path& file) {
  // FlushFileBuffers needs a handle with write access, though nothing is written here.
  Handle handle(CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!FlushFileBuffers(handle.get())) FailWithLastError();
  handle.Close();
}

bool MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to,
                   bool replace) {
  // The hidden attribute would go with the file to its new name.
  const DWORD attributes = GetFileAttributesW(from.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) FailWithLastError();
  const bool hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
  if (hidden && !SetFileAttributesW(from.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_HIDDEN})) {
    FailWithLastError();
  }
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (MoveFileExW(from.c_str(), to.c_str(), flags)) return true;
  // Taken before the hidden attribute is put back, since that call can overwrite the last error.
  const DWORD error = GetLastError();
  if (hidden) SetFileAttributesW(from.c_str(), attributes);
  // Without replace, a taken name is an answer and not a failure: the caller gets false and from
  // keeps its old name.
  if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) return false;
  FailWith(error);
}

#else
namespace {

[[noreturn]] void FailWithErrno() { throw PlatformError(std::strerror(errno)); }

}  // namespace

std::filesystem::path CreateHiddenFileBeside(const std::filesystem::path& final) {
  // For report.xlsx the pattern is .report.xlsx.XXXXXX; mkstemp creates the file and overwrites
  // the six X in place, so pattern then holds the real name.
  std::string pattern =
      (final.parent_path() / ("." + final.filename().native() + ".XXXXXX")).native();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) FailWithErrno();
  ::close(fd);
  return std::filesystem::path(pattern);
}

void WriteWholeFile(const std::filesystem::path& file, std::string_view bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) FailWithErrno();
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    // A signal that came before any byte was written is no failure, so the same bytes are tried
    // again.
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      // close can change errno, so the cause of the failed write is kept first.
      const int error = errno;
      ::close(fd);
      throw PlatformError(std::strerror(error));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::close(fd) != 0) FailWithErrno();
}

void FlushToDisk(const std::filesystem::path& file) {
  // fsync works on the file and not on one descriptor, so a fresh one also covers what
  // WriteWholeFile wrote and closed.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    throw PlatformError(std::strerror(error));
  }
  if (::close(fd) != 0) FailWithErrno();
}

bool MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to,
                   bool replace) {
  if (!replace) {
    // The kernel checks the name and renames in a single step, so no other file can take the name
    // in between.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
      return true;
    }
    if (errno == EEXIST) return false;
    // EINVAL and ENOSYS can mean that the flag or the call is not supported, so they go on to the
    // fallback; other errors end here.
    if (errno != EINVAL && errno != ENOSYS) FailWithErrno();
    // A file system without the flag: a name taken meanwhile is still not replaced.
    std::error_code error;
    if (std::filesystem::exists(to, error)) return false;
    if (error) throw PlatformError(error.message());
  }
  // With replace set, whoever opens the name finds either the old file or the new one, with no
  // moment in which it is missing.
  if (std::rename(from.c_str(), to.c_str()) != 0) FailWithErrno();
  return true;
}
#endif

}  // namespace korvane
