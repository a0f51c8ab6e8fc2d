/*
 * Works out a display name for the machine from the text of a machine-info file and the system
 * host name. device_name gathers both inputs, choose_device_name ranks them, and pretty_hostname
 * with unquote parses the file text. Parsing works on views into the caller's text; only the
 * results are copied into strings, so no state is kept between calls.
 */
#include "lib/device_name.hpp"

#include <glib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vorlin::host {

namespace {

bool is_space(char c) {
  // Compared byte by byte rather than with the locale's rules, so the bytes of a multi-byte UTF-8
  // character are not taken for blanks.
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// One value of an env-style file: unquoted (backslash escapes the next byte), '…' literal,
// "…" with \" \\ \$ \` escapes; pieces may be concatenated as in a shell word.
std::string unquote(std::string_view v) {
  std::string out;
  std::size_t i = 0;
  while (i < v.size()) {
    const char c = v[i];
    if (c == '\'') {
      const std::size_t end = v.find('\'', i + 1);
      // A quote that is never closed takes the rest of the value.
      out.append(
          v.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1));
      i = end == std::string_view::npos ? v.size() : end + 1;
    } else if (c == '"') {
      ++i;
      while (i < v.size() && v[i] != '"') {
        if (v[i] == '\\' && i + 1 < v.size() &&
            (v[i + 1] == '"' || v[i + 1] == '\\' || v[i + 1] == '$' || v[i + 1] == '`')) {
          out.push_back(v[i + 1]);
          i += 2;
        } else {
          out.push_back(v[i++]);
        }
      }
      // Steps over the closing quote; if there was none, i ends past the size, which the outer
      // loop's test accepts.
      ++i;
    } else if (c == '\\' && i + 1 < v.size()) {
      out.push_back(v[i + 1]);
      i += 2;
    } else if (is_space(c) || c == '#') {
      break;  // an unquoted blank ends the value; the rest is a comment
    } else {
      // Also reached by a lone backslash at the very end, which is kept. Example: "My \"Big\" "PC
      // # home gives My "Big" PC.
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> pretty_hostname(std::string_view text) {
  std::optional<std::string> found;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = trim(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.starts_with("export ")) line = trim(line.substr(7));
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (trim(line.substr(0, eq)) != "PRETTY_HOSTNAME") continue;
    // A later empty assignment replaces an earlier name with an empty string.
    found = unquote(trim(line.substr(eq + 1)));  // the last assignment wins
  }
  return found;
}

std::string choose_device_name(const std::optional<std::string>& machine_info,
                               std::string_view host_name) {
  if (machine_info) {
    if (auto pretty = pretty_hostname(*machine_info)) {
      // Trimmed again because blanks inside quotes survive unquote. The view points into pretty,
      // so it is copied on return.
      const std::string_view t = trim(*pretty);
      if (!t.empty() && g_utf8_validate(t.data(), static_cast<gssize>(t.size()), nullptr))
        return std::string(t);
    }
  }
  const std::string_view h = trim(host_name);
  if (!h.empty() && g_utf8_validate(h.data(), static_cast<gssize>(h.size()), nullptr))
    return std::string(h);
  return std::string(kFallbackDeviceName);
}

std::string device_name() {
  const char* override_path = std::getenv("VORLIN_MACHINE_INFO");
  // An override set to an empty string counts as unset.
  std::ifstream in(override_path && *override_path ? override_path : "/etc/machine-info",
                   std::ios::binary);
  std::optional<std::string> info;
  // A file that can't be opened leaves info empty, and the host name is used.
  if (in) info.emplace(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return choose_device_name(info, g_get_host_name());
}

}  // namespace vorlin::host
