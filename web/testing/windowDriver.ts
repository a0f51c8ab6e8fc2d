// What the host's window tests call in a test build of the interface: a test build
// (`vite build --mode test`) makes this module the entry "assets/window-driver.js", which a
// driver script imports to reach the page's own module instances (the sign-in state, the
// exports). No release build contains it.
export { getSignInHints } from '../account/signin/hints.ts';
export { authState, endSession } from '../sync/signInSession.ts';
export { exportKinds, pickExportPath, saveMarkdown } from '../platform/exportBridge.ts';
export { probeShareCard } from '../screens/sheet/share/testing/shareCardProbe.tsx';
