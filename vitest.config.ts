import { availableParallelism } from 'node:os';

import { defineConfig } from 'vitest/config';

// Node by default; a test file that needs a DOM says so with `// @vitest-environment jsdom`.
// Browser tests (real Chromium through playwright-core) are `*.e2e.test.ts` and run as
// their own project so they can be run or skipped apart. Each browser test file starts its
// own servers and browser, so a few files run side by side where the machine has the cores.
export default defineConfig({
  test: {
    projects: [
      {
        test: {
          name: 'unit',
          include: ['web/**/*.test.ts', 'web/**/*.test.tsx', 'server/**/*.test.ts'],
          exclude: ['**/*.e2e.test.ts', '**/node_modules/**'],
          environment: 'node',
          // Stubs what jsdom lacks for the interface kit's components (only in jsdom files).
          setupFiles: ['web/testing/jsdom-setup.ts'],
          testTimeout: 20000,
        },
      },
      {
        test: {
          name: 'e2e',
          include: ['web/**/*.e2e.test.ts', 'server/**/*.e2e.test.ts'],
          environment: 'node',
          testTimeout: 60000,
          hookTimeout: 60000,
          maxWorkers: Math.max(1, Math.min(3, Math.floor(availableParallelism() / 4))),
        },
      },
    ],
  },
});
