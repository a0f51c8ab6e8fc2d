// The local test identity provider on its own:
//   node --import tsx server/src/testing/idp-main.ts [--port N] [--host H]
// It prints its address and the address of its keys; a test-mode server trusts it when started
// with `identity` naming them (startTestModeServer). Never part of `npm run server`.
import { parseArgs } from 'node:util';
import { startTestIdp } from './idp.ts';

const usage = 'usage: node --import tsx server/src/testing/idp-main.ts [--port 0] [--host 127.0.0.1]';

async function main(): Promise<void> {
  let values;
  try {
    ({ values } = parseArgs({
      options: { port: { type: 'string' }, host: { type: 'string' }, help: { type: 'boolean', short: 'h' } },
    }));
  } catch (err) {
    console.error(`${(err as Error).message}\n${usage}`);
    process.exit(2);
  }
  if (values.help) return void console.log(usage);
  const port = values.port === undefined ? 0 : Number(values.port);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    console.error(`--port must be a number from 0 to 65535\n${usage}`);
    process.exit(2);
  }
  const idp = await startTestIdp({ port, host: values.host ?? '127.0.0.1' });
  console.log(`Test identity provider at ${idp.base}`);
  console.log(`Keys: ${idp.jwksUrl}`);
  const stop = () => void idp.close().then(() => process.exit(0));
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

main().catch((err: unknown) => {
  console.error(err instanceof Error ? err.message : err);
  process.exit(1);
});
