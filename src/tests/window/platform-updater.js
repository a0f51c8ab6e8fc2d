// The updater of an installed copy: refused packages first (nothing may be replaced), then
// a good one asked for twice at once, once more, and the restart into it.
const updates = P.updates;
const installed = async () => (await P.send(server + "/installed-hash", { method: "GET", headers: {} })).text();
const r = { refused: {} };
for (const name of ARGS.refused) {
  await post("/scenario/" + name);
  r.refused[name] = { check: await settle(updates.check()), installed: await installed() };
}
await post("/scenario/good");
r.good = await Promise.all([settle(updates.check()), settle(updates.check())]);
r.again = await settle(updates.check());
r.installed = await installed();
await report("updated", r);
await updates.relaunch();
await new Promise(() => {}); // this program is replaced
