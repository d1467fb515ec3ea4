// A constant perfect-hash map over build-time data: one hash, one slot compared.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

namespace config {

// The three 32-bit values a key hashes to under a hash key.
struct KeyHashes {
  std::uint32_t g;
  std::uint32_t f1;
  std::uint32_t f2;
};
KeyHashes hash_key(std::string_view key, std::uint64_t hash_key);

// Where a key lands: pair (d1, d2) = displacements[g % n], slot
// (d1 * f1 + d2 + f2) % slot count, in wrapping 32-bit arithmetic.
std::size_t slot_index(const KeyHashes& hashes, std::span<const std::pair<std::uint32_t, std::uint32_t>> displacements,
                       std::size_t slot_count);

template <class V>
struct PerfectHashMap {
  struct Slot {
    std::string_view key;
    V value;
  };
  std::span<const std::pair<std::uint32_t, std::uint32_t>> displacements;
  std::span<const Slot> slots;
  std::uint64_t hashKey = 0;

  const V* find(std::string_view key) const {
    if (displacements.empty() || slots.empty()) return nullptr;
    const Slot& slot = slots[slot_index(hash_key(key, hashKey), displacements, slots.size())];
    return slot.key == key ? &slot.value : nullptr;
  }
};

}  // namespace config
