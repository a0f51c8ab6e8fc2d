#include "shell/services.hpp"

#include <gio/gio.h>

#include <array>

namespace vorlin::shell {

namespace {

using Args = nlohmann::json;

struct Failure {
    std::string text;
};

std::optional<std::string> string_arg(const Args& args, std::string_view key) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string arg_error(std::string_view op, std::string_view key) {
    return "invalid args `" + std::string(key) + "` for operation `" + std::string(op) + "`";
}

std::optional<double> number_arg(const Args& args, std::string_view key) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

constexpr std::array<OperationSpec, 10> kOperations = {{
    {"event:listen", ""},
    {"event:unlisten", ""},
    {"event:emit", ""},
    {"event:emit-to", ""},
    {"webview:create-window", ""},
    {"window:list", ""},
    {"window:destroy", ""},
    {"opener:open-url", "url"},
    {"opener:open-path", "path"},
    {"clipboard:write-text", ""},
}};

Outcome open_with_default_app(const std::string& uri) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
        std::string text = error ? error->message : "cannot open " + uri;
        g_clear_error(&error);
        return BridgeRefusal{text};
    }
    return nlohmann::json(nullptr);
}

// Runs an operation that the check has allowed; `target` is the checked, normalised one.
Outcome perform(Shell& shell, const CallContext& caller, std::string_view op, const Args& args,
                const std::string& target) {
    if (op == "event:listen" || op == "event:unlisten") {
        if (!string_arg(args, "event")) return BridgeRefusal{arg_error(op, "event")};
        return nlohmann::json(nullptr);  // delivery is filtered by the page's own listeners
    }
    if (op == "event:emit" || op == "event:emit-to") {
        auto event = string_arg(args, "event");
        if (!event) return BridgeRefusal{arg_error(op, "event")};
        std::optional<std::string> to;
        if (op == "event:emit-to") {
            to = string_arg(args, "target");
            if (!to) return BridgeRefusal{arg_error(op, "target")};
        }
        shell.emit(*event, args.value("payload", nlohmann::json(nullptr)), to);
        return nlohmann::json(nullptr);
    }
    if (op == "webview:create-window") {
        WindowSpec spec;
        auto label = string_arg(args, "label");
        auto url = string_arg(args, "url");
        if (!label) return BridgeRefusal{arg_error(op, "label")};
        if (!url) return BridgeRefusal{arg_error(op, "url")};
        spec.label = *label;
        spec.url = *url;
        spec.title = string_arg(args, "title").value_or("");
        spec.width = number_arg(args, "width").value_or(spec.width);
        spec.height = number_arg(args, "height").value_or(spec.height);
        spec.min_width = number_arg(args, "minWidth");
        spec.min_height = number_arg(args, "minHeight");
        if (auto it = args.find("visible"); it != args.end() && it->is_boolean()) spec.visible = it->get<bool>();
        if (auto error = shell.create_window(spec)) return BridgeRefusal{*error};
        return nlohmann::json(nullptr);
    }
    if (op == "window:list") return nlohmann::json(shell.window_labels());
    if (op == "window:destroy") {
        const std::string label = string_arg(args, "label").value_or(caller.window);
        if (!shell.destroy_window(label)) return BridgeRefusal{"no window labelled \"" + label + "\""};
        return nlohmann::json(nullptr);
    }
    if (op == "opener:open-url") return open_with_default_app(target);
    if (op == "opener:open-path") {
        gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
        if (!uri) return BridgeRefusal{"not a file path: " + target};
        Outcome r = open_with_default_app(uri);
        g_free(uri);
        return r;
    }
    if (op == "clipboard:write-text") {
        auto text = string_arg(args, "text");
        if (!text) return BridgeRefusal{arg_error(op, "text")};
        GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        gtk_clipboard_set_text(clipboard, text->c_str(), static_cast<gint>(text->size()));
        gtk_clipboard_store(clipboard);
        return nlohmann::json(nullptr);
    }
    return BridgeRefusal{"no shell operation " + std::string(op)};
}

}  // namespace

std::span<const OperationSpec> operation_table() { return kOperations; }

void run_operation(Shell& shell, const PermissionGate& gate, const CallContext& caller, const std::string& name,
                   const nlohmann::json& args, Reply reply) {
    const OperationSpec* spec = nullptr;
    for (const auto& op : kOperations)
        if (op.name == name) spec = &op;
    if (!spec) {
        reply(BridgeRefusal{"no shell operation " + name});
        return;
    }
    if (!args.is_object()) {
        reply(BridgeRefusal{"invalid args for operation `" + name + "`: the arguments must be a JSON object"});
        return;
    }
    std::optional<std::string> target;
    if (!spec->target_arg.empty()) {
        target = string_arg(args, spec->target_arg);
        if (!target) {
            reply(BridgeRefusal{arg_error(name, spec->target_arg)});
            return;
        }
    }
    const PermissionDecision decision =
        gate(caller, name, target ? std::optional<std::string_view>(*target) : std::nullopt);
    if (const auto* refused = std::get_if<Refused>(&decision)) {
        reply(BridgeRefusal{refused->text});
        return;
    }
    const std::string& checked = std::get<Allowed>(decision).target;
    reply(perform(shell, caller, name, args, checked.empty() && target ? *target : checked));
}

}  // namespace vorlin::shell
