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
// The save dialog as a page asks for it ("dialog:save").
struct SaveFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the point
};
struct SaveRequest {
  std::string title;
  std::string default_path;  // a file name, or an absolute path
  std::vector<SaveFilter> filters;
};
// What the user chose in it: the path as typed, and the filter selected (-1: none).
struct SaveChoice {
  std::string path;
  int filter = -1;
};

// Stands in for the user in front of the shell's dialogs; only the test driver sets it.
struct DialogAnswers {
  // The choice in a save dialog, or nothing for Cancel.
  std::function<std::optional<SaveChoice>(const SaveRequest&)> save;
  // The answer to a yes-or-no question (replacing a file).
  std::function<bool(const std::string& question)> confirm;
  // A prompt the host shows while it waits for the system (the fingerprint check), as its
  // widgets show it; called when it appears and whenever its text changes. True: press
  // its Cancel button.
  std::function<bool(const nlohmann::json& shown)> prompt;
};

struct ServiceHooks {
  PermissionGate gate;
  // A path the user chose in a save dialog: the file service may write it from now on.
  std::function<void(const std::string& path)> file_chosen;
  // The links the program was started with and those later launches hand over.
  std::shared_ptr<IncomingLinks> links;
  UpdaterConfig updater;
  // Seconds between a WebSocket connection's pings; two silent intervals close it.
  unsigned websocket_keepalive = 30;
  std::shared_ptr<DialogAnswers> dialogs;  // none: real dialogs
  // The program as it was started, which process:restart starts again (after an update is
  // installed the running file is a deleted one).
  std::string executable;
};

// The path a save dialog answers for `choice`: the selected filter's first extension is
// added when the name ends in none of its extensions (compared without regard to case).
std::string path_with_extension(const SaveChoice& choice, const SaveRequest& request);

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
