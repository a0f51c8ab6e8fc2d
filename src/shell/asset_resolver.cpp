/*
 * Finds the embedded asset for a request path and returns it unpacked, with its content type and,
 * for HTML, the given policy. resolve_asset turns the path into a name through percent_decode,
 * which passes its bytes through utf8_lossy, and then tries four table keys in order. The first
 * entry that brotli_decompress can unpack answers, and content_type_for judges its bytes before
 * its name. Nothing is kept between calls.
 */
#include "shell/asset_resolver.hpp"

#include <brotli/decode.h>

#include <array>

namespace vorlin::shell {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// `head` must be given in lower case, because only the characters of `s` are lowered.
bool starts_with_nocase(std::string_view s, std::string_view head) {
  if (s.size() < head.size()) return false;
  for (std::size_t i = 0; i < head.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != head[i]) return false;
  }
  return true;
}

// Skips a byte order mark, then whitespace, and wants one of the opening tags as a whole word:
// "<head>" counts, "<header>" does not, because an "e" follows the tag.
bool looks_like_html(const std::vector<std::uint8_t>& bytes) {
  std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
  while (!s.empty() &&
         (s[0] == ' ' || s[0] == '\t' || s[0] == '\n' || s[0] == '\r' || s[0] == '\f'))
    s.remove_prefix(1);
  for (std::string_view tag : {"<!doctype html", "<html", "<head", "<body"}) {
    if (starts_with_nocase(s, tag)) {
      const std::size_t n = tag.size();
      if (s.size() == n || s[n] == '>' || s[n] == ' ' || s[n] == '\t' || s[n] == '\n' ||
          s[n] == '\r')
        return true;
    }
  }
  return false;
}

}  // namespace

std::string utf8_lossy(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    std::size_t len = 0;
    // The second byte has a narrower range after some lead bytes: E0 and F0 would otherwise admit
    // overlong forms, ED the surrogates, and F4 values above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
      len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    // A sequence broken off early is replaced as one unit, as far as it was well formed.
    std::size_t j = 1;
    // E2 82 41 stops at j = 2, so the two good bytes become one U+FFFD and 41 is read afresh as
    // "A". `j` starts at 1, so `i` moves on even when the second byte is already wrong.
    for (; j < len; ++j) {
      if (i + j >= n) break;
      const unsigned char b = s[i + j];
      const unsigned char l = j == 1 ? lo : 0x80, h = j == 1 ? hi : 0xBF;
      if (b < l || b > h) break;
    }
    if (j == len)
      out.append(in.substr(i, len));
    else
      out += "\xEF\xBF\xBD";
    i += j;
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int h = hex_value(text[i + 1]), l = hex_value(text[i + 2]);
      if (h >= 0 && l >= 0) {
        bytes.push_back(static_cast<char>(h * 16 + l));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  // Checked only once all bytes are decoded, because one character may span several escapes:
  // "%C3%A9" is a single letter.
  return utf8_lossy(bytes);
}

std::optional<std::vector<std::uint8_t>> brotli_decompress(const EmbeddedAsset& asset) {
  std::vector<std::uint8_t> out(asset.size);
  std::size_t size = out.size();
  // `size` goes in as the room in `out` and comes back as the bytes written. A stream that unpacks
  // to fewer bytes than the entry states is refused, like one that doesn't fit.
  if (BrotliDecoderDecompress(asset.compressed_size, asset.compressed, &size, out.data()) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      size != asset.size)
    return std::nullopt;
  return out;
}

std::string content_type_for(std::string_view name, const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() >= 4 && bytes[0] == 0 && bytes[1] == 'a' && bytes[2] == 's' && bytes[3] == 'm')
    return "application/wasm";
  if (looks_like_html(bytes)) return "text/html";
  if (ends_with(name, ".html")) return "text/html";
  if (ends_with(name, ".js")) return "text/javascript";
  if (ends_with(name, ".css")) return "text/css";
  return "text/html";
}

std::optional<ResolvedAsset> resolve_asset(const AssetTable& table, std::string_view path,
                                           const std::optional<std::string>& html_policy) {
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string name = percent_decode(path);
  if (name.empty())
    name = "index.html";
  else if (name.front() == '/')
    name.erase(0, 1);

  // For "/docs/" these are "/docs", "/docs.html", "/docs/index.html" and "/index.html". An unknown
  // path therefore gets the start page, and nullopt is left for a table where that fails too.
  const std::array<std::string, 4> candidates = {
      "/" + name, "/" + name + ".html", "/" + name + "/index.html", std::string("/index.html")};
  for (const std::string& key : candidates) {
    const EmbeddedAsset* asset = table.find(key);
    if (!asset) continue;
    auto bytes = brotli_decompress(*asset);
    if (!bytes) continue;  // a damaged entry counts as missing
    ResolvedAsset r;
    r.key = key;
    r.content_type = content_type_for(key, *bytes);
    if (r.content_type == "text/html" && html_policy) r.security_policy = html_policy;
    r.bytes = std::move(*bytes);
    return r;
  }
  return std::nullopt;
}

}  // namespace vorlin::shell
