// The app's own page (its text as the scheme serves it, its real modules) in a frame that
// fills this window, for cases that drive the interface itself. The frame's shell handle
// passes every call to this window's shell, but answers the keychain's token with `token`
// and reports `label` as its window's; it notes the name and outcome of each command it
// passes in `frameCommands` (never its arguments or answer). `prelude`, a function, runs in
// the frame before its modules do. Gives the frame.
const frameCommands = [];

async function openAppFrame({ token, label = shell.label, prelude = () => {} }) {
  window.__frameShell = {
    label,
    features: shell.features,
    post: (kind, name, args) => {
      if (kind === "command" && name === "token_get") return Promise.resolve(token);
      const sent = shell.post(kind, name, args);
      if (kind === "command")
        sent.then(() => frameCommands.push({ name, ok: true }), (e) => frameCommands.push({ name, ok: false, error: String(e) }));
      return sent;
    },
    onEvent: (sink) => shell.onEvent(sink),
  };
  const pageText = await (await fetch("/")).text();
  const frame = document.createElement("iframe");
  frame.style.cssText = "position:fixed;inset:0;width:100%;height:100%;border:0;background:white";
  const head = `<head><script>window.__VORLIN_SHELL__ = parent.__frameShell; (${prelude.toString()})();</script>`;
  frame.srcdoc = pageText.replace(/<head>/i, head);
  document.body.append(frame);
  return frame;
}

/** The frame signed in with the case's own token (ARGS.token). */
const appFrame = (prelude = () => {}) => openAppFrame({ token: ARGS.token, prelude });
