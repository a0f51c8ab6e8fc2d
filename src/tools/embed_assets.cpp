// Build step: turns the built front end (a folder) into a C++ source holding every file
// Brotli-compressed, a perfect hash over the paths, and the SHA-256 digest of each script
// module in the form a content-security policy takes ('sha256-<Base64>').
//
//   embed_assets <built front-end folder> <output .cpp> [C++ namespace]
//
// The namespace (default vorlin::host) receives embedded_assets() and script_hashes().
// The output is rewritten only when its text changes, so an unchanged front end does not
// relink the host.
#include "shell/asset_table.hpp"

#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string key;
  std::vector<unsigned char> bytes;
  std::vector<unsigned char> compressed;
};

std::vector<unsigned char> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<unsigned char> compress(const std::vector<unsigned char>& in) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(in.size()) + 16);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             in.size(), in.data(), &size, out.data()))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

std::string script_hash(const std::vector<unsigned char>& bytes) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, bytes.data(), static_cast<gssize>(bytes.size()));
  guint8 digest[32];
  gsize len = sizeof digest;
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, len);
  std::string r = std::string("'sha256-") + b64 + "'";
  g_free(b64);
  return r;
}

bool is_script_module(const std::string& key) {
  return key.size() > 3 && (key.ends_with(".js") || key.ends_with(".mjs"));
}

std::string cpp_string(const std::string& s) {
  std::string r = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      r += '\\';
      r += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char b[8];
      std::snprintf(b, sizeof b, "\\%03o", c);
      r += b;
    } else
      r += static_cast<char>(c);
  }
  return r + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: embed_assets <built front-end folder> <output .cpp> [namespace]\n";
    return 2;
  }
  const fs::path root = argv[1];
  const fs::path out_path = argv[2];
  const std::string ns = argc == 4 ? argv[3] : "vorlin::host";

  std::vector<Entry> entries;
  if (fs::is_directory(root)) {
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (!e.is_regular_file()) continue;
      const std::string rel = fs::relative(e.path(), root).generic_string();
      if (rel.empty() || rel.front() == '.') continue;  // build stamps and hidden files
      Entry entry;
      entry.key = "/" + rel;
      entry.bytes = read_file(e.path());
      entries.push_back(std::move(entry));
    }
  } else {
    std::cerr << "embed_assets: " << root << " does not exist; the asset table will be empty"
              << " (build the front end first: npx vite build)\n";
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.key < b.key; });

  // Compression at the highest quality is slow for a large bundle: an output made from
  // the same files (same paths and bytes) is kept as it is.
  std::string inputs_digest;
  {
    GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(sum, reinterpret_cast<const guchar*>(ns.data()),
                      static_cast<gssize>(ns.size()));
    for (const Entry& e : entries) {
      g_checksum_update(sum, reinterpret_cast<const guchar*>(e.key.c_str()),
                        static_cast<gssize>(e.key.size() + 1));
      const std::string size = std::to_string(e.bytes.size()) + ":";
      g_checksum_update(sum, reinterpret_cast<const guchar*>(size.data()),
                        static_cast<gssize>(size.size()));
      g_checksum_update(sum, e.bytes.data(), static_cast<gssize>(e.bytes.size()));
    }
    inputs_digest = g_checksum_get_string(sum);
    g_checksum_free(sum);
  }
  const std::string first_line = "// inputs " + inputs_digest;
  {
    std::ifstream old(out_path, std::ios::binary);
    std::string line;
    if (old && std::getline(old, line) && line == first_line) return 0;
  }
  for (Entry& e : entries) e.compressed = compress(e.bytes);

  // Perfect hash: the smallest seed under which every key gets a slot of its own in a
  // power-of-two table at least twice as large as the number of keys.
  std::size_t slot_count = 1;
  while (slot_count < entries.size() * 2) slot_count *= 2;
  std::vector<std::int32_t> slots;
  std::uint64_t seed = 0;
  for (;; ++seed) {
    slots.assign(slot_count, -1);
    bool ok = true;
    for (std::size_t i = 0; i < entries.size() && ok; ++i) {
      auto& slot = slots[vorlin::shell::asset_hash(entries[i].key, seed) & (slot_count - 1)];
      if (slot >= 0)
        ok = false;
      else
        slot = static_cast<std::int32_t>(i);
    }
    if (ok) break;
    if (seed > 1'000'000) {
      seed = 0;
      slot_count *= 2;
    }
  }

  std::ostringstream o;
  o << first_line << "\n// Generated by embed_assets from the built front end. Do not edit.\n"
    << "#include \"shell/asset_table.hpp\"\n\n"
    << "#include <array>\n#include <cstdint>\n#include <span>\n#include <string_view>\n\n"
    << "namespace {\n\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    o << "// " << entries[i].key << "\nconstexpr std::uint8_t kData" << i << "[] = {";
    const auto& c = entries[i].compressed;
    for (std::size_t j = 0; j < c.size(); ++j) {
      if (j % 24 == 0) o << "\n ";
      o << static_cast<unsigned>(c[j]) << ',';
    }
    o << "\n};\n";
  }
  o << "\nconstexpr std::array<vorlin::shell::EmbeddedAsset, " << entries.size()
    << "> kAssets = {{\n";
  for (std::size_t i = 0; i < entries.size(); ++i)
    o << "  {" << cpp_string(entries[i].key) << ", kData" << i << ", sizeof kData" << i << ", "
      << entries[i].bytes.size() << "},\n";
  o << "}};\n\nconstexpr std::array<std::int32_t, " << slots.size() << "> kSlots = {";
  for (std::size_t i = 0; i < slots.size(); ++i) o << (i % 16 == 0 ? "\n " : "") << slots[i] << ',';
  o << "\n};\n\n";
  std::vector<std::string> hashes;
  for (const Entry& e : entries)
    if (is_script_module(e.key)) hashes.push_back(script_hash(e.bytes));
  o << "constexpr std::array<std::string_view, " << hashes.size() << "> kScriptHashes = {";
  for (const auto& h : hashes) o << "\n  " << cpp_string(h) << ',';
  o << "\n};\n\n}  // namespace\n\nnamespace " << ns << " {\n\n"
    << "const vorlin::shell::AssetTable& embedded_assets();\n"
    << "std::span<const std::string_view> script_hashes();\n\n"
    << "const vorlin::shell::AssetTable& embedded_assets() {\n"
    << "    static const vorlin::shell::AssetTable table{kAssets, kSlots, " << seed << "ull};\n"
    << "    return table;\n}\n\n"
    << "std::span<const std::string_view> script_hashes() { return kScriptHashes; }\n\n"
    << "}  // namespace " << ns << "\n";

  const std::string text = o.str();
  {
    std::ifstream old(out_path, std::ios::binary);
    std::string current{std::istreambuf_iterator<char>(old), std::istreambuf_iterator<char>()};
    if (current == text) return 0;
  }
  fs::create_directories(out_path.parent_path());
  std::ofstream out(out_path, std::ios::binary);
  out << text;
  return out ? 0 : 1;
}
