// The main window's page shows the links it is handed: the launch links once, then those of
// later launches. Waits until `want` calls have arrived (or a quiet period), and reports them
// with the session's record of the launch links.
const shell = window.__VORLIN_SHELL__;
const list = document.getElementById("links");
const want = 3;
const count = () => Number(list.dataset.count);
for (let i = 0; i < 800 && count() < want; i++) await new Promise((r) => setTimeout(r, 25));
const calls = {};
for (const item of list.children) (calls[item.dataset.call] ||= []).push(item.textContent.replace(/^Opened with /, ""));
return {
  calls: Object.keys(calls).sort().map((k) => calls[k]),
  session: sessionStorage.getItem("vorlin.launchLink"),
  windows: await shell.post("operation", "window:list", {}),
};
