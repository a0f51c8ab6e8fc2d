// Never finishes: the host keeps writing the page's address and text to VORLIN_TEST_PAGE_TEXT's
// file while the case reads it. The marker's text changes once. The pending promise is kept
// reachable: one the page drops is collected, and the host takes that for a failed run.
const marker = document.createElement("p");
marker.textContent = "page text one";
document.body.append(marker);
await new Promise((r) => setTimeout(r, 1000));
marker.textContent = "page text two";
const field = document.createElement("input");
field.setAttribute("aria-label", "Page text field");
field.setAttribute("aria-checked", "true");
document.body.append(field);
field.focus();
await new Promise((resolve) => (window.__vorlinTestHold = resolve));
