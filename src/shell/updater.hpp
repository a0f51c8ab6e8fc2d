// The shell's self-update service: reads the release manifest from the configured feed,
// downloads a newer package, checks its minisign signature against the configured key and
// replaces the installed executable with it (the new version runs after a restart).
//
// Manifest: {"version": "0.1.15", "notes": "…", "pub_date": "…",
//            "platforms": {"linux-x86_64": {"url": "https://…", "signature": "…"}}}
// Operations: updater:check → null or {id, version, date, body};
//   updater:download {id}, updater:install {id}, updater:download-and-install {id} → null.
#pragma once

#include "shell/minisign.hpp"
#include "shell/operation.hpp"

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
};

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
