// What the scheme serves to fetch(), with real Content-Type headers.
const get = async (path) => {
  const r = await fetch(path);
  const body = await r.text();
  return { status: r.status, type: r.headers.get("content-type"), csp: r.headers.get("content-security-policy"), length: body.length, html: body.includes("<html") };
};
const module = document.querySelector('script[type="module"]');
return {
  page: await get("/"),
  bare: await get("vorlin://localhost"),
  fragment: await get("/index.html#/sheets/abc123"),
  encodedPoint: await get("/index%2Ehtml"),
  module: module ? await get(new URL(module.src).pathname + "?v=1") : null,
  missing: await get("/assets/missing.js"),
  folder: await get("/assets/"),
};
