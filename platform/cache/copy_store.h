// The kept copies of the service's files on disk: one file per address, holding the address,
// its validators and the body as received. Writes go to a temporary name in the same folder
// and are renamed in, so a reader (this process or another) sees a whole old copy or a whole
// new one, never half of one.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "platform/codec.h"

namespace korvane {

struct StoredCopy {
  std::string address;
  std::string etag;
  std::string lastModified;
  std::string body;                                 // empty when only the validators were read
  std::chrono::system_clock::time_point confirmed;  // last written or answered "not modified"
  SharedBytes mapped;                               // the body read in place, from Map
};

// Every failure of the disk (a folder that cannot be made, a full disk, a file that vanished or
// is cut short) reads as "no copy" and writes as "not kept": the cache never fails a request.
class CopyStore {
 public:
  // Copies together above boundBytes lose the oldest first.
  CopyStore(std::filesystem::path folder, std::uint64_t boundBytes);

  const std::filesystem::path& Folder() const { return folder_; }

  // The kept copy of address without its body.
  std::optional<StoredCopy> Validators(const std::string& address) const;
  // The same with its body.
  std::optional<StoredCopy> Read(const std::string& address) const;
  // The same with its body mapped read-only from the file instead of read into memory. A copy
  // replaced or removed meanwhile leaves this one whole: only a rename ever replaces a copy.
  std::optional<StoredCopy> Map(const std::string& address) const;
  // Replaces the copy of address; false when it was not kept.
  bool Write(const std::string& address, const std::string& etag, const std::string& lastModified,
             const std::string& body);
  // Marks the copy as confirmed now by the service.
  void Confirm(const std::string& address);
  void Remove(const std::string& address);

  // A file of data derived from the copies (find's index), named name, kept beside them and
  // counted in the bound; written the same way, and only where copies are kept.
  SharedBytes MapBeside(const std::string& name) const;
  bool WriteBeside(const std::string& name, const std::string& bytes);

  // Removes every copy and file beside them; the number of files removed.
  static std::size_t Clear(const std::filesystem::path& folder);

 private:
  std::filesystem::path FileOf(const std::string& address) const;
  bool WriteWhole(const std::filesystem::path& target, const std::string& head,
                  const std::string& body);
  void KeepWithinBound(const std::filesystem::path& newest);

  std::filesystem::path folder_;
  std::uint64_t boundBytes_;
};

}  // namespace korvane
