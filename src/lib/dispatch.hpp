// The native command dispatcher: matches a command name, checks its arguments, and runs the
// command inline on the main thread or as a task on a worker of the blocking pool (where it
// may wait for a system completion, see CommandContext::wait_for_main).
#pragma once

#include "lib/command.hpp"

#include <span>
#include <string>
#include <string_view>

namespace vorlin::host {

enum class RunMode { Inline, Task };

using CommandBody = CommandOutcome (*)(const CommandContext&);

struct CommandSpec {
  std::string_view name;
  RunMode mode;
  std::span<const std::string_view> args;  // required string arguments, in order
  CommandBody body;                        // null while the command is not available here
};

// The fifteen commands; those this build cannot run have no body.
std::span<const CommandSpec> command_table();

// Exact, case-sensitive lookup; only commands with a body are found.
const CommandSpec* find_command(std::string_view name);

// The argument error for a missing or non-string argument, naming command and key.
std::string argument_error(std::string_view command, std::string_view key);
// The error for arguments that are not a JSON object at all.
std::string arguments_not_object_error(std::string_view command);
// The error for a command that does not exist.
std::string command_not_found_error(std::string_view command);

// Checks the declared arguments; fails with the first problem.
Result<void> check_arguments(const CommandSpec& spec, const nlohmann::json& args);

// True when the command was found: it has answered, or will answer when its task ends.
// False when no such command exists: nothing ran and `respond` was not called. `host`
// must outlive every task (it lives for the process).
bool dispatch_command(const CommandHost& host, const CommandCall& call, Responder respond);

}  // namespace vorlin::host
