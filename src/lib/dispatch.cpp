/*
 * Maps command names to functions and runs them with checked JSON arguments. dispatch_command
 * looks the name up in kCommands, validates the arguments, then calls the body at once or hands it
 * to a worker. Bodies take what they need from the CommandContext and turn their results into JSON
 * or an error, which goes to the responder. Those that need the main thread's answer block in
 * wait_for_main, so they have to run as tasks.
 */
#include "lib/dispatch.hpp"

#include "common/argument_error.hpp"
#include "lib/desktop_notifications.hpp"
#include "lib/device_name.hpp"
#include "lib/fingerprint.hpp"
#include "lib/keychain.hpp"
#include "lib/notification_settings.hpp"
#include "lib/print_commands.hpp"
#include "lib/web_sign_in.hpp"
#include "shell/main_thread.hpp"
#include "shell/shell.hpp"

#include <array>
#include <memory>

namespace vorlin::host {

namespace {

std::string string_arg(const CommandContext& c, const char* key) {
  // at() throws on a missing key and get() on a value that isn't a string, so each key a body
  // reads here must also be in its table entry's argument list.
  return c.call.args.at(key).get<std::string>();  // checked before the body runs
}

// Success has nothing to report, so the page receives JSON null; a failure passes its error on.
CommandOutcome no_value(const Result<void>& done) {
  if (!done) return done.error();
  return nlohmann::json(nullptr);
}

CommandOutcome text_or_null(const Result<std::optional<std::string>>& found) {
  if (!found) return found.error();
  // The first dereference opens the Result, the second the optional. An absent entry is thus a
  // null answer and not an error.
  return *found ? nlohmann::json(**found) : nlohmann::json(nullptr);
}

// The keychain's commands, one set per account; `Key` names the stored value's argument.
template <const std::string_view& Account>
CommandOutcome keychain_get(const CommandContext& c) {
  return text_or_null(c.host.keychain->get(Account));
}
template <const std::string_view& Account, const std::string_view& Key>
CommandOutcome keychain_set(const CommandContext& c) {
  // Key.data() is read as a C string, so Key must view a whole string literal, with its
  // terminating null.
  return no_value(c.host.keychain->set(Account, string_arg(c, Key.data())));
}
template <const std::string_view& Account>
CommandOutcome keychain_clear(const CommandContext& c) {
  return no_value(c.host.keychain->remove(Account));
}
// Shared by the template arguments and the argument lists below, so the key that is checked and
// the key that is read can't drift apart.
constexpr std::string_view kTokenKey = "token", kValueKey = "value";

CommandOutcome touch_id_available(const CommandContext&) {
  // Blocks on D-Bus calls, hence a Task in the table.
  return nlohmann::json(fingerprint_available());
}

CommandOutcome touch_id(const CommandContext& c) {
  auto passed = c.wait_for_main<bool>([shell = c.host.shell, window = c.call.window,
                                       reason = string_arg(c, "reason"), stand_in = c.host.dialogs](
                                          shell::OneShot<bool>::Sender done) mutable {
    start_fingerprint_check(shell, window, std::move(reason), std::move(done), std::move(stand_in));
  });
  // An error here means that no verdict came, for example because fprintd left the bus. A failed
  // or cancelled check is the value false instead.
  if (!passed) return passed.error();
  return nlohmann::json(*passed);
}

CommandOutcome push_permission(const CommandContext& c) {
  // A run from the build tree is not part of the desktop's notification set-up.
  if (!c.host.installed) return nlohmann::json("on");
  // The permission is read from the main thread and its word is returned to the page unchanged.
  auto word = c.wait_for_main<std::string>(
      [id = c.host.application_id](shell::OneShot<std::string>::Sender answer) {
        read_notification_permission(id, std::move(answer));
      });
  if (!word) return word.error();
  return nlohmann::json(*word);
}

// Linux has no push service the server speaks: no device token ever comes, so no
// "push-token" is sent. An installed copy still asks the notification server (the
// authorization) and logs that, and that the registration failed.
CommandOutcome push_register(const CommandContext& c) {
  // The answer doesn't wait for the registration. The closure owns copies of the id and the log
  // because it may run after this function has returned.
  if (c.host.installed && c.host.notification_log)
    shell::run_on_main([id = c.host.application_id, log = c.host.notification_log] {
      register_for_push(id, log);
    });
  return nlohmann::json(nullptr);
}

CommandOutcome device_name_command(const CommandContext&) { return nlohmann::json(device_name()); }

CommandOutcome open_notification_settings_command(const CommandContext&) {
  open_notification_settings();
  return nlohmann::json(nullptr);
}

// The print windows' commands reach the shell's windows; without a shell there are none.
class NoWindows final : public PrintWindows {
 public:
  bool exists(const std::string&) override { return false; }
  // The one member that reports a failure; the others act as if no window had the label.
  PdfOutcome pdf(const std::string&) override { return Error{std::string(shell::kClosedChannel)}; }
  void close(const std::string&) override {}
  void print(const std::string&) override {}
};

// Both cases return an owned object, so callers needn't know whether a shell is there.
std::unique_ptr<PrintWindows> print_windows(const CommandContext& c) {
  if (c.host.shell) return shell_print_windows(*c.host.shell);
  return std::make_unique<NoWindows>();
}

CommandOutcome save_pdf_command(const CommandContext& c) {
  const std::string label = string_arg(c, "label"), path = string_arg(c, "path");
  auto windows = print_windows(c);
  // Borrowed from the host, which outlives the command.
  const auto& chosen = c.host.chosen_file;
  return save_pdf(
      *windows,
      [&chosen](const std::string& p) -> Result<void> {
        // Without a chosen-file check to ask, every path is refused rather than accepted.
        if (!chosen) return Error{"no file was chosen in a save dialog"};
        return chosen(p);
      },
      label, path);
}

CommandOutcome print_window_command(const CommandContext& c) {
  // The temporary PrintWindows lives until the end of this full expression, so it outlasts the
  // call that uses it.
  return print_window(*print_windows(c), string_arg(c, "label"));
}

// The URL and the scheme are checked here; PKCE, the state and what the callback carries
// stay with the page, which gets the callback URL untouched.
CommandOutcome auth_session(const CommandContext& c) {
  const std::string url = string_arg(c, "url"), scheme = string_arg(c, "scheme");
  // Both checks run before anything is started on the main thread. When both arguments are bad,
  // the URL's error is the one returned.
  if (!is_sign_in_address(url)) return Error{std::string(kNotAUrl)};
  if (!is_callback_scheme(scheme)) return Error{std::string(kSheetDidNotOpen)};
  auto outcome = c.wait_for_main<SignInOutcome>(
      [shell = c.host.shell, url, scheme](shell::OneShot<SignInOutcome>::Sender done) {
        start_web_sign_in(shell, url, scheme, std::move(done));
      });
  // Three layers are opened in turn: the wait may have failed, the sign-in may have failed, and a
  // successful sign-in may still hold no callback URL, which becomes null.
  if (!outcome) return outcome.error();
  if (!*outcome) return outcome->error();
  return **outcome ? nlohmann::json(***outcome) : nlohmann::json(nullptr);
}

// Kept at namespace scope because a CommandSpec holds only a span, which doesn't own the names it
// points to.
constexpr std::array<std::string_view, 0> kNoArgs{};
constexpr std::array<std::string_view, 1> kTokenArgs{kTokenKey};
constexpr std::array<std::string_view, 1> kValueArgs{kValueKey};
constexpr std::array<std::string_view, 1> kReasonArgs{"reason"};
constexpr std::array<std::string_view, 1> kLabelArgs{"label"};
constexpr std::array<std::string_view, 2> kLabelPathArgs{"label", "path"};
constexpr std::array<std::string_view, 2> kUrlSchemeArgs{"url", "scheme"};

// Task is required for touch_id, push_permission and auth_session: run inline, they would block
// the main thread that has to produce their answer. A new entry must raise the array size and list
// every key its body reads.
const std::array<CommandSpec, 15> kCommands = {{
    {"token_get", RunMode::Task, kNoArgs, keychain_get<kSessionAccount>},
    {"token_set", RunMode::Task, kTokenArgs, keychain_set<kSessionAccount, kTokenKey>},
    {"token_clear", RunMode::Task, kNoArgs, keychain_clear<kSessionAccount>},
    {"pin_copy_get", RunMode::Task, kNoArgs, keychain_get<kLockPinAccount>},
    {"pin_copy_set", RunMode::Task, kValueArgs, keychain_set<kLockPinAccount, kValueKey>},
    {"pin_copy_clear", RunMode::Task, kNoArgs, keychain_clear<kLockPinAccount>},
    {"touch_id_available", RunMode::Task, kNoArgs, touch_id_available},
    {"touch_id", RunMode::Task, kReasonArgs, touch_id},
    {"device_name", RunMode::Inline, kNoArgs, device_name_command},
    {"push_permission", RunMode::Task, kNoArgs, push_permission},
    {"open_notification_settings", RunMode::Inline, kNoArgs, open_notification_settings_command},
    {"push_register", RunMode::Inline, kNoArgs, push_register},
    {"print_window", RunMode::Inline, kLabelArgs, print_window_command},
    {"save_pdf", RunMode::Task, kLabelPathArgs, save_pdf_command},
    {"auth_session", RunMode::Task, kUrlSchemeArgs, auth_session},
}};

}  // namespace

std::span<const CommandSpec> command_table() { return kCommands; }

// Returns a pointer into the static table, valid for the whole process. An entry with a null body
// gives the same result as an unknown name.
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
  // For a command without arguments this is the whole check, so even there an array or a null is
  // refused.
  if (!args.is_object()) return Error{arguments_not_object_error(spec.name)};
  for (std::string_view key : spec.args) {
    // Stops at the first bad key in declared order. A null or a number fails like a missing key:
    // print_window with label set to 3 reports label. An empty string passes, and extra keys are
    // ignored.
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return Error{argument_error(spec.name, key)};
  }
  return {};
}

GtkWindow* CommandContext::calling_window() const {
  // Null when the host has no shell, so callers must cope without a window.
  return host.shell ? host.shell->gtk_window(call.window) : nullptr;
}

bool dispatch_command(const CommandHost& host, const CommandCall& call, Responder respond) {
  const CommandSpec* spec = find_command(call.name);
  // The responder is still unused here, which leaves the caller free to answer an unknown command.
  if (!spec) return false;
  if (auto checked = check_arguments(*spec, call.args); !checked) {
    // Bad arguments still count as found: the responder has had its answer, so the caller must not
    // send another.
    respond(checked.error());
    return true;
  }
  if (spec->mode == RunMode::Inline) {
    // The answer is given before this function returns, on the caller's thread.
    respond(spec->body(CommandContext{call, host}));
    return true;
  }
  // The call is copied and the responder moved in, because this function returns before the task
  // ends. Only the host is held by reference. The context is built inside the task, from the copy.
  shell::run_on_worker([body = spec->body, &host, call, respond = std::move(respond)] {
    respond(body(CommandContext{call, host}));
  });
  return true;
}

}  // namespace vorlin::host
