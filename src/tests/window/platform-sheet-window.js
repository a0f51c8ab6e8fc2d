// A sheet window: opened through the Platform; the page in it tells where it is.
const shown = new Promise((resolve) => shell.onEvent((event, payload) => event === "sheet-page" && resolve(payload)));
await shell.post("operation", "event:listen", { event: "sheet-page" });
await P.openSheetWindow("AbCdEfGhIj12");
const page = await shown;
await report("opened", page);
await waitFor("measured");
return { page, windows: await shell.post("operation", "window:list", {}) };
