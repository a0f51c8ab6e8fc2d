// The sign-in code as the bundler builds it: a release build holds the real providers and none of
// the test identity provider; a test build (`--mode test`) the other way round.
import { fileURLToPath } from 'node:url';
import { build, type Rollup } from 'vite';
import { describe, expect, it } from 'vitest';
import { testAppleServiceId, testGoogleClientId, testIdpPath } from './testing/identity.ts';

const config = fileURLToPath(new URL('../../../vite.config.ts', import.meta.url));
const entry = fileURLToPath(new URL('./social.ts', import.meta.url));

async function bundle(mode: 'production' | 'test'): Promise<string> {
  const result = (await build({
    configFile: config,
    mode,
    logLevel: 'silent',
    // The config's own inputs (the page and the Platform holder) would take the library's place.
    build: { write: false, lib: { entry, formats: ['es'], fileName: 'signin' }, rolldownOptions: { input: entry } },
  })) as Rollup.RollupOutput | Rollup.RollupOutput[];
  const outputs = Array.isArray(result) ? result : [result];
  return outputs
    .flatMap((o) => o.output)
    .map((chunk) => (chunk.type === 'chunk' ? chunk.code : String(chunk.source)))
    .join('\n');
}

const release = [
  'https://appleid.apple.com/auth/authorize',
  'https://oauth2.googleapis.com/token',
  'com.yuxo.vorlin.signin',
];
const test = [testAppleServiceId, testGoogleClientId, testIdpPath];

describe('the sign-in settings in a build', () => {
  it.each([
    ['production', release, test],
    ['test', test, release],
  ] as const)('a %s build holds its own settings only', async (mode, own, others) => {
    const code = await bundle(mode);
    for (const text of own) expect(code).toContain(text);
    for (const text of others) expect(code).not.toContain(text);
  });
});
