// Compiled allow/deny entries of the permission scopes: URL patterns (scheme, host, port and
// a path glob) and path globs ("**" for any number of folders, "*" within one name).
#pragma once

#include "config/app_config.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorlin::config {

struct UrlPattern {
  std::string scheme;
  bool hierarchical = false;
  std::string host_glob;              // hierarchical only; "*" wildcards
  std::optional<std::uint16_t> port;  // written port; none: see any_port
  bool any_port = false;              // a wildcard host without a port admits every port
  std::string path_glob;              // hierarchical: the path; opaque: the rest
};

struct PathSegment {
  enum Kind { literal, glob, any_folders } kind = literal;
  std::string text;
};

struct PathPattern {
  bool usable = true;  // false when it names a variable that has no value here
  std::vector<PathSegment> segments;
};

struct ScopePattern {
  std::string text;  // as written in the capability file
  std::variant<UrlPattern, PathPattern> pattern;
};

// '*' matches any run of characters (none included); everything else matches itself.
bool glob_match(std::string_view glob, std::string_view text);

Result<UrlPattern> compile_url_pattern(std::string_view text);
bool url_matches(const UrlPattern& pattern, const ParsedUrl& url);

Result<PathPattern> compile_path_pattern(std::string_view text, const PathVariables& variables);
// `canonical` as canonical_target gives it.
bool path_matches(const PathPattern& pattern, std::string_view canonical);

}  // namespace vorlin::config
