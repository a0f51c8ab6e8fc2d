// A table without the page: the main window's own address gets a 404, so the window ends
// on an empty document; a page of the table, framed, fetches what the scheme answers.
const mainWindow = { href: location.href, bridge: !!window.__VORLIN_SHELL__ };
const frame = document.createElement("iframe");
frame.src = "vorlin://localhost/start.html";
const result = new Promise((resolve) => window.addEventListener("message", (m) => resolve(m.data), { once: true }));
document.body.appendChild(frame);
const fetched = await Promise.race([result, new Promise((r) => setTimeout(() => r({ timedOut: true }), 8000))]);
return { mainWindow, ...fetched };
