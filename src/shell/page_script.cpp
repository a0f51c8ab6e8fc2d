#include "shell/page_script.hpp"

#include <nlohmann/json.hpp>

namespace vorlin::shell {

std::string page_bridge_script(std::string_view launch_key, std::string_view window_label) {
  const std::string key = nlohmann::json(std::string(launch_key)).dump();
  const std::string label = nlohmann::json(std::string(window_label)).dump();
  return R"JS((() => {
  const key = )JS" +
         key + R"JS(;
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
      label: )JS" +
         label + R"JS(,
      post,
      onEvent(sink) { sinks.add(sink); return () => sinks.delete(sink); },
      deliver(event, payload) { for (const sink of [...sinks]) { try { sink(event, payload); } catch (e) { console.error(e); } } },
    }),
    configurable: false,
    writable: false,
  });

  // Dialogs: alert shows the shell's message dialog and returns at once; confirm becomes
  // asynchronous and resolves to true exactly when the user chose OK.
  window.alert = (message) => {
    post("operation", "dialog:message", { message: message === undefined ? "" : String(message), kind: "ok" })
      .catch(() => {});
  };
  window.confirm = (message) =>
    post("operation", "dialog:message", { message: message === undefined ? "" : String(message), kind: "ok-cancel" })
      .then((answer) => answer === true, () => false);

  // Links meant for a new window (target _blank, or Control/Shift held) with a web, mail
  // or phone address open in the system's handler instead of the web view.
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.composedPath().find((node) => node instanceof HTMLAnchorElement || node instanceof SVGAElement);
    if (!anchor) return;
    const href = anchor instanceof SVGAElement ? anchor.href.baseVal : anchor.href;
    if (!href) return;
    const target = anchor instanceof SVGAElement ? anchor.target.baseVal : anchor.target;
    if (target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try { url = new URL(href, document.baseURI); } catch { return; }
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
    event.preventDefault();
    post("operation", "opener:open-url", { url: url.href }).catch(() => {});
  });
})();
)JS";
}

}  // namespace vorlin::shell
