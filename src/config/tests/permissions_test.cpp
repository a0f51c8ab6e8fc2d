// The permission check over the packaged capability: which calls from which pages reach
// which shell operations, and which targets their scopes admit.
#include "config/app_config.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace vorlin::config {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A home folder of its own with files and symbolic links that lead out of it:
//   <root>/home/{a.pdf, notes.md, pic.png, docs/deep/b.md, .hidden/c.pdf}
//   <root>/home/out.pdf    → <root>/outside/secret.pdf
//   <root>/home/escape     → <root>/outside
//   <root>/home-link       → <root>/home
//   <root>/outside/secret.pdf
class Sandbox {
 public:
  // Creates the tree in order: folders before the files in them, and link targets before the
  // links.
  Sandbox() {
    // A writable array, because `mkdtemp` replaces the six X characters in place.
    char tmpl[] = "/tmp/appconfig-test-XXXXXX";
    root_ = fs::path(mkdtemp(tmpl));
    // Resolves links in the temporary folder's own path. Decisions carry real paths, so without
    // this the expected targets would differ wherever /tmp is itself a link.
    root_ = fs::canonical(root_);
    fs::create_directories(root_ / "home/docs/deep");
    fs::create_directories(root_ / "home/.hidden");
    fs::create_directories(root_ / "outside");
    for (const char* f : {"home/a.pdf", "home/notes.md", "home/pic.png", "home/docs/deep/b.md",
                          "home/.hidden/c.pdf", "outside/secret.pdf"})
      std::ofstream(root_ / f) << "x";
    // A link to a single file, where the next one links to a folder; both sit inside the home
    // folder and end outside it, so a check on the written path alone would admit them.
    fs::create_symlink(root_ / "outside/secret.pdf", root_ / "home/out.pdf");
    fs::create_directory_symlink(root_ / "outside", root_ / "home/escape");
    fs::create_directory_symlink(root_ / "home", root_ / "home-link");
  }
  ~Sandbox() {
    // The error code keeps a failed removal from throwing out of the destructor. Links are removed
    // as links, without following them.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // `rel` must not start with a slash: joining an absolute path would drop the root and name a
  // real file of the machine.
  std::string operator()(std::string_view rel) const { return (root_ / rel).string(); }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

// Created on first use and kept until the program ends, so paths taken from it stay valid across
// tests. A test that adds something to the tree has to remove it again.
const Sandbox& sandbox() {
  static Sandbox s;
  return s;
}

// HOME is handed in as the symbolic link, as a user's home may be.
std::unique_ptr<const AppContext> make_context() {
  // Targets are compared as real paths, so the value of HOME must be resolved as well. If it were
  // used as written, home/a.pdf would not lie under home-link and the path table below would fail.
  auto r = app_context_from(packaged_files(), {}, {{"HOME", sandbox()("home-link")}});
  if (!r) {
    ADD_FAILURE() << r.error().text;
    return nullptr;
  }
  return std::move(r.value());
}

// Shared by the tables, which only ask questions. Tests that add writable files build their own
// context, because an addition here would change the answers for later tests.
const AppContext& ctx() {
  static const auto c = make_context();
  return *c;
}

// The page of the app itself, from which calls are accepted.
constexpr const char* kMain = "vorlin://localhost/";

// ------------------------------------------------------------------ grants as a whole

TEST(Grants, EveryOperationButTheMessageDialogIsGrantedOnce) {
  const PermissionSets& p = ctx().permissions;
  // Equals the sum of the counts per service in the next test, so adding or removing a grant means
  // changing both.
  EXPECT_EQ(p.grants().size(), 118u);
  std::vector<std::string> ungranted;
  // Goes through the operations the catalogues know, not the grants, so an operation added to a
  // catalogue but forgotten in the capability shows up here by name.
  for (const std::string& op : p.operations())
    if (!p.grant(op)) ungranted.push_back(op);
  EXPECT_EQ(ungranted, std::vector<std::string>{"dialog:message"});
  for (const Grant& g : p.grants()) {
    // The packaged capability sets no limit by window or webview, names the app's own content and
    // denies nothing. The tests at the end put in window limits and deny lists by editing a copy.
    EXPECT_EQ(g.windows, std::vector<std::string>{"*"}) << g.operation;
    EXPECT_TRUE(g.webviews.empty()) << g.operation;
    EXPECT_TRUE(g.local) << g.operation;
    for (const auto& d : g.deny) ADD_FAILURE() << g.operation << " denies " << d.get();
  }
}

TEST(Grants, CountsPerService) {
  std::map<std::string, int> per;
  // Counts by the text before the colon: "window:set-theme" adds one to "window".
  for (const Grant& g : ctx().permissions.grants())
    ++per[g.operation.substr(0, g.operation.find(':'))];
  // Eighteen services; together with the core set they account for the nineteen embedded
  // catalogues. Comparing whole maps also catches a service that is new or gone.
  const std::map<std::string, int> expected = {
      {"http", 5},   {"websocket", 2}, {"clipboard", 2}, {"dialog", 1},  {"fs", 4},
      {"opener", 2}, {"deep-link", 1}, {"updater", 4},   {"process", 1}, {"app", 8},
      {"event", 4},  {"image", 5},     {"menu", 22},     {"path", 8},    {"resources", 1},
      {"tray", 12},  {"webview", 5},   {"window", 31}};
  EXPECT_EQ(per, expected);
}

// ------------------------------------------------------------------ the check, as a table

enum class Expect { allow, refuse };

// One row of a table. Rows are filled by position, so a new field belongs at the end with a
// default, or the existing rows shift.
struct Call {
  const char* window;
  const char* page;
  const char* operation;
  // No target and an empty target are different cases: `{}` in a row means none was given, while
  // an empty text is a target that has to be refused.
  std::optional<std::string> target;
  Expect expect;
  // Most rows leave this empty, so that a change of wording breaks just the few rows that pin the
  // text.
  std::string refusal = {};     // exact text when refused; empty: any text
  std::string normalised = {};  // the target the operation must use, when allowed
  // False stands for a call from a frame inside the page.
  bool top_frame = true;
};

// The loop reports each failure from the same source line, so this text is what tells the rows
// apart.
std::string describe(const Call& c) {
  return std::string(c.window) + " | " + c.page + " | " + c.operation + " | " +
         (c.target ? *c.target : "(none)");
}

// Uses expectations and no assertions, so a failing row does not hide the ones after it.
void run(const std::vector<Call>& table) {
  for (const Call& c : table) {
    // The target is wrapped by hand because the row owns a string while the check takes an
    // optional view. The view stays valid, as the row outlives the call.
    const Decision d = ctx().permissions.check(
        {c.window, c.page, c.top_frame}, c.operation,
        c.target ? std::optional<std::string_view>(*c.target) : std::nullopt);
    if (c.expect == Expect::allow) {
      // Prints the reason for the refusal, which usually names the rule that got in the way.
      EXPECT_TRUE(d.allowed) << describe(c) << " → " << d.refusal;
      if (!c.normalised.empty()) {
        // On success the decision carries the target in its normalised form, and that is what the
        // operation has to use. Using the caller's text instead could reach something other than
        // what was checked.
        EXPECT_EQ(d.target, c.normalised) << describe(c);
      }
    } else {
      EXPECT_FALSE(d.allowed) << describe(c);
      // A refusal must give a reason even where the row does not say which.
      EXPECT_FALSE(d.refusal.empty()) << describe(c);
      if (!c.refusal.empty()) {
        EXPECT_EQ(d.refusal, c.refusal) << describe(c);
      }
    }
  }
}

TEST(Check, WindowsAndPages) {
  // The page's scheme and host decide, compared without regard to letter case and with or without
  // the final slash. A longer host, a user name or a port makes it another origin. The last row
  // differs from an allowed call in nothing but the frame.
  run({
      // Sheet and print windows have the main window's grants.
      {"main", kMain, "window:set-theme", {}, Expect::allow},
      {"sheet-lx3k9a",
       "vorlin://localhost/index.html#/sheets/abc",
       "window:set-theme",
       {},
       Expect::allow},
      {"pdf-lx3k9b",
       "vorlin://localhost/index.html#/print",
       "webview:create-window",
       {},
       Expect::allow},
      {"main", "vorlin://localhost", "event:listen", {}, Expect::allow},
      {"main", "vorlin://LOCALHOST/", "event:emit", {}, Expect::allow},
      // Any other origin can call nothing.
      {"main",
       "https://evil.example/",
       "event:listen",
       {},
       Expect::refuse,
       "operation \"event:listen\" is not granted to pages outside the app's own content"},
      {"main", "vorlin://localhost.evil.example/", "window:destroy", {}, Expect::refuse},
      {"main", "vorlin://evil@localhost/", "window:destroy", {}, Expect::refuse},
      {"main", "vorlin://localhost:8080/", "window:destroy", {}, Expect::refuse},
      {"main", "http://localhost:1420/", "window:destroy", {}, Expect::refuse},  // development
                                                                                 // address
      {"main", "about:blank", "clipboard:write-text", {}, Expect::refuse},
      {"main", "", "clipboard:write-text", {}, Expect::refuse},
      {"main", "file:///home/someone/index.html", "clipboard:write-text", {}, Expect::refuse},
      {"main", "http://localhost:8790/", "http:fetch", std::string("http://localhost:8790/api/me"),
       Expect::refuse},
      // A frame inside the app's page is not the app's page.
      {"main", kMain, "clipboard:write-text", {}, Expect::refuse, {}, {}, /*top_frame=*/false},
  });
}

TEST(Check, OperationsNotGranted) {
  // A name must match a granted operation in full. The empty text and "window" name none, and
  // "http:default" is a set of permissions that can be written in a capability but not called.
  run({
      {"main",
       kMain,
       "dialog:message",
       {},
       Expect::refuse,
       "operation \"dialog:message\" is not granted"},
      {"main", kMain, "dialog:open", {}, Expect::refuse},
      {"main", kMain, "fs:read-file", {}, Expect::refuse},
      {"main", kMain, "clipboard:read-text", {}, Expect::refuse},
      {"main", kMain, "window:set-title", {}, Expect::refuse},
      {"main", kMain, "http:default", {}, Expect::refuse},  // a permission, not an operation
      {"main", kMain, "", {}, Expect::refuse},
      {"main", kMain, "window", {}, Expect::refuse},
      // Granted but never called by the front end: still granted.
      {"main", kMain, "menu:create", {}, Expect::allow},
      {"main", kMain, "tray:set-tooltip", {}, Expect::allow},
      {"main", kMain, "updater:download", {}, Expect::allow},
      {"main", kMain, "websocket:connect", std::string("wss://vorlin.yuxo.com/api/sheets/x/live"),
       Expect::allow},
  });
}

TEST(Check, HttpAllowList) {
  // Carries a query, and the first row expects it back unchanged: normalising must not drop it.
  const std::string ok_api = "https://vorlin.yuxo.com/api/sheets?since=5";
  // The address is normalised before it is compared. Letter case in scheme and host is lowered,
  // port 443 disappears for https, an empty path becomes "/" and dot segments are resolved:
  // /api/../../x turns into /x, and /x/../token into the admitted /token. A written user name is
  // refused even in front of an admitted host, and a host must match as a whole, so one that
  // merely begins with an admitted name fails.
  std::vector<Call> table = {
      {"main", kMain, "http:fetch", ok_api, Expect::allow, {}, ok_api},
      {"main", kMain, "http:fetch", std::string("https://vorlin.yuxo.com/"), Expect::allow},
      {"main",
       kMain,
       "http:fetch",
       std::string("https://vorlin.yuxo.com"),
       Expect::allow,
       {},
       "https://vorlin.yuxo.com/"},
      {"main",
       kMain,
       "http:fetch",
       std::string("https://vorlin.yuxo.com:443/api"),
       Expect::allow,
       {},
       "https://vorlin.yuxo.com/api"},
      {"main",
       kMain,
       "http:fetch",
       std::string("HTTPS://Vorlin.Yuxo.COM/api"),
       Expect::allow,
       {},
       "https://vorlin.yuxo.com/api"},
      {"main",
       kMain,
       "http:fetch",
       std::string("https://vorlin.yuxo.com/api/../../x"),
       Expect::allow,
       {},
       "https://vorlin.yuxo.com/x"},
      {"main", kMain, "http:fetch", std::string("http://localhost:8790/api/me"), Expect::allow},
      {"main", kMain, "http:fetch", std::string("https://oauth2.googleapis.com/token"),
       Expect::allow},
      {"main",
       kMain,
       "http:fetch",
       std::string("https://oauth2.googleapis.com/x/../token"),
       Expect::allow,
       {},
       "https://oauth2.googleapis.com/token"},
      {"main", kMain, "http:fetch", std::string("https://lh3.googleusercontent.com/a/ACg8=s512-c"),
       Expect::allow},
      // The product server over plain HTTP, or at another port.
      {"main", kMain, "http:fetch", std::string("http://vorlin.yuxo.com/api"), Expect::refuse,
       "\"http://vorlin.yuxo.com/api\" is not allowed by the scope of \"http:fetch\""},
      {"main", kMain, "http:fetch", std::string("https://vorlin.yuxo.com:8443/api"),
       Expect::refuse},
      // The local server by number rather than by name, or at another port.
      {"main", kMain, "http:fetch", std::string("http://127.0.0.1:8790/api"), Expect::refuse},
      {"main", kMain, "http:fetch", std::string("http://[::1]:8790/api"), Expect::refuse},
      {"main", kMain, "http:fetch", std::string("http://localhost:8791/api"), Expect::refuse},
      {"main", kMain, "http:fetch", std::string("http://localhost/api"), Expect::refuse},
      {"main", kMain, "http:fetch", std::string("https://localhost:8790/api"), Expect::refuse},
      // Google's token host anywhere but at the token endpoint.
      {"main", kMain, "http:fetch", std::string("https://oauth2.googleapis.com/tokeninfo"),
       Expect::refuse},
      {"main", kMain, "http:fetch", std::string("https://oauth2.googleapis.com/"), Expect::refuse},
      {"main", kMain, "http:fetch", std::string("https://oauth2.googleapis.com/token/x"),
       Expect::refuse},
      // Hosts that only look like allowed ones.
      {"main", kMain, "http:fetch", std::string("https://vorlin.yuxo.com.evil.example/"),
       Expect::refuse},
      {"main", kMain, "http:fetch", std::string("https://evil.example/?u=https://vorlin.yuxo.com/"),
       Expect::refuse},
      {"main", kMain, "http:fetch", std::string("https://vorlin.yuxo.com@evil.example/"),
       Expect::refuse},
      {"main", kMain, "http:fetch", std::string("https://user@vorlin.yuxo.com/api"),
       Expect::refuse},
      {"main", kMain, "http:fetch", std::string("https://evil.example\\@vorlin.yuxo.com/"),
       Expect::refuse},
      {"main", kMain, "http:fetch", std::string("https:vorlin.yuxo.com/api"), Expect::refuse},
      {"main", kMain, "http:fetch", std::string("https://vorlin.yuxo.com%2eevil.example/"),
       Expect::refuse},
      // Not URLs at all, or none given.
      {"main", kMain, "http:fetch", std::string("/api/sheets"), Expect::refuse,
       "\"/api/sheets\" is not a valid URL"},
      {"main", kMain, "http:fetch", std::string("https://vorlin.yuxo.com/a b"), Expect::refuse},
      {"main", kMain, "http:fetch", std::nullopt, Expect::refuse,
       "operation \"http:fetch\" needs a target"},
  };
  // The same list stands for each of the five HTTP operations.
  for (const char* op :
       {"http:fetch-send", "http:fetch-read-body", "http:fetch-cancel", "http:fetch-cancel-body"}) {
    // One admitted and one refused address for each operation, eight rows in all. They show that
    // the list reaches the operations after the first fetch too, and the window labels vary along
    // the way.
    table.push_back({"sheet-1", kMain, op, ok_api, Expect::allow});
    table.push_back({"pdf-1", kMain, op, std::string("http://127.0.0.1:8790/"), Expect::refuse});
  }
  // Runs once, after the loop has added its rows.
  run(table);
}

TEST(Check, SocketAllowList) {
  // Fixes window, page and operation so a row shows just what varies. Leaving out the refusal text
  // accepts any wording.
  const auto socket = [](const char* url, Expect expect, std::string refusal = {}) {
    return Call{"sheet-1",        kMain,  "websocket:connect",
                std::string(url), expect, std::move(refusal)};
  };
  // Scheme, host and port count together: wss belongs to the product server and ws to the local
  // one at port 8790. Swapping the scheme is refused, and so is https to a host that wss may
  // reach.
  run({
      socket("wss://vorlin.yuxo.com/api/sheets/s1/live", Expect::allow),
      socket("ws://localhost:8790/api/sheets/s1/live", Expect::allow),
      // The local server by number, the product server without TLS, other hosts and ports.
      socket("ws://127.0.0.1:8790/api/sheets/s1/live", Expect::refuse,
             "\"ws://127.0.0.1:8790/api/sheets/s1/live\" is not allowed by the scope of "
             "\"websocket:connect\""),
      socket("ws://vorlin.yuxo.com/api/sheets/s1/live", Expect::refuse),
      socket("wss://evil.example/api/sheets/s1/live", Expect::refuse),
      socket("ws://localhost:8791/api", Expect::refuse),
      socket("https://vorlin.yuxo.com/api", Expect::refuse),
      {"main", kMain, "websocket:connect", std::nullopt, Expect::refuse,
       "operation \"websocket:connect\" needs a target"},
      // Sending needs no target: the connection was checked when it opened.
      {"main", kMain, "websocket:send", {}, Expect::allow},
  });
}

TEST(Check, UrlsToOpen) {
  // Wider than the list for fetching: other hosts, other ports and a user name are admitted, since
  // the address goes to another program. What counts is the scheme, so file, javascript and the
  // app's own scheme are refused. Surrounding spaces and line ends are cut off before the
  // comparison, and the decision returns the trimmed address.
  run({
      {"main", kMain, "opener:open-url", std::string("https://yuxo.com/privacy"), Expect::allow},
      {"main", kMain, "opener:open-url", std::string("http://example.com/x?y#z"), Expect::allow},
      {"main", kMain, "opener:open-url", std::string("https://example.com:8443/"), Expect::allow},
      {"main", kMain, "opener:open-url", std::string("mailto:someone@example.com?subject=Hi"),
       Expect::allow},
      {"main", kMain, "opener:open-url", std::string("tel:+15551234"), Expect::allow},
      {"main", kMain, "opener:open-url", std::string("https://user@example.com/"), Expect::allow},
      {"main",
       kMain,
       "opener:open-url",
       std::string("  https://example.com/\n"),
       Expect::allow,
       {},
       "https://example.com/"},
      {"main", kMain, "opener:open-url", std::string("file:///etc/passwd"), Expect::refuse,
       "\"file:///etc/passwd\" is not allowed by the scope of \"opener:open-url\""},
      {"main", kMain, "opener:open-url", std::string("javascript:alert(1)"), Expect::refuse},
      {"main", kMain, "opener:open-url", std::string("vorlin://localhost/"), Expect::refuse},
      {"main", kMain, "opener:open-url", std::string("ftp://example.com/"), Expect::refuse},
      {"main", kMain, "opener:open-url", std::string("smb://server/share"), Expect::refuse},
      {"main", kMain, "opener:open-url", std::string("/etc/passwd"), Expect::refuse},
      {"main", kMain, "opener:open-url", std::nullopt, Expect::refuse},
  });
}

TEST(Check, PathsToOpen) {
  const Sandbox& s = sandbox();
  // Links are followed step by step before ".." is applied. home/escape/../a.pdf first becomes
  // outside/../a.pdf and then a.pdf beside the home folder, so it is refused; shortening the text
  // first would give home/a.pdf, which is admitted. A file need not exist, as the not-yet-saved
  // row shows. The ending is compared with its letter case, so a.PDF fails, and it must be the
  // last one, so a.pdf.sh fails.
  run({
      {"main", kMain, "opener:open-path", s("home/a.pdf"), Expect::allow, {}, s("home/a.pdf")},
      {"main", kMain, "opener:open-path", s("home/notes.md"), Expect::allow},
      {"main", kMain, "opener:open-path", s("home/docs/deep/b.md"), Expect::allow},
      {"main", kMain, "opener:open-path", s("home/.hidden/c.pdf"), Expect::allow},
      {"main", kMain, "opener:open-path", s("home/not-yet-saved.pdf"), Expect::allow},
      // Through the symbolic link the home folder is known by: the real path is used.
      {"sheet-2",
       kMain,
       "opener:open-path",
       s("home-link/a.pdf"),
       Expect::allow,
       {},
       s("home/a.pdf")},
      {"main",
       kMain,
       "opener:open-path",
       s("home/docs/./deep/../../a.pdf"),
       Expect::allow,
       {},
       s("home/a.pdf")},
      // Mounted volumes.
      {"main", kMain, "opener:open-path", std::string("/media/someone/USB/report.pdf"),
       Expect::allow},
      {"main", kMain, "opener:open-path", std::string("/run/media/someone/USB/notes.md"),
       Expect::allow},
      {"main", kMain, "opener:open-path", std::string("/mnt/backup/x.md"), Expect::allow},
      // Another kind of file, or outside the home folder and the volumes.
      {"main", kMain, "opener:open-path", s("home/pic.png"), Expect::refuse,
       "\"" + s("home/pic.png") + "\" is not allowed by the scope of \"opener:open-path\""},
      {"main", kMain, "opener:open-path", s("home/a.PDF"), Expect::refuse},
      {"main", kMain, "opener:open-path", s("home/a.pdf.sh"), Expect::refuse},
      {"main", kMain, "opener:open-path", s("outside/secret.pdf"), Expect::refuse},
      {"main", kMain, "opener:open-path", std::string("/etc/x.pdf"), Expect::refuse},
      {"main", kMain, "opener:open-path", std::string("/media/../etc/x.pdf"), Expect::refuse},
      // "..", and symbolic links that lead out of the home folder.
      {"main", kMain, "opener:open-path", s("home/../outside/secret.pdf"), Expect::refuse},
      {"main", kMain, "opener:open-path", s("home/out.pdf"), Expect::refuse},
      {"main", kMain, "opener:open-path", s("home/escape/secret.pdf"), Expect::refuse},
      {"main", kMain, "opener:open-path", s("home/escape/../a.pdf"), Expect::refuse},
      // Not absolute paths.
      {"main", kMain, "opener:open-path", std::string("a.pdf"), Expect::refuse,
       "\"a.pdf\" is not an absolute path"},
      {"main", kMain, "opener:open-path", std::string("file://") + s("home/a.pdf"), Expect::refuse},
      {"main", kMain, "opener:open-path", std::string(""), Expect::refuse},
      {"main", kMain, "opener:open-path", std::nullopt, Expect::refuse},
  });
}

TEST(Check, HomeVariableUnsetAdmitsNothingUnderIt) {
  // No variables at all. A pattern that names HOME then becomes unusable and matches nothing, and
  // building the context still succeeds.
  auto r = app_context_from(packaged_files(), {}, {});
  ASSERT_TRUE(r) << r.error().text;
  const PermissionSets& p = (*r)->permissions;
  // The file exists and would be admitted with HOME set, so the missing variable is what refuses
  // it.
  EXPECT_FALSE(p.check({"main", kMain}, "opener:open-path", sandbox()("home/a.pdf")).allowed);
  // Patterns without a variable keep working.
  EXPECT_TRUE(
      p.check({"main", kMain}, "opener:open-path", std::string_view("/media/u/a.pdf")).allowed);
}

// The set of writable files grows, so each case gets a context of its own.
TEST(WritableFiles, OnlyWhatWasChosenOrDropped) {
  const Sandbox& s = sandbox();
  // HOME is the real folder here; the link is used further down as a second way to the same file.
  auto r = app_context_from(packaged_files(), {}, {{"HOME", s("home")}});
  ASSERT_TRUE(r) << r.error().text;
  const PermissionSets& p = (*r)->permissions;
  // Asks as the main window from the app's own page, so the answers below depend on the operation
  // and the path alone.
  auto check = [&](const char* op, const std::string& path) {
    return p.check({"main", kMain}, op, std::string_view(path));
  };
  // Never created on disk: a file about to be saved usually does not exist yet, and the check has
  // to work without it.
  const std::string png = s("home/share.png");

  // Nothing is writable at start, although ".png" is in no path pattern either way.
  Decision d = check("fs:write-file", png);
  // Just the writable set decides here, so a path under HOME gets no advantage from the patterns
  // for opening files.
  EXPECT_FALSE(d.allowed);
  EXPECT_EQ(d.refusal,
            "\"" + png + "\" was neither chosen in a save dialog nor dropped onto a window");
  // An .md file in the home folder may be opened, but that gives no right to write it.
  EXPECT_FALSE(check("fs:write-text-file", s("home/a.md")).allowed);

  // The set grows although the permissions are held as constant: the user's choices arrive while
  // the program runs. An entry counts for the three operations that take a path.
  p.writable_files().add_chosen(png);
  for (const char* op : {"fs:write-file", "fs:write-text-file", "fs:open"})
    EXPECT_TRUE(check(op, png).allowed) << op;
  EXPECT_TRUE(check("fs:write-file", s("home-link/share.png")).allowed);  // same file
  // The decision names the real path even when the caller came through the link.
  EXPECT_EQ(check("fs:write-file", s("home-link/share.png")).target, png);
  // A chosen file is matched as a whole path. Neither a similar name nor something below it is
  // included.
  EXPECT_FALSE(check("fs:write-file", s("home/share2.png")).allowed);
  EXPECT_FALSE(check("fs:write-file", s("home/share.png/x")).allowed);
  // Writing through an open handle names no path, because `fs:open` already checked it. The call
  // is therefore allowed without a target, and from another window too.
  EXPECT_TRUE(p.check({"pdf-9", kMain}, "fs:write", std::nullopt).allowed);  // an open handle

  // A chosen name that later turns out to be a link to somewhere else is not that file.
  const std::string chosen_then_linked = s("home/later.md");
  // Added before the link exists, so the entry is recorded as home/later.md itself.
  p.writable_files().add_chosen(chosen_then_linked);
  // From now on the same name resolves to outside/secret.pdf, which was never chosen. The check
  // resolves the path at each call, so the earlier choice does not carry over to the link's
  // target.
  std::filesystem::create_symlink(s("outside/secret.pdf"), chosen_then_linked);
  EXPECT_FALSE(check("fs:write-text-file", chosen_then_linked).allowed);
  // Removes the link and not the file it points to, which leaves the shared tree as it was.
  std::filesystem::remove(chosen_then_linked);

  // A dropped folder admits what lies below it, not itself; a dropped file admits itself.
  p.writable_files().add_dropped(s("home/docs"));
  // Reaches through several levels, and the file need not exist.
  EXPECT_TRUE(check("fs:write-file", s("home/docs/deep/new.bin")).allowed);
  EXPECT_FALSE(check("fs:write-file", s("home/docs")).allowed);
  // Resolves to home/a.pdf, beside the dropped folder, although the text begins with the folder's
  // path.
  EXPECT_FALSE(check("fs:write-file", s("home/docs/../a.pdf")).allowed);
  // The match must end at a folder boundary; a plain comparison of the beginnings would take docsx
  // for docs.
  EXPECT_FALSE(check("fs:write-file", s("home/docsx/y")).allowed);
  // Dropping adds files and folders through the same call; what the path is on disk decides which
  // rule applies, so pic.png has to exist at this point.
  p.writable_files().add_dropped(s("home/pic.png"));
  EXPECT_TRUE(check("fs:write-file", s("home/pic.png")).allowed);

  // What the host writes itself (a PDF) takes only a file chosen in a save dialog.
  EXPECT_TRUE(p.check_chosen(png).allowed);
  EXPECT_EQ(p.check_chosen(s("home-link/share.png")).target, png);
  // Both paths passed the check for `fs:write-file`, one as a dropped file and one below a dropped
  // folder. The refusal here shows that chosen and dropped entries are told apart.
  for (const std::string& dropped : {s("home/pic.png"), s("home/docs/deep/new.bin")}) {
    const Decision refused = p.check_chosen(dropped);
    EXPECT_FALSE(refused.allowed) << dropped;
    EXPECT_EQ(refused.refusal, "\"" + dropped + "\" was not chosen in a save dialog");
  }
  // A bare name is refused even though a chosen file has the same one: the path must be absolute.
  EXPECT_FALSE(p.check_chosen("share.png").allowed);

  // Windows share the one set; pages outside the app still get nothing.
  EXPECT_TRUE(p.check({"sheet-3", kMain}, "fs:write-file", std::string_view(png)).allowed);
  // The page is checked as well as the path, so a chosen file stays out of reach for another
  // origin.
  EXPECT_FALSE(
      p.check({"main", "https://evil.example/"}, "fs:write-file", std::string_view(png)).allowed);

  // Another run starts empty.
  auto fresh = app_context_from(packaged_files(), {}, {{"HOME", s("home")}});
  ASSERT_TRUE(fresh);
  // The set belongs to one context and is not saved with the files or shared through a global, so
  // the file chosen above counts for nothing here.
  EXPECT_FALSE(
      (*fresh)->permissions.check({"main", kMain}, "fs:write-file", std::string_view(png)).allowed);
}

// ------------------------------------------------------------------ broken capability files

struct BrokenFiles {
  const char* name;
  // Receives the parsed capability and the whole set of files. Changes to the capability must go
  // through the first parameter, because its text in the files is overwritten afterwards.
  std::function<void(json& capability, PackagedFiles& files)> edit;
  const char* expected;
};

class BrokenCapability : public ::testing::TestWithParam<BrokenFiles> {};

// Follows the pattern of the configuration faults: copy the packaged files, break one thing and
// look for the expected part of the message.
TEST_P(BrokenCapability, ReportsTheFault) {
  PackagedFiles files = packaged_files();
  json cap = json::parse(files.capabilities.at(0).second);
  GetParam().edit(cap, files);
  // Written back after the edit, so changes to the catalogues made by the same edit are kept.
  files.capabilities.at(0).second = cap.dump();
  // HOME has a value, so entries that use it are compiled like the rest; the folder itself need
  // not exist.
  auto r = app_context_from(files, {}, {{"HOME", "/home/x"}});
  ASSERT_FALSE(r) << "accepted";
  EXPECT_NE(r.error().text.find(GetParam().expected), std::string::npos) << r.error().text;
}

// A name that matches no catalogue changes nothing and gives no error. The case then fails as
// accepted, so check the spelling of the name first when that happens.
void replace_catalogue(PackagedFiles& files, std::string_view name, std::string text) {
  for (auto& [n, t] : files.catalogues)
    if (n == name) t = std::move(text);
}

// Finds an entry written as an object, the form that carries an allow or deny list; entries that
// are plain text are passed over. The pointer leads into `cap` and becomes invalid when entries
// are added to or removed from the permission list. Callers use it without a test for null, so the
// identifier must be present in that form.
json* permission(json& cap, std::string_view identifier) {
  for (json& p : cap["permissions"])
    if (p.is_object() && p["identifier"] == identifier) return &p;
  return nullptr;
}

// Three kinds of edit: entries added to the permission list, keys of the capability itself, and
// catalogues replaced as a whole. Loading stops with one message, so an edit must not cause a
// second fault that could be reported in its place.
const BrokenFiles kBroken[] = {
    {"GrantedTwice",
     [](json& c, PackagedFiles&) { c["permissions"].push_back("window:allow-list"); },
     "operation \"window:list\" is granted twice (by \"core:default\" and \"window:allow-list\")"},
    {"UnknownOperation",
     [](json& c, PackagedFiles&) { c["permissions"].push_back("window:allow-fly"); },
     "no permission \"window:allow-fly\""},
    {"UnknownService",
     [](json& c, PackagedFiles&) { c["permissions"].push_back("shell:allow-execute"); },
     "no service \"shell\""},
    {"NoService", [](json& c, PackagedFiles&) { c["permissions"].push_back("default"); },
     "names no service"},
    {"ScopeOnUnscopedOperation",
     [](json& c, PackagedFiles&) {
       // The plain entry goes first. With both in the list, `window:destroy` would be granted
       // twice, and that could be reported instead of the list it does not take. `erase` needs the
       // entry to be there as plain text.
       c["permissions"].erase(
           std::find(c["permissions"].begin(), c["permissions"].end(), "window:allow-destroy"));
       // The innermost pair is a key and its value, the braces around it make the object, and the
       // outer ones a list with that one object.
       c["permissions"].push_back(
           {{"identifier", "window:allow-destroy"}, {"allow", {{{"url", "https://*"}}}}});
     },
     "\"window:destroy\" takes no allow or deny list"},
    {"ScopeOnWritableFiles",
     [](json& c, PackagedFiles&) {
       // Removed for the same reason as above. Writing takes no list because its targets come from
       // what the user chose or dropped, so even a valid path pattern is refused.
       c["permissions"].erase(
           std::find(c["permissions"].begin(), c["permissions"].end(), "fs:allow-write-file"));
       c["permissions"].push_back(
           {{"identifier", "fs:allow-write-file"}, {"allow", {{{"path", "$HOME/**"}}}}});
     },
     "\"fs:write-file\" takes no allow or deny list"},
    {"RemoteContent", [](json& c, PackagedFiles&) { c["local"] = false; },
     "only the app's own content"},
    {"NoWindows", [](json& c, PackagedFiles&) { c["windows"] = json::array(); },
     "names the windows"},
    {"UnknownKey",
     [](json& c, PackagedFiles&) {
       c["remote"] = {{"urls", {"https://*"}}};
     },
     "unknown key \"remote\""},
    {"UpperCaseHost",
     [](json& c, PackagedFiles&) {
       (*permission(c, "http:default"))["allow"].push_back({{"url", "https://Evil.com/*"}});
     },
     "must be written in lower case"},
    {"UrlPatternSyntax",
     [](json& c, PackagedFiles&) {
       (*permission(c, "http:default"))["allow"].push_back({{"url", "https://a.com/:id"}});
     },
     "':' in the path"},
    {"PathEntryForUrls",
     [](json& c, PackagedFiles&) {
       (*permission(c, "http:default"))["allow"].push_back({{"path", "/x"}});
     },
     "each scope entry is {\"url\": text}"},
    {"RelativePathPattern",
     [](json& c, PackagedFiles&) {
       (*permission(c, "opener:allow-open-path"))["allow"].push_back({{"path", "Documents/*.pdf"}});
     },
     "must start with '/' or a variable"},
    {"DotDotInPathPattern",
     [](json& c, PackagedFiles&) {
       (*permission(c, "opener:allow-open-path"))["allow"].push_back({{"path", "$HOME/../**"}});
     },
     "'.' and '..' are not allowed"},
    {"CatalogueListsAnOperationTwice",
     [](json&, PackagedFiles& f) {
       // The text replaces the entire catalogue, so it holds no more than the case needs: a
       // service name and the same operation twice.
       replace_catalogue(
           f, "permissions/process.json",
           R"({"service": "process", "operations": [{"name": "restart"}, {"name": "restart"}]})");
     },
     "operation \"restart\" is listed twice"},
    {"SetNamesUnknownOperation",
     [](json&, PackagedFiles& f) {
       // The set refers to "install" while the catalogue lists just "check". A set may name only
       // operations of its own catalogue.
       replace_catalogue(
           f, "permissions/updater.json",
           R"({"service": "updater", "operations": [{"name": "check"}], "sets": [{"identifier": "default", "permissions": ["check", "install"]}]})");
     },
     "no operation \"install\""},
    {"UnknownScopeKind",
     [](json&, PackagedFiles& f) {
       // The scope's kind decides how targets are compared, so an unknown one is an error and is
       // not treated as unscoped.
       replace_catalogue(
           f, "permissions/opener.json",
           R"({"service": "opener", "operations": [{"name": "open-url", "scope": "anything"}]})");
     },
     "has an unknown scope"},
    {"CatalogueNotJson",
     [](json&, PackagedFiles& f) { replace_catalogue(f, "permissions/event.json", "{"); },
     "app-config/permissions/event.json: not valid JSON"},
};

// The names from the table become test names here too, so they have to stay unique.
INSTANTIATE_TEST_SUITE_P(Table, BrokenCapability, ::testing::ValuesIn(kBroken),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Capability, ForAnotherSystemGrantsNothingHere) {
  PackagedFiles files = packaged_files();
  json cap = json::parse(files.capabilities.at(0).second);
  // Replaces the list of systems with one the test does not run on. The capability is then left
  // out as a whole, and that is not an error.
  cap["platforms"] = {"macos"};
  files.capabilities.at(0).second = cap.dump();
  auto r = app_context_from(files, {}, {});
  ASSERT_TRUE(r) << r.error().text;
  // Without a capability nothing is granted, so even an operation that needs no target is refused.
  EXPECT_TRUE((*r)->permissions.grants().empty());
  EXPECT_FALSE((*r)->permissions.check({"main", kMain}, "event:listen").allowed);
}

TEST(Capability, DenyListWinsOverAllowList) {
  PackagedFiles files = packaged_files();
  json cap = json::parse(files.capabilities.at(0).second);
  (*permission(cap, "opener:allow-open-url"))["deny"] = {{{"url", "https://blocked.example/*"}}};
  (*permission(cap, "opener:allow-open-path"))["deny"] = {{{"path", "$HOME/.hidden/**"}}};
  files.capabilities.at(0).second = cap.dump();
  // The deny entry for paths uses HOME as well, so the variable needs a value or the entry would
  // match nothing.
  auto r = app_context_from(files, {}, {{"HOME", sandbox()("home")}});
  ASSERT_TRUE(r) << r.error().text;
  const PermissionSets& p = (*r)->permissions;
  // The packaged allow list admits https addresses on other hosts, as the next check shows, so the
  // deny entry alone causes this refusal.
  EXPECT_FALSE(
      p.check({"main", kMain}, "opener:open-url", std::string_view("https://blocked.example/x"))
          .allowed);
  EXPECT_TRUE(
      p.check({"main", kMain}, "opener:open-url", std::string_view("https://fine.example/x"))
          .allowed);
  // The path table admits this very file under the unedited capability; the deny entry makes the
  // difference.
  EXPECT_FALSE(
      p.check({"main", kMain}, "opener:open-path", sandbox()("home/.hidden/c.pdf")).allowed);
  EXPECT_TRUE(p.check({"main", kMain}, "opener:open-path", sandbox()("home/a.pdf")).allowed);
}

TEST(Capability, WindowPatternsLimitTheGrant) {
  PackagedFiles files = packaged_files();
  json cap = json::parse(files.capabilities.at(0).second);
  // Takes the place of the packaged "*": one exact label and one pattern, where "sheet-*" covers
  // sheet-abc and leaves out pdf-abc.
  cap["windows"] = {"main", "sheet-*"};
  files.capabilities.at(0).second = cap.dump();
  auto r = app_context_from(files, {}, {});
  ASSERT_TRUE(r) << r.error().text;
  const PermissionSets& p = (*r)->permissions;
  EXPECT_TRUE(p.check({"main", kMain}, "event:listen").allowed);
  EXPECT_TRUE(p.check({"sheet-abc", kMain}, "event:listen").allowed);
  const Decision d = p.check({"pdf-abc", kMain}, "event:listen");
  EXPECT_FALSE(d.allowed);
  // The message names the window, which tells this case apart from an operation that is granted to
  // nobody.
  EXPECT_EQ(d.refusal, "operation \"event:listen\" is not granted to window \"pdf-abc\"");
}

}  // namespace
}  // namespace vorlin::config
