// A later start of the app, signed in: the copy as the Platform reads it once the page is
// drawn and the user's record has had time to come (the copy follows the record), or, with
// ARGS.cleared, as soon as the copy is gone. (After platform-prelude.js and app-steps.js.)
const { text } = appSteps(window);
const signedIn = await until(() => text().includes(ARGS.shellText), 30000);
const gone = async () => {
  const read = await settle(P.pinCopy.read());
  return read.ok && read.value === null;
};
if (ARGS.cleared) for (let i = 0; i < 300 && !(await gone()); i++) await sleep(100);
else await sleep(3000);
return { signedIn, read: await settle(P.pinCopy.read()) };
