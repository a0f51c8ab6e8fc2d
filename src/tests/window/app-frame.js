// The app's own page (its text as the scheme serves it, its real modules) in a frame whose
// shell handle answers the keychain's token with ARGS.token and passes every other call to
// this window's shell, noting the name and outcome of each command it passes (never its
// arguments or answer). `prelude` runs in the frame before its modules.
const frameCommands = [];
window.__frameShell = {
  label: shell.label,
  features: shell.features,
  post: (kind, name, args) => {
    if (kind === "command" && name === "token_get") return Promise.resolve(ARGS.token);
    const sent = shell.post(kind, name, args);
    if (kind === "command")
      sent.then(() => frameCommands.push({ name, ok: true }), (e) => frameCommands.push({ name, ok: false, error: String(e) }));
    return sent;
  },
  onEvent: (sink) => shell.onEvent(sink),
};

async function appFrame(prelude = () => {}) {
  const pageText = await (await fetch("/")).text();
  const frame = document.createElement("iframe");
  frame.style.cssText = "position:fixed;inset:0;width:100%;height:100%;border:0;background:white";
  const head = `<head><script>window.__VORLIN_SHELL__ = parent.__frameShell; (${prelude.toString()})();</script>`;
  frame.srcdoc = pageText.replace(/<head>/i, head);
  document.body.append(frame);
  return frame;
}
