// Put after the platform prelude where a case needs more of the page than its Platform: the
// test build's window driver (web/testing/windowDriver.ts, assets/window-driver.js), whose
// exports are the page's own module instances.
const D = await fromPageModule("__vorlinWindowDriver",
  'import * as d from "/assets/window-driver.js"; window.__vorlinWindowDriver = d;');
