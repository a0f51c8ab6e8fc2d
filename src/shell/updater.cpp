#include "shell/updater.hpp"

#include "shell/gobject_ptr.hpp"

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

// GETs `url`; `done` gets the body of a 2xx answer with ok set, else the failure text.
using Done = std::function<void(std::string body_or_error, bool ok)>;

void get(const std::string& url, Done done) {
  SoupMessage* msg = soup_message_new("GET", url.c_str());
  if (!msg) return done(std::string("not a URL: ") + url, false);
  struct Call {
    Done done;
    GObjectPtr<SoupMessage> msg;
  };
  auto* call = new Call{std::move(done), GObjectPtr<SoupMessage>::adopt(msg)};
  soup_session_send_and_read_async(
      session(), msg, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GError* error = nullptr;
        GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
        if (!body) {
          std::string text = error ? error->message : "the download failed";
          g_clear_error(&error);
          return call->done(text, false);
        }
        const unsigned status = soup_message_get_status(call->msg.get());
        gsize size = 0;
        const auto* p = static_cast<const char*>(g_bytes_get_data(body, &size));
        std::string bytes(p ? p : "", size);
        g_bytes_unref(body);
        if (status < 200 || status > 299)
          return call->done("the update server answered with status " + std::to_string(status),
                            false);
        call->done(std::move(bytes), true);
      },
      call);
}

std::string install_path() {
  gchar* self = g_file_read_link("/proc/self/exe", nullptr);
  std::string r = self ? self : "";
  g_free(self);
  return r;
}

void check(const UpdaterConfig& config, std::size_t index, std::string last_error, Reply reply) {
  if (index >= config.endpoints.size())
    return reply(
        BridgeRefusal{last_error.empty() ? "no update endpoint is configured" : last_error});
  get(config.endpoints[index], [config, index, reply](std::string r, bool ok) mutable {
    if (!ok) return check(config, index + 1, r, std::move(reply));
    auto parsed = parse_manifest(r, config.target);
    if (auto* error = std::get_if<std::string>(&parsed))
      return check(config, index + 1, *error, std::move(reply));
    const UpdateInfo& info = std::get<UpdateInfo>(parsed);
    auto order = compare_versions(info.version, config.current_version);
    if (!order)
      return reply(
          BridgeRefusal{"the update manifest's version is not a version: " + info.version});
    if (*order <= 0) return reply(nlohmann::json(nullptr));
    static unsigned long n = 0;
    const std::string id = std::to_string(++n);
    pending()[id] = Pending{info, std::nullopt};
    reply(nlohmann::json{
        {"id", id}, {"version", info.version}, {"date", info.date}, {"body", info.notes}});
  });
}

void download(const UpdaterConfig& config, const std::string& id,
              std::function<void(std::optional<std::string>)> done) {
  auto it = pending().find(id);
  if (it == pending().end()) return done("no update " + id);
  get(it->second.info.url, [config, id, done](std::string r, bool ok) {
    if (!ok) return done(r);
    auto it = pending().find(id);
    if (it == pending().end()) return done("no update " + id);
    if (auto bad = minisign_verify(config.key, it->second.info.signature, r))
      return done("the update package is not signed with the app's key: " + *bad);
    it->second.package = std::move(r);
    done(std::nullopt);
  });
}

std::optional<std::string> install(const std::string& id) {
  auto it = pending().find(id);
  if (it == pending().end()) return "no update " + id;
  if (!it->second.package) return "the update has not been downloaded";
  const std::string path = install_path();
  if (path.empty()) return std::string("cannot find the installed program");
  return replace_file(path, *it->second.package);
}

}  // namespace

std::variant<UpdateInfo, std::string> parse_manifest(std::string_view json,
                                                     std::string_view target) {
  auto m = nlohmann::json::parse(json, nullptr, false);
  if (m.is_discarded() || !m.is_object()) return std::string("the update manifest is not JSON");
  UpdateInfo info;
  if (!m.contains("version") || !m["version"].is_string())
    return std::string("the update manifest has no version");
  info.version = m["version"];
  if (m.contains("notes") && m["notes"].is_string()) info.notes = m["notes"];
  if (m.contains("pub_date") && m["pub_date"].is_string()) info.date = m["pub_date"];
  const nlohmann::json* entry = nullptr;
  if (auto p = m.find("platforms"); p != m.end() && p->is_object()) {
    if (auto t = p->find(std::string(target)); t != p->end() && t->is_object()) entry = &*t;
  } else if (m.contains("url")) {
    entry = &m;
  }
  if (!entry) return "the update manifest has no package for " + std::string(target);
  if (!entry->contains("url") || !(*entry)["url"].is_string() || !entry->contains("signature") ||
      !(*entry)["signature"].is_string())
    return std::string("the update manifest's package has no url or signature");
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

std::optional<std::string> replace_file(const std::string& path, std::string_view bytes) {
  std::string temp = path + ".update-XXXXXX";
  const int fd = g_mkstemp_full(temp.data(), O_WRONLY, 0755);
  if (fd < 0) return "cannot write beside " + path + ": " + g_strerror(errno);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = g_strerror(errno);
      ::close(fd);
      g_unlink(temp.c_str());
      return "cannot write the update: " + why;
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::fchmod(fd, 0755) != 0 || ::close(fd) != 0 ||
      ::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string why = g_strerror(errno);
    g_unlink(temp.c_str());
    return "cannot install the update: " + why;
  }
  return std::nullopt;
}

bool run_updater_operation(const UpdaterConfig& config, std::string_view op,
                           const nlohmann::json& args, Reply& reply) {
  if (!op.starts_with("updater:")) return false;
  if (op == "updater:check") {
    check(config, 0, "", std::move(reply));
    return true;
  }
  const auto id_it = args.find("id");
  if (id_it == args.end() || !id_it->is_string()) {
    reply(BridgeRefusal{"invalid args `id` for operation `" + std::string(op) + "`"});
    return true;
  }
  const std::string id = id_it->get<std::string>();
  if (op == "updater:install") {
    if (auto error = install(id))
      reply(BridgeRefusal{*error});
    else
      reply(nlohmann::json(nullptr));
    return true;
  }
  if (op != "updater:download" && op != "updater:download-and-install") return false;
  // One download or installation at a time.
  if (busy()) {
    reply(BridgeRefusal{"an update is already being downloaded"});
    return true;
  }
  busy() = true;
  const bool and_install = op == "updater:download-and-install";
  download(config, id,
           [id, and_install, reply = std::move(reply)](std::optional<std::string> error) {
             if (!error && and_install) error = install(id);
             busy() = false;
             if (error)
               reply(BridgeRefusal{*error});
             else
               reply(nlohmann::json(nullptr));
           });
  return true;
}

}  // namespace vorlin::shell
