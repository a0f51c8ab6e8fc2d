// The packaged configuration, read once at start into the immutable application context.
#include "config/app_config.hpp"
#include "config/packaged_data.hpp"
#include "config/permission_build.hpp"

#include <cctype>
#include <charconv>

#include <nlohmann/json.hpp>

namespace vorlin::config {
namespace {

using nlohmann::json;

// Turns the packaged JSON text into a checked, read-only application context, or into one error
// text that names the setting at fault. The configuration goes through a reader for each JSON
// object, which collects the first fault while the fields are read; the parsing functions then
// look at that fault before they use the values. Checks across fields, such as sizes against
// limits or one version against the other, follow once the single fields are known to be good. The
// context is assembled last, after the icon, the configuration and the permissions have all
// passed, so a caller receives a complete context or none.
constexpr std::string_view kConfigFile = "app-config/vorlin.conf.json";

// Gives the fault the form file, place, reason, as in "app-config/vorlin.conf.json:
// package.version: is missing".
Error bad(std::string_view where, std::string_view why) {
  return Error{std::string(kConfigFile) + ": " + std::string(where) + ": " + std::string(why)};
}

// Small typed readers over one JSON object; the first fault is kept and reported.
class Reader {
 public:
  // Keeps a reference to the object, so the parsed document must outlive the reader; `where` is
  // the path put before each key in an error.
  Reader(const json& obj, std::string where) : obj_(obj), where_(std::move(where)) {}

  // An absent optional key leaves `out` as it was, which is how the defaults in the structs
  // survive. The return value tells whether the reader is free of faults so far, not whether this
  // key was found.
  bool text(const char* key, std::string& out, bool required = false) {
    // This test has to come first: indexing a const JSON object with a key it lacks is undefined
    // in nlohmann::json.
    if (!present(key, required)) return ok();
    if (!obj_[key].is_string()) return fail(key, "must be a text");
    out = obj_[key].get<std::string>();
    return ok();
  }
  bool boolean(const char* key, bool& out) {
    if (!present(key, false)) return ok();
    if (!obj_[key].is_boolean()) return fail(key, "must be true or false");
    out = obj_[key].get<bool>();
    return ok();
  }
  bool number(const char* key, double& out, bool required = false) {
    if (!present(key, required)) return ok();
    if (!obj_[key].is_number()) return fail(key, "must be a number");
    out = obj_[key].get<double>();
    return ok();
  }
  // For optional limits, null means the same as an absent key and leaves `out` empty; the other
  // typed readers treat null as a wrong type.
  bool number(const char* key, std::optional<double>& out) {
    if (!present(key, false) || obj_[key].is_null()) return ok();
    double v = 0;
    // The plain double overload does the type check and records the fault, so `out` is set only
    // from a real number.
    if (!number(key, v)) return false;
    out = v;
    return ok();
  }
  bool texts(const char* key, std::vector<std::string>& out, bool required = false) {
    if (!present(key, required)) return ok();
    if (!obj_[key].is_array()) return fail(key, "must be a list of texts");
    // The configured list replaces what `out` held and is not appended to it. After a wrong item
    // `out` holds the items before it, so callers must check the error before using the list.
    out.clear();
    for (const json& v : obj_[key]) {
      if (!v.is_string()) return fail(key, "must be a list of texts");
      out.push_back(v.get<std::string>());
    }
    return ok();
  }
  // A null result means either that the key is absent or that it has the wrong type; only error()
  // tells the two apart. The pointer leads into the parsed document and is valid as long as that
  // is.
  const json* object(const char* key, bool required = false) {
    if (!present(key, required)) return nullptr;
    if (!obj_[key].is_object()) {
      fail(key, "must be an object");
      return nullptr;
    }
    return &obj_[key];
  }
  // Call this before the typed reads: it is what reports a value that is not an object, since
  // present() then answers false without recording a fault. Unknown keys are refused, so a
  // misspelt optional setting fails at start and does not silently fall back to its default.
  void only(std::initializer_list<std::string_view> keys) {
    if (!obj_.is_object()) {
      error_ = bad(where_, "must be an object");
      return;
    }
    for (auto it = obj_.begin(); it != obj_.end(); ++it)
      if (std::find(keys.begin(), keys.end(), it.key()) == keys.end() && !error_)
        error_ = bad(where_, "unknown setting \"" + it.key() + "\"");
  }
  // Keeps the first fault and drops later ones. It returns false in every case, so a typed reader
  // can record a fault and leave in one statement.
  bool fail(std::string_view key, std::string_view why) {
    if (!error_) error_ = bad(where_ + "." + std::string(key), why);
    return false;
  }
  bool ok() const { return !error_; }
  const std::optional<Error>& error() const { return error_; }
  const std::string& where() const { return where_; }

 private:
  // True only when the key can be read. A missing key is a fault only if it is required.
  bool present(const char* key, bool required) {
    if (!obj_.is_object()) return false;
    if (obj_.contains(key)) return true;
    if (required) fail(key, "is missing");
    return false;
  }
  const json& obj_;
  std::string where_;
  std::optional<Error> error_;
};

// Cuts the text from the back: "1.2.3-rc.1+7" first loses the build "7", then the pre-release
// "rc.1", and leaves "1.2.3" for the three numbers. A bare "-" or "+" with nothing after it is
// refused.
std::optional<SemanticVersion> parse_semver(std::string_view text) {
  SemanticVersion v;
  std::string_view core = text;
  // The build part goes first because it may itself hold a dash: "1.2.3+a-b" has the build "a-b"
  // and no pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
    if (v.build.empty()) return std::nullopt;
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
    if (v.pre_release.empty()) return std::nullopt;
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = i < 2 ? core.find('.') : core.size();
    if (dot == std::string_view::npos) return std::nullopt;
    std::string_view digits = core.substr(0, dot);
    // Numeric identifiers: digits only, no leading zero.
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
    // The end must be reached as well, because from_chars stops at the first character that is not
    // a digit and still reports success. A number beyond 64 bits comes back as an error and is
    // refused too.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), *parts[i]);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    core = i < 2 ? core.substr(dot + 1) : std::string_view();
  }
  return v;
}

// The cast to unsigned char is needed because the <cctype> functions are undefined for negative
// values, which a plain char can hold for bytes outside ASCII.
bool valid_scheme(std::string_view s) {
  if (s.empty() || !std::islower(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!std::islower(static_cast<unsigned char>(c)) &&
        !std::isdigit(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return false;
  return true;
}

bool valid_identifier(std::string_view id) {
  int labels = 0;
  std::size_t pos = 0;
  // The bound includes id.size() so that a trailing dot is seen: "com.example." has 12 characters,
  // the third round starts at 12, finds an empty label and refuses it. An empty identifier fails
  // the same way in the first round.
  while (pos <= id.size()) {
    std::size_t dot = id.find('.', pos);
    if (dot == std::string_view::npos) dot = id.size();
    std::string_view label = id.substr(pos, dot - pos);
    if (label.empty() || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!std::islower(static_cast<unsigned char>(c)) &&
          !std::isdigit(static_cast<unsigned char>(c)) && c != '-')
        return false;
    ++labels;
    pos = dot + 1;
  }
  // A single word such as "example" is well formed but not reverse DNS.
  return labels >= 2;
}

// Reads all fields first and checks the collected fault once, then applies the rules between
// fields. `index` only serves the error text, as in "app.windows[0].label".
Result<WindowConfig> parse_window(const json& obj, std::size_t index) {
  Reader r(obj, "app.windows[" + std::to_string(index) + "]");
  r.only({"label",
          "create",
          "url",
          "title",
          "width",
          "height",
          "minWidth",
          "minHeight",
          "maxWidth",
          "maxHeight",
          "transparent",
          "titleBarStyle",
          "hiddenTitle",
          "trafficLightPosition",
          "acceptFirstMouse",
          "windowEffects",
          "resizable",
          "maximizable",
          "minimizable",
          "closable",
          "visible",
          "decorations",
          "shadow",
          "focus",
          "center",
          "fullscreen",
          "maximized",
          "alwaysOnTop"});
  WindowConfig w;
  r.text("label", w.label, true);
  r.boolean("create", w.create);
  r.text("url", w.url);
  r.text("title", w.title);
  r.number("width", w.width);
  r.number("height", w.height);
  r.number("minWidth", w.min_width);
  r.number("minHeight", w.min_height);
  r.number("maxWidth", w.max_width);
  r.number("maxHeight", w.max_height);
  r.boolean("transparent", w.transparent);
  r.text("titleBarStyle", w.title_bar_style);
  r.boolean("hiddenTitle", w.hidden_title);
  r.boolean("acceptFirstMouse", w.accept_first_mouse);
  // The first pair spells out its type so that the compiler can deduce the list's type; the others
  // are plain braces. Each pointer leads into `w`, so an absent key keeps that field's default.
  for (auto [key, field] : {std::pair{"resizable", &w.resizable},
                            {"maximizable", &w.maximizable},
                            {"minimizable", &w.minimizable},
                            {"closable", &w.closable},
                            {"visible", &w.visible},
                            {"decorations", &w.decorations},
                            {"shadow", &w.shadow},
                            {"focus", &w.focus},
                            {"center", &w.center},
                            {"fullscreen", &w.fullscreen},
                            {"maximized", &w.maximized},
                            {"alwaysOnTop", &w.always_on_top}})
    r.boolean(key, *field);
  if (const json* pos = r.object("trafficLightPosition")) {
    Reader p(*pos, r.where() + ".trafficLightPosition");
    p.only({"x", "y"});
    Point pt;
    p.number("x", pt.x, true);
    p.number("y", pt.y, true);
    // The nested reader keeps its own fault, which `r` does not see, so it must be checked here
    // before the point is used.
    if (p.error()) return *p.error();
    w.traffic_light_position = pt;
  }
  if (const json* fx = r.object("windowEffects")) {
    Reader e(*fx, r.where() + ".windowEffects");
    e.only({"effects", "state"});
    WindowEffects effects;
    e.texts("effects", effects.effects, true);
    e.text("state", effects.state);
    if (e.error()) return *e.error();
    w.window_effects = effects;
  }
  // Also catches a nested setting of the wrong type, for which object() gave null and the block
  // above was skipped.
  if (r.error()) return *r.error();
  if (w.label.empty()) return bad(r.where() + ".label", "must not be empty");
  if (w.title_bar_style != "visible" && w.title_bar_style != "transparent" &&
      w.title_bar_style != "overlay")
    return bad(r.where() + ".titleBarStyle", "must be \"visible\", \"transparent\" or \"overlay\"");
  if (!(w.width > 0) || !(w.height > 0)) return bad(r.where(), "the size must be positive");
  // Limits are inclusive, and they are held against the defaults too: a window with minWidth 900
  // and no width is refused, because 800 is less than 900.
  if ((w.min_width && w.width < *w.min_width) || (w.min_height && w.height < *w.min_height) ||
      (w.max_width && w.width > *w.max_width) || (w.max_height && w.height > *w.max_height))
    return bad(r.where(), "the size lies outside its limits");
  return w;
}

// Lets one pass over the document fill both parts of the context, as a Result carries a single
// value.
struct ParsedConfiguration {
  Configuration configuration;
  PackageInfo package;
};

// Each section is checked as soon as it has been read, since later steps dereference pointers and
// use values that are only valid without a fault.
Result<ParsedConfiguration> parse_configuration(std::string_view text) {
  json doc;
  try {
    // The parser throws on malformed text; the exception is turned into an Error here, so callers
    // deal with Results only.
    doc = json::parse(text);
  } catch (const json::exception& e) {
    return Error{std::string(kConfigFile) + ": not valid JSON: " + e.what()};
  }
  Reader top(doc, "configuration");
  top.only(
      {"productName", "version", "identifier", "package", "build", "app", "bundle", "plugins"});
  ParsedConfiguration out;
  Configuration& c = out.configuration;
  top.text("productName", c.product_name, true);
  top.text("version", c.version, true);
  top.text("identifier", c.identifier, true);
  if (top.error()) return *top.error();
  // The parsed form is only a test here; the configuration keeps the text, and the package keeps
  // the numbers.
  if (!parse_semver(c.version)) return bad("version", "must be a semantic version such as 1.2.3");
  if (!valid_identifier(c.identifier))
    return bad("identifier", "must be reverse DNS in lower case, such as com.example.app");

  const json* package = top.object("package", true);
  // A required object that is missing or of the wrong type has left a fault, so past this line
  // `package` is not null.
  if (top.error()) return *top.error();
  Reader pk(*package, "package");
  pk.only({"name", "version", "authors", "description"});
  std::string package_version;
  pk.text("name", out.package.name, true);
  pk.text("version", package_version, true);
  pk.text("authors", out.package.authors);
  pk.text("description", out.package.description);
  if (pk.error()) return *pk.error();
  auto semver = parse_semver(package_version);
  if (!semver) return bad("package.version", "must be a semantic version such as 1.2.3");
  // Compared as text, so even a differing build part such as "1.2.3" against "1.2.3+1" is refused.
  if (package_version != c.version) return bad("package.version", "differs from \"version\"");
  out.package.version = *semver;

  if (const json* build = top.object("build")) {
    Reader b(*build, "build");
    b.only({"frontendDist", "devUrl"});
    b.text("frontendDist", c.frontend_dist);
    b.text("devUrl", c.dev_url);
    if (b.error()) return *b.error();
  }

  const json* app = top.object("app", true);
  if (top.error()) return *top.error();
  Reader a(*app, "app");
  a.only({"windows", "security", "trayIcon"});
  if (a.error()) return *a.error();
  if (app->contains("windows")) {
    const json& windows = (*app)["windows"];
    if (!windows.is_array()) return bad("app.windows", "must be a list");
    for (std::size_t i = 0; i < windows.size(); ++i) {
      auto w = parse_window(windows[i], i);
      if (!w) return w.error();
      // Labels must be unique because windows are looked up by label and the search stops at the
      // first match. The search covers the windows added so far, so the later one of two is
      // reported.
      if (c.window(w->label))
        return bad("app.windows", "two windows are labelled \"" + w->label + "\"");
      c.windows.push_back(std::move(*w));
    }
  }
  if (const json* security = a.object("security")) {
    Reader s(*security, "app.security");
    s.only({"csp"});
    // An absent or null policy leaves `csp` unset, whereas an empty text sets it to an empty
    // policy.
    if (security->contains("csp") && !(*security)["csp"].is_null()) {
      std::string csp;
      s.text("csp", csp);
      c.csp = csp;
    }
    if (s.error()) return *s.error();
  }
  // Only presence counts: the contents of the setting are not read here.
  c.tray_icon = app->contains("trayIcon") && !(*app)["trayIcon"].is_null();
  if (a.error()) return *a.error();

  if (const json* bundle = top.object("bundle")) {
    Reader b(*bundle, "bundle");
    b.only({"icon", "linux"});
    b.texts("icon", c.bundle.icons);
    if (const json* linux_ = b.object("linux")) {
      // The component names are free, so each member is taken as it stands and only its value is
      // checked to be a text.
      for (auto it = linux_->begin(); it != linux_->end(); ++it) {
        if (!it->is_string()) return bad("bundle.linux." + it.key(), "must be a text");
        c.bundle.minimum_system.emplace_back(it.key(), it->get<std::string>());
      }
    }
    if (b.error()) return *b.error();
  }

  if (const json* plugins = top.object("plugins")) {
    // The members of a nlohmann::json object are kept ordered by key, which gives the sorted order
    // that the header promises.
    for (auto it = plugins->begin(); it != plugins->end(); ++it) c.plugin_names.push_back(it.key());
    Reader p(*plugins, "plugins");
    p.only({"deep-link", "updater"});
    if (p.error()) return *p.error();
    if (const json* deep = p.object("deep-link")) {
      Reader d(*deep, "plugins.deep-link");
      d.only({"desktop"});
      if (const json* desktop = d.object("desktop", true)) {
        Reader dd(*desktop, "plugins.deep-link.desktop");
        dd.only({"schemes"});
        dd.texts("schemes", c.deep_link.schemes, true);
        if (dd.error()) return *dd.error();
      }
      // A missing "desktop" gives null and skips the block above; its fault is reported here.
      if (d.error()) return *d.error();
      for (const auto& s : c.deep_link.schemes)
        if (!valid_scheme(s))
          return bad("plugins.deep-link.desktop.schemes", "\"" + s + "\" is not a URI scheme");
    }
    if (const json* updater = p.object("updater")) {
      Reader u(*updater, "plugins.updater");
      u.only({"endpoints", "pubkey"});
      u.texts("endpoints", c.updater.endpoints, true);
      u.text("pubkey", c.updater.pubkey, true);
      if (u.error()) return *u.error();
      // The reader accepts an empty list as a valid list of texts, so the need for at least one
      // entry is checked separately.
      if (c.updater.endpoints.empty())
        return bad("plugins.updater.endpoints", "must name the feed");
      for (const auto& e : c.updater.endpoints) {
        auto url = parse_url(e);
        if (!url || url->scheme != "https")
          return bad("plugins.updater.endpoints", "\"" + e + "\" is not an HTTPS address");
      }
      // Decoding the key at start makes a malformed one stop the program's start, not a later
      // update.
      auto key = decode_minisign_pubkey(c.updater.pubkey);
      if (!key) return bad("plugins.updater.pubkey", "is not a Base64-encoded minisign public key");
      c.updater.key = *key;
    }
    if (p.error()) return *p.error();
  }
  // Optional sections of the wrong type end up here: with "bundle": 5 object() returns null, the
  // block is skipped and only the reader knows of the fault.
  if (top.error()) return *top.error();
  return out;
}

}  // namespace

// Puts the parts back in the order parse_semver cuts them, pre-release before build, so
// "1.2.3-rc.1+7" comes out unchanged.
std::string SemanticVersion::text() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) s += "-" + pre_release;
  if (!build.empty()) s += "+" + build;
  return s;
}

// The pointer leads into `windows` and is invalid once that vector grows or the configuration is
// moved or destroyed.
const WindowConfig* Configuration::window(std::string_view label) const {
  for (const auto& w : windows)
    if (w.label == label) return &w;
  return nullptr;
}

// The result points into this context, which must outlive its use.
Result<const WindowConfig*> AppContext::main_window() const {
  if (const WindowConfig* w = configuration.window("main")) return w;
  return Error{"no main window"};
}

const PackagedFiles& packaged_files() {
  // Built on the first call and kept until the program ends; C++ runs the initialisation of a
  // local static once, even when several threads arrive together.
  static const PackagedFiles files = [] {
    PackagedFiles f;
    for (std::size_t i = 0; i < detail::packaged_entry_count; ++i) {
      const auto& e = detail::packaged_entries[i];
      switch (e.kind) {
        case detail::PackagedKind::conf: f.configuration = std::string(e.text); break;
        case detail::PackagedKind::capability: f.capabilities.emplace_back(e.name, e.text); break;
        case detail::PackagedKind::catalogue: f.catalogues.emplace_back(e.name, e.text); break;
      }
    }
    return f;
  }();
  return files;
}

Result<std::unique_ptr<const AppContext>> app_context_from(const PackagedFiles& files,
                                                           const HostInputs& inputs,
                                                           const PathVariables& variables) {
  const WindowIcon& icon = inputs.window_icon;
  // Four bytes per pixel, so 32 × 32 needs 4096. Widening before multiplying keeps a 64-bit build
  // from wrapping: in 32 bits, 65536 × 65536 would come out as 0 and match an empty buffer.
  if (icon.rgba.size() != std::size_t{icon.width} * icon.height * 4)
    return Error{"the window icon's pixels do not fill " + std::to_string(icon.width) + " × " +
                 std::to_string(icon.height) + " RGBA"};
  auto parsed = parse_configuration(files.configuration);
  if (!parsed) return parsed.error();
  auto permissions = PermissionBuilder::build(files, variables);
  if (!permissions) return permissions.error();
  // Filled through a non-const pointer and handed out as const at the end.
  auto ctx = std::make_unique<AppContext>();
  ctx->configuration = std::move(parsed->configuration);
  ctx->package_info = std::move(parsed->package);
  // The asset table and the script hashes are borrowed, not copied: what the host passed must live
  // as long as the context. The icon's pixels are copied.
  ctx->assets = inputs.assets;
  ctx->script_hashes = inputs.script_hashes;
  ctx->window_icon = inputs.window_icon;
  // Must be moved, as the permission sets own their writable files through a unique_ptr and cannot
  // be copied.
  ctx->permissions = std::move(*permissions);
  // The conversion to a pointer to const is spelled out because C++ does not chain it implicitly
  // with the one into Result.
  return std::unique_ptr<const AppContext>(std::move(ctx));
}

// The path variables are taken from the environment at this call; app_context_from lets a caller
// supply its own files and variables.
Result<std::unique_ptr<const AppContext>> app_context(const HostInputs& inputs) {
  return app_context_from(packaged_files(), inputs, path_variables_from_environment());
}

Result<std::unique_ptr<const AppContext>> build_app_context(const HostInputs& inputs) {
  return app_context(inputs);
}

}  // namespace vorlin::config
