// Entry of the page: shows that the native host answers through the bridge.
import { inShell, windowLabel } from "./platform/bridge.ts";
import { deviceName } from "./platform/commands.ts";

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

void showDeviceName();
