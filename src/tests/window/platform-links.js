// Incoming links in the main window: the launch links once, a link opened with `gio open`,
// none again after a reload, and one opened while the app's page is away, once it is back.
// Each page of the app hears the links through its own Platform, as the interface does.
const got = [];
if (P) P.watchLinks((links) => got.push(links));
const calls = () => got;
if (location.protocol === "about:") {
  // The app's page is away: no page listens for links while the test opens one.
  await fetch(server + "/report/away", { method: "POST", mode: "no-cors", body: "null" });
  await fetch(server + "/wait/sent", { mode: "no-cors" });
  location.href = "vorlin://localhost/";
  await new Promise(() => {});
}
const phase = sessionStorage.getItem("vorlin.test.phase") ?? "launched";
if (phase === "launched") {
  await until(() => calls().length >= 1);
  await report("launched", calls());
  await waitFor("opened");
  await until(() => calls().length >= 2);
  await report("opened", calls());
  sessionStorage.setItem("vorlin.test.phase", "reloaded");
  // The interface asks the server about the links it was handed; the reload waits for that.
  await sleep(2000);
  location.reload();
} else if (phase === "reloaded") {
  await sleep(1000);
  await report("reloaded", calls());
  sessionStorage.setItem("vorlin.test.phase", "back");
  location.href = "about:blank";
} else {
  await until(() => calls().length >= 1, 15000);
  await sleep(500); // and nothing more comes
  return { back: calls(), session: sessionStorage.getItem("vorlin.launchLink") };
}
await new Promise(() => {}); // this page is going
