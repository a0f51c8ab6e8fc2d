/*
 * Parses a signature's four lines, matches the key id, then makes two Ed25519 checks: one over the
 * data or its digest, one over the signature plus the trusted comment. The comment is returned
 * only when both succeed.
 */
#include "shell/minisign.hpp"

#include <glib.h>
#include <sodium.h>

#include <cstring>
#include <vector>

namespace vorlin::shell {

namespace {

// GLib skips characters outside the alphabet instead of failing, so malformed text shows up as a
// wrong length, which the caller tests.
std::vector<std::uint8_t> base64_decode(std::string_view text) {
  std::string t(text);
  gsize size = 0;
  guchar* bytes = g_base64_decode(t.c_str(), &size);
  std::vector<std::uint8_t> r(bytes, bytes + size);
  g_free(bytes);
  return r;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

}  // namespace

Result<std::string> minisign_verify(const MinisignPublicKey& key, std::string_view signature,
                                    std::string_view data) {
  // sodium_init returns 1 when already initialised, so only a negative value is a failure.
  if (sodium_init() < 0) return Error{"the signature library cannot start"};
  std::string text(signature);
  // Text without the plain heading is taken as Base64 of the whole file and unwrapped once.
  if (text.rfind("untrusted comment:", 0) != 0) {
    const auto decoded = base64_decode(signature);
    text.assign(decoded.begin(), decoded.end());
  }
  // The lines are views into `text`, which must stay unchanged from here on.
  const auto lines = lines_of(text);
  if (lines.size() < 4 || lines[0].rfind("untrusted comment:", 0) != 0 ||
      lines[2].rfind("trusted comment: ", 0) != 0)
    return Error{"not a minisign signature"};
  const auto sig = base64_decode(lines[1]);
  const auto global = base64_decode(lines[3]);
  // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature, hence the offsets
  // 2 and 10 below.
  if (sig.size() != 74 || global.size() != crypto_sign_BYTES)
    return Error{"not a minisign signature"};
  const bool prehashed = sig[0] == 'E' && sig[1] == 'D';
  if (!prehashed && !(sig[0] == 'E' && sig[1] == 'd')) return Error{"unknown signature algorithm"};
  if (std::memcmp(sig.data() + 2, key.key_id.data(), 8) != 0)
    return Error{"the signature was made with another key"};

  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  int ok;
  if (prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, bytes, data.size(), nullptr, 0);
    ok = crypto_sign_verify_detached(sig.data() + 10, digest, sizeof digest, key.key.data());
  } else {
    ok = crypto_sign_verify_detached(sig.data() + 10, bytes, data.size(), key.key.data());
  }
  if (ok != 0) return Error{"the signature does not match the file"};

  const std::string_view trusted = lines[2].substr(std::strlen("trusted comment: "));
  // The second signature covers those 64 bytes followed by the comment without its prefix, which
  // ties the comment to this very signature.
  std::vector<unsigned char> signed_comment(sig.begin() + 10, sig.end());
  signed_comment.insert(signed_comment.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(global.data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0)
    return Error{"the signature's trusted comment does not match"};
  return std::string(trusted);
}

}  // namespace vorlin::shell
