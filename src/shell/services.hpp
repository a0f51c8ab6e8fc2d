// The shell's own operations that pages call through the bridge ("window:create", …), each
// behind the permission check, which runs before the operation does anything.
#pragma once

#include "shell/incoming_links.hpp"
#include "shell/operation.hpp"
#include "shell/updater.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorlin::shell {

// Decides whether the calling page may run `operation` (on `target` when it has one): the
// normalised target the operation must use (empty: none), or the refusal.
using PermissionGate = std::function<Result<std::string>(
    const CallContext& caller, std::string_view operation, std::optional<std::string_view> target)>;

struct OperationSpec {
  std::string_view name;        // as the page names it and the permission sets grant it
  std::string_view target_arg;  // the argument the scope applies to, or empty
  OperationBody run;
};

// What the operations need of the host besides the window shell.
struct ServiceHooks {
  PermissionGate gate;
  // A path the user chose in a save dialog: the file service may write it from now on.
  std::function<void(const std::string& path)> file_chosen;
  // The links the program was started with and those later launches hand over.
  std::shared_ptr<IncomingLinks> links;
  UpdaterConfig updater;
};

// The program's arguments that are links of one of `schemes` (compared without regard to
// case), in order.
std::vector<std::string> links_among(const std::vector<std::string>& arguments,
                                     const std::vector<std::string>& schemes);

// The operations this shell offers.
std::span<const OperationSpec> operation_table();

// Routes one operation call: unknown names, malformed arguments and refusals answer with
// an error text; nothing of the operation runs before the check has allowed it.
void run_operation(Shell& shell, const ServiceHooks& hooks, const CallContext& caller,
                   const std::string& name, const nlohmann::json& args, Reply reply);

}  // namespace vorlin::shell
