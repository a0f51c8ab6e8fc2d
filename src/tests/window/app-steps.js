// Steps a person takes in the app's page in `win` (this window, or a frame's window): typing
// into a field the page's React controls, pressing keys, and the page's own drawn texts.
// (After platform-prelude.js.)
function appSteps(win) {
  const doc = () => win.document;
  const text = () => (doc() && doc().body ? doc().body.innerText : "");
  const type = (input, value) => {
    Object.getOwnPropertyDescriptor(win.HTMLInputElement.prototype, "value").set.call(input, value);
    input.dispatchEvent(new win.Event("input", { bubbles: true }));
  };
  const press = (target, key, init = {}) =>
    target.dispatchEvent(new win.KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init }));
  const find = (selector, words) => [...doc().querySelectorAll(selector)].find((e) => e.textContent.includes(words));
  return { doc, text, type, press, find };
}
