// The table of web assets compiled into the executable. The generator (tools/embed_assets)
// writes one entry per built front-end file, Brotli-compressed, and a perfect hash over the
// paths so a lookup is one hash, one comparison and no allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vorlin::shell {

struct EmbeddedAsset {
  std::string_view path;           // from the site root, with a leading "/"
  const std::uint8_t* compressed;  // Brotli stream
  std::size_t compressed_size;
  std::size_t size;  // bytes once decompressed
};

// 64-bit FNV-1a, seeded; the generator and the lookup must agree on it bit for bit.
constexpr std::uint64_t asset_hash(std::string_view key, std::uint64_t seed) {
  std::uint64_t h = 14695981039346656037ull ^ (seed * 0x9E3779B97F4A7C15ull);
  for (unsigned char c : key) {
    h ^= c;
    h *= 1099511628211ull;
  }
  h ^= h >> 29;
  return h;
}

struct AssetTable {
  std::span<const EmbeddedAsset> assets;
  std::span<const std::int32_t> slots;  // size is a power of two; -1 marks an empty slot
  std::uint64_t seed = 0;

  const EmbeddedAsset* find(std::string_view path) const {
    if (slots.empty()) return nullptr;
    const std::int32_t i = slots[asset_hash(path, seed) & (slots.size() - 1)];
    if (i < 0) return nullptr;
    const EmbeddedAsset& a = assets[static_cast<std::size_t>(i)];
    return a.path == path ? &a : nullptr;
  }
};

}  // namespace vorlin::shell
