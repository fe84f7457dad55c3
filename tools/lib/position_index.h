// Positions in a vector, found by a string key that the elements themselves hold: one slot
// per element and no node or key copy, for indexes over hundreds of thousands of records.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace korvane::tools {

class PositionIndex {
 public:
  // keyOf(position) gives the key of the element at position, as a string_view.
  template <class KeyOf>
  std::optional<std::uint32_t> Find(std::string_view key, const KeyOf& keyOf) const {
    if (slots_.empty()) return std::nullopt;
    const std::size_t hash = Hash(key);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask; slots_[slot].position != kEmpty;
         slot = (slot + 1) & mask) {
      // The tag spares a look at another element's key, which is rarely in the cache.
      if (slots_[slot].tag == Tag(hash) && keyOf(slots_[slot].position) == key) {
        return slots_[slot].position;
      }
    }
    return std::nullopt;
  }

  // Adds the element at position, whose key the index must not hold yet.
  template <class KeyOf>
  void Add(std::uint32_t position, const KeyOf& keyOf) {
    if (2 * (size_ + 1) > slots_.size()) {
      std::vector<Slot> old = std::move(slots_);
      slots_.assign(old.empty() ? 16 : 2 * old.size(), Slot{});
      for (const Slot& held : old) {
        if (held.position != kEmpty) Place(held.position, keyOf);
      }
    }
    Place(position, keyOf);
    ++size_;
  }

  // Room for count elements without growing.
  void Reserve(std::size_t count) {
    if (size_ == 0 && slots_.size() < 2 * count) {
      std::size_t capacity = 16;
      while (capacity < 2 * count) capacity *= 2;
      slots_.assign(capacity, Slot{});
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = UINT32_MAX;

  struct Slot {
    std::uint32_t position = kEmpty;
    std::uint32_t tag = 0;  // high bits of the key's hash; the low ones chose the slot
  };

  static std::size_t Hash(std::string_view key) { return std::hash<std::string_view>{}(key); }
  static std::uint32_t Tag(std::size_t hash) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >> 32);
  }

  template <class KeyOf>
  void Place(std::uint32_t position, const KeyOf& keyOf) {
    const std::size_t hash = Hash(keyOf(position));
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hash & mask;
    while (slots_[slot].position != kEmpty) slot = (slot + 1) & mask;
    slots_[slot] = {position, Tag(hash)};
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace korvane::tools
