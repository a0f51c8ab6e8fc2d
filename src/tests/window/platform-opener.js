// The opener: each address and path as the page hands it over, and whether it was refused.
const open = (operation, key, target) => settle(shell.post("operation", operation, { [key]: target })).then((r) => ({ target, ...r }));
const rows = [];
for (const path of ARGS.paths) rows.push(await open("opener:open-path", "path", path));
for (const url of ARGS.urls) rows.push(await open("opener:open-url", "url", url));
// The members ignore refusals, as the interface does.
rows.push({ member: await settle(P.files.open(ARGS.paths.at(-1))) });
rows.push({ member: await settle(P.openExternal("file:///etc/passwd")) });
return rows;
