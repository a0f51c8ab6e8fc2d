// The save dialog (answered by the test driver's stand-in for the user) and the file writer.
const markdown = { name: "Markdown", extension: "md" };
const image = { name: "PNG image", extension: "png" };
const pick = (name, kind) => settle(P.files.pick(name, kind));
const write = (path, data) => settle(P.files.write(path, data));
const r = {};
r.notes = await pick("notes.md", markdown); // the user typed "notes"
r.notesWritten = await write(r.notes.value, "# Notes\nrent = 1200\n");
r.share = await pick("Rent.png", image);
r.shareWritten = await write(r.share.value, new Uint8Array(ARGS.png));
r.sibling = await write(r.notes.value.replace(/notes\.md$/, "other.md"), "x");
r.unchosen = await write(ARGS.unchosen, "x");
r.cancelled = await pick("notes.md", markdown);
r.keptExisting = await pick("notes.md", markdown); // "notes" again, and the user keeps notes.md
r.replacing = await pick("notes.md", markdown); // "notes" again, and the user replaces it
return r;
