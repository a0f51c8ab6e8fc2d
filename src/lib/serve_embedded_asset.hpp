// Answers the app's URI scheme from the embedded asset table.
#pragma once

#include "shell/asset_table.hpp"
#include "shell/scheme.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vorlin::host {

// 200 with "Content-Type" (and "Content-Security-Policy" for HTML when a policy is
// configured) and the decompressed bytes; 404 with no headers and an empty body when the
// table cannot answer.
shell::SchemeResponse serve_embedded_asset(const shell::AssetTable& table, std::string_view path,
                                           const std::optional<std::string>& html_policy);

}  // namespace vorlin::host
