// The script the shell injects into the top frame of the app's own pages, before the
// page's scripts run (its source is page_bridge.js). It holds this launch's key in a
// closure and exposes, as window.__VORLIN_SHELL__, what the page bridge
// (web/platform/bridge.ts) builds on: post(kind, name, args) → promise of the reply value
// (rejected with the plain error text), the window's label, the shell's features, and
// deliver(event, payload) through which the host hands events to the page's listeners. The
// same script makes window.alert and window.confirm use the shell's message dialog, hands
// new-window links to the shell's opener and moves the window by its drag regions.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace vorlin::shell {

// `features` is a JSON object the page reads as __VORLIN_SHELL__.features (for instance
// {"updates": true} in an installed copy that can update itself).
std::string page_bridge_script(std::string_view launch_key, std::string_view window_label,
                               const nlohmann::json& features);

}  // namespace vorlin::shell
