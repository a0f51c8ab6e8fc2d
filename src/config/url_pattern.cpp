// The URL side of the permission scopes: a small parser that reads a target the way the
// shell will use it (so the check and the request agree), and patterns of scheme, host,
// port and path glob.
#include "config/scope_patterns.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vorlin::config {
namespace {

// Special schemes get stricter reading in parse_url: backslashes count as slashes, "//" is
// required, an empty path becomes "/", and the host may not be empty except for "file".
bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// A scheme without a default returns an empty optional, which differs from any port number, so the
// comparisons below keep an explicit port for such schemes.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && lower(a) == lower(b);
}

// Encoded dots count as dots in either letter case; otherwise "%2e%2E" would pass the path check
// as an ordinary name and could still be resolved as ".." later.
bool is_single_dot(std::string_view seg) { return seg == "." || iequals(seg, "%2e"); }

bool is_double_dot(std::string_view seg) {
  return seg == ".." || iequals(seg, ".%2e") || iequals(seg, "%2e.") || iequals(seg, "%2e%2e");
}

// "/a/./b/../c" → "/a/c"; a trailing "." or ".." leaves a trailing slash.
std::string remove_dot_segments(std::string_view path) {
  std::vector<std::string_view> out;
  bool trailing_slash = false;
  std::size_t pos = 1;  // path starts with '/'
  // Running up to and including the end gives a path that ends in "/" one last empty segment, so
  // "/a/" is rebuilt as "/a/" and not as "/a".
  while (pos <= path.size()) {
    std::size_t next = path.find('/', pos);
    if (next == std::string_view::npos) next = path.size();
    std::string_view seg = path.substr(pos, next - pos);
    const bool last = next == path.size();
    if (is_double_dot(seg)) {
      // A ".." at the root has nothing to remove and is ignored, so "/../../x" becomes "/x".
      if (!out.empty()) out.pop_back();
      trailing_slash = last;
    } else if (is_single_dot(seg)) {
      trailing_slash = last;
    } else {
      out.push_back(seg);
      trailing_slash = false;
    }
    pos = next + 1;
  }
  std::string result;
  for (std::string_view seg : out) {
    result += '/';
    result += seg;
  }
  if (trailing_slash || result.empty()) result += '/';
  return result;
}

// "%" is not accepted, so an encoded host is refused rather than decoded, and "*" is left to the
// patterns, which have their own check.
bool valid_host_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

// from_chars stops at the first character that is not a digit, so the end pointer must be compared
// to refuse "80x". Leading zeros are fine within five characters: "0080" gives 80.
std::optional<std::uint16_t> parse_port(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size() || value > 65535)
    return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<ParsedUrl> parse_url(std::string_view text) {
  // As browsers do: outer blanks and controls go, tabs and line breaks inside are dropped.
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20) --e;
  std::string s;
  for (std::size_t i = b; i < e; ++i) {
    const char c = text[i];
    // Dropped before the scheme and host are looked for, so a line break inside "ht\ntp" cannot
    // make the matched text differ from the URL handed on.
    if (c == '\t' || c == '\n' || c == '\r') continue;
    // Any other control or a raw blank is not part of a URL the shell hands on.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == ' ') return std::nullopt;
    s += c;
  }

  const std::size_t colon = s.find(':');
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(s[0])))
    return std::nullopt;
  // This also turns away relative text with a later colon: "a/b:c" fails at the slash.
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = s[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return std::nullopt;
  }
  ParsedUrl url;
  url.scheme = lower(std::string_view(s).substr(0, colon));
  std::string rest = s.substr(colon + 1);

  const bool special = is_special(url.scheme);
  // Query and fragment are split off first, so slashes, dots and backslashes in them are neither
  // rewritten nor taken for part of the path.
  std::size_t tail = rest.find_first_of("?#");
  if (tail == std::string::npos) tail = rest.size();
  if (special) std::replace(rest.begin(), rest.begin() + static_cast<long>(tail), '\\', '/');

  std::string_view r(rest);
  std::string_view before_tail = r.substr(0, tail);
  std::string_view after = r.substr(tail);
  if (!after.empty() && after[0] == '?') {
    std::size_t hash = after.find('#');
    // The length leaves out the "?" itself: in "?a#b" the hash is at 2, so one character is taken.
    // A "?" with nothing after it gives a present but empty query, which serialize writes back.
    url.query = std::string(after.substr(1, hash == std::string_view::npos ? hash : hash - 1));
    after = hash == std::string_view::npos ? std::string_view() : after.substr(hash);
  }
  if (!after.empty() && after[0] == '#') url.fragment = std::string(after.substr(1));

  if (before_tail.substr(0, 2) == "//") {
    url.hierarchical = true;
    std::string_view authority_and_path = before_tail.substr(2);
    std::size_t slash = authority_and_path.find('/');
    std::string_view authority = authority_and_path.substr(0, slash);
    std::string_view path =
        slash == std::string_view::npos ? std::string_view() : authority_and_path.substr(slash);

    std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
      url.userinfo = std::string(authority.substr(0, at));
      authority = authority.substr(at + 1);
    }
    std::string_view host = authority, port;
    // An IPv6 address contains colons itself, so the closing bracket has to be found before a port
    // is looked for. The brackets stay part of the host. Its content is checked for allowed
    // characters, not for being a well-formed address.
    if (!authority.empty() && authority[0] == '[') {
      std::size_t close = authority.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      host = authority.substr(0, close + 1);
      for (char c : host.substr(1, host.size() - 2))
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
          return std::nullopt;
      std::string_view after_host = authority.substr(close + 1);
      if (!after_host.empty()) {
        if (after_host[0] != ':') return std::nullopt;
        port = after_host.substr(1);
      }
    } else {
      std::size_t pc = authority.find(':');
      if (pc != std::string_view::npos) {
        host = authority.substr(0, pc);
        port = authority.substr(pc + 1);
      }
      for (char c : host)
        if (!valid_host_char(c)) return std::nullopt;
    }
    url.host = lower(host);
    if (url.host.empty() && special && url.scheme != "file") return std::nullopt;
    if (!port.empty()) {
      auto p = parse_port(port);
      if (!p) return std::nullopt;
      if (*p != default_port(url.scheme)) url.port = p;
    }
    if (path.empty()) {
      url.path = special ? "/" : "";
    } else {
      url.path = remove_dot_segments(path);
    }
  } else {
    // Special schemes always carry an authority here; "https:host" is not accepted.
    if (special) return std::nullopt;
    url.path = std::string(before_tail);
  }
  return url;
}

// Joins the parts as parse_url left them and normalises nothing itself, so changes to the form
// belong in the parser. An empty user part is written without its "@".
std::string ParsedUrl::serialize() const {
  std::string out = scheme + ":";
  if (hierarchical) {
    out += "//";
    if (!userinfo.empty()) out += userinfo + "@";
    out += host;
    if (port) out += ":" + std::to_string(*port);
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

bool is_app_page(std::string_view page_url) {
  auto url = parse_url(page_url);
  return url && url->scheme == "vorlin" && url->hierarchical && url->userinfo.empty() &&
         url->host == "localhost" && !url->port && (url->path.empty() || url->path[0] == '/');
}

// Greedy matching that returns to the latest star on a mismatch and lets it take one more
// character. For "*b" and "abb", the star first takes "a", then "b" matches too early, so it takes
// "ab" and the last "b" completes the match. Stars cross "/" and ".", so a host glob "*.a.example"
// also covers deeper subdomains.
bool glob_match(std::string_view glob, std::string_view text) {
  std::size_t g = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (g < glob.size() && glob[g] == '*') {
      star = g++;
      mark = t;
    } else if (g < glob.size() && glob[g] == text[t]) {
      ++g;
      ++t;
    } else if (star != std::string_view::npos) {
      g = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (g < glob.size() && glob[g] == '*') ++g;
  // The text is used up here, so any glob left after trailing stars means a required part was not
  // found.
  return g == glob.size();
}

// Turns a pattern into the same normal form that parse_url gives addresses, and refuses what could
// not match or would not be compared, with the reason in the error.
Result<UrlPattern> compile_url_pattern(std::string_view text) {
  auto fail = [&](std::string_view why) {
    return Error{"URL pattern \"" + std::string(text) + "\": " + std::string(why)};
  };
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return fail("no scheme");
  UrlPattern p;
  p.scheme = std::string(text.substr(0, colon));
  // parse_url lowers schemes and hosts, so a pattern with capitals could never match; it is
  // reported instead of being silently dead.
  for (char c : p.scheme)
    if (!std::islower(static_cast<unsigned char>(c)) &&
        !std::isdigit(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return fail("the scheme must be written in lower case without wildcards");
  std::string_view rest = text.substr(colon + 1);
  // Matching looks at neither query nor fragment, so a pattern that tries to limit them is refused
  // rather than accepted without effect.
  if (rest.find_first_of("?#(){}") != std::string_view::npos)
    return fail("only '*' wildcards in the host and path are supported");
  if (rest.substr(0, 2) == "//") {
    p.hierarchical = true;
    rest.remove_prefix(2);
    std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    // A pattern with no slash after the host covers every path, whereas one ending in "/" directly
    // after the host covers just the root.
    std::string_view path = slash == std::string_view::npos ? "*" : rest.substr(slash);
    if (path.find(':') != std::string_view::npos) return fail("':' in the path");
    if (authority.find('@') != std::string_view::npos) return fail("user names are not supported");
    std::size_t pc = authority.find(':');
    std::string_view host = authority.substr(0, pc);
    if (host.empty()) return fail("no host");
    for (char c : host)
      if (!(std::islower(static_cast<unsigned char>(c)) ||
            std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
            c == '*'))
        return fail("the host must be written in lower case");
    p.host_glob = std::string(host);
    if (pc != std::string_view::npos) {
      // The port must be a number, so "host:*" is refused. As in parse_url, a default port is
      // dropped so both sides agree.
      auto port = parse_port(authority.substr(pc + 1));
      if (!port) return fail("bad port");
      if (*port != default_port(p.scheme)) p.port = port;
    } else {
      // A host with a star and no port admits any port; a host without a star admits just
      // addresses whose port was left out or was the default.
      p.any_port = host.find('*') != std::string_view::npos;
    }
    p.path_glob = std::string(path);
  } else {
    if (is_special(p.scheme)) return fail("this scheme needs \"//\" and a host");
    p.path_glob = rest.empty() ? "*" : std::string(rest);
  }
  return p;
}

// All parts must match, and query and fragment have no influence. The address must come from
// parse_url, since dot segments and capitals are not handled here.
bool url_matches(const UrlPattern& p, const ParsedUrl& url) {
  if (url.scheme != p.scheme || url.hierarchical != p.hierarchical) return false;
  if (p.hierarchical) {
    // A pattern writes no user name, so an address that carries one is admitted only
    // where any host is (a user part is where look-alike hosts hide).
    if (!url.userinfo.empty() && p.host_glob != "*") return false;
    if (!glob_match(p.host_glob, url.host)) return false;
    if (p.port) {
      if (url.port != p.port) return false;
    } else if (!p.any_port && url.port) {
      return false;
    }
  }
  return glob_match(p.path_glob, url.path);
}

}  // namespace vorlin::config
