/*
 * Exercises the command table, the argument checks and the dispatcher against one long-lived host
 * whose keychain sits on in-memory stores. Tests send a named call through run, which blocks until
 * the callback has answered or ten seconds have passed, and then look at the copied outcome.
 * Inline commands answer before the dispatcher returns, while the others may answer from
 * elsewhere. Because the host is shared, each test that depends on store contents, injected
 * failures or the journal has to set or clear them itself.
 */
#include "lib/dispatch.hpp"

#include "fake_secret_store.hpp"
#include "lib/notification_log.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace {

using namespace vorlin::host;

// The commands' host with fake stores and a log folder of its own; no shell.
struct TestHost : fakes::FakeKeychain {
  // The process id keeps test programs running at the same time apart. The folder isn't created
  // here, and the push registration check relies on it not existing.
  std::filesystem::path log_folder =
      std::filesystem::temp_directory_path() / ("vorlin-dispatch-" + std::to_string(::getpid()));
  CommandHost host;
  TestHost() {
    host.application_id = "com.yuxo.vorlin";
    // The keychain's stores share their state with the inherited primary, legacy and journal
    // members, so a test can plant items or failures there after the host is built. Warnings are
    // dropped.
    host.keychain = make([](std::string_view) {});
    auto log = std::make_shared<NotificationLog>();
    log->folder = log_folder.string();
    host.notification_log = log;
  }
  ~TestHost() { std::filesystem::remove_all(log_folder); }
};

TestHost& test_host() {
  static TestHost* h = new TestHost;  // tasks may outlive a test
  return *h;
}

// Runs a call and returns once it has answered (or at once when the dispatcher refused it).
struct Dispatched {
  bool handled = false;
  int answers = 0;
  // Stays empty until the first answer, so check answers before reading through it.
  std::optional<CommandOutcome> outcome;
};

Dispatched run(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable answered;
    Dispatched d;
  };
  // The callback holds its own reference to this state. An answer that arrives after the wait has
  // timed out still writes to live memory and not to the stack frame of a finished call.
  auto shared = std::make_shared<Shared>();
  const bool handled = dispatch_command(
      test_host().host, CommandCall{name, std::move(args), "main"}, [shared](CommandOutcome o) {
        std::lock_guard lock(shared->mutex);
        ++shared->d.answers;
        shared->d.outcome = std::move(o);
        shared->answered.notify_all();
      });
  // Take the lock only after the dispatch. An inline command runs the callback on this very
  // thread, and the callback locks the same non-recursive mutex, so holding it earlier would
  // deadlock.
  std::unique_lock lock(shared->mutex);
  // The predicate catches an answer given before the wait began, whose notification nobody heard.
  // On a timeout answers stays 0, which the tests' count checks report.
  if (handled)
    shared->answered.wait_for(lock, std::chrono::seconds(10),
                              [&] { return shared->d.answers > 0; });
  shared->d.handled = handled;
  return shared->d;
}

// Entries are compared by position, so reordering the table fails this test as well as adding,
// dropping or renaming a command. The size is asserted first so that the loop can't index past the
// end.
TEST(CommandTable, HoldsTheFifteenCommandsWithTheirModes) {
  const std::pair<const char*, RunMode> expected[] = {
      {"token_get", RunMode::Task},
      {"token_set", RunMode::Task},
      {"token_clear", RunMode::Task},
      {"pin_copy_get", RunMode::Task},
      {"pin_copy_set", RunMode::Task},
      {"pin_copy_clear", RunMode::Task},
      {"touch_id_available", RunMode::Task},
      {"touch_id", RunMode::Task},
      {"device_name", RunMode::Inline},
      {"push_permission", RunMode::Task},
      {"open_notification_settings", RunMode::Inline},
      {"push_register", RunMode::Inline},
      {"print_window", RunMode::Inline},
      {"save_pdf", RunMode::Task},
      {"auth_session", RunMode::Task},
  };
  ASSERT_EQ(command_table().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(command_table()[i].name, expected[i].first);
    EXPECT_EQ(command_table()[i].mode, expected[i].second) << expected[i].first;
  }
}

TEST(CommandTable, NamesMatchExactly) {
  const std::pair<const char*, bool> cases[] = {
      {"device_name", true},
      {"open_notification_settings", true},
      {"push_register", true},
      {"Device_name", false},   // other capitals
      {"device_name ", false},  // trailing blank
      {"device", false},        // shorter than any command
      {"open_notification_settings_", false},
      {"", false},
      {"token_get", true},
      {"token_Get", false},
      {"touch_id_available", true},
      {"auth_session", true},
      {"save_PDF", false},
  };
  for (const auto& [name, found] : cases) EXPECT_EQ(find_command(name) != nullptr, found) << name;
}

TEST(Dispatch, UnknownCommandRunsNothing) {
  for (const char* name : {"token_Get", "token_get ", "no_such_command", "save_PDF", "Touch_id"}) {
    // The arguments carry the keys that save_pdf and touch_id need, so a looser name match would
    // get past the argument checks and be seen as a handled call.
    auto d = run(name, {{"label", "x"}, {"path", "/tmp/x.pdf"}, {"reason", "r"}});
    EXPECT_FALSE(d.handled) << name;
    EXPECT_EQ(d.answers, 0) << name;
  }
  EXPECT_EQ(command_not_found_error("token_Get"), "command token_Get not found");
}

TEST(Dispatch, InlineCommandsAnswerBeforeReturning) {
  setenv("VORLIN_MACHINE_INFO", "/nonexistent/machine-info", 1);
  auto name = run("device_name");
  ASSERT_TRUE(name.handled);
  ASSERT_EQ(name.answers, 1);
  const auto& v = name.outcome->value();
  // The name depends on the machine that runs the test, so only its type and that it isn't empty
  // can be checked.
  ASSERT_TRUE(v.is_string());
  EXPECT_FALSE(v.get<std::string>().empty());

  // A run from the build tree: push registration answers null and logs nothing.
  auto push = run("push_register");
  ASSERT_EQ(push.answers, 1);
  EXPECT_TRUE(push.outcome->value().is_null());
  EXPECT_FALSE(std::filesystem::exists(test_host().log_folder));

  // No settings tool on PATH: still answers null.
  const char* old = std::getenv("PATH");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  setenv("PATH", "/nonexistent", 1);
  auto settings = run("open_notification_settings");
  // Put back before the assertions: a failing ASSERT leaves the test at once, and later tests
  // would inherit the broken PATH.
  setenv("PATH", saved.c_str(), 1);
  ASSERT_EQ(settings.answers, 1);
  EXPECT_TRUE(settings.outcome->value().is_null());
}

// Unlike an unknown name, a known command with a bad argument shape counts as handled and answers
// once with an error. This holds even for device_name, which succeeds above with an empty object.
TEST(Dispatch, ArgumentsMustBeAnObject) {
  for (const auto& args : {nlohmann::json("text"), nlohmann::json::array(), nlohmann::json(3)}) {
    auto d = run("device_name", args);
    ASSERT_TRUE(d.handled);
    ASSERT_EQ(d.answers, 1);
    EXPECT_EQ(d.outcome->error().text, arguments_not_object_error("device_name"));
  }
}

TEST(Arguments, EveryDeclaredKeyMustBeAString) {
  const CommandSpec* token_set = nullptr;
  for (const auto& c : command_table())
    if (c.name == "token_set") token_set = &c;
  ASSERT_NE(token_set, nullptr);
  // An empty string passes because only the type matters, while null, a number, a missing key and
  // a key in other capitals are all refused.
  const std::pair<nlohmann::json, bool> cases[] = {
      {{{"token", "abc"}}, true},        {{{"token", ""}}, true},
      {nlohmann::json::object(), false}, {{{"token", 42}}, false},
      {{{"token", nullptr}}, false},     {{{"Token", "abc"}}, false},
      {nlohmann::json::array(), false},
  };
  for (const auto& [args, ok] : cases) {
    SCOPED_TRACE(args.dump());
    auto checked = check_arguments(*token_set, args);
    EXPECT_EQ(checked.ok(), ok);
    // The array is refused too, but the error that names a key is only expected when the arguments
    // are an object.
    if (!checked && args.is_object()) {
      EXPECT_EQ(checked.error().text, argument_error("token_set", "token"));
      EXPECT_NE(checked.error().text.find("token_set"), std::string::npos);
    }
  }
  // save_pdf checks both keys in order.
  const CommandSpec* save_pdf = nullptr;
  for (const auto& c : command_table())
    if (c.name == "save_pdf") save_pdf = &c;
  // The label is present and passes, so the error has to name the second key, path.
  EXPECT_EQ(check_arguments(*save_pdf, {{"label", "pdf-1"}}).error().text,
            argument_error("save_pdf", "path"));
}

TEST(Dispatch, KeychainCommandsRoundTripThroughTheStore) {
  // Earlier tests use the same stores, and the first read below expects null.
  test_host().primary->items.clear();
  const std::pair<const char*, const char*> accounts[] = {{"token", "session"},
                                                          {"pin_copy", "lock-pin"}};
  for (const auto& [prefix, account] : accounts) {
    SCOPED_TRACE(prefix);
    // The two setters name their argument differently: token_set takes token, and pin_copy_set
    // takes value.
    const std::string p(prefix), key = p == "token" ? "token" : "value";
    EXPECT_TRUE(run(p + "_get").outcome->value().is_null());
    EXPECT_TRUE(run(p + "_set", {{key, "t\u00e9xt"}}).outcome->value().is_null());
    EXPECT_EQ(test_host().primary->items[account], "t\u00e9xt");
    EXPECT_EQ(run(p + "_get").outcome->value(), "t\u00e9xt");
    // Storing the empty text isn't the same as clearing: the next read gives "" and only a clear
    // brings back null.
    EXPECT_TRUE(run(p + "_set", {{key, ""}}).outcome->value().is_null());
    EXPECT_EQ(run(p + "_get").outcome->value(), "");
    EXPECT_TRUE(run(p + "_clear").outcome->value().is_null());
    EXPECT_TRUE(run(p + "_clear").outcome->value().is_null());
    EXPECT_TRUE(run(p + "_get").outcome->value().is_null());
  }
}

TEST(Dispatch, AMissingOrMistypedArgumentFailsBeforeTheKeychainIsTouched) {
  // Drops the operations of earlier tests, so that the final check sees only what these calls did.
  test_host().journal->entries.clear();
  for (const auto& args :
       {nlohmann::json::object(), nlohmann::json{{"token", 42}}, nlohmann::json{{"value", "x"}}}) {
    auto d = run("token_set", args);
    ASSERT_EQ(d.answers, 1);
    EXPECT_EQ(d.outcome->error().text, argument_error("token_set", "token"));
  }
  EXPECT_EQ(run("pin_copy_set", {{"token", "x"}}).outcome->error().text,
            argument_error("pin_copy_set", "value"));
  EXPECT_EQ(run("touch_id", nlohmann::json::object()).outcome->error().text,
            argument_error("touch_id", "reason"));
  // Both stores write to this journal, so an empty one proves that neither was asked for anything.
  EXPECT_TRUE(test_host().journal->entries.empty());
}

TEST(Dispatch, TheStoresErrorTextReachesTheCallerUnchanged) {
  const std::string text =
      "The name org.freedesktop.secrets was not provided by any .service files";
  test_host().primary->fail_lookup = text;
  test_host().primary->fail_store = text;
  test_host().primary->fail_clear = text;
  EXPECT_EQ(run("token_get").outcome->error().text, text);
  EXPECT_EQ(run("pin_copy_set", {{"value", "x"}}).outcome->error().text, text);
  EXPECT_EQ(run("token_clear").outcome->error().text, text);
  // The host outlives this test, so a failure left set would break any later keychain command.
  test_host().primary->fail_lookup.reset();
  test_host().primary->fail_store.reset();
  test_host().primary->fail_clear.reset();
}

TEST(Dispatch, ABuildTreeRunAnswersOnForNotifications) {
  auto d = run("push_permission");
  ASSERT_EQ(d.answers, 1);
  EXPECT_EQ(d.outcome->value(), "on");
}

}  // namespace
