// A sheet's print page saved through the Platform's savePdf to paths chosen in the save dialog
// (ARGS.answers in turn), and to one never chosen; what is left afterwards.
const pdf = { name: "PDF document", extension: "pdf" };
const doc = ARGS.document;
const left = async () => ({
  keys: Object.keys(localStorage).filter((k) => k.startsWith("vorlin.print.")),
  windows: await shell.post("operation", "window:list", {}),
});
const rows = [];
for (const suggested of ARGS.suggested) {
  const path = await P.files.pick(suggested, pdf);
  rows.push({ path, saved: await settle(P.savePdf(path, doc)), left: await left() });
}
rows.push({ path: ARGS.unchosen, saved: await settle(P.savePdf(ARGS.unchosen, doc)), left: await left() });
return rows;
