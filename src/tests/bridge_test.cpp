// The bridge's message check, the lock-signal filter and the context thread's stack.
#include "lib/context_thread.hpp"
#include "shell/bridge_message.hpp"
#include "shell/incoming_links.hpp"
#include "shell/lock_signals.hpp"
#include "shell/services.hpp"

#include <gtest/gtest.h>

#include <variant>

namespace {

using namespace vorlin::shell;

// Each refused text has a single fault, and the expected prefix shows which check caught it: the
// key, the kind, the name or the JSON itself. A missing key, or one that is not a string, is
// refused like a foreign one.
TEST(BridgeMessage, KeyKindAndNameAreChecked) {
  const std::string key = make_launch_key();
  ASSERT_EQ(key.size(), 64u);
  EXPECT_NE(key, make_launch_key());  // fresh per launch
  const std::string other(64, '0');

  struct Case {
    std::string text;
    bool accepted;
    std::string refusal;  // prefix of the refusal text
  };
  // Pastes the parts in unescaped, so they must already be fit for JSON. `args` is raw JSON; null
  // leaves the member out.
  const auto msg = [](const std::string& k, const char* kind, const char* name, const char* args) {
    return std::string("{\"key\":\"") + k + "\",\"kind\":\"" + kind + "\",\"name\":\"" + name +
           "\"" + (args ? std::string(",\"args\":") + args : std::string()) + "}";
  };
  const Case cases[] = {
      {msg(key, "command", "device_name", "{}"), true, ""},
      {msg(key, "command", "device_name", nullptr), true, ""},
      {msg(key, "operation", "event:listen", "{\"event\":\"lock-sheets\"}"), true, ""},
      {msg(key, "command", "device_name", "[1]"), true,
       ""},  // argument shape is the receiver's check
      {msg(other, "command", "device_name", "{}"), false, std::string(kForeignCallerText)},
      {msg("", "command", "device_name", "{}"), false, std::string(kForeignCallerText)},
      {"{\"kind\":\"command\",\"name\":\"device_name\"}", false, std::string(kForeignCallerText)},
      {"{\"key\":42,\"kind\":\"command\",\"name\":\"device_name\"}", false,
       std::string(kForeignCallerText)},
      {msg(key, "plugin", "device_name", "{}"), false, "malformed message: unknown kind"},
      {"{\"key\":\"" + key + "\",\"name\":\"device_name\"}", false, "malformed message: no kind"},
      {"{\"key\":\"" + key + "\",\"kind\":\"command\",\"name\":7}", false,
       "malformed message: no name"},
      {"not json", false, "malformed message: not a JSON object"},
      {"[\"" + key + "\"]", false, "malformed message: not a JSON object"},
      {"", false, "malformed message"},
  };
  // `rfind` with position 0 is a starts-with test, so the refusal may carry more detail after the
  // expected prefix.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = parse_bridge_message(c.text, key);
    EXPECT_EQ(r.ok(), c.accepted);
    if (!c.accepted) EXPECT_EQ(r.error().text.rfind(c.refusal, 0), 0u);
  }
  // A message without arguments still has to give an object, so that receivers can look up members
  // without a test for null.
  auto ok = *parse_bridge_message(msg(key, "command", "device_name", nullptr), key);
  EXPECT_EQ(ok.kind, MessageKind::Command);
  EXPECT_EQ(ok.name, "device_name");
  EXPECT_TRUE(ok.args.is_object());
}

// Replies are parsed back and compared as whole objects, so an extra or a missing member fails.
// The last case matters because nlohmann's `dump` throws on invalid UTF-8 by default, and a
// command's result may hold such bytes.
TEST(BridgeMessage, RepliesAreEnvelopes) {
  EXPECT_EQ(nlohmann::json::parse(reply_ok("Desk")),
            (nlohmann::json{{"ok", true}, {"value", "Desk"}}));
  EXPECT_EQ(nlohmann::json::parse(reply_ok(nullptr)),
            (nlohmann::json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(nlohmann::json::parse(reply_error("command x not found")),
            (nlohmann::json{{"ok", false}, {"error", "command x not found"}}));
  // Invalid UTF-8 from a command never breaks the envelope.
  EXPECT_NO_THROW(nlohmann::json::parse(reply_ok(std::string("\xff"))));
}

TEST(AppPage, OnlyTheSchemesOwnOrigin) {
  const std::pair<const char*, bool> cases[] = {
      {"vorlin://localhost/", true},
      {"vorlin://localhost", true},
      {"vorlin://localhost/index.html#/sheets/abc", true},
      {"vorlin://localhost.evil/", false},
      {"vorlin://localhostx", false},
      {"vorlin://other/", false},
      {"https://localhost/", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& [uri, ok] : cases) EXPECT_EQ(is_app_page_uri(uri, "vorlin"), ok) << uri;
}

TEST(LockSignals, OnlyTheOwnerAndOnlyTrue) {
  const auto& sources = lock_signal_sources();
  const LockSignalSource* sleep = nullptr;
  const LockSignalSource* lock = nullptr;
  for (const auto& s : sources) {
    if (s.member == "PrepareForSleep") sleep = &s;
    if (s.member == "Lock") lock = &s;
  }
  ASSERT_TRUE(sleep && lock);
  // `g_variant_new` gives a floating reference; sinking it makes the test the owner, so the values
  // last through several calls until the unrefs at the end.
  GVariant* yes = g_variant_ref_sink(g_variant_new("(b)", TRUE));
  GVariant* no = g_variant_ref_sink(g_variant_new("(b)", FALSE));
  GVariant* wrong = g_variant_ref_sink(g_variant_new("(s)", "true"));
  // `params` is null for a signal without arguments. The sleep source needs the owner as sender
  // and a boolean true; the lock source needs just the matching sender.
  struct Case {
    const LockSignalSource* source;
    const char* sender;
    const char* owner;
    GVariant* params;
    bool counts;
  };
  const Case cases[] = {
      {sleep, ":1.5", ":1.5", yes, true},    {sleep, ":1.5", ":1.5", no, false},  // waking up
      {sleep, ":1.5", ":1.5", wrong, false}, {sleep, ":1.5", ":1.5", nullptr, false},
      {sleep, ":1.9", ":1.5", yes, false},  // not the owner
      {sleep, ":1.5", "", yes, false},      // no owner known
      {lock, ":1.5", ":1.5", nullptr, true}, {lock, ":1.7", ":1.5", nullptr, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lock_signal_counts(*c.source, c.sender, c.owner, c.params), c.counts)
        << c.source->member << " " << c.sender;
  g_variant_unref(yes);
  g_variant_unref(no);
  g_variant_unref(wrong);
}

TEST(LaunchLinks, OnlyLinksOfTheConfiguredSchemes) {
  const std::vector<std::string> args = {"vorlin://localhost/s/abcdefghij",
                                         "--verbose",
                                         "Vorlin:x",
                                         "https://a.b/s/abcdefghij",
                                         "vorlinx://y",
                                         "vorlin:",
                                         "/home/ada/file.md",
                                         "vorlin://[broken/"};
  EXPECT_EQ(links_among(args, {"vorlin"}),
            (std::vector<std::string>{"vorlin://localhost/s/abcdefghij", "Vorlin:x", "vorlin:"}));
  EXPECT_TRUE(links_among(args, {}).empty());
}

TEST(IncomingLinks, HeldUntilAPageListensThenSentAsTheyCome) {
  std::vector<std::pair<std::string, std::vector<std::string>>> sent;
  IncomingLinks links({"vorlin://launch"},
                      [&](const std::string& window, const std::vector<std::string>& l) {
                        sent.emplace_back(window, l);
                      });
  EXPECT_EQ(links.launch_links(), std::vector<std::string>{"vorlin://launch"});
  // Each call is one batch: the two held batches go out separately and in order to the window that
  // began to listen, while the empty one leaves no trace.
  links.received({"vorlin://a"});
  links.received({});  // nothing handed over: nothing to hold
  links.received({"vorlin://b", "vorlin://c"});
  links.listened("main", "lock-sheets");  // another event: still held
  EXPECT_TRUE(sent.empty());
  links.listened("main", kIncomingLinksEvent);
  links.listened("main", kIncomingLinksEvent);  // held links go out once
  links.received({"vorlin://d"});
  using Sent = std::vector<std::pair<std::string, std::vector<std::string>>>;
  EXPECT_EQ(sent, (Sent{{"main", {"vorlin://a"}},
                        {"main", {"vorlin://b", "vorlin://c"}},
                        {"", {"vorlin://d"}}}));
}

// A link is sent while `main` listens and held otherwise. Leaving the page ends the listening just
// as `unlistened` does, so each held link waits for the next `listened` call.
TEST(IncomingLinks, HeldWhileTheListeningPageIsGone) {
  std::vector<std::pair<std::string, std::vector<std::string>>> sent;
  IncomingLinks links({}, [&](const std::string& window, const std::vector<std::string>& l) {
    sent.emplace_back(window, l);
  });
  links.listened("main", kIncomingLinksEvent);
  links.page_left("main");  // the main page reloads
  links.received({"vorlin://during-reload"});
  EXPECT_TRUE(sent.empty());
  links.listened("main", kIncomingLinksEvent);  // the new page listens
  links.unlistened("main", kIncomingLinksEvent);
  links.received({"vorlin://while-not-listening"});
  // This window never listened for links, so neither its other event nor its leaving may release
  // the held one: the count stays at 1, the link from the reload.
  links.listened("sheet-1", "lock-sheets");  // another event does not count
  links.page_left("sheet-1");
  EXPECT_EQ(sent.size(), 1u);
  links.listened("main", kIncomingLinksEvent);
  using Sent = std::vector<std::pair<std::string, std::vector<std::string>>>;
  EXPECT_EQ(sent, (Sent{{"main", {"vorlin://during-reload"}},
                        {"main", {"vorlin://while-not-listening"}}}));
}

// An extension is added, never swapped: "notes.txt" becomes "notes.txt.md". The path stays as it
// is when it already ends in one of the filter's extensions, in whatever case, and otherwise gets
// the first one listed. A name that is nothing but ".md" counts as having no extension.
TEST(SaveDialog, TheChosenFiltersExtensionIsAdded) {
  const SaveRequest md{"Save", "notes.md", {{"Markdown", {"md", "markdown"}}}};
  const SaveRequest two{"Save", "x", {{"PNG image", {"png"}}, {"Markdown", {"md"}}}};
  const SaveRequest none{"Save", "x", {}};
  struct Case {
    const SaveRequest& request;
    SaveChoice choice;
    const char* path;
  };
  const Case cases[] = {
      {md, {"/home/ada/notes", 0}, "/home/ada/notes.md"},
      {md, {"/home/ada/notes", -1}, "/home/ada/notes.md"},  // the only filter
      {md, {"/home/ada/notes.md", 0}, "/home/ada/notes.md"},
      {md, {"/home/ada/notes.MD", 0}, "/home/ada/notes.MD"},
      {md, {"/home/ada/notes.markdown", 0}, "/home/ada/notes.markdown"},
      {md, {"/home/ada/notes.txt", 0}, "/home/ada/notes.txt.md"},
      {md, {"/home/ada/.md", 0}, "/home/ada/.md.md"},
      {two, {"/home/ada/share", 0}, "/home/ada/share.png"},
      {two, {"/home/ada/share", 1}, "/home/ada/share.md"},
      {two, {"/home/ada/share", -1}, "/home/ada/share"},  // no filter chosen of several
      {none, {"/home/ada/share", -1}, "/home/ada/share"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(path_with_extension(c.choice, c.request), c.path) << c.choice.path;
}

TEST(OperationTable, ServicesInSetUpOrderAndScopedTargets) {
  std::vector<std::string> services;
  // A service is noted whenever it differs from the one before, so a service whose operations are
  // split in the table shows up twice and fails the comparison. "http:fetch" yields "http".
  for (const auto& op : operation_table()) {
    const std::string service(op.name.substr(0, op.name.find(':')));
    if (services.empty() || services.back() != service) services.push_back(service);
  }
  EXPECT_EQ(services, (std::vector<std::string>{"http", "websocket", "clipboard", "dialog", "fs",
                                                "opener", "deep-link", "updater", "process",
                                                "event", "webview", "window"}));
  // Works both ways: these six must name their target argument and all others must have none, so
  // an operation that gains one has to be added here.
  for (const auto& op : operation_table()) {
    const bool scoped = op.name == "http:fetch" || op.name == "websocket:connect" ||
                        op.name == "opener:open-url" || op.name == "opener:open-path" ||
                        op.name == "fs:write-text-file" || op.name == "fs:write-file";
    EXPECT_EQ(!op.target_arg.empty(), scoped) << op.name;
  }
}

TEST(ContextThread, RunsOnItsOwnThreadWithAnEightMebibyteStack) {
  // Both results are written through references from the other thread, so the test relies on
  // `run_on_context_thread` returning only after the function has ended.
  std::size_t inside = 0;
  char name[32] = {};
  ASSERT_TRUE(vorlin::host::run_on_context_thread([&] {
    inside = vorlin::host::current_thread_stack_size();
    pthread_getname_np(pthread_self(), name, sizeof name);
  }));
  // Exactly 8388608 bytes are expected, not at least that many.
  EXPECT_EQ(inside, 8u * 1024 * 1024);
  EXPECT_STREQ(name, "contextThread");
}

}  // namespace
