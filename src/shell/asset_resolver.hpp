// Turns a request path of the app's URI scheme into an embedded asset.
#pragma once

#include "shell/asset_table.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlin::shell {

struct ResolvedAsset {
  std::string key;  // the table entry that answered
  std::vector<std::uint8_t> bytes;
  std::string content_type;
  std::optional<std::string> security_policy;
};

// Percent-decodes `text`; a "%" not followed by two hexadecimal digits stays as it is.
// Decoded bytes that are not valid UTF-8 become U+FFFD, one per maximal invalid run prefix.
std::string percent_decode(std::string_view text);

// Replaces ill-formed UTF-8 sequences with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

std::optional<std::vector<std::uint8_t>> brotli_decompress(const EmbeddedAsset& asset);

// The content type: from the bytes where they show a known format, else from the name's
// extension, else "text/html".
std::string content_type_for(std::string_view name, const std::vector<std::uint8_t>& bytes);

// Looks the path up as the scheme serves it: one trailing "/" dropped, percent-decoded,
// empty meaning "index.html", then the name itself, name + ".html", name + "/index.html"
// and finally "index.html". `html_policy` is attached to HTML assets only.
std::optional<ResolvedAsset> resolve_asset(const AssetTable& table, std::string_view path,
                                           const std::optional<std::string>& html_policy);

}  // namespace vorlin::shell
