// A sheet printed through the Platform's print: the shown print window and its print dialog,
// which the case closes; then print_window's refusals.
const list = () => shell.post("operation", "window:list", {});
const print = await settle(P.print(ARGS.document));
const windows = await list();
const label = windows.find((l) => l.startsWith("pdf-"));
await report("printed", { print, label, windows });
await waitFor("seen");
await report("still-open", { windows: await list(), keys: Object.keys(localStorage).filter((k) => k.startsWith("vorlin.print.")) });
await waitFor("closed");
return {
  after: await list(),
  noWindow: await settle(shell.post("command", "print_window", { label: "pdf-0" })),
  sheet: await settle(shell.post("command", "print_window", { label: "main" })),
  capitals: await settle(shell.post("command", "print_window", { label: label.toUpperCase() })),
};
