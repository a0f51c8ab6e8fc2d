// Runs ARGS.calls in turn through the page's own Platform and answers each call's outcome:
//   ["token", "save", "x"]      P.token.save("x")      ["", "canUnlock"]  P.canUnlock()
//   ["command", "token_set", {…}]  the native command itself, with these arguments
const member = (path) => (path === "" ? P : P[path]);
const results = [];
for (const [path, name, ...args] of ARGS.calls) {
  if (path === "command") results.push(await settle(shell.post("command", name, args[0])));
  else results.push(await settle(member(path)[name](...args)));
}
return results;
