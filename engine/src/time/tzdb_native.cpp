// The time-zone database of a native build: the compiled tzdata of the system.
#ifndef __EMSCRIPTEN__

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>

#include "time/tzdb.hpp"
#include "time/tzif.hpp"

namespace vorlin {
namespace {

constexpr const char* kZoneInfoRoot = "/usr/share/zoneinfo";
// Real TZif files are a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::optional<std::string> readSmallFile(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxFileBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (static_cast<std::uintmax_t>(in.gcount()) != size) return std::nullopt;
  return bytes;
}

class ZoneInfoDatabase final : public TimeZoneDatabase {
 public:
  explicit ZoneInfoDatabase(std::filesystem::path root) : root_(std::move(root)) {}

  std::optional<std::string> findZone(std::string_view name) override {
    if (name.empty() || name.size() > kMaxZoneIdBytes) return std::nullopt;
    loadNames();
    auto it = names_.find(lowerAscii(name));
    // A name the index lists but whose file is missing or unreadable is no zone here.
    if (it == names_.end() || load(it->second) == nullptr) return std::nullopt;
    return it->second;
  }

  std::optional<int> utcOffsetSeconds(std::string_view zone, double ms) override {
    const TzifZone* z = load(zone);
    if (z == nullptr) return std::nullopt;
    if (!(ms >= -kMaxInstantMs)) ms = std::isnan(ms) ? 0 : -kMaxInstantMs;
    if (ms > kMaxInstantMs) ms = kMaxInstantMs;
    return z->offsetAt(static_cast<std::int64_t>(std::floor(ms / 1000)));
  }

 private:
  // The zone list: tzdata's own index (zones "Z name …" and links "L target alias"),
  // else a walk of the folder for files that are TZif.
  void loadNames() {
    if (namesLoaded_) return;
    namesLoaded_ = true;
    if (auto zi = readSmallFile(root_ / "tzdata.zi")) {
      std::string_view text = *zi;
      while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        if (line.size() < 3 || line[1] != ' ') continue;
        const char kind = line[0];
        line.remove_prefix(2);
        if (kind == 'L') {  // "L Target Alias": the alias is the second field
          const std::size_t sp = line.find(' ');
          if (sp == std::string_view::npos) continue;
          line.remove_prefix(sp + 1);
        } else if (kind != 'Z') {
          continue;
        }
        addName(line.substr(0, line.find(' ')));
      }
    }
    if (!names_.empty()) return;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      const std::string rel = it->path().lexically_relative(root_).generic_string();
      if (it->is_directory(ec)) {
        // posix/ and right/ repeat the tree; right/ counts leap seconds, which the
        // engine's instants do not.
        if (rel == "posix" || rel == "right") it.disable_recursion_pending();
        continue;
      }
      std::ifstream in(it->path(), std::ios::binary);
      char magic[4] = {};
      if (in.read(magic, 4) && std::string_view(magic, 4) == "TZif") addName(rel);
    }
  }

  void addName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find("..") != std::string_view::npos) return;
    names_.emplace(lowerAscii(name), std::string(name));
  }

  const TzifZone* load(std::string_view zone) {
    auto found = zones_.find(std::string(zone));
    if (found != zones_.end()) return found->second ? &*found->second : nullptr;
    // Only names of the list become paths, so no text from a sheet reaches the file system.
    loadNames();
    auto listed = names_.find(lowerAscii(zone));
    if (listed == names_.end() || listed->second != zone) return nullptr;
    std::optional<TzifZone> parsed;
    if (auto bytes = readSmallFile(root_ / std::string(zone))) parsed = parseTzif(*bytes);
    auto& slot = zones_[std::string(zone)];
    slot = std::move(parsed);
    return slot ? &*slot : nullptr;
  }

  std::filesystem::path root_;
  bool namesLoaded_ = false;
  std::unordered_map<std::string, std::string> names_;  // lower case → as spelled
  std::unordered_map<std::string, std::optional<TzifZone>> zones_;
};

}  // namespace

TimeZoneDatabase& systemTimeZoneDatabase() {
  static ZoneInfoDatabase db{kZoneInfoRoot};
  return db;
}

}  // namespace vorlin

#endif  // !__EMSCRIPTEN__
