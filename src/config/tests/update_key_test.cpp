// Update packages are installed only when their signature verifies against the configured
// key. Fixtures: a package signed by a test key (prehashed and legacy) and by another key.
#include "config/app_config.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vorlin::config {
namespace {

// A file that cannot be opened yields an empty string, because the stream's state is not checked.
// Binary mode keeps the bytes as they were signed, without line end translation.
std::string read(const std::string& name) {
  std::ifstream in(std::string(VORLIN_APPCONFIG_TEST_DATA) + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Packs three bytes into 24 bits and writes them as four characters. A shorter last group is
// padded: one leftover byte gives two characters and "==", two give three characters and "=".
std::string base64(std::string_view in) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < in.size(); i += 3) {
    unsigned n = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) n |= static_cast<unsigned char>(in[i + 1]) << 8;
    if (i + 2 < in.size()) n |= static_cast<unsigned char>(in[i + 2]);
    out += abc[n >> 18 & 63];
    out += abc[n >> 12 & 63];
    out += i + 1 < in.size() ? abc[n >> 6 & 63] : '=';
    out += i + 2 < in.size() ? abc[n & 63] : '=';
  }
  return out;
}

// Uses EXPECT rather than ASSERT because a fatal assertion needs a function that returns void. If
// the key file does not parse, the caller gets a default key and the test still counts as failed.
MinisignKey test_key() {
  auto key = minisign_key_from_file(read("test.pub"));
  EXPECT_TRUE(key);
  return key.value_or(MinisignKey{});
}

TEST(UpdateKey, PackagedKeyAndFileFormsAgree) {
  const std::string pub = read("test.pub");
  auto from_file = minisign_key_from_file(pub);
  // The setting holds the whole key file in base64, so the key line inside it ends up encoded
  // twice.
  auto from_setting = decode_minisign_pubkey(base64(pub));
  ASSERT_TRUE(from_file && from_setting);
  EXPECT_EQ(from_file->public_key, from_setting->public_key);
  EXPECT_EQ(from_file->key_id, from_setting->key_id);
  EXPECT_FALSE(decode_minisign_pubkey(""));
  // "RWQ=" decodes to the two bytes "Ed", so the algorithm tag is right and the length check is
  // what refuses it.
  EXPECT_FALSE(minisign_key_from_file("untrusted comment: x\nRWQ=\n"));
}

TEST(UpdateSignature, Cases) {
  const MinisignKey key = test_key();
  const std::string package = read("package.bin");
  std::string tampered = package;
  tampered[0] ^= 1;
  std::string other_comment = read("package.bin.minisig");
  // Both texts are 16 characters long, so the comment changes while its length stays the same. The
  // package and its own signature are untouched, which leaves the global signature as the check
  // that must fail. If the fixture lacked the searched text, replace would throw.
  other_comment.replace(other_comment.find("file:package.bin"), 16, "file:evil.bin!!!");

  struct Row {
    const char* name;
    std::string package;
    std::string signature;
    const char* error;  // nullptr: verifies
  };
  const Row rows[] = {
      {"prehashed", package, read("package.bin.minisig"), nullptr},
      {"prehashed as in the manifest", package, base64(read("package.bin.minisig")), nullptr},
      {"legacy", package, read("package.bin.legacy.minisig"), nullptr},
      {"tampered package", tampered, read("package.bin.minisig"),
       "the update package's signature does not verify"},
      {"tampered package, legacy", tampered, read("package.bin.legacy.minisig"),
       "the update package's signature does not verify"},
      {"another key", package, read("package.bin.other.minisig"),
       "the update package was signed with another key"},
      {"changed trusted comment", package, other_comment,
       "the update signature's trusted comment does not verify"},
      {"empty", package, "", "the update signature is not a minisign signature"},
      {"garbage", package, "untrusted comment: x\nnot base64\n",
       "the update signature is not a minisign signature"},
  };
  for (const Row& r : rows) {
    auto result = verify_update_signature(key, bytes(r.package), r.signature);
    if (!r.error) {
      EXPECT_TRUE(result) << r.name << ": " << result.error().text;
    } else {
      // Fatal, since the next line reads error(), which exists only on a failed result.
      ASSERT_FALSE(result) << r.name;
      EXPECT_EQ(result.error().text, r.error) << r.name;
    }
  }
  auto ok = verify_update_signature(key, bytes(package), read("package.bin.minisig"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->trusted_comment, "file:package.bin");
}

// The key ids are compared before any signature is computed, so the expected error is the one for
// another key and not the one for a bad signature.
TEST(UpdateSignature, TheTestPackageDoesNotVerifyAgainstTheReleaseKey) {
  auto ctx = app_context(HostInputs{});
  ASSERT_TRUE(ctx) << ctx.error().text;
  auto r = verify_update_signature((*ctx)->configuration.updater.key, bytes(read("package.bin")),
                                   read("package.bin.minisig"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "the update package was signed with another key");
}

}  // namespace
}  // namespace vorlin::config
