/*
 * Asks the configured endpoints in turn for a manifest, offers a newer version under a short id,
 * fetches and verifies that version's package and swaps it in for the installed executable. A
 * check records an offer; a download finds the offer by its id and keeps the verified package in
 * memory; an install writes those bytes out. These steps meet in one process-wide state, which
 * also holds the callers waiting for a running check or download, so that one network answer
 * serves them all.
 */
#include "shell/updater.hpp"

#include "shell/gobject_ptr.hpp"
#include "shell/http_client.hpp"
#include "shell/services.hpp"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <map>
#include <memory>

namespace vorlin::shell {

namespace {

struct Version {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;
};

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<unsigned long long> number(std::string_view s) {
  // The digit test has to come first: `from_chars` stops at the first other character and would
  // read "3x" as 3. A leading zero is refused too, so "0" passes and "01" does not.
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  unsigned long long v = 0;
  if (std::from_chars(s.data(), s.data() + s.size(), v).ec != std::errc()) return std::nullopt;
  return v;
}

std::optional<Version> parse_version(std::string_view s) {
  if (!s.empty() && (s[0] == 'v' || s[0] == 'V')) s.remove_prefix(1);
  // Build metadata is cut off before the search for '-', since it may hold a hyphen itself:
  // "1.0.0+a-b" is the plain release 1.0.0.
  if (auto plus = s.find('+'); plus != std::string_view::npos) s = s.substr(0, plus);
  Version v;
  std::string_view core = s;
  if (auto dash = s.find('-'); dash != std::string_view::npos) {
    core = s.substr(0, dash);
    std::string_view pre = s.substr(dash + 1);
    if (pre.empty()) return std::nullopt;
    while (true) {
      const auto dot = pre.find('.');
      const std::string_view id = pre.substr(0, dot);
      if (id.empty()) return std::nullopt;
      v.pre.emplace_back(id);
      if (dot == std::string_view::npos) break;
      pre.remove_prefix(dot + 1);
    }
  }
  unsigned long long* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    const auto dot = core.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    auto n = number(core.substr(0, dot));
    if (!n) return std::nullopt;
    *parts[i] = *n;
    core = dot == std::string_view::npos ? std::string_view{} : core.substr(dot + 1);
  }
  return v;
}

// One process-wide updater: the updates checks have found (by id), the check and the
// download in flight with the callers waiting for them, and the update installed in this
// run (the app waits for a restart into it).
struct Offer {
  UpdateInfo info;
  std::optional<std::string> package;  // downloaded and verified
};

struct Waiter {
  bool install;
  Reply reply;
};

// Nothing here locks this state, so the operations and the request callbacks must not run at the
// same time.
struct State {
  std::map<std::string, Offer> offers;
  unsigned long next_id = 0;
  std::vector<Reply> checking;  // a check is in flight while this is not empty
  std::string downloading;      // the id being downloaded, or empty
  std::vector<Waiter> waiting;  // callers of that download
  std::string installed;        // the id installed in this run, or empty
};

State& state() {
  static State s;
  return s;
}

constexpr std::size_t kMaxManifestBytes = 1024 * 1024;

bool loopback_host(const char* host) {
  return host && (g_str_equal(host, "127.0.0.1") || g_str_equal(host, "localhost") ||
                  g_str_equal(host, "::1"));
}

// Feeds and packages come over HTTPS; plain HTTP only from a loopback host, and only where
// the configuration allows it (the tests' stand-in feed).
Result<std::string> update_address(const UpdaterConfig& config, const std::string& url) {
  GLibPtr<GUri> uri(g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!uri) return Error{"not an update address: " + url};
  const std::string scheme = g_uri_get_scheme(uri.get());
  if (scheme == "https" ||
      (scheme == "http" && config.loopback_http && loopback_host(g_uri_get_host(uri.get()))))
    return url;
  return Error{"the update address is not an HTTPS address: " + url};
}

// GETs `url` (every redirect under the same rule): the body of a 2xx answer, else the
// failure.
void get(const UpdaterConfig& config, const std::string& url, std::size_t max_bytes,
         std::function<void(Result<std::string>)> done) {
  // An address refused here reaches `done` before this function returns, so callers must have
  // their state in order before they call.
  auto first = update_address(config, url);
  if (!first) return done(first.error());
  HttpRequest request;
  request.url = url;
  request.max_bytes = max_bytes;
  http_request(
      std::move(request),
      [config](const std::string& next) { return update_address(config, next); },
      [done](Result<HttpAnswer> answer) {
        if (!answer) return done(answer.error());
        if (answer->status < 200 || answer->status > 299)
          return done(
              Error{"the update server answered with status " + std::to_string(answer->status)});
        done(std::move(answer->body));
      });
}

nlohmann::json offer_json(const std::string& id, const UpdateInfo& info) {
  return {{"id", id}, {"version", info.version}, {"date", info.date}, {"body", info.notes}};
}

// The id of `info`: the one a check gave before for the same package, else a new one.
std::string offer_id(const UpdateInfo& info) {
  State& s = state();
  for (const auto& [id, offer] : s.offers)
    if (offer.info.version == info.version && offer.info.url == info.url &&
        offer.info.signature == info.signature)
      return id;
  const std::string id = std::to_string(++s.next_id);
  s.offers[id] = Offer{info, std::nullopt};
  return id;
}

void checked(const Outcome& outcome) {
  // The list is emptied before anyone is answered: a reply that asks for another check then finds
  // it empty and starts a new one. Were it still full, that caller would be queued behind a check
  // that is already over.
  auto waiting = std::move(state().checking);
  state().checking.clear();
  for (const Reply& reply : waiting) reply(outcome);
}

// Tries the endpoints from `index` on. A failed request or an unusable manifest moves on to the
// next one, and the last error is what callers see when the list runs out. The first manifest that
// parses decides the answer, even when a later endpoint would offer something newer.
void check_endpoint(const UpdaterConfig& config, std::size_t index, std::string last_error) {
  if (index >= config.endpoints.size())
    return checked(Error{last_error.empty() ? "no update endpoint is configured" : last_error});
  get(config, config.endpoints[index], kMaxManifestBytes, [config, index](Result<std::string> r) {
    if (!r) return check_endpoint(config, index + 1, r.error().text);
    auto parsed = parse_manifest(*r, config.target);
    if (!parsed) return check_endpoint(config, index + 1, parsed.error().text);
    const UpdateInfo& info = *parsed;
    auto order = compare_versions(info.version, config.current_version);
    if (!order)
      return checked(Error{"the update manifest's version is not a version: " + info.version});
    if (*order <= 0) return checked(nlohmann::json(nullptr));
    checked(offer_json(offer_id(info), info));
  });
}

// A package is taken only with a valid signature by the app's key whose trusted comment
// names the manifest's version: an older package, validly signed, cannot pass for a newer
// one.
Result<void> verify_package(const UpdaterConfig& config, const UpdateInfo& info,
                            const std::string& package) {
  auto verified = minisign_verify(config.key, info.signature, package);
  if (!verified)
    return Error{"the update package is not signed with the app's key: " + verified.error().text};
  if (*verified != "vorlin " + info.version)
    return Error{"the update package's signature is for \"" + *verified + "\", not for vorlin " +
                 info.version};
  return {};
}

Result<void> install(const UpdaterConfig& config, const std::string& id) {
  State& s = state();
  // Asking again for the installed update succeeds without writing. This test comes before the
  // package test because a finished install has dropped its bytes.
  if (s.installed == id) return {};
  auto it = s.offers.find(id);
  if (it == s.offers.end()) return Error{"no update " + id};
  if (!it->second.package) return Error{"the update has not been downloaded"};
  // When this fails the package stays in the offer, so the install can be tried again without
  // another download.
  if (auto replaced = replace_file(config.install_path, *it->second.package); !replaced)
    return replaced;
  s.installed = id;
  it->second.package.reset();
  return {};
}

Outcome answer(const Result<void>& done) {
  if (!done) return done.error();
  return nlohmann::json(nullptr);
}

// Ends the download for everyone who waited. The state is reset before the replies, so a reply may
// start another download at once. Each caller that wanted an install runs `install`: once one has
// succeeded, the later ones find the update installed. Callers that only wanted the download get
// `done` as it is.
void downloaded(const UpdaterConfig& config, const std::string& id, Result<void> done) {
  State& s = state();
  auto waiting = std::move(s.waiting);
  s.waiting.clear();
  s.downloading.clear();
  for (const Waiter& w : waiting) w.reply(answer(done && w.install ? install(config, id) : done));
}

// One download at a time: a caller asking for the update being downloaded waits for it;
// one asking for another update fails.
void download(const UpdaterConfig& config, const std::string& id, bool and_install, Reply reply) {
  State& s = state();
  if (s.installed == id) return reply(nlohmann::json(nullptr));
  auto it = s.offers.find(id);
  if (it == s.offers.end()) return reply(Error{"no update " + id});
  if (it->second.package) return reply(answer(and_install ? install(config, id) : Result<void>{}));
  if (!s.downloading.empty() && s.downloading != id)
    return reply(Error{"an update is already being downloaded"});
  s.waiting.push_back(Waiter{and_install, std::move(reply)});
  if (s.downloading == id) return;
  // The id and the waiter are recorded before the request starts, because `get` may fail at once
  // and `downloaded` then clears them. Set afterwards, the id would stay behind and block later
  // downloads.
  s.downloading = id;
  const UpdateInfo info = it->second.info;
  get(config, info.url, config.max_package_bytes, [config, id, info](Result<std::string> r) {
    if (!r) return downloaded(config, id, r.error());
    if (auto verified = verify_package(config, info, *r); !verified)
      return downloaded(config, id, verified.error());
    state().offers[id].package = std::move(*r);
    downloaded(config, id, {});
  });
}

// The updater's configuration for a call, when this copy updates itself.
Result<const UpdaterConfig*> updater_of(const OperationCall& call) {
  const UpdaterConfig& config = call.hooks.updater;
  if (config.install_path.empty()) return Error{std::string(kNoUpdatesText)};
  return &config;
}

// The update the call names by its "id".
Result<std::string> update_id(const OperationCall& call) {
  auto id = string_arg(call.args, "id");
  if (!id) return call.bad("id");
  return *id;
}

void download_op(const OperationCall& call, bool and_install, Reply reply) {
  auto config = updater_of(call);
  if (!config) return reply(config.error());
  auto id = update_id(call);
  if (!id) return reply(id.error());
  download(**config, *id, and_install, std::move(reply));
}

}  // namespace

Result<UpdateInfo> parse_manifest(std::string_view json, std::string_view target) {
  auto m = nlohmann::json::parse(json, nullptr, false);
  if (m.is_discarded() || !m.is_object()) return Error{"the update manifest is not JSON"};
  UpdateInfo info;
  if (!m.contains("version") || !m["version"].is_string())
    return Error{"the update manifest has no version"};
  info.version = m["version"];
  if (m.contains("notes") && m["notes"].is_string()) info.notes = m["notes"];
  if (m.contains("pub_date") && m["pub_date"].is_string()) info.date = m["pub_date"];
  const nlohmann::json* entry = nullptr;
  // When "platforms" is an object it alone decides: a target missing from it is an error even if
  // the manifest has a top-level "url". Without such an object, the top-level "url" and
  // "signature" serve for every target.
  if (auto p = m.find("platforms"); p != m.end() && p->is_object()) {
    if (auto t = p->find(std::string(target)); t != p->end() && t->is_object()) entry = &*t;
  } else if (m.contains("url")) {
    entry = &m;
  }
  if (!entry) return Error{"the update manifest has no package for " + std::string(target)};
  if (!entry->contains("url") || !(*entry)["url"].is_string() || !entry->contains("signature") ||
      !(*entry)["signature"].is_string())
    return Error{"the update manifest's package has no url or signature"};
  info.url = (*entry)["url"];
  info.signature = (*entry)["signature"];
  return info;
}

std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  auto x = parse_version(a), y = parse_version(b);
  if (!x || !y) return std::nullopt;
  for (auto [p, q] : {std::pair{x->major, y->major}, {x->minor, y->minor}, {x->patch, y->patch}})
    if (p != q) return p < q ? -1 : 1;
  if (x->pre.empty() || y->pre.empty())
    return x->pre.empty() == y->pre.empty() ? 0 : (x->pre.empty() ? 1 : -1);
  for (std::size_t i = 0; i < std::min(x->pre.size(), y->pre.size()); ++i) {
    const std::string &p = x->pre[i], &q = y->pre[i];
    if (p == q) continue;
    const bool pn = all_digits(p), qn = all_digits(q);
    if (pn && qn) {
      // Digits are compared by length first and then as text, which needs no conversion and so
      // cannot overflow: "9" is shorter than "10" and comes first, though as text it would come
      // last.
      if (p.size() != q.size()) return p.size() < q.size() ? -1 : 1;
      return p < q ? -1 : 1;
    }
    if (pn != qn) return pn ? -1 : 1;  // numeric identifiers sort first
    return p < q ? -1 : 1;
  }
  // The shared identifiers are all equal, so the longer list is the newer one: 1.0.0-alpha comes
  // before 1.0.0-alpha.1.
  if (x->pre.size() == y->pre.size()) return 0;
  return x->pre.size() < y->pre.size() ? -1 : 1;
}

Result<void> replace_file(const std::string& path, std::string_view bytes) {
  // The new file has to lie in the same directory, since a rename replaces its target in one step
  // only within a file system. `g_mkstemp_full` fills in the X's in place, so `temp` holds the
  // real name afterwards.
  std::string temp = path + ".update-XXXXXX";
  const int fd = g_mkstemp_full(temp.data(), O_WRONLY, 0755);
  if (fd < 0) return Error{"cannot write beside " + path + ": " + g_strerror(errno)};
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The reason is taken before the clean-up, whose calls may change `errno`.
      const std::string why = g_strerror(errno);
      ::close(fd);
      g_unlink(temp.c_str());
      return Error{"cannot write the update: " + why};
    }
    written += static_cast<std::size_t>(n);
  }
  // The order matters: the bytes are flushed to disk before the rename, so that a crash does not
  // leave the name standing for a half-written file. `fchmod` sets the mode again because the
  // umask may have removed bits at creation.
  if (::fsync(fd) != 0 || ::fchmod(fd, 0755) != 0 || ::close(fd) != 0 ||
      ::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string why = g_strerror(errno);
    g_unlink(temp.c_str());
    return Error{"cannot install the update: " + why};
  }
  return {};
}

void updater_check(const OperationCall& call, Reply reply) {
  auto config = updater_of(call);
  if (!config) return reply(config.error());
  State& s = state();
  // Installed in this run: the app waits for a restart into that version.
  if (!s.installed.empty()) return reply(offer_json(s.installed, s.offers[s.installed].info));
  // Only the caller that finds the list empty starts the requests; the others join it. The reply
  // goes in first because the check may be answered before `check_endpoint` returns, as when no
  // endpoint is configured.
  s.checking.push_back(std::move(reply));
  if (s.checking.size() == 1) check_endpoint(**config, 0, "");
}

void updater_download(const OperationCall& call, Reply reply) {
  download_op(call, false, std::move(reply));
}

void updater_download_and_install(const OperationCall& call, Reply reply) {
  download_op(call, true, std::move(reply));
}

// Needs no network and answers before it returns: the package must already have been downloaded in
// this run.
void updater_install(const OperationCall& call, Reply reply) {
  auto config = updater_of(call);
  if (!config) return reply(config.error());
  auto id = update_id(call);
  if (!id) return reply(id.error());
  reply(answer(install(**config, *id)));
}

}  // namespace vorlin::shell
