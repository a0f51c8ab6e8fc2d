// The path side of the permission scopes: targets are made canonical before they are
// matched (so neither ".." nor a symbolic link can lead out of an allowed folder), and
// patterns are globs over whole paths whose leading variable names a folder of this user.
#include "config/scope_patterns.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace vorlin::config {
namespace {

// Empty names are dropped, so "/a//b/" and "/a/b" both give {"a", "b"} and "/" gives an empty
// list. The pieces are views into the path, which must outlive them.
std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < path.size()) {
    std::size_t next = path.find('/', pos);
    if (next == std::string_view::npos) next = path.size();
    if (next > pos) out.push_back(path.substr(pos, next - pos));
    pos = next + 1;
  }
  return out;
}

bool match_from(const std::vector<PathSegment>& pattern, std::size_t p,
                const std::vector<std::string_view>& names, std::size_t n) {
  while (p < pattern.size()) {
    const PathSegment& seg = pattern[p];
    if (seg.kind == PathSegment::any_folders) {
      // Any number of folders, none included.
      for (std::size_t skip = n; skip <= names.size(); ++skip)
        if (match_from(pattern, p + 1, names, skip)) return true;
      return false;
    }
    if (n == names.size()) return false;
    const bool ok =
        seg.kind == PathSegment::literal ? seg.text == names[n] : glob_match(seg.text, names[n]);
    if (!ok) return false;
    ++p;
    ++n;
  }
  return n == names.size();
}

// XDG user folders as xdg-user-dirs records them: lines such as
// XDG_DOCUMENTS_DIR="$HOME/Documents".
std::optional<std::string> xdg_user_dir(const std::string& home, std::string_view key) {
  std::string config_home;
  // A relative or empty XDG_CONFIG_HOME is passed over in favour of the home folder's .config.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/')
    config_home = x;
  else if (!home.empty())
    config_home = home + "/.config";
  else
    return std::nullopt;
  std::ifstream in(config_home + "/user-dirs.dirs");
  std::string line;
  const std::string prefix = "XDG_" + std::string(key) + "_DIR=\"";
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::size_t end = line.rfind('"');
    // When the last quote on the line is the one that ends the prefix, there is no closing quote,
    // and the substr length below would wrap around.
    if (end <= prefix.size() - 1) continue;
    std::string value = line.substr(prefix.size(), end - prefix.size());
    if (value.rfind("$HOME", 0) == 0) {
      if (home.empty()) return std::nullopt;
      // The 5 is the length of "$HOME": with home "/home/u", "$HOME/Documents" becomes
      // "/home/u/Documents".
      value = home + value.substr(5);
    }
    if (value.empty() || value[0] != '/') return std::nullopt;
    return value;
  }
  return std::nullopt;
}

}  // namespace

// Returns the one spelling that patterns and the writable lists are compared against, or nothing
// for relative paths, embedded NULs and resolution errors. The target need not exist:
// weakly_canonical resolves links in the existing leading part and tidies the rest, so a file
// about to be saved works too.
std::optional<std::string> canonical_target(std::string_view path) {
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string_view::npos)
    return std::nullopt;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
  if (ec) return std::nullopt;
  // A path to something that does not exist can keep its trailing slash, which would defeat exact
  // comparisons in WritableFiles. The root keeps its single "/".
  std::string out = p.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

Result<PathPattern> compile_path_pattern(std::string_view text, const PathVariables& variables) {
  auto fail = [&](std::string_view why) {
    return Error{"path pattern \"" + std::string(text) + "\": " + std::string(why)};
  };
  PathPattern p;
  std::string_view rest = text;
  if (!rest.empty() && rest[0] == '$') {
    std::size_t slash = rest.find('/');
    std::string_view name = rest.substr(1, slash == std::string_view::npos ? slash : slash - 1);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    const std::string* value = nullptr;
    for (const auto& [k, v] : variables)
      if (k == name) value = &v;
    std::optional<std::string> folder;
    // The folder is canonicalised like the targets are; if it were a symbolic link left
    // unresolved, its names would not match any resolved target.
    if (value) folder = canonical_target(*value);
    if (!folder) {
      // An unknown or unresolvable variable is not a load error. The pattern stays, matching
      // nothing, and the rest of its text is still checked for mistakes.
      p.usable = false;
    } else {
      // The folder's own names are literal, whatever characters they hold.
      for (std::string_view seg : split_path(*folder))
        p.segments.push_back({PathSegment::literal, std::string(seg)});
    }
  } else if (rest.empty() || rest[0] != '/') {
    return fail("must start with '/' or a variable such as $HOME");
  }
  for (std::string_view seg : split_path(rest)) {
    // Canonical targets hold no such names, so a pattern with them could not match as its writer
    // expects.
    if (seg == "." || seg == "..") return fail("'.' and '..' are not allowed");
    // Just a segment that is exactly "**" spans folders; "a**" is a glob within a single name.
    if (seg == "**")
      p.segments.push_back({PathSegment::any_folders, {}});
    else if (seg.find('*') != std::string_view::npos)
      p.segments.push_back({PathSegment::glob, std::string(seg)});
    else
      p.segments.push_back({PathSegment::literal, std::string(seg)});
  }
  return p;
}

bool path_matches(const PathPattern& pattern, std::string_view canonical) {
  if (!pattern.usable) return false;
  return match_from(pattern.segments, 0, split_path(canonical), 0);
}

// HOME wins over the password database. A folder that cannot be found is left out of the list,
// which makes patterns using its variable unusable rather than failing the load.
PathVariables path_variables_from_environment() {
  PathVariables vars;
  std::string home;
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) {
    home = pw->pw_dir;
  }
  if (!home.empty()) vars.emplace_back("HOME", home);
  // The user's folders, where xdg-user-dirs has moved them out of the home folder.
  for (auto [var, key] : {std::pair{"DOCUMENT", "DOCUMENTS"}, std::pair{"DOWNLOAD", "DOWNLOAD"},
                          std::pair{"DESKTOP", "DESKTOP"}})
    if (auto dir = xdg_user_dir(home, key)) vars.emplace_back(var, *dir);
  return vars;
}

}  // namespace vorlin::config
