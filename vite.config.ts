import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import { defineConfig, type Plugin } from 'vite';

// Builds the front end in web/ into build/web-dist, which the host's build embeds.
const root = fileURLToPath(new URL('./web', import.meta.url));
const outDir = fileURLToPath(new URL('./build/web-dist', import.meta.url));
const holder = fileURLToPath(new URL('./web/platform/holder.ts', import.meta.url));
// A test build's extra entry, for the host's window tests (web/testing/windowDriver.ts).
const windowDriver = fileURLToPath(new URL('./web/testing/windowDriver.ts', import.meta.url));
const fixedEntries = new Set(['platform', 'window-driver']);

// The engine's module is generated outside this build (scripts/build-engine-wasm.sh). Left
// out, the bundler would only warn and the page would fail at start; stop the build instead.
const engineModuleFiles = ['vorlin-engine.js', 'vorlin-engine.wasm'].map((name) =>
  fileURLToPath(new URL(`./web/engine/generated/${name}`, import.meta.url)),
);

function requireEngineModule(): Plugin {
  return {
    name: 'vorlin-require-engine-module',
    apply: 'build',
    buildStart() {
      const missing = engineModuleFiles.filter((file) => !existsSync(file));
      if (missing.length > 0)
        this.error(`the engine's module is not built (${missing.join(', ')}): run scripts/build-engine-wasm.sh first`);
    },
  };
}

// Sign-in settings: a test build (`--mode test`) signs in at the local test identity provider.
// Its settings replace the release ones wherever they are imported; a release build never
// resolves the test file, so neither it nor the test provider's addresses can end up in it.
const releaseSignInSettings = fileURLToPath(new URL('./web/account/signin/settings.ts', import.meta.url));
const testSignInSettings = fileURLToPath(new URL('./web/account/signin/testing/settings.ts', import.meta.url));

function testSignIn(): Plugin {
  return {
    name: 'vorlin-test-sign-in-settings',
    enforce: 'pre',
    async resolveId(source, importer, options) {
      if (!source.endsWith('settings.ts')) return null;
      const resolved = await this.resolve(source, importer, { ...options, skipSelf: true });
      return resolved?.id === releaseSignInSettings ? testSignInSettings : resolved;
    },
  };
}

// The server the front end talks to: the product server unless the build names another
// (the run command and the tests build against the local server).
const apiBase = process.env.VORLIN_API_BASE ?? '';

export default defineConfig(({ mode }) => ({
  root,
  base: '/',
  plugins: [requireEngineModule(), react(), tailwindcss(), ...(mode === 'test' ? [testSignIn()] : [])],
  define: { __VORLIN_API_BASE__: JSON.stringify(apiBase) },
  // The WebP encoder finds its compiled code next to its own modules
  // (`new URL('webp_enc.wasm', import.meta.url)`), which pre-bundling would move away from it.
  optimizeDeps: { exclude: ['@jsquash/webp'] },
  build: {
    outDir,
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: { polyfill: false },
    // The holder of the page's Platform is a module of its own under a fixed name, with its
    // exports: the host's window tests import it to drive a real page through its Platform.
    rolldownOptions: {
      input: {
        index: fileURLToPath(new URL('./web/index.html', import.meta.url)),
        platform: holder,
        ...(mode === 'test' ? { 'window-driver': windowDriver } : {}),
      },
      preserveEntrySignatures: 'exports-only',
      output: {
        codeSplitting: { groups: [{ name: 'platform', test: /web\/platform\/(holder|bridge)\.ts$/ }] },
        entryFileNames: (chunk) =>
          fixedEntries.has(chunk.name) ? `assets/${chunk.name}.js` : 'assets/[name]-[hash].js',
      },
    },
    // The engine's module stays a file of its own, whatever its size: the web view compiles
    // it while it streams in, which needs the scheme's "application/wasm" answer, not a
    // data: URL inside a script.
    assetsInlineLimit: (file) => (file.endsWith('.wasm') ? false : undefined),
  },
}));
