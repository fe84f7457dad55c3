/*
 * Hands out a file's content as bytes that live as long as their shared owner. Where mmap exists
 * they are a private read-only mapping, on Windows a string read in full. A file that cannot be
 * opened, or is empty, gives a SharedBytes without an owner.
 */
#include "platform/system/mapped_file.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korvane {

#ifndef _WIN32
SharedBytes MapReadOnly(const std::filesystem::path& file, bool populate) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat info {};
  // mmap refuses a length of zero, so an empty file leaves here together with the failures.
  if (fstat(fd, &info) != 0 || info.st_size <= 0) {
    close(fd);
    return {};
  }
  const auto length = static_cast<std::size_t>(info.st_size);
  void* at = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | (populate ? MAP_POPULATE : 0), fd, 0);
  // A mapping outlives its descriptor, so the descriptor can go at once, whether or not mmap
  // worked.
  close(fd);
  if (at == MAP_FAILED) return {};
  // munmap needs the length, which the pointer does not carry, so the deleter keeps a copy.
  std::shared_ptr<const void> owner(at, [length](const void* p) {
    munmap(const_cast<void*>(p), length);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  });
  return {std::move(owner), std::string_view(static_cast<const char*>(at), length)};
}
#else
// Read whole instead: a mapped file could not be renamed over while it is held.
SharedBytes MapReadOnly(const std::filesystem::path& file, bool populate) {
  (void)populate;
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  if (bytes.empty() || in.bad()) return {};
  return SharedBytes::Of(std::move(bytes));
}
#endif

}  // namespace korvane
