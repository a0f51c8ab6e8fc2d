#include "lib/app.hpp"

#include "lib/context_thread.hpp"
#include "lib/dispatch.hpp"
#include "lib/embedded_assets.hpp"
#include "lib/serve_embedded_asset.hpp"
#include "shell/lock_signals.hpp"
#include "shell/main_thread.hpp"
#include "shell/net_services.hpp"
#include "shell/services.hpp"
#include "shell/test_driver.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace vorlin::host {

namespace {

[[noreturn]] void fail(const std::string& message, int status) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::exit(status);
}

shell::PermissionGate permission_gate(const config::AppContext& context) {
    return [&context](const shell::CallContext& caller, std::string_view operation,
                      std::optional<std::string_view> target) -> shell::PermissionDecision {
        const config::Decision d =
            context.permissions.check(config::Caller{caller.window, caller.page_uri, true}, operation, target);
        if (!d) return shell::Refused{d.refusal};
        return shell::Allowed{d.target};
    };
}

// The arguments the program was started with (after its own path); the process entry
// takes none of its own.
std::vector<std::string> process_arguments() {
    std::vector<std::string> args;
    gchar* contents = nullptr;
    gsize size = 0;
    if (!g_file_get_contents("/proc/self/cmdline", &contents, &size, nullptr)) return args;
    std::string_view all(contents, size);
    bool first = true;
    while (!all.empty()) {
        const std::size_t end = all.find('\0');
        if (!first) args.emplace_back(all.substr(0, end));
        first = false;
        if (end == std::string_view::npos) break;
        all.remove_prefix(end + 1);
    }
    g_free(contents);
    return args;
}

bool on_command(shell::Shell&, const shell::CallContext& caller, const std::string& name, const nlohmann::json& args,
                shell::Reply reply) {
    CommandCall call{name, args, caller.window};
    return dispatch_command(call, [reply = std::move(reply)](CommandOutcome outcome) {
        if (auto* value = std::get_if<nlohmann::json>(&outcome)) reply(std::move(*value));
        else reply(shell::BridgeRefusal{std::get<CommandError>(outcome).text});
    });
}

}  // namespace

shell::WindowSpec window_spec_from(const config::WindowConfig& w, const std::string& url) {
    shell::WindowSpec s;
    s.label = w.label;
    s.url = url;
    s.title = w.title;
    s.width = w.width;
    s.height = w.height;
    s.min_width = w.min_width;
    s.min_height = w.min_height;
    s.max_width = w.max_width;
    s.max_height = w.max_height;
    s.resizable = w.resizable;
    s.visible = w.visible;
    s.decorations = w.decorations;
    s.center = w.center;
    s.maximized = w.maximized;
    s.fullscreen = w.fullscreen;
    s.always_on_top = w.always_on_top;
    return s;
}

void emit_lock_sheets(shell::Shell& shell) { shell.emit("lock-sheets", nullptr); }

std::optional<std::string> setup_app(shell::Shell& shell, const config::AppContext& context) {
    auto main = context.main_window();
    if (!main) return main.error().text;
    if (auto error = shell.create_window(window_spec_from(**main, kWindowUrl))) return error;

    // Screen lock, sleep and the app being put away (all windows iconified) each lock the
    // sheets again; the watchers live as long as the process.
    static shell::LockSignals* signals = new shell::LockSignals([&shell] { emit_lock_sheets(shell); });
    (void)signals;
    shell.on_all_iconified([&shell] { emit_lock_sheets(shell); });
    return std::nullopt;
}

void run_app() { run_app_with([] { return config::build_app_context({&embedded_assets(), script_hashes(), {}}); }); }

void run_app_with(const ContextBuilder& build) {
    std::unique_ptr<const config::AppContext> context;
    const bool started = run_on_context_thread([&] {
        auto built = build();
        if (!built) {
            std::fprintf(stderr, "the generated application context failed during creation: %s\n",
                         built.error().text.c_str());
            std::fflush(stderr);
            std::exit(101);
        }
        context = std::move(*built);
    });
    if (!started) fail("unable to create thread with 8MiB stack", 101);

    if (!gtk_init_check(nullptr, nullptr)) fail("error while running Vorlin: cannot open the display", 1);

    const config::AppContext& ctx = *context;
    const std::optional<std::string> policy = ctx.configuration.csp;
    const shell::AssetTable* assets = ctx.assets ? ctx.assets : &embedded_assets();

    shell::ShellOptions options;
    options.scheme = "vorlin";
    options.data_folder = "vorlin";
    options.serve = [assets, policy](std::string_view path) { return serve_embedded_asset(*assets, path, policy); };
    options.on_command = on_command;
    options.command_not_found = [](std::string_view name) { return command_not_found_error(name); };
    shell::ServiceHooks hooks;
    hooks.gate = permission_gate(ctx);
    hooks.file_chosen = [&ctx](const std::string& path) { ctx.permissions.writable_files().add_chosen(path); };
    hooks.updater.endpoints = ctx.configuration.updater.endpoints;
    hooks.updater.key.key_id = ctx.configuration.updater.key.key_id;
    hooks.updater.key.key = ctx.configuration.updater.key.public_key;
    hooks.updater.current_version = ctx.configuration.version;
    hooks.launch_links = shell::links_among(process_arguments(), ctx.configuration.deep_link.schemes);
    options.on_operation = [hooks](shell::Shell& s, const shell::CallContext& caller, const std::string& name,
                                   const nlohmann::json& args, shell::Reply reply) {
        shell::run_operation(s, hooks, caller, name, args, std::move(reply));
    };
    auto* app = new shell::Shell(std::move(options));  // lives for the process
    app->on_last_window_closed([] { gtk_main_quit(); });
    app->on_window_closed([](const std::string& label) { shell::close_window_connections(label); });
    shell::attach_test_driver_from_environment(*app, "main");

    // The setup hook runs once the event loop is running.
    shell::defer_on_main([app, &ctx] {
        if (auto error = setup_app(*app, ctx))
            fail("failed to setup app: error encountered during setup hook: " + *error, 1);
    });
    gtk_main();
    std::exit(0);
}

}  // namespace vorlin::host
