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
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = Hash(key) & mask; slots_[slot] != kEmpty; slot = (slot + 1) & mask) {
      if (keyOf(slots_[slot]) == key) return slots_[slot];
    }
    return std::nullopt;
  }

  // Adds the element at position, whose key the index must not hold yet.
  template <class KeyOf>
  void Add(std::uint32_t position, const KeyOf& keyOf) {
    if (2 * (size_ + 1) > slots_.size()) {
      std::vector<std::uint32_t> old = std::move(slots_);
      slots_.assign(old.empty() ? 16 : 2 * old.size(), kEmpty);
      for (const std::uint32_t held : old) {
        if (held != kEmpty) Place(held, keyOf);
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
      slots_.assign(capacity, kEmpty);
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = UINT32_MAX;

  static std::size_t Hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

  template <class KeyOf>
  void Place(std::uint32_t position, const KeyOf& keyOf) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = Hash(keyOf(position)) & mask;
    while (slots_[slot] != kEmpty) slot = (slot + 1) & mask;
    slots_[slot] = position;
  }

  std::vector<std::uint32_t> slots_;
  std::size_t size_ = 0;
};

}  // namespace korvane::tools
