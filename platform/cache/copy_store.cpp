#include "platform/cache/copy_store.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>
#include <vector>

#include "platform/system/mapped_file.h"

namespace korvane {
namespace fs = std::filesystem;
namespace {

constexpr char kMagic[] = "korvane-copy 1";
constexpr char kCopySuffix[] = ".copy";
constexpr char kTemporaryPrefix[] = ".part-";
// A temporary file this old belongs to a process that died while writing it.
constexpr auto kAbandoned = std::chrono::minutes(10);

// FNV-1a: file names only need to spread; the address inside the file settles a collision.
std::uint64_t Hash64(const std::string& text) {
  std::uint64_t h = 14695981039346656037ULL;
  for (const unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

std::string Hex(std::uint64_t value) {
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
  return digits;
}

// Unique among processes and threads writing into the same folder at once.
std::string TemporaryName() {
  static const std::uint64_t seed = [] {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }();
  static std::atomic<std::uint64_t> counter{0};
  return kTemporaryPrefix + Hex(seed) + Hex(counter.fetch_add(1));
}

bool HasLineBreak(const std::string& value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

std::chrono::system_clock::time_point ToSystem(fs::file_time_type t) {
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      t - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
}

// Reads size bytes into body, which is not zero-filled first where the library can help it:
// a kept table of megabytes is written into fresh memory once.
template <typename String>
bool ReadInto(std::istream& in, String& body, std::size_t size) {
  bool whole = false;
  const auto op = [&](char* data, std::size_t n) noexcept {
    try {
      whole = static_cast<bool>(in.read(data, static_cast<std::streamsize>(n)));
    } catch (...) {
      whole = false;
    }
    return whole ? n : std::size_t{0};
  };
  if constexpr (requires { body.resize_and_overwrite(size, op); }) {
    body.resize_and_overwrite(size, op);
  } else if constexpr (requires { body.__resize_and_overwrite(size, op); }) {
    body.__resize_and_overwrite(size, op);
  } else {
    body.resize(size);
    body.resize(op(body.data(), size));
  }
  return whole || size == 0;
}

// Reads the head of a copy file; with withBody, the body too, which must be whole.
std::optional<StoredCopy> ReadCopy(const fs::path& file, bool withBody) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string magic, size;
  StoredCopy copy;
  if (!std::getline(in, magic) || magic != kMagic || !std::getline(in, copy.address) ||
      !std::getline(in, copy.etag) || !std::getline(in, copy.lastModified) ||
      !std::getline(in, size)) {
    return std::nullopt;
  }
  std::uint64_t bytes = 0;
  try {
    bytes = std::stoull(size);
  } catch (...) {
    return std::nullopt;
  }
  const auto bodyAt = static_cast<std::uint64_t>(in.tellg());
  std::error_code ec;
  const std::uint64_t fileSize = fs::file_size(file, ec);
  // A copy cut short (a full disk) or grown is no copy.
  if (ec || fileSize != bodyAt + bytes) return std::nullopt;
  if (withBody && !ReadInto(in, copy.body, bytes)) return std::nullopt;
  const fs::file_time_type written = fs::last_write_time(file, ec);
  if (ec) return std::nullopt;
  copy.confirmed = ToSystem(written);
  return copy;
}

// The head lines of a copy and where its body starts, read from the mapped bytes.
std::optional<StoredCopy> ParseHead(std::string_view bytes, std::size_t& bodyAt) {
  StoredCopy copy;
  std::string magic, size;
  std::size_t at = 0;
  for (std::string* line : {&magic, &copy.address, &copy.etag, &copy.lastModified, &size}) {
    const std::size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) return std::nullopt;
    line->assign(bytes.substr(at, end - at));
    at = end + 1;
  }
  if (magic != kMagic || size.empty() ||
      size.find_first_not_of("0123456789") != std::string::npos || size.size() > 19) {
    return std::nullopt;
  }
  // A copy cut short (a full disk) or grown is no copy.
  if (std::stoull(size) != bytes.size() - at) return std::nullopt;
  bodyAt = at;
  return copy;
}

std::optional<StoredCopy> MapCopy(const fs::path& file) {
  // Populated up front: the lookup reads the tables through.
  SharedBytes mapped = MapReadOnly(file, true);
  if (!mapped.owner) return std::nullopt;
  std::size_t bodyAt = 0;
  std::optional<StoredCopy> copy = ParseHead(mapped.bytes, bodyAt);
  if (!copy) return std::nullopt;
  copy->mapped = {std::move(mapped.owner), mapped.bytes.substr(bodyAt)};
  std::error_code ec;
  const fs::file_time_type written = fs::last_write_time(file, ec);
  if (ec) return std::nullopt;
  copy->confirmed = ToSystem(written);
  return copy;
}

}  // namespace

CopyStore::CopyStore(fs::path folder, std::uint64_t boundBytes)
    : folder_(std::move(folder)), boundBytes_(boundBytes) {}

fs::path CopyStore::FileOf(const std::string& address) const {
  return folder_ / (Hex(Hash64(address)) + kCopySuffix);
}

std::optional<StoredCopy> CopyStore::Validators(const std::string& address) const {
  std::optional<StoredCopy> copy = ReadCopy(FileOf(address), false);
  if (!copy || copy->address != address) return std::nullopt;
  return copy;
}

std::optional<StoredCopy> CopyStore::Read(const std::string& address) const {
  std::optional<StoredCopy> copy = ReadCopy(FileOf(address), true);
  if (!copy || copy->address != address) return std::nullopt;
  return copy;
}

std::optional<StoredCopy> CopyStore::Map(const std::string& address) const {
  std::optional<StoredCopy> copy = MapCopy(FileOf(address));
  if (!copy || copy->address != address) return std::nullopt;
  return copy;
}

bool CopyStore::Write(const std::string& address, const std::string& etag,
                      const std::string& lastModified, const std::string& body) {
  if (HasLineBreak(address) || HasLineBreak(etag) || HasLineBreak(lastModified)) return false;
  const std::string head = std::string(kMagic) + "\n" + address + "\n" + etag + "\n" +
                           lastModified + "\n" + std::to_string(body.size()) + "\n";
  const fs::path file = FileOf(address);
  if (!WriteWhole(file, head, body)) return false;
  KeepWithinBound(file);
  return true;
}

void CopyStore::Confirm(const std::string& address) {
  std::error_code ec;
  fs::last_write_time(FileOf(address), fs::file_time_type::clock::now(), ec);
}

void CopyStore::Remove(const std::string& address) {
  std::error_code ec;
  if (Validators(address)) fs::remove(FileOf(address), ec);
}

SharedBytes CopyStore::MapBeside(const std::string& name) const {
  // Not populated up front: a search reads only part of what lies there.
  return MapReadOnly(folder_ / name, false);
}

bool CopyStore::WriteBeside(const std::string& name, const std::string& bytes) {
  // Beside the copies only: where none is kept (a service without validators), nothing else
  // is written either.
  bool anyCopy = false;
  std::error_code ec;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end && !anyCopy;
       it.increment(ec)) {
    anyCopy = it->path().extension() == kCopySuffix;
  }
  if (!anyCopy) return false;
  const fs::path file = folder_ / name;
  if (!WriteWhole(file, {}, bytes)) return false;
  KeepWithinBound(file);
  return true;
}

bool CopyStore::WriteWhole(const fs::path& target, const std::string& head,
                           const std::string& body) {
  if (head.size() + body.size() > boundBytes_) return false;
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) return false;
  // What the service hands out is the seller's business alone, like the rest of the data
  // folder.
  fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace, ec);
  const fs::path temporary = folder_ / TemporaryName();
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    out.close();
    if (!out) {
      fs::remove(temporary, ec);
      return false;
    }
  }
  fs::rename(temporary, target, ec);
  if (ec) {
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

void CopyStore::KeepWithinBound(const fs::path& newest) {
  struct Entry {
    fs::path path;
    std::uint64_t size;
    fs::file_time_type written;
  };
  std::vector<Entry> entries;
  std::uint64_t total = 0;
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entryError;
    if (!it->is_regular_file(entryError)) continue;
    const std::uint64_t size = it->file_size(entryError);
    const fs::file_time_type written = it->last_write_time(entryError);
    if (entryError) continue;
    if (it->path().filename().string().rfind(kTemporaryPrefix, 0) == 0) {
      if (now - written > kAbandoned) fs::remove(it->path(), entryError);
      continue;
    }
    total += size;
    entries.push_back({it->path(), size, written});
  }
  if (total <= boundBytes_) return;
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.written < b.written; });
  for (const Entry& entry : entries) {
    if (total <= boundBytes_) break;
    if (entry.path == newest) continue;
    std::error_code removeError;
    // Another process may have removed it first; its bytes are gone all the same.
    fs::remove(entry.path, removeError);
    total -= entry.size;
  }
}

std::size_t CopyStore::Clear(const fs::path& folder) {
  std::size_t removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entryError;
    if (it->is_regular_file(entryError) && fs::remove(it->path(), entryError)) ++removed;
  }
  return removed;
}

}  // namespace korvane
