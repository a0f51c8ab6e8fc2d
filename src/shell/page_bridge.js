// The script the shell puts into the top frame of the app's own pages before their scripts
// run (embedded into the host at build time; page_script.cpp calls it with this launch's
// key, the window's label and the shell's features). See page_script.hpp.
(key, label, features) => {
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
      label,
      features: Object.freeze({ ...features }),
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

  // Drag regions: a primary press directly on an element marked data-vorlin-drag-region=
  // "true" moves the window, a double press there maximizes or restores it. A press on a
  // child without the mark, or on anything clickable, is the page's own.
  const clickable = [
    "a[href]", "button", "input", "select", "textarea", "label", "summary", "option",
    "[contenteditable]:not([contenteditable='false'])", "[tabindex]:not([tabindex='-1'])",
    "[role='button']", "[role='link']", "[role='checkbox']", "[role='radio']", "[role='switch']",
    "[role='tab']", "[role='menuitem']", "[role='option']", "[role='textbox']", "[role='slider']",
  ].join(",");
  window.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || event.defaultPrevented) return;
    const target = event.target;
    if (!(target instanceof Element) || target.getAttribute("data-vorlin-drag-region") !== "true") return;
    if (target.closest(clickable)) return;
    event.preventDefault();
    const operation = event.detail === 2 ? "window:toggle-maximize" : "window:start-dragging";
    post("operation", operation, {}).catch(() => {});
  });
}
