// The clipboard: what the page copies, as another program reads it back.
const text = "rent × 12 = 14,400 €\nsecond line";
await P.copyText(text);
const readText = await (await P.send(server + "/clipboard/text", { method: "GET", headers: {} })).text();
const png = new Uint8Array(await (await P.send(server + "/api/png", { method: "GET", headers: {} })).arrayBuffer());
await P.copyImage(new Blob([png], { type: "image/png" }));
const readPng = await (await P.send(server + "/clipboard/png", { method: "GET", headers: {} })).text();
return { sent: text, readText, readPng, notPng: await settle(P.copyImage(new Uint8Array([1, 2, 3]))) };
