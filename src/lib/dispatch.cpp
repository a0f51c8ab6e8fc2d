#include "lib/dispatch.hpp"

#include "common/argument_error.hpp"
#include "lib/device_name.hpp"
#include "lib/notification_settings.hpp"
#include "shell/main_thread.hpp"

#include <array>
#include <memory>

namespace vorlin::host {

namespace {

// On Linux the app never runs from a macOS application bundle and there is no Apple push
// service, so the registration step is skipped and the command answers null, as it does
// outside a bundle on the Mac.
CommandOutcome push_register(const CommandCall&) { return nlohmann::json(nullptr); }

CommandOutcome device_name_command(const CommandCall&) { return nlohmann::json(device_name()); }

CommandOutcome open_notification_settings_command(const CommandCall&) {
  open_notification_settings();
  return nlohmann::json(nullptr);
}

constexpr std::array<std::string_view, 0> kNoArgs{};
constexpr std::array<std::string_view, 1> kTokenArgs{"token"};
constexpr std::array<std::string_view, 1> kValueArgs{"value"};
constexpr std::array<std::string_view, 1> kReasonArgs{"reason"};
constexpr std::array<std::string_view, 1> kLabelArgs{"label"};
constexpr std::array<std::string_view, 2> kLabelPathArgs{"label", "path"};
constexpr std::array<std::string_view, 2> kUrlSchemeArgs{"url", "scheme"};

// The keychain, biometric, notification-permission, PDF/print and web sign-in commands
// arrive with their services; until then they are unknown to the dispatcher.
const std::array<CommandSpec, 15> kCommands = {{
    {"token_get", RunMode::Task, kNoArgs, nullptr},
    {"token_set", RunMode::Task, kTokenArgs, nullptr},
    {"token_clear", RunMode::Task, kNoArgs, nullptr},
    {"pin_copy_get", RunMode::Task, kNoArgs, nullptr},
    {"pin_copy_set", RunMode::Task, kValueArgs, nullptr},
    {"pin_copy_clear", RunMode::Task, kNoArgs, nullptr},
    {"touch_id_available", RunMode::Task, kNoArgs, nullptr},
    {"touch_id", RunMode::Task, kReasonArgs, nullptr},
    {"device_name", RunMode::Inline, kNoArgs, device_name_command},
    {"push_permission", RunMode::Task, kNoArgs, nullptr},
    {"open_notification_settings", RunMode::Inline, kNoArgs, open_notification_settings_command},
    {"push_register", RunMode::Inline, kNoArgs, push_register},
    {"print_window", RunMode::Inline, kLabelArgs, nullptr},
    {"save_pdf", RunMode::Task, kLabelPathArgs, nullptr},
    {"auth_session", RunMode::Task, kUrlSchemeArgs, nullptr},
}};

}  // namespace

std::span<const CommandSpec> command_table() { return kCommands; }

const CommandSpec* find_command(std::string_view name) {
  for (const CommandSpec& c : kCommands)
    if (c.name == name) return c.body ? &c : nullptr;
  return nullptr;
}

std::string argument_error(std::string_view command, std::string_view key) {
  return vorlin::argument_error("command", command, key,
                                "a string value is required under the key " + std::string(key))
      .text;
}

std::string arguments_not_object_error(std::string_view command) {
  return vorlin::argument_error("command", command, "", kArgumentsNotObject).text;
}

std::string command_not_found_error(std::string_view command) {
  return "command " + std::string(command) + " not found";
}

Result<void> check_arguments(const CommandSpec& spec, const nlohmann::json& args) {
  if (!args.is_object()) return Error{arguments_not_object_error(spec.name)};
  for (std::string_view key : spec.args) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return Error{argument_error(spec.name, key)};
  }
  return {};
}

bool dispatch_command(const CommandCall& call, Responder respond) {
  const CommandSpec* spec = find_command(call.name);
  if (!spec) return false;
  if (auto checked = check_arguments(*spec, call.args); !checked) {
    respond(checked.error());
    return true;
  }
  if (spec->mode == RunMode::Inline) {
    respond(spec->body(call));
    return true;
  }
  shell::run_on_worker(
      [body = spec->body, call, respond = std::move(respond)] { respond(body(call)); });
  return true;
}

}  // namespace vorlin::host
