// The permission sets: the services' catalogues of operations and named permissions, the
// capability that grants them, and the check every shell call from a page goes through.
#include "config/permission_build.hpp"
#include "config/scope_patterns.hpp"

#include <algorithm>
#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>

namespace vorlin::config {
namespace {

using nlohmann::json;

// Every refusal a page can receive, in one place.
namespace refusal {
std::string q(std::string_view s) { return "\"" + std::string(s) + "\""; }
std::string not_granted(std::string_view op) { return "operation " + q(op) + " is not granted"; }
std::string not_for_window(std::string_view op, std::string_view label) {
  return "operation " + q(op) + " is not granted to window " + q(label);
}
std::string not_for_page(std::string_view op) {
  return "operation " + q(op) + " is not granted to pages outside the app's own content";
}
std::string needs_target(std::string_view op) { return "operation " + q(op) + " needs a target"; }
std::string bad_url(std::string_view t) { return q(t) + " is not a valid URL"; }
std::string bad_path(std::string_view t) { return q(t) + " is not an absolute path"; }
std::string unresolvable(std::string_view t) { return q(t) + " cannot be resolved"; }
std::string out_of_scope(std::string_view op, std::string_view t) {
  return q(t) + " is not allowed by the scope of " + q(op);
}
// Used by check, where a chosen or a dropped file will do; not_chosen belongs to check_chosen,
// where a drop does not count.
std::string not_writable(std::string_view t) {
  return q(t) + " was neither chosen in a save dialog nor dropped onto a window";
}
std::string not_chosen(std::string_view t) { return q(t) + " was not chosen in a save dialog"; }
}  // namespace refusal

Error file_error(std::string_view file, std::string_view why) {
  return Error{"app-config/" + std::string(file) + ": " + std::string(why)};
}

// Decides both which patterns compile_entries builds and how check reads the target. The two must
// agree, because entry_matches treats a pattern of the other sort as no match.
bool url_scope(ScopeKind kind) {
  return kind == ScopeKind::http_url || kind == ScopeKind::socket_url ||
         kind == ScopeKind::open_url;
}

// An unknown name gives nothing instead of ScopeKind::none, because none lets check pass the
// target unexamined; a misspelt scope has to stop the load.
std::optional<ScopeKind> scope_kind(std::string_view name) {
  if (name == "http-url") return ScopeKind::http_url;
  if (name == "socket-url") return ScopeKind::socket_url;
  if (name == "open-url") return ScopeKind::open_url;
  if (name == "open-path") return ScopeKind::open_path;
  if (name == "writable-file") return ScopeKind::writable_file;
  return std::nullopt;
}

// The parser reports errors by throwing; they become an Error here so that build can return them
// like its other failures.
Result<json> parse_json(std::string_view file, std::string_view text) {
  try {
    return json::parse(text);
  } catch (const json::exception& e) {
    return file_error(file, std::string("not valid JSON: ") + e.what());
  }
}

// A missing key is an empty list, while a value that is not a list of texts gives nullopt. Callers
// rely on the difference to tell an omitted key from a malformed one.
std::optional<std::vector<std::string>> string_list(const json& doc, const char* key) {
  if (!doc.contains(key)) return std::vector<std::string>{};
  const json& v = doc[key];
  if (!v.is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const json& item : v) {
    if (!item.is_string()) return std::nullopt;
    out.push_back(item.get<std::string>());
  }
  return out;
}

// The value must already be known to be an object, since key() throws on other iterators. The
// first unknown key goes to extra, which is left alone on success. Through this check a misspelt
// "deny" fails the load instead of being silently dropped.
bool only_keys(const json& obj, std::initializer_list<std::string_view> keys, std::string* extra) {
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    if (std::find(keys.begin(), keys.end(), it.key()) == keys.end()) {
      *extra = it.key();
      return false;
    }
  }
  return true;
}

Result<PermissionCatalogue> parse_catalogue(std::string_view file, std::string_view text) {
  auto parsed = parse_json(file, text);
  if (!parsed) return parsed.error();
  const json& doc = *parsed;
  std::string extra;
  // The order of the tests matters: indexing a const json with a key it lacks is undefined
  // behaviour, so contains comes before each lookup.
  if (!doc.is_object() || !doc.contains("service") || !doc["service"].is_string())
    return file_error(file, "a catalogue needs \"service\"");
  if (!only_keys(doc, {"service", "operations", "sets"}, &extra))
    return file_error(file, "unknown key \"" + extra + "\"");
  PermissionCatalogue cat;
  cat.service = doc["service"].get<std::string>();
  if (doc.contains("operations")) {
    if (!doc["operations"].is_array()) return file_error(file, "\"operations\" must be a list");
    for (const json& op : doc["operations"]) {
      if (!op.is_object() || !op.contains("name") || !op["name"].is_string() ||
          !only_keys(op, {"name", "scope"}, &extra))
        return file_error(file, "an operation is {\"name\", \"scope\"}");
      std::string name = op["name"].get<std::string>();
      // An operation without "scope" keeps none, meaning that check accepts it with or without a
      // target and does not examine the target.
      ScopeKind kind = ScopeKind::none;
      if (op.contains("scope")) {
        auto k =
            op["scope"].is_string() ? scope_kind(op["scope"].get<std::string>()) : std::nullopt;
        if (!k) return file_error(file, "operation \"" + name + "\" has an unknown scope");
        kind = *k;
      }
      // Names are unique within a service, so scope_of has just one kind to find for an operation.
      for (const auto& [existing, _] : cat.operations)
        if (existing == name) return file_error(file, "operation \"" + name + "\" is listed twice");
      cat.operations.emplace_back(std::move(name), kind);
    }
  }
  if (doc.contains("sets")) {
    if (!doc["sets"].is_array()) return file_error(file, "\"sets\" must be a list");
    for (const json& set : doc["sets"]) {
      if (!set.is_object() || !set.contains("identifier") || !set["identifier"].is_string() ||
          !only_keys(set, {"identifier", "permissions"}, &extra))
        return file_error(file, "a set is {\"identifier\", \"permissions\"}");
      // Member names are not looked up yet, as they may refer to services whose catalogues are
      // still to be read. Resolver checks them when a capability uses the set.
      auto members = string_list(set, "permissions");
      if (!members) return file_error(file, "a set's \"permissions\" must be texts");
      cat.sets.emplace_back(set["identifier"].get<std::string>(), std::move(*members));
    }
  }
  return cat;
}

// Expands the permission names used in capabilities into full operation names and tells their
// scope kinds. It holds a reference to the catalogues, which must outlive it and should all be
// loaded before the first resolve, or a valid name would be reported as an unknown service.
class Resolver {
 public:
  explicit Resolver(const std::vector<PermissionCatalogue>& cats) : cats_(cats) {}

  // "service:allow-op" or "service:set" → the operations it names, as "service:op".
  Result<std::vector<std::string>> resolve(std::string_view identifier, int depth = 0) const {
    // Stops sets that include each other in a circle. The first call has depth 0 and depth 17 is
    // refused, so an honest chain may follow at most 16 references before it gets the same
    // message.
    if (depth > 16) return Error{"permission \"" + std::string(identifier) + "\" refers to itself"};
    const std::size_t colon = identifier.find(':');
    if (colon == std::string_view::npos)
      return Error{"permission \"" + std::string(identifier) + "\" names no service"};
    std::string_view service = identifier.substr(0, colon);
    std::string_view name = identifier.substr(colon + 1);
    const PermissionCatalogue* cat = find(service);
    if (!cat)
      return Error{"permission \"" + std::string(identifier) + "\": no service \"" +
                   std::string(service) + "\""};
    // The prefix counts just when the operation exists. Otherwise the search goes on to the sets,
    // so a set may itself have a name starting with "allow-".
    if (name.substr(0, 6) == "allow-" && has_operation(*cat, name.substr(6)))
      return std::vector<std::string>{std::string(service) + ":" + std::string(name.substr(6))};
    for (const auto& [set_name, members] : cat->sets) {
      if (set_name != name) continue;
      std::vector<std::string> out;
      for (const std::string& m : members) {
        // A member without a colon is a bare operation name of this same service, with no "allow-"
        // in front. Anything with a colon is resolved as a full permission, so a set that includes
        // another set must write its service too, even when it is the same one.
        if (m.find(':') == std::string::npos) {
          if (!has_operation(*cat, m))
            return Error{"permission set \"" + std::string(identifier) + "\": no operation \"" + m +
                         "\""};
          out.push_back(std::string(service) + ":" + m);
        } else {
          auto sub = resolve(m, depth + 1);
          if (!sub) return sub.error();
          // Repeats are kept. If two members lead to the same operation, build meets it a second
          // time and refuses the file as granting it twice.
          out.insert(out.end(), sub->begin(), sub->end());
        }
      }
      return out;
    }
    return Error{"no permission \"" + std::string(identifier) + "\""};
  }

  // Expects a name that resolve returned: the service is then known to exist, and find's result is
  // used without a null test.
  ScopeKind scope_of(std::string_view op) const {
    const std::size_t colon = op.find(':');
    const PermissionCatalogue* cat = find(op.substr(0, colon));
    for (const auto& [name, kind] : cat->operations)
      if (name == op.substr(colon + 1)) return kind;
    return ScopeKind::none;
  }

 private:
  const PermissionCatalogue* find(std::string_view service) const {
    for (const auto& c : cats_)
      if (c.service == service) return &c;
    return nullptr;
  }
  static bool has_operation(const PermissionCatalogue& cat, std::string_view op) {
    for (const auto& [name, _] : cat.operations)
      if (name == op) return true;
    return false;
  }
  const std::vector<PermissionCatalogue>& cats_;
};

// Compiles one allow or deny list for one operation. The scope kind fixes the single key an entry
// may have, "url" or "path", and the first bad entry fails the whole list. An empty list is fine
// for any kind, which is how operations without scope lists pass through.
Result<std::vector<std::shared_ptr<const ScopePattern>>> compile_entries(
    std::string_view file, std::string_view identifier, const json& list, ScopeKind kind,
    const PathVariables& variables) {
  std::vector<std::shared_ptr<const ScopePattern>> out;
  if (!list.is_array())
    return file_error(file, std::string(identifier) + ": scope lists must be lists");
  const bool wants_url = url_scope(kind);
  const char* key = wants_url ? "url" : "path";
  for (const json& entry : list) {
    std::string extra;
    // Requiring exactly one key refuses {"path": ..., "url": ...} as well as extra keys that would
    // otherwise go unnoticed.
    if (!entry.is_object() || entry.size() != 1 || !entry.contains(key) || !entry[key].is_string())
      return file_error(file,
                        std::string(identifier) + ": each scope entry is {\"" + key + "\": text}");
    const std::string text = entry[key].get<std::string>();
    auto sp = std::make_shared<ScopePattern>();
    sp->text = text;
    if (wants_url) {
      auto p = compile_url_pattern(text);
      if (!p) return file_error(file, p.error().text);
      sp->pattern = std::move(*p);
    } else {
      auto p = compile_path_pattern(text, variables);
      if (!p) return file_error(file, p.error().text);
      sp->pattern = std::move(*p);
    }
    out.push_back(std::move(sp));
  }
  return out;
}

// An empty list matches no label, so a capability that names just web views is not opened to other
// windows by its empty "windows" list.
bool label_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& p) { return glob_match(p, label); });
}

// The caller passes either a URL or a path and null for the other. A pattern of the wrong sort
// yields false instead of an exception, because get_if returns null for it.
bool entry_matches(const ScopePattern& sp, const ParsedUrl* url, const std::string* path) {
  if (url) {
    const auto* p = std::get_if<UrlPattern>(&sp.pattern);
    return p && url_matches(*p, *url);
  }
  const auto* p = std::get_if<PathPattern>(&sp.pattern);
  return p && path && path_matches(*p, *path);
}

}  // namespace

// Works in two passes, first all catalogues and then the capabilities that refer to them. Any
// error abandons the build and returns no sets, so a caller does not see a partly filled one.
Result<PermissionSets> PermissionBuilder::build(const PackagedFiles& files,
                                                const PathVariables& variables) {
  PermissionSets sets;
  for (const auto& [name, text] : files.catalogues) {
    auto cat = parse_catalogue(name, text);
    if (!cat) return cat.error();
    // Resolver stops at the first catalogue with a matching service, so the operations of a second
    // one could not be reached.
    for (const auto& existing : sets.catalogues_)
      if (existing.service == cat->service)
        return file_error(name, "service \"" + cat->service + "\" has two catalogues");
    sets.catalogues_.push_back(std::move(*cat));
  }
  Resolver resolver(sets.catalogues_);

  for (const auto& [file, text] : files.capabilities) {
    auto parsed = parse_json(file, text);
    if (!parsed) return parsed.error();
    const json& cap = *parsed;
    std::string extra;
    if (!cap.is_object()) return file_error(file, "a capability is a JSON object");
    if (!only_keys(cap,
                   {"identifier", "description", "windows", "webviews", "local", "platforms",
                    "permissions"},
                   &extra))
      return file_error(file, "unknown key \"" + extra + "\"");
    if (!cap.contains("identifier") || !cap["identifier"].is_string())
      return file_error(file, "a capability needs an \"identifier\"");
    auto windows = string_list(cap, "windows");
    auto webviews = string_list(cap, "webviews");
    auto platforms = string_list(cap, "platforms");
    if (!windows || !webviews || !platforms)
      return file_error(file, "\"windows\", \"webviews\" and \"platforms\" are lists of texts");
    // Without either list no label could match, and every grant from this capability would be
    // dead.
    if (windows->empty() && webviews->empty())
      return file_error(file, "a capability names the windows or web views it applies to");
    // Remote content is never granted anything: pages must be the app's own.
    if (cap.contains("local") && cap["local"] != true)
      return file_error(file, "only the app's own content can be granted operations");
    // An absent or empty "platforms" means every system. The skip comes after the checks above but
    // before the permissions, so a capability for another system must still have the right
    // outline, while its permission names and scopes are not examined.
    if (!platforms->empty() &&
        std::find(platforms->begin(), platforms->end(), "linux") == platforms->end())
      continue;  // a capability for other systems
    if (!cap.contains("permissions") || !cap["permissions"].is_array())
      return file_error(file, "\"permissions\" must be a list");

    for (const json& entry : cap["permissions"]) {
      std::string identifier;
      // These point into the parsed document, which lives until the end of this capability's turn.
      // Null means the key was absent; a present value of the wrong type is left for
      // compile_entries to refuse.
      const json* allow = nullptr;
      const json* deny = nullptr;
      if (entry.is_string()) {
        identifier = entry.get<std::string>();
      } else if (entry.is_object() && entry.contains("identifier") &&
                 entry["identifier"].is_string() &&
                 only_keys(entry, {"identifier", "allow", "deny"}, &extra)) {
        identifier = entry["identifier"].get<std::string>();
        if (entry.contains("allow")) allow = &entry["allow"];
        if (entry.contains("deny")) deny = &entry["deny"];
      } else {
        return file_error(file, "a permission is a text or {\"identifier\", \"allow\", \"deny\"}");
      }
      auto ops = resolver.resolve(identifier);
      if (!ops) return file_error(file, ops.error().text);
      // Each operation of a set gets its own grant, and the same lists are compiled anew for its
      // scope kind. A set mixing URL and path operations therefore cannot carry an entry, since
      // {"url": ...} fails for the path operation.
      for (const std::string& op : *ops) {
        Grant g;
        g.operation = op;
        g.permission = identifier;
        g.windows = *windows;
        g.webviews = *webviews;
        g.scope = resolver.scope_of(op);
        // For these two kinds check does not look at the lists, so accepting them would suggest a
        // limit that has no effect.
        if ((allow || deny) && (g.scope == ScopeKind::none || g.scope == ScopeKind::writable_file))
          return file_error(file, "\"" + op + "\" takes no allow or deny list");
        // A missing list becomes an empty one. For URL and path scopes an empty allow list matches
        // nothing, so such an operation granted without "allow" refuses every target.
        const json empty = json::array();
        auto a = compile_entries(file, identifier, allow ? *allow : empty, g.scope, variables);
        if (!a) return a.error();
        auto d = compile_entries(file, identifier, deny ? *deny : empty, g.scope, variables);
        if (!d) return d.error();
        g.allow = std::move(*a);
        g.deny = std::move(*d);
        // One grant per operation holds across all capability files, because grant returns a
        // single entry. Two capabilities for different windows cannot both grant the same
        // operation; one has to name both windows.
        for (const Grant& existing : sets.grants_)
          if (existing.operation == op)
            return file_error(file, "operation \"" + op + "\" is granted twice (by \"" +
                                        existing.permission + "\" and \"" + identifier + "\")");
        sets.grants_.push_back(std::move(g));
      }
    }
  }
  // The binary search in grant depends on this order, so anything added to grants_ later would
  // have to keep it.
  std::sort(sets.grants_.begin(), sets.grants_.end(),
            [](const Grant& a, const Grant& b) { return a.operation < b.operation; });
  return sets;
}

// lower_bound gives the first name not less than the one asked for, so equality must be tested
// too: with "a:x" and "a:z" stored, asking for "a:y" lands on "a:z" and gives null. The pointer
// refers into grants_ and lasts only while that vector is unchanged.
const Grant* PermissionSets::grant(std::string_view operation) const {
  auto it = std::lower_bound(grants_.begin(), grants_.end(), operation,
                             [](const Grant& g, std::string_view op) { return g.operation < op; });
  return it != grants_.end() && it->operation == operation ? &*it : nullptr;
}

// Lists what the catalogues declare, whether or not a capability grants it.
std::vector<std::string> PermissionSets::operations() const {
  std::vector<std::string> out;
  for (const auto& cat : catalogues_)
    for (const auto& [name, _] : cat.operations) out.push_back(cat.service + ":" + name);
  return out;
}

// Tests the grant, the window and the page before the target is parsed or looked up on disk, and
// the first failure supplies the message. On success with a URL or path scope, the decision
// carries the normalised target that was matched, not the page's spelling, so a caller that uses
// it acts on exactly what was checked.
Decision PermissionSets::check(const Caller& caller, std::string_view operation,
                               std::optional<std::string_view> target) const {
  auto refuse = [](std::string text) { return Decision{false, std::move(text), {}}; };
  const Grant* g = grant(operation);
  if (!g) return refuse(refusal::not_granted(operation));
  // Window and web view patterns are both compared with the window label; a match in either list
  // is enough.
  const bool window_ok = label_matches(g->windows, caller.window_label) ||
                         (!g->webviews.empty() && label_matches(g->webviews, caller.window_label));
  if (!window_ok) return refuse(refusal::not_for_window(operation, caller.window_label));
  // For a local grant an app page inside a frame is refused too: both the top frame and the page's
  // address must qualify.
  if (g->local && !(caller.top_frame && is_app_page(caller.page_url)))
    return refuse(refusal::not_for_page(operation));

  // Without a scope the target is handed back as it came, or as an empty text when there was none.
  if (g->scope == ScopeKind::none) return Decision{true, {}, target ? std::string(*target) : ""};
  if (!target) return refuse(refusal::needs_target(operation));

  if (url_scope(g->scope)) {
    auto url = parse_url(*target);
    if (!url) return refuse(refusal::bad_url(*target));
    auto hit = [&](const auto& list) {
      return std::any_of(list.begin(), list.end(),
                         [&](const auto& sp) { return entry_matches(*sp, &*url, nullptr); });
    };
    if (hit(g->deny) || !hit(g->allow)) return refuse(refusal::out_of_scope(operation, *target));
    return Decision{true, {}, url->serialize()};
  }

  auto path = canonical_target(*target);
  if (!path) {
    // Both failures come back from canonical_target as nullopt, so the leading slash is tested
    // again to choose the message.
    const bool absolute = !target->empty() && (*target)[0] == '/';
    return refuse(absolute ? refusal::unresolvable(*target) : refusal::bad_path(*target));
  }
  // This kind has no patterns. The answer comes from what the user has chosen or dropped so far,
  // so it can change between two calls for the same path.
  if (g->scope == ScopeKind::writable_file) {
    if (!writable_->allows(*path)) return refuse(refusal::not_writable(*target));
    return Decision{true, {}, *path};
  }
  auto hit = [&](const auto& list) {
    return std::any_of(list.begin(), list.end(),
                       [&](const auto& sp) { return entry_matches(*sp, nullptr, &*path); });
  };
  if (hit(g->deny) || !hit(g->allow)) return refuse(refusal::out_of_scope(operation, *target));
  return Decision{true, {}, *path};
}

// Narrower than the writable-file scope: dropped files and folders do not count. It consults
// neither grants nor the caller's window, so it adds to check and does not replace it.
Decision PermissionSets::check_chosen(std::string_view path) const {
  auto canonical = canonical_target(path);
  if (!canonical) {
    const bool absolute = !path.empty() && path[0] == '/';
    return Decision{false, absolute ? refusal::unresolvable(path) : refusal::bad_path(path), {}};
  }
  if (!writable_->chosen(*canonical)) return Decision{false, refusal::not_chosen(path), {}};
  return Decision{true, {}, *canonical};
}

// The path goes into both sets because allows reads files_ and chosen reads chosen_. One that
// cannot be made canonical is ignored without notice, and later checks simply refuse it.
void WritableFiles::add_chosen(std::string_view path) {
  if (auto c = canonical_target(path)) {
    std::lock_guard lock(mutex_);
    files_.insert(*c);
    chosen_.insert(*c);
  }
}

void WritableFiles::add_dropped(std::string_view path) {
  auto c = canonical_target(path);
  if (!c) return;
  std::error_code ec;
  // Whether the path is a folder is settled at the time of the drop; if that cannot be found out,
  // it counts as a single file, the narrower permission. The disk is consulted before the lock is
  // taken, so a slow file system does not hold up other threads' checks.
  const bool folder = std::filesystem::is_directory(*c, ec);
  std::lock_guard lock(mutex_);
  (folder ? folders_ : files_).insert(*c);
}

// Compares whole strings, so the argument must come from canonical_target, as the stored paths do.
bool WritableFiles::chosen(const std::string& canonical_path) const {
  std::lock_guard lock(mutex_);
  return chosen_.count(canonical_path) > 0;
}

// Accepts a listed file itself or anything below a dropped folder at any depth, but not the
// dropped folder as a target of its own.
bool WritableFiles::allows(const std::string& canonical_path) const {
  std::lock_guard lock(mutex_);
  if (files_.count(canonical_path)) return true;
  for (const std::string& folder : folders_) {
    // The added slash keeps neighbours apart: folder "/data/a" covers "/data/a/x" but not
    // "/data/ab". The root already ends in one, and "//" would match no canonical path.
    const std::string prefix = folder == "/" ? folder : folder + "/";
    // The strict size test matters for a dropped "/", where the prefix equals the folder and would
    // otherwise match "/" itself.
    if (canonical_path.size() > prefix.size() &&
        canonical_path.compare(0, prefix.size(), prefix) == 0)
      return true;
  }
  return false;
}

}  // namespace vorlin::config
