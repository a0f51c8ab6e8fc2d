// The tryouts' test driver: it never finishes, so the app stays in test mode and keeps the
// main window's text in VORLIN_TEST_PAGE_TEXT's file while xdotool drives it. The pending
// promise stays reachable (WebKit ends a call whose promise it collected).
await new Promise((resolve) => (window.__vorlinTryoutHold = resolve));
