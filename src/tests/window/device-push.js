// Registers for push twice, as the main window does at each signed-in start; waits for the
// case to have read the notification log (when ARGS.wait), and answers what came back.
const tokens = [];
const stop = P.push.onToken((registration) => tokens.push(registration));
const registered = [await settle(P.push.register()), await settle(P.push.register())];
if (ARGS.wait) await report("registered", registered);
if (ARGS.wait) await waitFor("logged");
else await sleep(1000);
stop();
return { registered, tokens };
