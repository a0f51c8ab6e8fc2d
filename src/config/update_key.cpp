// The update service's key and the check of a downloaded package against it, in minisign's
// formats (libsodium does the cryptography).
#include "config/app_config.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace vorlin::config {
namespace {

// Strict decoder: the length must be a multiple of four, and blanks or line breaks inside the text
// make it fail. Empty input succeeds with an empty string, so callers have to check the decoded
// size or content themselves.
std::optional<std::string> base64_decode(std::string_view in) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (in.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < in.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = in[i + k];
      // Padding is accepted in the last two places of the final group. Once one "=" has been
      // counted, the next branch refuses any other character, so "QQ=Q" fails.
      if (c == '=' && i + 4 == in.size() && k >= 2) {
        v[k] = 0;
        ++pad;
      } else if (pad || (v[k] = value(c)) < 0) {
        return std::nullopt;
      }
    }
    // Four 6-bit values form 24 bits, read back as up to three bytes. For "RWQ=" the values are
    // 17, 22, 16 and a padded 0, which give 0x45 and 0x64; the third byte is dropped because pad
    // is 1.
    const unsigned n =
        (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | unsigned(v[3]);
    out += static_cast<char>(n >> 16);
    if (pad < 2) out += static_cast<char>((n >> 8) & 0xff);
    if (pad < 1) out += static_cast<char>(n & 0xff);
  }
  return out;
}

// The file's lines without their line ends.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  // The returned views point into the text, so it must outlive them. A final line without a line
  // end is kept, and a line end at the very end adds no empty line.
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    pos = nl + 1;
  }
  return out;
}

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

namespace failure {
constexpr const char* not_minisign = "the update signature is not a minisign signature";
constexpr const char* other_key = "the update package was signed with another key";
constexpr const char* bad_signature = "the update package's signature does not verify";
constexpr const char* bad_comment = "the update signature's trusted comment does not verify";
}  // namespace failure

}  // namespace

// Expects an untrusted comment line followed by a base64 line of 42 bytes: the tag "Ed", 8 bytes
// of key id and 32 bytes of public key. The size is tested first, so the tag reads and the copies
// below stay within the data.
std::optional<MinisignKey> minisign_key_from_file(std::string_view file_text) {
  auto lines = lines_of(file_text);
  if (lines.size() < 2 || lines[0].substr(0, kUntrusted.size()) != kUntrusted) return std::nullopt;
  auto raw = base64_decode(lines[1]);
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') return std::nullopt;
  // Blank lines may follow the key, but any other text makes the whole file invalid.
  for (std::size_t i = 2; i < lines.size(); ++i)
    if (!lines[i].empty()) return std::nullopt;
  MinisignKey key;
  key.comment = std::string(lines[0].substr(kUntrusted.size()));
  std::copy(raw->begin() + 2, raw->begin() + 10, key.key_id.begin());
  std::copy(raw->begin() + 10, raw->end(), key.public_key.begin());
  return key;
}

// Undoes the outer base64 and hands the text to the file parser, which decodes the key line
// itself. An empty setting decodes to empty text and is then refused for having fewer than two
// lines.
std::optional<MinisignKey> decode_minisign_pubkey(std::string_view pubkey_base64) {
  auto file = base64_decode(pubkey_base64);
  if (!file) return std::nullopt;
  return minisign_key_from_file(*file);
}

// Checks run from format to key id, package signature and trusted comment, and the first failure
// decides the error. The comment is returned only after both signatures have verified.
Result<VerifiedSignature> verify_update_signature(const MinisignKey& key,
                                                  std::span<const std::uint8_t> package,
                                                  std::string_view signature) {
  // sodium_init returns 1 when the library is already set up, so repeated calls pass and only a
  // negative result is a failure.
  if (sodium_init() < 0) return Error{"libsodium could not be initialised"};
  // Declared outside the branch because signature, and later the views in lines, point into it
  // until the function returns.
  std::string decoded;
  if (signature.substr(0, kUntrusted.size()) != kUntrusted) {
    auto text = base64_decode(signature);
    if (!text) return Error{failure::not_minisign};
    decoded = std::move(*text);
    signature = decoded;
  }
  auto lines = lines_of(signature);
  if (lines.size() < 4 || lines[0].substr(0, kUntrusted.size()) != kUntrusted ||
      lines[2].substr(0, kTrusted.size()) != kTrusted)
    return Error{failure::not_minisign};
  // The signature line holds 74 bytes: a 2-byte tag, 8 bytes of key id and a 64-byte signature.
  // The global signature is a bare 64 bytes without tag or id.
  auto sig = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES)
    return Error{failure::not_minisign};
  // With "ED" the signature is over a 64-byte hash of the package, with "Ed" over the package
  // bytes themselves. Mixing the two up would make a valid signature fail.
  const bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
  const bool legacy = (*sig)[0] == 'E' && (*sig)[1] == 'd';
  if (!prehashed && !legacy) return Error{failure::not_minisign};
  if (std::memcmp(sig->data() + 2, key.key_id.data(), key.key_id.size()) != 0)
    return Error{failure::other_key};

  const auto* sig_bytes = reinterpret_cast<const unsigned char*>(sig->data() + 10);
  int bad;
  if (prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, package.data(), package.size(), nullptr, 0);
    bad = crypto_sign_verify_detached(sig_bytes, digest, sizeof digest, key.public_key.data());
  } else {
    bad = crypto_sign_verify_detached(sig_bytes, package.data(), package.size(),
                                      key.public_key.data());
  }
  if (bad) return Error{failure::bad_signature};

  // The global signature covers the signature and the trusted comment together.
  std::string_view comment = lines[2].substr(kTrusted.size());
  // The signed message is the 64 signature bytes without tag and key id, followed by the comment
  // without its "trusted comment: " prefix. Adding either part or changing the order would break
  // verification.
  std::string signed_comment(sig->data() + 10, crypto_sign_BYTES);
  signed_comment.append(comment);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                  signed_comment.size(), key.public_key.data()))
    return Error{failure::bad_comment};
  return VerifiedSignature{std::string(comment)};
}

}  // namespace vorlin::config
