// The shell's self-update service: reads the release manifest from the configured feed,
// downloads a newer package, checks its minisign signature against the configured key and
// replaces the installed executable with it (the new version runs after a restart).
//
// Manifest: {"version": "0.1.15", "notes": "…", "pub_date": "…",
//            "platforms": {"linux-x86_64": {"url": "https://…", "signature": "…"}}}
// The package's signature carries the trusted comment "vorlin <version>" (the release is
// signed with `minisign -t "vorlin 0.1.15"`): a package signed for another version is
// refused, so an older release cannot be replayed as a newer one.
// Operations: updater:check → null or {id, version, date, body};
//   updater:download {id}, updater:install {id}, updater:download-and-install {id} → null.
// A check while another runs gets the same answer; a download of the update being
// downloaded waits for it; once an update is installed, a check answers it again and its
// download and install answer at once, until the restart.
#pragma once

#include "shell/minisign.hpp"
#include "shell/operation.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlin::shell {

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  MinisignPublicKey key;
  std::string current_version;
  std::string target = "linux-x86_64";
  // The installed executable as it was at start (an installed update replaces that file,
  // after which /proc/self/exe names a deleted one). Empty in a copy that does not update
  // itself: a build-tree run, or one whose executable the user cannot write.
  std::string install_path;
  bool loopback_http = false;  // feed and packages over plain HTTP from a loopback host (tests)
  std::size_t max_package_bytes = 256 * 1024 * 1024;
};

inline constexpr std::string_view kNoUpdatesText = "this copy of Vorlin does not update itself";

struct UpdateInfo {
  std::string version, notes, date, url, signature;
};

// The update the manifest offers for `target`, or the reason it offers none usable.
Result<UpdateInfo> parse_manifest(std::string_view json, std::string_view target);

// Semantic-version order: negative, zero or positive; nothing when either is not a version.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

// Replaces the file at `path` by `bytes` in one step (a new file beside it, renamed over
// it), executable.
Result<void> replace_file(const std::string& path, std::string_view bytes);

// The operations above, with the configuration of the call's service hooks.
void updater_check(const OperationCall& call, Reply reply);
void updater_download(const OperationCall& call, Reply reply);
void updater_install(const OperationCall& call, Reply reply);
void updater_download_and_install(const OperationCall& call, Reply reply);

}  // namespace vorlin::shell
