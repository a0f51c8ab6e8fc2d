// The packaged configuration files as the build step embeds them (see embed_config.cmake).
#pragma once

#include <cstddef>
#include <string_view>

namespace vorlin::config::detail {

enum class PackagedKind { conf, capability, catalogue };

struct PackagedEntry {
  PackagedKind kind;
  std::string_view name;  // relative to app-config/
  std::string_view text;
};

extern const PackagedEntry packaged_entries[];
extern const std::size_t packaged_entry_count;

}  // namespace vorlin::config::detail
