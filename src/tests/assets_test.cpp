// The generator's output (built from the fixture folders at build time) served through the
// resolver, as the URI scheme answers it.
#include "lib/serve_embedded_asset.hpp"
#include "shell/asset_resolver.hpp"

#include <gtest/gtest.h>

#include <string>

namespace fixture_site {
const vorlin::shell::AssetTable& embedded_assets();
std::span<const std::string_view> script_hashes();
}  // namespace fixture_site
namespace fixture_without_page {
const vorlin::shell::AssetTable& embedded_assets();
std::span<const std::string_view> script_hashes();
}  // namespace fixture_without_page

namespace {

using vorlin::host::serve_embedded_asset;

std::string header(const vorlin::shell::SchemeResponse& r, const std::string& name) {
  for (const auto& [k, v] : r.headers)
    if (k == name) return v;
  return "";
}

std::string body(const vorlin::shell::SchemeResponse& r) {
  return std::string(r.body.begin(), r.body.end());
}

struct ServeCase {
  const char* path;  // as WebKit hands it to the scheme handler (percent-encoded)
  const char* expect_key;
  const char* expect_type;
};

TEST(EmbeddedAssets, ServesByPathWithFallbacks) {
  const ServeCase cases[] = {
      {"/", "/index.html", "text/html"},            // vorlin://localhost/
      {"", "/index.html", "text/html"},             // vorlin://localhost (no path at all)
      {"/index.html", "/index.html", "text/html"},  // fragment never reaches the handler
      {"/index%2Ehtml", "/index.html", "text/html"},
      {"/assets/app.js", "/assets/app.js", "text/javascript"},
      {"/assets/app%2ejs", "/assets/app.js", "text/javascript"},
      {"/assets/style.css", "/assets/style.css", "text/css"},
      {"/assets/engine.wasm", "/assets/engine.wasm", "application/wasm"},
      {"/assets/notes.txt", "/assets/notes.txt", "text/html"},  // unknown extension
      {"/about", "/about.html", "text/html"},                   // name + ".html"
      {"/about/", "/about.html", "text/html"},                  // one trailing slash dropped
      {"/assets/", "/index.html", "text/html"},                 // bare folder
      {"/assets/missing.js", "/index.html", "text/html"},       // unknown name → the page
      {"/%ff%fe", "/index.html", "text/html"},                  // invalid UTF-8 after decoding
      {"//assets/app.js", "/index.html", "text/html"},          // only one leading slash is dropped
  };
  const auto& table = fixture_site::embedded_assets();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto resolved = vorlin::shell::resolve_asset(table, *c.path ? c.path : "/", std::nullopt);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->key, c.expect_key);
    auto r = serve_embedded_asset(table, c.path, std::nullopt);
    EXPECT_EQ(r.status, 200);
    ASSERT_EQ(r.headers.size(), 1u);  // no Content-Security-Policy without a configured policy
    EXPECT_EQ(header(r, "Content-Type"), c.expect_type);
  }
}

TEST(EmbeddedAssets, BodiesAreTheOriginalBytes) {
  const auto& table = fixture_site::embedded_assets();
  EXPECT_EQ(body(serve_embedded_asset(table, "/assets/app.js", std::nullopt)),
            "export const answer = 42;\n");
  EXPECT_EQ(body(serve_embedded_asset(table, "/assets/engine.wasm", std::nullopt)),
            std::string("\0asm\1\0\0\0", 8));
  EXPECT_NE(body(serve_embedded_asset(table, "/", std::nullopt)).find("fixture page"),
            std::string::npos);
}

TEST(EmbeddedAssets, PolicyOnlyOnHtml) {
  const auto& table = fixture_site::embedded_assets();
  const std::optional<std::string> policy = "default-src 'self'";
  EXPECT_EQ(header(serve_embedded_asset(table, "/", policy), "Content-Security-Policy"), *policy);
  EXPECT_EQ(
      header(serve_embedded_asset(table, "/assets/app.js", policy), "Content-Security-Policy"), "");
}

TEST(EmbeddedAssets, TableWithoutPageAnswers404Empty) {
  const auto& table = fixture_without_page::embedded_assets();
  for (const char* path : {"/", "", "/missing", "/assets/"}) {
    SCOPED_TRACE(path);
    auto r = serve_embedded_asset(table, path, std::nullopt);
    EXPECT_EQ(r.status, 404);
    EXPECT_TRUE(r.headers.empty());
    EXPECT_TRUE(r.body.empty());
  }
  EXPECT_EQ(serve_embedded_asset(table, "/assets/app.js", std::nullopt).status, 200);
  EXPECT_EQ(serve_embedded_asset(table, "/start", std::nullopt).status, 200);
}

TEST(EmbeddedAssets, OneEntryPerFileAndOneHashPerScriptModule) {
  const auto& table = fixture_site::embedded_assets();
  EXPECT_EQ(table.assets.size(), 6u);
  for (const auto& a : table.assets) {
    SCOPED_TRACE(std::string(a.path));
    EXPECT_EQ(table.find(a.path), &a);  // the perfect hash finds every key
    EXPECT_LT(a.compressed_size, a.size + 16);
  }
  EXPECT_EQ(table.find("/assets/app.jsx"), nullptr);
  ASSERT_EQ(fixture_site::script_hashes().size(), 1u);
  // sha256 of the fixture's bytes, Base64, quoted as a policy's script source.
  EXPECT_EQ(fixture_site::script_hashes()[0],
            "'sha256-ogmL2SsQv4uBbSS3VWsc6MSah50TBIkGXvEFHBfgQvY='");
  EXPECT_EQ(fixture_site::script_hashes()[0].size(), 53u);
  EXPECT_EQ(fixture_without_page::script_hashes()[0],
            "'sha256-lpCeHc6FylNP2IgfbINpqKh+Bt9aS/ge9Epy2xlbBwQ='");
}

TEST(PercentDecode, Cases) {
  const std::pair<const char*, const char*> cases[] = {
      {"index%2Ehtml", "index.html"},
      {"a%20b", "a b"},
      {"caf%C3%A9", "caf\xC3\xA9"},
      {"%zz", "%zz"},  // not an escape: kept
      {"%4", "%4"},    // cut short: kept
      {"100%", "100%"},
      {"%FF", "\xEF\xBF\xBD"},  // a lone invalid byte → U+FFFD
      {"%C3", "\xEF\xBF\xBD"},  // a sequence broken off → one U+FFFD
      {"%E2%82", "\xEF\xBF\xBD"},
      {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate code point
      {"x%2Fy", "x/y"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(vorlin::shell::percent_decode(in), out);
  }
}

}  // namespace
