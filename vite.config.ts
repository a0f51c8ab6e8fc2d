import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

// Builds the front end in web/ into build/web-dist, which the host's build embeds.
const root = fileURLToPath(new URL('./web', import.meta.url));
const outDir = fileURLToPath(new URL('./build/web-dist', import.meta.url));

export default defineConfig({
  root,
  base: '/',
  build: {
    outDir,
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: { polyfill: false },
  },
});
