// Test mode, active only when VORLIN_TEST_DRIVER names a JavaScript file: each time the
// named window's page has loaded, the file runs there as the body of an async function;
// its result is printed to standard output as JSON and the process exits 0 (1 with the
// error on standard error when it throws). A run whose page goes away first (a reload) is
// forgotten: the run on the next page counts. VORLIN_TEST_HELPER may name a second file,
// run the same way in every other window once its page has loaded (its result is
// ignored). Lets the window tests drive real pages.
//
// VORLIN_TEST_PAGE_TEXT may name a file that the host keeps up to date, five times a
// second, with the driven window's address, visible text and focus as one line of JSON,
// {"address": location.href, "text": document.body.innerText, "focus": …, "checked": …}
// (focus: null, or the focused element's aria-label, else its text, placeholder or tag
// name; checked: its aria-checked, or null), replaced whole and only when it changed.
// With a driver that never finishes, a script outside can drive the app by keyboard and
// pointer and read what the page shows. Such a driver keeps its pending promise
// reachable, `await new Promise((r) => (window.__hold = r))`: WebKit collects a promise
// nothing refers to and ends the call, which counts as a failed run.
//
// In test mode only, these stand in for the user and the outside world:
//   VORLIN_TEST_DIALOG_ANSWERS  a JSON list answering the shell's dialogs in turn:
//       {"save": "/abs/path", "filter": 0} or {"save": null} (Cancel), {"confirm": true},
//       {"prompt": "cancel"} (presses a prompt's Cancel; without it a prompt stays open)
//   VORLIN_TEST_DIALOG_LOG      a file each save dialog's request, and each prompt as it
//       shows ({"prompt": {…}}), is appended to (JSON lines)
//   VORLIN_TEST_SOCKET_KEEPALIVE  seconds between WebSocket pings (default 30)
//   VORLIN_TEST_UPDATE_FEED     the update manifest's address (plain HTTP allowed on loopback)
//   VORLIN_TEST_UPDATE_KEY      the update key, as the configuration's "pubkey" holds it
#pragma once

#include "shell/services.hpp"
#include "shell/shell.hpp"

#include <memory>
#include <optional>
#include <string>

namespace vorlin::shell {

// Installs the driver when the environment asks for it; returns whether it did.
bool attach_test_driver_from_environment(Shell& shell, const std::string& window_label);

struct TestOverrides {
  std::shared_ptr<DialogAnswers> dialogs;
  std::optional<unsigned> socket_keepalive;
  std::optional<std::string> update_feed;
  std::optional<std::string> update_key;
};

// The stand-ins above; all empty outside test mode.
TestOverrides test_overrides_from_environment();

}  // namespace vorlin::shell
