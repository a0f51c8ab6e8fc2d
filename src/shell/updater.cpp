#include "shell/updater.hpp"

#include "shell/gobject_ptr.hpp"
#include "shell/services.hpp"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <libsoup/soup.h>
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
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  unsigned long long v = 0;
  if (std::from_chars(s.data(), s.data() + s.size(), v).ec != std::errc()) return std::nullopt;
  return v;
}

std::optional<Version> parse_version(std::string_view s) {
  if (!s.empty() && (s[0] == 'v' || s[0] == 'V')) s.remove_prefix(1);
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

struct Pending {
  UpdateInfo info;
  std::optional<std::string> package;  // downloaded and verified
};

std::map<std::string, Pending>& pending() {
  static std::map<std::string, Pending> m;
  return m;
}

bool& busy() {
  static bool b = false;
  return b;
}

SoupSession* session() {
  static SoupSession* s = soup_session_new_with_options("timeout", 300, nullptr);
  return s;
}

// GETs `url`: the body of a 2xx answer, else the failure.
using Done = std::function<void(Result<std::string>)>;

void get(const std::string& url, Done done) {
  auto msg = GObjectPtr<SoupMessage>::adopt(soup_message_new("GET", url.c_str()));
  if (!msg) return done(Error{"not a URL: " + url});
  struct Call {
    Done done;
    GObjectPtr<SoupMessage> msg;
  };
  SoupMessage* raw = msg.get();
  auto* call = new Call{std::move(done), std::move(msg)};
  soup_session_send_and_read_async(
      session(), raw, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GErrorSlot error;
        GLibPtr<GBytes> body(
            soup_session_send_and_read_finish(SOUP_SESSION(source), result, error.out()));
        if (!body) return call->done(Error{error.text("the download failed")});
        const unsigned status = soup_message_get_status(call->msg.get());
        gsize size = 0;
        const auto* p = static_cast<const char*>(g_bytes_get_data(body.get(), &size));
        if (status < 200 || status > 299)
          return call->done(
              Error{"the update server answered with status " + std::to_string(status)});
        call->done(std::string(p ? p : "", size));
      },
      call);
}

std::string install_path() {
  GLibPtr<gchar> self(g_file_read_link("/proc/self/exe", nullptr));
  return self ? self.get() : "";
}

void check(const UpdaterConfig& config, std::size_t index, std::string last_error, Reply reply) {
  if (index >= config.endpoints.size())
    return reply(Error{last_error.empty() ? "no update endpoint is configured" : last_error});
  get(config.endpoints[index], [config, index, reply](Result<std::string> r) mutable {
    if (!r) return check(config, index + 1, r.error().text, std::move(reply));
    auto parsed = parse_manifest(*r, config.target);
    if (!parsed) return check(config, index + 1, parsed.error().text, std::move(reply));
    const UpdateInfo& info = *parsed;
    auto order = compare_versions(info.version, config.current_version);
    if (!order)
      return reply(Error{"the update manifest's version is not a version: " + info.version});
    if (*order <= 0) return reply(nlohmann::json(nullptr));
    static unsigned long n = 0;
    const std::string id = std::to_string(++n);
    pending()[id] = Pending{info, std::nullopt};
    reply(nlohmann::json{
        {"id", id}, {"version", info.version}, {"date", info.date}, {"body", info.notes}});
  });
}

void download(const UpdaterConfig& config, const std::string& id,
              std::function<void(Result<void>)> done) {
  auto it = pending().find(id);
  if (it == pending().end()) return done(Error{"no update " + id});
  get(it->second.info.url, [config, id, done](Result<std::string> r) {
    if (!r) return done(r.error());
    auto it = pending().find(id);
    if (it == pending().end()) return done(Error{"no update " + id});
    if (auto verified = minisign_verify(config.key, it->second.info.signature, *r); !verified)
      return done(
          Error{"the update package is not signed with the app's key: " + verified.error().text});
    it->second.package = std::move(*r);
    done({});
  });
}

Result<void> install(const std::string& id) {
  auto it = pending().find(id);
  if (it == pending().end()) return Error{"no update " + id};
  if (!it->second.package) return Error{"the update has not been downloaded"};
  const std::string path = install_path();
  if (path.empty()) return Error{"cannot find the installed program"};
  return replace_file(path, *it->second.package);
}

Outcome answer(const Result<void>& done) {
  if (!done) return done.error();
  return nlohmann::json(nullptr);
}

// The update the call names by its "id".
Result<std::string> update_id(const OperationCall& call) {
  auto id = string_arg(call.args, "id");
  if (!id) return call.bad("id");
  return *id;
}

// One download or installation at a time.
void download_then(const OperationCall& call, bool and_install, Reply reply) {
  auto id = update_id(call);
  if (!id) return reply(id.error());
  if (busy()) return reply(Error{"an update is already being downloaded"});
  busy() = true;
  download(call.hooks.updater, *id, [id = *id, and_install, reply](Result<void> done) {
    if (done && and_install) done = install(id);
    busy() = false;
    reply(answer(done));
  });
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
      if (p.size() != q.size()) return p.size() < q.size() ? -1 : 1;
      return p < q ? -1 : 1;
    }
    if (pn != qn) return pn ? -1 : 1;  // numeric identifiers sort first
    return p < q ? -1 : 1;
  }
  if (x->pre.size() == y->pre.size()) return 0;
  return x->pre.size() < y->pre.size() ? -1 : 1;
}

Result<void> replace_file(const std::string& path, std::string_view bytes) {
  std::string temp = path + ".update-XXXXXX";
  const int fd = g_mkstemp_full(temp.data(), O_WRONLY, 0755);
  if (fd < 0) return Error{"cannot write beside " + path + ": " + g_strerror(errno)};
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = g_strerror(errno);
      ::close(fd);
      g_unlink(temp.c_str());
      return Error{"cannot write the update: " + why};
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::fchmod(fd, 0755) != 0 || ::close(fd) != 0 ||
      ::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string why = g_strerror(errno);
    g_unlink(temp.c_str());
    return Error{"cannot install the update: " + why};
  }
  return {};
}

void updater_check(const OperationCall& call, Reply reply) {
  check(call.hooks.updater, 0, "", std::move(reply));
}

void updater_download(const OperationCall& call, Reply reply) {
  download_then(call, false, std::move(reply));
}

void updater_download_and_install(const OperationCall& call, Reply reply) {
  download_then(call, true, std::move(reply));
}

void updater_install(const OperationCall& call, Reply reply) {
  auto id = update_id(call);
  if (!id) return reply(id.error());
  reply(answer(install(*id)));
}

}  // namespace vorlin::shell
