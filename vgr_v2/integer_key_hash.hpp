#pragma once
// Hashing of fixed-width integer keys for std::unordered_map/set, so that
// every table of the engine uses the standard containers with one hash.
#include <array>
#include <cstddef>
#include <cstdint>

namespace vgr_v2 {

// Not noexcept on purpose: the standard library then stores each entry's hash
// and compares it before the key, which keeps look-ups of absent keys (most
// of the seam matching's) cheap.
struct IntegerKeyHash {
  template <std::size_t K>
  std::size_t operator()(const std::array<std::int64_t, K>& key) const {
    std::uint64_t h = 0x243f6a8885a308d3ull;
    for (const std::int64_t k : key) {
      h = (h ^ static_cast<std::uint64_t>(k)) * 0x9e3779b97f4a7c15ull;
      h ^= h >> 29;
    }
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
  template <std::size_t K>
  std::size_t operator()(const std::array<std::uint64_t, K>& key) const {
    std::array<std::int64_t, K> as_signed{};
    for (std::size_t k = 0; k < K; ++k) as_signed[k] = static_cast<std::int64_t>(key[k]);
    return (*this)(as_signed);
  }
};

}  // namespace vgr_v2
