// A page header marked as a drag region, with a button in it; the test presses on both.
document.body.insertAdjacentHTML("afterbegin",
  '<header id="drag-header" data-vorlin-drag-region="true" style="position:fixed;inset:0 0 auto 0;height:60px;z-index:9;background:#ddd">' +
  '<button id="drag-button" style="position:absolute;left:400px;top:10px;height:40px">Share</button></header>');
const pressed = [];
document.getElementById("drag-button").addEventListener("mousedown", () => pressed.push("button"));
const centre = (id) => { const r = document.getElementById(id).getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; };
await sleep(300); // laid out and drawn
await report("ready", { header: [150, 30], button: centre("drag-button"), ratio: devicePixelRatio });
await waitFor("done");
return { pressed };
