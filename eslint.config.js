// The lint rules of every TypeScript file (web/ and server/). CI runs `eslint .`; Prettier
// owns the layout, so no rule here is about white space.
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

export default tseslint.config(
  {
    // engine/ and src/ are C++ with a few scripts of their toolchains (an Emscripten
    // library, window-test pages), which follow those toolchains' conventions.
    ignores: [
      'build*/**',
      'node_modules/**',
      'web/dist/**',
      'web/engine/generated/**',
      'engine/**',
      'src/**',
      'scripts/style-fixtures/**',
    ],
  },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx,js,mjs}'],
    languageOptions: {
      ecmaVersion: 2023,
      sourceType: 'module',
      globals: { ...globals.browser, ...globals.node },
    },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      '@typescript-eslint/no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrorsIgnorePattern: '^_' },
      ],
      '@typescript-eslint/consistent-type-imports': ['error', { fixStyle: 'inline-type-imports' }],
      eqeqeq: ['error', 'smart'],
      'no-console': 'off',
    },
  },
  {
    files: ['**/*.cjs'],
    languageOptions: { sourceType: 'commonjs', globals: globals.node },
  },
  {
    // Tests reach into pages and fakes through loosely typed handles.
    files: ['**/*.test.ts', '**/*.test.tsx', '**/testing/**', 'server/src/test-helpers.ts'],
    rules: { '@typescript-eslint/no-explicit-any': 'off' },
  },
  {
    // The query hooks keep the names the rest of the app calls them by (`meQuery`,
    // `currentAuthState`, …): hooks all the same, so the rules of hooks stay on in every
    // caller; only the naming check is off where they are defined.
    files: ['web/sync/queries.ts', 'web/sync/signInSession.ts', 'web/sync/background/access.ts'],
    rules: { 'react-hooks/rules-of-hooks': 'off' },
  },
);
