// A sheet saved as Markdown through the export helpers: the save dialog with the title's file
// name (answered by the test driver's stand-in), the file written to the chosen path; then a
// dialog the user cancels.
const kind = D.exportKinds.markdown;
const r = {};
r.picked = await settle(D.pickExportPath(kind, ARGS.title));
r.saved = await settle(D.saveMarkdown(r.picked.value, ARGS.title, ARGS.text, ARGS.result));
r.cancelled = await settle(D.pickExportPath(kind, ARGS.title));
return r;
