import { homedir } from 'node:os';
import { join, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { defaultHost, defaultPort, startServer } from './server.ts';

// The local Vorlin server: `npm run server -- [--port N] [--host H] [--data-dir DIR]`.
// The data folder also comes from VORLIN_SERVER_DATA; by default it is
// $XDG_DATA_HOME/vorlin-server (~/.local/share/vorlin-server).

const usage = `usage: npm run server -- [--port ${defaultPort}] [--host ${defaultHost}] [--data-dir DIR]`;

function dataDir(flag: string | undefined): string {
  if (flag) return resolve(flag);
  if (process.env.VORLIN_SERVER_DATA) return resolve(process.env.VORLIN_SERVER_DATA);
  const xdg =
    process.env.XDG_DATA_HOME && process.env.XDG_DATA_HOME.startsWith('/')
      ? process.env.XDG_DATA_HOME
      : join(homedir(), '.local', 'share');
  return join(xdg, 'vorlin-server');
}

async function main(): Promise<void> {
  let values;
  try {
    ({ values } = parseArgs({
      options: {
        port: { type: 'string' },
        host: { type: 'string' },
        'data-dir': { type: 'string' },
        help: { type: 'boolean', short: 'h' },
      },
    }));
  } catch (err) {
    console.error(`${(err as Error).message}\n${usage}`);
    process.exit(2);
  }
  if (values.help) {
    console.log(usage);
    return;
  }
  const port = values.port === undefined ? defaultPort : Number(values.port);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    console.error(`--port must be a number from 0 to 65535\n${usage}`);
    process.exit(2);
  }
  const dir = dataDir(values['data-dir']);
  const dbPath = join(dir, 'vorlin.sqlite');
  const server = await startServer({ port, host: values.host ?? defaultHost, dbPath });
  console.log(`Vorlin local server at ${server.apiBase}`);
  console.log(`Data: ${dbPath}`);
  console.log('To sign in: enter any e-mail address in the app; the sign-in code is printed here, in this log.');

  let stopping = false;
  const stop = () => {
    if (stopping) return;
    stopping = true;
    server.close().then(() => process.exit(0));
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

main().catch((err: unknown) => {
  console.error(err instanceof Error ? err.message : err);
  process.exit(1);
});
