// The hash and slot rule of the constant perfect-hash maps.
#include "config/perfect_hash_map.h"

namespace config {
namespace {

std::uint64_t mix64(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

}  // namespace

// FNV-1a over the key bytes, seeded with the hash key, then two finalizer rounds.
KeyHashes hash_key(std::string_view key, std::uint64_t hash_key) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ mix64(hash_key);
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  const std::uint64_t a = mix64(h);
  const std::uint64_t b = mix64(h + 0x9e3779b97f4a7c15ULL);
  return KeyHashes{static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(a),
                   static_cast<std::uint32_t>(b)};
}

std::size_t slot_index(const KeyHashes& hashes, std::span<const std::pair<std::uint32_t, std::uint32_t>> displacements,
                       std::size_t slot_count) {
  const auto& [d1, d2] = displacements[hashes.g % displacements.size()];
  const std::uint32_t index = d1 * hashes.f1 + d2 + hashes.f2;  // wraps in 32 bits
  return index % slot_count;
}

}  // namespace config
