#include "lib/dispatch.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using namespace vorlin::host;

// Runs a call and returns the answer when the dispatcher took it.
struct Dispatched {
  bool handled = false;
  int answers = 0;
  std::optional<CommandOutcome> outcome;
};

Dispatched run(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
  Dispatched d;
  d.handled = dispatch_command(CommandCall{name, std::move(args), "main"}, [&d](CommandOutcome o) {
    ++d.answers;
    d.outcome = std::move(o);
  });
  return d;
}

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
      {"token_get", false},  // not available in this build: unknown to the dispatcher
      {"token_Get", false},
  };
  for (const auto& [name, found] : cases) EXPECT_EQ(find_command(name) != nullptr, found) << name;
}

TEST(Dispatch, UnknownCommandRunsNothing) {
  for (const char* name : {"token_Get", "token_get ", "no_such_command", "save_pdf", "touch_id"}) {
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
  ASSERT_TRUE(v.is_string());
  EXPECT_FALSE(v.get<std::string>().empty());

  auto push = run("push_register");
  ASSERT_EQ(push.answers, 1);
  EXPECT_TRUE(push.outcome->value().is_null());

  // No settings tool on PATH: still answers null.
  const char* old = std::getenv("PATH");
  const std::string saved = old ? old : "";
  setenv("PATH", "/nonexistent", 1);
  auto settings = run("open_notification_settings");
  setenv("PATH", saved.c_str(), 1);
  ASSERT_EQ(settings.answers, 1);
  EXPECT_TRUE(settings.outcome->value().is_null());
}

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
    if (!checked && args.is_object()) {
      EXPECT_EQ(checked.error().text, argument_error("token_set", "token"));
      EXPECT_NE(checked.error().text.find("token_set"), std::string::npos);
    }
  }
  // save_pdf checks both keys in order.
  const CommandSpec* save_pdf = nullptr;
  for (const auto& c : command_table())
    if (c.name == "save_pdf") save_pdf = &c;
  EXPECT_EQ(check_arguments(*save_pdf, {{"label", "pdf-1"}}).error().text,
            argument_error("save_pdf", "path"));
}

}  // namespace
