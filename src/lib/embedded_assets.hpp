// The front end compiled into the executable (generated at build time by embed_assets).
#pragma once

#include "shell/asset_table.hpp"

#include <span>
#include <string_view>

namespace vorlin::host {

const shell::AssetTable& embedded_assets();

// One content-security script source per built script module: 'sha256-<Base64 digest>'.
std::span<const std::string_view> script_hashes();

}  // namespace vorlin::host
