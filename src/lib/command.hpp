// A native command call as the bridge hands it to the dispatcher, its answer, and what a
// running command reaches besides its arguments: the host's services, the shell's windows
// and the main thread.
#pragma once

#include "common/result.hpp"
#include "shell/main_thread.hpp"
#include "shell/one_shot.hpp"

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

namespace vorlin::shell {
class Shell;
struct DialogAnswers;
}  // namespace vorlin::shell

namespace vorlin::host {

class Keychain;
struct NotificationLog;

struct CommandCall {
  std::string name;
  nlohmann::json args = nlohmann::json::object();
  std::string window;  // label of the calling window
};

// A JSON value (string, boolean or null), or a failure text that reaches the page as a
// plain string.
using CommandOutcome = Result<nlohmann::json>;

// Settles the caller's promise. Called exactly once, from any thread.
using Responder = std::function<void(CommandOutcome)>;

// The host as the commands see it. Made once at start-up and kept for the process: a
// command's task may still run when its window has gone.
struct CommandHost {
  shell::Shell* shell = nullptr;  // none where no windows exist (the unit tests)
  std::string application_id;     // the packaged configuration's identifier
  // Whether this run is an installed copy (scripts/install.sh), fixed at start: only an
  // installed copy belongs to the desktop's notification set-up.
  bool installed = false;
  std::shared_ptr<Keychain> keychain;
  std::shared_ptr<const NotificationLog> notification_log;
  std::shared_ptr<shell::DialogAnswers> dialogs;  // the test driver's stand-ins, else none
  // Whether a path was chosen in a save dialog during this run (the file the page asks the
  // host to write a PDF to): ok, or the refusal. Any thread. None refuses every path.
  std::function<Result<void>(const std::string& path)> chosen_file;
};

// One running command: its call and the host.
struct CommandContext {
  const CommandCall& call;
  const CommandHost& host;

  // The calling window, or none when it has gone (or no shell runs). Main thread only.
  GtkWindow* calling_window() const;

  // From a worker of the blocking pool: runs `start` on the main thread with the sender of
  // a fresh one-shot channel, and waits for what the system's completion sends through it.
  // Every sender dropped unsent answers "receiving on a closed channel".
  template <class T, class Start>
  Result<T> wait_for_main(Start start) const {
    auto [sender, receiver] = shell::OneShot<T>::make();
    shell::run_on_main([start = std::move(start), sender = std::move(sender)]() mutable {
      start(std::move(sender));
    });
    return receiver.wait();
  }
};

}  // namespace vorlin::host
