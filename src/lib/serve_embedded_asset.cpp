/*
 * Turns a lookup in the embedded asset table into a scheme response, whose status depends only on
 * whether the resolver returns an asset. An empty path is looked up as "/".
 */
#include "lib/serve_embedded_asset.hpp"

#include "shell/asset_resolver.hpp"

namespace vorlin::host {

shell::SchemeResponse serve_embedded_asset(const shell::AssetTable& table, std::string_view path,
                                           const std::optional<std::string>& html_policy) {
  shell::SchemeResponse r;
  auto asset =
      shell::resolve_asset(table, path.empty() ? std::string_view("/") : path, html_policy);
  if (!asset) {
    r.status = 404;
    return r;
  }
  r.status = 200;
  r.headers.emplace_back("Content-Type", asset->content_type);
  if (asset->security_policy)
    r.headers.emplace_back("Content-Security-Policy", *asset->security_policy);
  r.body = std::move(asset->bytes);
  return r;
}

}  // namespace vorlin::host
