// The release build of the front end: the page as the host serves it, and nothing of the
// test build (the test Platform, its entry) inside it.
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { build } from 'vite';
import {
  testAppleIssuer,
  testAppleServiceId,
  testGoogleClientId,
  testGoogleIssuer,
  testIdpPath,
} from '../account/signin/testing/identity.ts';
import { testPlatformMarker } from './platform.ts';

const projectRoot = fileURLToPath(new URL('../../', import.meta.url));
let outDir: string;

beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), 'vorlin-web-dist-'));
  await build({
    configFile: join(projectRoot, 'vite.config.ts'),
    logLevel: 'error',
    build: { outDir, emptyOutDir: true },
  });
}, 120_000);
afterAll(() => rmSync(outDir, { recursive: true, force: true }));

const read = (name: string) => readFileSync(join(outDir, name), 'utf8');

describe('the release build', () => {
  it('index.html: one crossorigin module script, the platform chunk preloaded, one style sheet, an empty root', () => {
    const html = read('index.html');
    const head = html.match(/<head>([\s\S]*)<\/head>/)![1]!;
    const tags = [...head.matchAll(/<(meta|title|script|link)\b[^>]*>/g)].map((m) => m[0].replace(/\s*\/?>$/, '>'));
    expect(html.startsWith('<!doctype html>\n<html lang="en">')).toBe(true);
    expect(tags).toEqual([
      '<meta charset="utf-8">',
      '<meta name="viewport" content="width=device-width, initial-scale=1">',
      '<title>',
      expect.stringMatching(/^<script type="module" crossorigin src="\/assets\/index-[\w-]+\.js">$/),
      expect.stringMatching(/^<link rel="modulepreload" crossorigin href="\/assets\/platform-[\w-]+\.js">$/),
      expect.stringMatching(/^<link rel="stylesheet" crossorigin href="\/assets\/index-[\w-]+\.css">$/),
    ]);
    expect(head).toContain('<title>Vorlin</title>');
    expect(html.match(/<body>([\s\S]*)<\/body>/)![1]!.trim()).toBe('<div id="root"></div>');
    // The preloaded chunk holds the shell's bridge (and the Platform's holder).
    const preload = head.match(/href="\/(assets\/platform-[\w-]+\.js)"/)![1]!;
    expect(read(preload)).toContain('__VORLIN_SHELL__');
  });

  it('holds nothing of the test Platform or the test entry', () => {
    const files = readdirSync(join(outDir, 'assets')).map((name) => `assets/${name}`);
    expect(files.some((name) => /testing|app\.html|window-driver/.test(name))).toBe(false);
    for (const name of ['index.html', ...files.filter((f) => /\.(js|css|html)$/.test(f))]) {
      const text = read(name);
      expect(text.includes(testPlatformMarker), name).toBe(false);
      expect(text.includes('__platform'), name).toBe(false);
    }
  });

  it('signs in at Apple and Google themselves, never at the test identity provider', () => {
    const scripts = readdirSync(join(outDir, 'assets'))
      .filter((name) => name.endsWith('.js'))
      .map((name) => read(`assets/${name}`))
      .join('\n');
    expect(scripts).toContain('Continue with Apple');
    expect(scripts).toContain('https://appleid.apple.com/auth/authorize');
    for (const text of [testAppleServiceId, testGoogleClientId, testAppleIssuer, testGoogleIssuer, `${testIdpPath}/`])
      expect(scripts).not.toContain(text);
  });

  it('its style sheet has the layers in order, then the unlayered rules, then registrations and the four animations', () => {
    const css = read(
      readdirSync(join(outDir, 'assets'))
        .map((n) => `assets/${n}`)
        .find((n) => n.endsWith('.css'))!,
    );
    const at = (text: string) => css.indexOf(text);
    const order = [
      '@layer properties',
      '@layer theme',
      '@layer base',
      '@layer components',
      '@layer utilities',
      '[data-vorlin-drag-region=true]',
      '@property',
    ].map(at);
    expect(order.every((position, i) => position >= 0 && (i === 0 || position > order[i - 1]!))).toBe(true);
    const lastProperty = css.lastIndexOf('@property');
    const animations = [...css.matchAll(/@keyframes ([\w-]+)/g)];
    // The four, then the blinking caret of the sign-in code's boxes.
    expect(animations.map((m) => m[1])).toEqual(['spin', 'pulse', 'enter', 'exit', 'caret-blink']);
    expect(animations.every((m) => m.index > lastProperty)).toBe(true);
  });

  it('holds the WebP encoder apart from the main module: its encode module, two loaders and their compiled modules', () => {
    const assets = readdirSync(join(outDir, 'assets'));
    const main = read(`assets/${assets.find((n) => /^index-[\w-]+\.js$/.test(n))!}`);
    const encode = assets.find((n) => /^encode-[\w-]+\.js$/.test(n))!;
    // Loaded on first use: the main module names only the encode module.
    expect(main).toContain(`./${encode}`);
    expect(main).not.toContain('webp_enc');
    const loaders = [...read(`assets/${encode}`).matchAll(/webp_enc(?:_simd)?-[\w-]+\.js/g)].map((m) => m[0]);
    expect(loaders.map((n) => n.replace(/-[^.]+\./, '.')).sort()).toEqual(['webp_enc.js', 'webp_enc_simd.js']);
    const compiled = loaders.map(
      (loader) => read(`assets/${loader}`).match(/\/assets\/(webp_enc(?:_simd)?-[\w-]+\.wasm)/)![1]!,
    );
    expect(compiled.map((n) => n.replace(/-[^.]+\./, '.')).sort()).toEqual(['webp_enc.wasm', 'webp_enc_simd.wasm']);
    for (const name of compiled)
      expect([...readFileSync(join(outDir, 'assets', name)).subarray(0, 4)]).toEqual([0, 97, 115, 109]);
  });
});
