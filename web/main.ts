// Entry of the page: shows that the native host answers through the bridge, and in the
// main window the links the app was opened with.
import { inShell, windowLabel } from "./platform/bridge.ts";
import { deviceName } from "./platform/commands.ts";
import { watchLinks } from "./platform/links.ts";

const line = document.getElementById("device");

async function showDeviceName(): Promise<void> {
  if (!line) return;
  if (!inShell()) {
    line.textContent = "Open this page in the Vorlin app.";
    line.dataset.state = "outside";
    return;
  }
  try {
    const name = await deviceName();
    line.textContent = `Running on ${name} (window “${windowLabel()}”).`;
    line.dataset.state = "ok";
  } catch (error) {
    line.textContent = `The host didn’t answer: ${String(error)}`;
    line.dataset.state = "failed";
  }
}

function showIncomingLinks(): void {
  const list = document.getElementById("links");
  if (!list || !inShell() || windowLabel() !== "main") return;
  let calls = 0;
  watchLinks((links) => {
    calls += 1;
    for (const link of links) {
      const item = document.createElement("li");
      item.dataset.call = String(calls);
      item.textContent = `Opened with ${link}`;
      list.append(item);
    }
    list.hidden = false;
    list.dataset.count = String(calls);
  });
}

void showDeviceName();
showIncomingLinks();
