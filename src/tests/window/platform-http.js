// The shell's HTTP service through the Platform's send, against the stand-in server.
const api = server + "/api";
const get = (url, extra = {}) => settle(P.send(url, { method: "GET", headers: {}, ...extra }).then(async (r) => ({
  status: r.status, url: r.url, type: r.headers.get("content-type"), body: r.body === null ? null : await b64(r),
})));
const json = (r) => (r.ok && r.value.body ? { ok: true, value: { ...r.value, body: JSON.parse(atob(r.value.body)) } } : r);
return {
  // Refused by the scope: neither reaches any server.
  numeric: await get("http://127.0.0.1:8790/api/echo?refused=numeric"),
  otherHost: await get("https://example.invalid/api/echo?refused=host"),
  posted: json(await get(api + "/echo?x=1", {
    method: "POST", headers: { "Content-Type": "application/json", Origin: "https://evil.example" }, body: '{"a":1}',
  })),
  redirectIn: json(await get(api + "/redirect-in")),
  redirectPost: json(await get(api + "/redirect-post", { method: "POST", headers: { "Content-Type": "text/plain" }, body: "x" })),
  redirectOut: await get(api + "/redirect-out"),
  redirectNumeric: await get(api + "/redirect-numeric"),
  redirectLoop: await get(api + "/redirect-loop"),
  png: await get(api + "/png"),
  empty: await get(api + "/empty"),
  oversize: await get(api + "/oversize"),
  oversizeAnnounced: await get(api + "/oversize-announced"),
  after: (await get(api + "/echo?after=oversize")).ok,
};
