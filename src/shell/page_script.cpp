#include "shell/page_script.hpp"

#include <nlohmann/json.hpp>

namespace vorlin::shell {

std::string page_bridge_script(std::string_view launch_key, std::string_view window_label) {
    const std::string key = nlohmann::json(std::string(launch_key)).dump();
    const std::string label = nlohmann::json(std::string(window_label)).dump();
    return R"JS((() => {
  const key = )JS" + key + R"JS(;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vorlin;
  if (!handler || window.__VORLIN_SHELL__) return;
  const sinks = new Set();
  const post = (kind, name, args) =>
    handler.postMessage(JSON.stringify({ key, kind, name, args: args === undefined ? {} : args }))
      .then((text) => {
        const reply = JSON.parse(text);
        if (reply.ok) return reply.value;
        throw reply.error;
      });
  Object.defineProperty(window, "__VORLIN_SHELL__", {
    value: Object.freeze({
      label: )JS" + label + R"JS(,
      post,
      onEvent(sink) { sinks.add(sink); return () => sinks.delete(sink); },
      deliver(event, payload) { for (const sink of [...sinks]) { try { sink(event, payload); } catch (e) { console.error(e); } } },
    }),
    configurable: false,
    writable: false,
  });
})();
)JS";
}

}  // namespace vorlin::shell
