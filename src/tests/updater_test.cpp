// The self-update service's pieces that need no network: signature check, manifest,
// version order and the file replacement.
#include "shell/updater.hpp"
#include "shell/minisign.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace vorlin::shell;

std::string read(const std::string& name) {
  std::ifstream in(std::string(VORLIN_FIXTURES) + "/minisign/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The key line of a minisign .pub file: "Ed", key id, Ed25519 key.
MinisignPublicKey key_from(const std::string& pub) {
  // Takes the text between the first and second line breaks. In "untrusted\nABC\n" they are at 9
  // and 13, so 13 - 9 - 1 = 3 characters are taken from position 10.
  const std::string line =
      pub.substr(pub.find('\n') + 1, pub.find('\n', pub.find('\n') + 1) - pub.find('\n') - 1);
  gsize size = 0;
  guchar* bytes = g_base64_decode(line.c_str(), &size);
  MinisignPublicKey k;
  // 2 bytes of algorithm, 8 of key id and 32 of key make 42.
  EXPECT_EQ(size, 42u);
  // Bytes 0 and 1 are the "Ed" mark and are skipped; the id is in bytes 2 to 9 and the key in 10
  // to 41.
  std::copy(bytes + 2, bytes + 10, k.key_id.begin());
  std::copy(bytes + 10, bytes + 42, k.key.begin());
  g_free(bytes);
  return k;
}

// The length is passed on, so zero bytes in the input are encoded too. GLib allocates the result,
// which must go back through g_free.
std::string base64(const std::string& s) {
  gchar* b = g_base64_encode(reinterpret_cast<const guchar*>(s.data()), s.size());
  std::string r = b;
  g_free(b);
  return r;
}

TEST(Minisign, VerifiesOnlyTheSignedFileWithTheKey) {
  const auto key = key_from(read("key.pub"));
  const auto other = key_from(read("other.pub"));
  const std::string file = read("package.bin");
  const std::string sig = read("package.sig");
  std::string forged_comment = sig;
  // Both texts are 16 characters long, so the signature file keeps its layout and only the signed
  // comment differs.
  forged_comment.replace(forged_comment.find("file:package.bin"), 16, "file:evil.bin!!!");
  struct Case {
    const char* name;
    // A reference, so both keys must outlive the table.
    const MinisignPublicKey& key;
    std::string signature;
    std::string data;
    bool ok;
  };
  // The same signature is accepted as plain text or wrapped once more in Base64. Each refused row
  // changes one thing, the key, the signature or the data, and leaves the others as in the first
  // row.
  const Case cases[] = {
      {"signed file", key, sig, file, true},
      {"signature in Base64, as manifests carry it", key, base64(sig), file, true},
      {"legacy (not prehashed) signature", key, read("package.legacy.sig"), file, true},
      {"changed file", key, sig, file + "x", false},
      {"empty file", key, sig, "", false},
      {"another key's signature", key, read("package.other.sig"), file, false},
      {"checked with another key", other, sig, file, false},
      {"trusted comment changed", key, forged_comment, file, false},
      {"not a signature", key, "hello", file, false},
      {"truncated", key, sig.substr(0, sig.size() / 2), file, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(minisign_verify(c.key, c.signature, c.data).ok(), c.ok);
  }
}

TEST(Minisign, AnswersTheTrustedComment) {
  const auto verified =
      minisign_verify(key_from(read("key.pub")), read("package.sig"), read("package.bin"));
  ASSERT_TRUE(verified.ok());
  // The answer is the comment alone, without the "trusted comment: " label that stands before it
  // in a signature file.
  EXPECT_EQ(*verified, "file:package.bin");
}

TEST(Updater, ManifestPackageForThisPlatform) {
  // Two platforms are listed, so the url and signature checked below also show that the entry was
  // picked by name.
  const char* full = R"({"version":"0.1.15","notes":"Fixes","pub_date":"2026-12-01T00:00:00Z",
        "platforms":{"linux-x86_64":{"url":"https://releases.example/v.AppImage","signature":"c2ln"},
                     "darwin-aarch64":{"url":"https://releases.example/v.tar.gz","signature":"x"}}})";
  auto info = *parse_manifest(full, "linux-x86_64");
  EXPECT_EQ(info.version, "0.1.15");
  EXPECT_EQ(info.url, "https://releases.example/v.AppImage");
  EXPECT_EQ(info.signature, "c2ln");
  EXPECT_EQ(info.notes, "Fixes");
  // The second text is only a part of the expected message, looked up with find, so the wording
  // around it may change.
  const std::pair<const char*, const char*> failures[] = {
      {"not json", "not JSON"},
      {R"({"notes":"x"})", "no version"},
      {R"({"version":"0.2.0","platforms":{"darwin-aarch64":{"url":"u","signature":"s"}}})",
       "no package for"},
      {R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"u"}}})", "no url or signature"},
  };
  for (const auto& [json, text] : failures) {
    SCOPED_TRACE(json);
    auto r = parse_manifest(json, "linux-x86_64");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().text.find(text), std::string::npos);
  }
}

TEST(Updater, VersionOrder) {
  struct Case {
    const char* a;
    const char* b;
    // Negative, zero or positive as `a` is older than, equal to or newer than `b`; none when a
    // text is not a version.
    std::optional<int> order;
  };
  // Numeric parts compare as numbers: beta.2 comes before beta.11, though as text "11" would sort
  // first. A number ranks below a word, a pre-release below its release, and a longer pre-release
  // above the one it extends. Build data after the plus does not count. A leading v is accepted,
  // but two parts, a leading zero or an empty pre-release is not a version.
  const Case cases[] = {
      {"0.1.15", "0.1.14", 1},
      {"0.1.14", "0.1.14", 0},
      {"0.1.9", "0.1.14", -1},
      {"1.0.0", "0.99.99", 1},
      {"v0.2.0", "0.1.14", 1},
      {"0.2.0-beta.1", "0.2.0", -1},
      {"0.2.0-beta.2", "0.2.0-beta.11", -1},
      {"0.2.0-1", "0.2.0-alpha", -1},
      {"0.2.0-alpha", "0.2.0-alpha.1", -1},
      {"0.2.0+build.5", "0.2.0", 0},
      {"0.2", "0.1.14", std::nullopt},
      {"01.2.3", "0.1.14", std::nullopt},
      {"x.y.z", "0.1.14", std::nullopt},
      {"0.2.0-", "0.1.14", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST(Updater, ReplacesTheFileInOneStepExecutable) {
  // A folder of its own, so that the count of entries below sees nothing but the program and what
  // the replacement may leave.
  const auto dir =
      std::filesystem::temp_directory_path() / ("vorlin-update-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "vorlin").string();
  { std::ofstream(path) << "old"; }
  ASSERT_TRUE(replace_file(path, "new program").ok());
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "new program");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The old file was created by a plain stream without execute permission, so this bit must come
  // from the replacement.
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // no temporary left
  // A missing parent folder is reported as a failure and is not created.
  EXPECT_FALSE(replace_file((dir / "missing-folder" / "vorlin").string(), "x").ok());
  std::filesystem::remove_all(dir);
}

}  // namespace
