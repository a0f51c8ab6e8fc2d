// The dialog and link scripts the shell puts into every app page.
const seen = [];
window.addEventListener("click", (e) => { seen.push(e.defaultPrevented); e.preventDefault(); });
const click = ({ href, target, inner, ...init }) => {
  const a = document.createElement("a");
  if (href !== undefined) a.href = href;
  if (target) a.target = target;
  let node = a;
  if (inner) { node = document.createElement("span"); a.appendChild(node); }
  document.body.appendChild(a);
  node.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, composed: true, button: 0, ...init }));
  a.remove();
  return seen.pop();
};
const rows = [
  ["blank tel", { href: "tel:+4912345", target: "_blank" }, true],
  ["blank mailto", { href: "mailto:a@example.com", target: "_blank" }, true],
  ["span inside a blank link", { href: "tel:1", target: "_blank", inner: true }, true],
  ["control held", { href: "tel:1", ctrlKey: true }, true],
  ["shift held", { href: "tel:1", shiftKey: true }, true],
  ["no target, no modifier", { href: "tel:1" }, false],
  ["meta held", { href: "tel:1", target: "_blank", metaKey: true }, false],
  ["alt held", { href: "tel:1", target: "_blank", altKey: true }, false],
  ["middle button", { href: "tel:1", target: "_blank", button: 1 }, false],
  ["file address", { href: "file:///etc/passwd", target: "_blank" }, false],
  ["app address", { href: "vorlin://localhost/index.html", target: "_blank" }, false],
  ["no address", { target: "_blank" }, false],
];
const links = rows.map(([name, init, expect]) => ({ name, expect, got: click(init) }));
const t0 = performance.now();
const alertResult = window.alert("hello");
const alertMs = performance.now() - t0;
const confirmResult = window.confirm("sure?");
return {
  links,
  alertReturned: alertResult === undefined,
  alertMs,
  confirmIsPromise: confirmResult instanceof Promise,
  confirmAnswer: await confirmResult,
};
