// The application context: the packaged configuration (app-config/*.json, compiled into this
// library), the permission sets that decide which shell operations a page may call, and what
// the host hands in (the embedded asset table and the window icon). Built once at start on a
// thread of the host's own, read-only afterwards and safe to read from any thread without a
// lock. The one thing that grows during a run is the set of files the file service may write
// (`WritableFiles`), which carries its own lock.
//
// Typical use by the host:
//
//   auto ctx = vorlin::config::build_app_context({&assets, hashes, icon});
//   if (!ctx) { std::fputs(ctx.error().text.c_str(), stderr); std::exit(101); }
//   auto main = (*ctx)->main_window();            // Error "no main window" when missing
//   auto d = (*ctx)->permissions.check({label, page_uri}, "opener:open-url", url);
//   if (!d) reply_error(d.refusal); else open(d.target);   // d.target: normalised target
//
// The file service writes only what `WritableFiles` admits: when the save dialog closes with a
// path, call `ctx->permissions.writable_files().add_chosen(path)`; for files or folders dropped
// onto a window, `add_dropped(path)`.
//
// Operation names are "<service>:<operation>", e.g. "http:fetch", "fs:write-text-file",
// "opener:open-path", "window:set-theme"; `PermissionSets::operations()` lists every one the
// shell knows. The app's own native commands are not shell operations and need no check.
#pragma once

#include "common/result.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlin::shell {
struct AssetTable;  // src/shell/asset_table.hpp
}

namespace vorlin::config {

// ------------------------------------------------------------------ results

using vorlin::Error;
using vorlin::Result;

// ------------------------------------------------------------------ configuration

struct Point {
  double x = 0;
  double y = 0;
};

struct WindowEffects {
  std::vector<std::string> effects;  // e.g. {"sidebar"}
  std::string state;                 // e.g. "followsWindowActiveState"
};

// One window record of the configuration ("app.windows"). Keys the record leaves out keep
// the defaults written here, which are the shell's own.
struct WindowConfig {
  std::string label;
  bool create = true;              // the shell opens the window itself at start
  std::string url = "index.html";  // relative to the front end's root
  std::string title;
  double width = 800;  // inner size, logical points
  double height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  bool transparent = false;
  std::string title_bar_style = "visible";  // "visible", "transparent" or "overlay"
  bool hidden_title = false;
  std::optional<Point> traffic_light_position;
  bool accept_first_mouse = false;
  std::optional<WindowEffects> window_effects;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool decorations = true;
  bool shadow = true;
  bool focus = true;
  bool center = false;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_top = false;
};

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release, build;
  std::string text() const;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
};

// A minisign public key: "Ed", an 8-byte key id and a 32-byte Ed25519 key.
struct MinisignKey {
  std::string comment;  // the untrusted comment line, without "untrusted comment: "
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // manifest addresses, HTTPS
  std::string pubkey;                  // as configured: Base64 of the minisign .pub file
  MinisignKey key;                     // pubkey decoded
};

struct DeepLinkSettings {
  std::vector<std::string> schemes;  // e.g. {"vorlin"}
};

struct BundleSettings {
  std::vector<std::string> icons;  // relative to app-config/, the first PNG is the window icon
  std::vector<std::pair<std::string, std::string>> minimum_system;  // component → version
};

struct Configuration {
  std::string product_name;
  std::string version;
  std::string identifier;  // application identifier, reverse DNS
  std::vector<WindowConfig> windows;
  std::string frontend_dist;  // relative to app-config/
  std::string dev_url;        // development builds only; the built program ignores it
  BundleSettings bundle;
  std::vector<std::string> plugin_names;  // members of "plugins", sorted by name
  DeepLinkSettings deep_link;
  UpdaterSettings updater;
  std::optional<std::string> csp;  // none: the app sets no content-security policy
  bool tray_icon = false;

  const WindowConfig* window(std::string_view label) const;  // nullptr when absent
};

// ------------------------------------------------------------------ permissions

// Who calls a shell operation: the window (its web view has the same label) and the page.
struct Caller {
  std::string_view window_label;
  std::string_view page_url;  // the top-level URI of the calling web view
  bool top_frame = true;      // false for a call that came from a subframe
};

// The answer of the permission check. When allowed, `target` is the normalised target the
// operation must use (canonical path, serialised URL), so what was checked is what is used.
struct Decision {
  bool allowed = false;
  std::string refusal;
  std::string target;
  explicit operator bool() const { return allowed; }
};

// Files the file service may write: each path the user chose in a save dialog during this run,
// and each file or folder dropped onto a window (a folder admits everything below it). Starts
// empty, only grows. Paths are kept canonical (symbolic links resolved). Thread-safe.
class WritableFiles {
 public:
  void add_chosen(std::string_view path);
  void add_dropped(std::string_view path);
  // `canonical_path` as `canonical_target` gives it.
  bool allows(const std::string& canonical_path) const;
  // Only the paths chosen in a save dialog (nothing dropped).
  bool chosen(const std::string& canonical_path) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string> files_;
  std::set<std::string> folders_;
  std::set<std::string> chosen_;  // of files_, those chosen in a save dialog
};

// A compiled allow/deny entry of a scope (implementation detail, visible for the container).
struct ScopePattern;

enum class ScopeKind { none, http_url, socket_url, open_url, open_path, writable_file };

struct Grant {
  std::string operation;              // "service:operation"
  std::string permission;             // the capability entry that granted it
  std::vector<std::string> windows;   // label patterns, "*" wildcards
  std::vector<std::string> webviews;  // label patterns; empty: the window list decides
  bool local = true;                  // only the app's own pages may call
  ScopeKind scope = ScopeKind::none;
  std::vector<std::shared_ptr<const ScopePattern>> allow, deny;
};

// A service's catalogue of operations and named permissions, as app-config/permissions holds.
struct PermissionCatalogue {
  std::string service;  // "http", "window", … or "core"
  std::vector<std::pair<std::string, ScopeKind>> operations;
  // permission identifier (without the service prefix) → operations or other permissions
  std::vector<std::pair<std::string, std::vector<std::string>>> sets;
};

class PermissionSets {
 public:
  // The check, for every call of a shell operation from a page: grants of the operation,
  // then window and origin, then the operation's scope over `target`. An operation with a
  // scope needs a target; one without ignores it.
  Decision check(const Caller& caller, std::string_view operation,
                 std::optional<std::string_view> target = std::nullopt) const;

  const std::vector<Grant>& grants() const { return grants_; }
  const std::vector<PermissionCatalogue>& catalogues() const { return catalogues_; }
  std::vector<std::string> operations() const;  // every operation the catalogues define
  const Grant* grant(std::string_view operation) const;
  WritableFiles& writable_files() const { return *writable_; }
  // Whether `path` names a file the user chose in a save dialog during this run (a file
  // dropped onto a window does not count): allowed with the canonical path as target, or
  // refused. For what the host writes itself at a page's request (a PDF).
  Decision check_chosen(std::string_view path) const;

 private:
  friend struct PermissionBuilder;
  std::vector<PermissionCatalogue> catalogues_;
  std::vector<Grant> grants_;  // sorted by operation, at most one each
  std::unique_ptr<WritableFiles> writable_ = std::make_unique<WritableFiles>();
};

// ------------------------------------------------------------------ the context

// 32 × 32 RGBA pixels of "icons/32x32.png", decoded by the host's build.
struct WindowIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// What the host hands in.
struct HostInputs {
  const shell::AssetTable* assets = nullptr;
  std::span<const std::string_view> script_hashes;  // 'sha256-…', one per script module
  WindowIcon window_icon;
};

struct AppContext {
  Configuration configuration;
  const shell::AssetTable* assets = nullptr;
  std::span<const std::string_view> script_hashes;
  WindowIcon window_icon;
  PackageInfo package_info;
  PermissionSets permissions;

  // The record labelled "main", or Error "no main window".
  Result<const WindowConfig*> main_window() const;
};

// The packaged files as text: the configuration, the capability files and the services'
// permission catalogues (file name → contents).
struct PackagedFiles {
  std::string configuration;
  std::vector<std::pair<std::string, std::string>> capabilities;
  std::vector<std::pair<std::string, std::string>> catalogues;
};

// The files compiled into this library from app-config/.
const PackagedFiles& packaged_files();

// Values that path patterns name ("$HOME", "$DOCUMENT", …) → absolute folder. Unset
// variables leave their patterns matching nothing.
using PathVariables = std::vector<std::pair<std::string, std::string>>;
PathVariables path_variables_from_environment();

// Builds the context from the packaged files and what the host hands in. Fails only on a
// malformed packaged file (the text names the file and the fault).
Result<std::unique_ptr<const AppContext>> app_context(const HostInputs& inputs);
Result<std::unique_ptr<const AppContext>> app_context_from(const PackagedFiles& files,
                                                           const HostInputs& inputs,
                                                           const PathVariables& variables);

// The body of the host's context thread; the same as app_context.
Result<std::unique_ptr<const AppContext>> build_app_context(const HostInputs& inputs);

// ------------------------------------------------------------------ update signatures

// The configured update key: a minisign public-key file (comment line and key line), as
// `pubkey` holds it Base64-encoded as a whole; nullopt when it is not one.
std::optional<MinisignKey> decode_minisign_pubkey(std::string_view pubkey_base64);
// The same from the key file's own text.
std::optional<MinisignKey> minisign_key_from_file(std::string_view file_text);

struct VerifiedSignature {
  std::string trusted_comment;
};

// Checks a downloaded update package as minisign signs it: an "ED" signature (Ed25519 over
// the BLAKE2b-512 digest of the package) or a legacy "Ed" one (over the package itself), made
// by `key`, and the global signature over the trusted comment. `signature` is the .minisig
// file's text or that text Base64-encoded (the update manifest's form). A package that fails
// here must not be installed.
Result<VerifiedSignature> verify_update_signature(const MinisignKey& key,
                                                  std::span<const std::uint8_t> package,
                                                  std::string_view signature);

// ------------------------------------------------------------------ helpers the shell reuses

// A URL as the checker reads it: scheme and host lower-cased, default port dropped, dot
// segments resolved. nullopt when it is not a URL this shell accepts.
struct ParsedUrl {
  std::string scheme;
  bool hierarchical = false;  // "scheme://authority/path…"
  std::string userinfo;
  std::string host;
  std::optional<std::uint16_t> port;  // none: the scheme's default
  std::string path;                   // hierarchical: starts with "/"; opaque: the rest
  std::optional<std::string> query;
  std::optional<std::string> fragment;
  std::string serialize() const;
};
std::optional<ParsedUrl> parse_url(std::string_view text);

// Whether `page_url` is the app's own content: "vorlin://localhost", with any path.
bool is_app_page(std::string_view page_url);

// The canonical form of an absolute path (symbolic links of its existing part resolved,
// "." and ".." removed); nullopt when the path is not absolute or holds a NUL byte.
std::optional<std::string> canonical_target(std::string_view path);

}  // namespace vorlin::config
