// Put after the platform prelude where a case needs more of the page than its Platform: the
// test build's window driver (web/testing/windowDriver.ts, assets/window-driver.js), imported
// by a module script of the page's own, so its exports are the page's own module instances.
async function windowDriver() {
  for (let i = 0; i < 400 && !window.__vorlinWindowDriver; i++) {
    const script = document.createElement("script");
    script.type = "module";
    script.textContent = 'import * as d from "/assets/window-driver.js"; window.__vorlinWindowDriver = d;';
    document.head.append(script);
    await sleep(25);
    script.remove();
  }
  return window.__vorlinWindowDriver;
}
const D = await windowDriver();
