// The main window shows the embedded page and the page reaches the host.
const line = document.getElementById("device");
for (let i = 0; i < 200 && line && line.dataset.state === "pending"; i++) await new Promise((r) => setTimeout(r, 25));
return {
  href: location.href,
  origin: location.origin,
  secure: window.isSecureContext,
  title: document.title,
  size: [window.innerWidth, window.innerHeight],
  state: line ? line.dataset.state : null,
  text: line ? line.textContent : null,
  label: window.__VORLIN_SHELL__ ? window.__VORLIN_SHELL__.label : null,
};
