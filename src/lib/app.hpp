// Start-up of the native host: the application context, the shell with its scheme,
// bridge and services, the setup hook that opens the main window and watches the lock
// signals, and the event loop.
#pragma once

#include "config/app_config.hpp"
#include "shell/shell.hpp"

#include <functional>
#include <memory>
#include <string>

namespace vorlin::host {

inline constexpr const char* kWindowUrl = "vorlin://localhost/";

using ContextBuilder = std::function<config::Result<std::unique_ptr<const config::AppContext>>()>;

// The process entry's one call. Never returns.
[[noreturn]] void run_app();

// The same with another context builder (the tests' start-up probes). Never returns.
[[noreturn]] void run_app_with(const ContextBuilder& build);

// Opens the window labelled "main" at kWindowUrl and starts the lock signals. Fails when it
// cannot ("no main window", or the shell's window error).
Result<void> setup_app(shell::Shell& shell, const config::AppContext& context);

// Sends "lock-sheets" (payload null) to every window.
void emit_lock_sheets(shell::Shell& shell);

// The shell's window record made from a configuration entry, at `url`.
shell::WindowOptions window_options_from(const config::WindowConfig& window,
                                         const std::string& url);

}  // namespace vorlin::host
