// The avatar picture in Chromium: libwebp's real encoder (loaded on first use) over pictures
// drawn in the page, the qualities tried in turn with a stand-in encoder, the local failures,
// and the local server refusing bytes that are not the type they are sent as.
import { beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { appRigForFile } from '../../testing/appRigForFile.ts';

const rig = appRigForFile();
let page: Page;
const encoderFiles: string[] = [];

beforeAll(async () => {
  const context = await rig.newContext();
  context.on('request', (request) => {
    if (/webp_enc/.test(request.url())) encoderFiles.push(request.url());
  });
  page = await rig.openApp(context, { path: '/sheets' });
  await page.waitForFunction(() => document.getElementById('root')?.childElementCount);
  await rig.modules(page, { encode: '/account/avatar/encode.ts', client: '/sync/client.ts' });
  // Pictures drawn in the page: rectangles of colour on a canvas, as PNG files; and the
  // decoded pixels of an encoded avatar.
  await page.evaluate(`
    window.__picture = (width, height, rects) => {
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      const context = canvas.getContext('2d');
      for (const [colour, x, y, w, h] of rects) {
        context.fillStyle = colour;
        context.fillRect(x, y, w, h);
      }
      return new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    };
    window.__decoded = async (image) => {
      const bitmap = await createImageBitmap(new Blob([image.bytes], { type: image.type }));
      const canvas = document.createElement('canvas');
      canvas.width = bitmap.width;
      canvas.height = bitmap.height;
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      return { width: bitmap.width, height: bitmap.height, pixels: context.getImageData(0, 0, bitmap.width, bitmap.height).data };
    };
    window.__kinds = (pixels) => {
      const kinds = { red: 0, green: 0, blue: 0, other: 0 };
      for (let k = 0; k < pixels.length; k += 4) {
        const [r, g, b] = [pixels[k], pixels[k + 1], pixels[k + 2]];
        if (r > 200 && g < 60 && b < 60) kinds.red++;
        else if (g > 200 && r < 60 && b < 60) kinds.green++;
        else if (b > 200 && r < 60 && g < 60) kinds.blue++;
        else kinds.other++;
      }
      return kinds;
    };
  `);
});

interface Encoded {
  width: number;
  height: number;
  size: number;
  head: string;
  kinds: { red: number; green: number; blue: number; other: number };
  /** Colour kinds of the four quarters' middles: top left, top right, bottom left, bottom right. */
  quarters: string[];
}

/** Encodes a picture of rectangles with the real encoder and decodes the result back. */
function encodeReal(width: number, height: number, rects: Array<[string, number, number, number, number]>) {
  return page.evaluate(
    async ([w, h, r]) => {
      const win = window as any;
      const image = await win.__modules.encode.encodeAvatar(await win.__picture(w, h, r));
      const decoded = await win.__decoded(image);
      const at = (x: number, y: number) => {
        const k = (y * decoded.width + x) * 4;
        const kinds = win.__kinds(decoded.pixels.slice(k, k + 4));
        return Object.keys(kinds).find((name) => kinds[name] === 1);
      };
      return {
        width: decoded.width,
        height: decoded.height,
        size: image.bytes.byteLength,
        head: String.fromCharCode(...image.bytes.slice(0, 4)) + '…' + String.fromCharCode(...image.bytes.slice(8, 12)),
        kinds: win.__kinds(decoded.pixels),
        quarters: [at(128, 128), at(384, 128), at(128, 384), at(384, 384)],
      } as Encoded;
    },
    [width, height, rects] as const,
  );
}

const total = 512 * 512;

describe('encodeAvatar with libwebp in Chromium', () => {
  it('fetches no encoder file before the first picture, then a 400 × 200 picture keeps its middle square', async () => {
    expect(encoderFiles).toEqual([]);
    // Red 100 px bands at both sides, green between: a stretched picture would show red.
    const r = await encodeReal(400, 200, [
      ['#ff0000', 0, 0, 400, 200],
      ['#00ff00', 100, 0, 200, 200],
    ]);
    expect(r).toMatchObject({ width: 512, height: 512, head: 'RIFF…WEBP' });
    expect(r.size).toBeLessThanOrEqual(524_288);
    expect(r.kinds).toEqual({ red: 0, green: total, blue: 0, other: 0 });
    // One compiled module (plain or vector) and its loader, once.
    expect(encoderFiles.filter((url) => url.includes('.wasm'))).toHaveLength(1);
  });

  it.each([
    // A photo's shape: red outside the middle 3000 × 3000 square; inside it green above, blue below.
    [
      '4000 × 3000',
      4000,
      3000,
      [
        ['#ff0000', 0, 0, 4000, 3000],
        ['#00ff00', 500, 0, 3000, 1500],
        ['#0000ff', 500, 1500, 3000, 1500],
      ],
      ['green', 'green', 'blue', 'blue'],
    ],
    // A tall picture: red above and below the middle 300 × 300 square; inside it green at the left, blue at the right.
    [
      '300 × 600',
      300,
      600,
      [
        ['#ff0000', 0, 0, 300, 600],
        ['#00ff00', 0, 150, 150, 300],
        ['#0000ff', 150, 150, 150, 300],
      ],
      ['green', 'blue', 'green', 'blue'],
    ],
  ] as const)('a %s picture keeps its centre square, scaled to 512', async (_name, width, height, rects, quarters) => {
    const r = await encodeReal(width, height, rects as unknown as Array<[string, number, number, number, number]>);
    expect(r).toMatchObject({ width: 512, height: 512, head: 'RIFF…WEBP', quarters });
    expect(r.size).toBeLessThanOrEqual(524_288);
    // Nothing of the red outside the square, and green and blue in halves (their seam blends).
    expect(r.kinds.red).toBe(0);
    expect(Math.abs(r.kinds.green - total / 2)).toBeLessThan(512 * 8);
    expect(Math.abs(r.kinds.blue - total / 2)).toBeLessThan(512 * 8);
  });

  it('keeps the encoder it loaded: later pictures fetch nothing more', async () => {
    const before = encoderFiles.length;
    await encodeReal(64, 64, [['#00ff00', 0, 0, 64, 64]]);
    expect(encoderFiles).toHaveLength(before);
  });
});

describe('encodeAvatar over a stand-in encoder', () => {
  /** Encodes a small picture with an encoder that answers `sizes` (bytes by quality; 0: no output). */
  function encodeWith(sizes: Record<number, number>, options: { noCanvas?: boolean; file?: 'garbage' } = {}) {
    return page.evaluate(
      async ([table, opts]) => {
        const win = window as any;
        const asked: number[] = [];
        const encoder = async (image: ImageData, { quality }: { quality: number }) => {
          asked.push(quality);
          if (image.width !== 512 || image.height !== 512) throw new Error('not a 512 × 512 picture');
          const size = table[quality] ?? 0;
          return size === 0 ? null : new Uint8Array(size).fill(quality);
        };
        const file =
          opts.file === 'garbage'
            ? new Blob([new TextEncoder().encode('not a picture')], { type: 'image/png' })
            : await win.__picture(32, 16, [['#00ff00', 0, 0, 32, 16]]);
        const getContext = HTMLCanvasElement.prototype.getContext;
        if (opts.noCanvas) HTMLCanvasElement.prototype.getContext = () => null;
        try {
          const image = await win.__modules.encode.encodeAvatar(file, { encoder });
          return { asked, size: image.bytes.byteLength, quality: image.bytes[0], type: image.type };
        } catch (error: any) {
          return { asked, error: error.message, code: error.code, local: win.__modules.encode.isAvatarError(error) };
        } finally {
          HTMLCanvasElement.prototype.getContext = getContext;
        }
      },
      [sizes, options] as const,
    );
  }

  it.each([
    ['86 fits', { 86: 524_288 }, { asked: [86], size: 524_288, quality: 86, type: 'image/webp' }],
    ['600,000 at 86, 500,000 at 72: the 72 one', { 86: 600_000, 72: 500_000 }, { asked: [86, 72], quality: 72 }],
    [
      'every quality over the limit',
      { 86: 900_000, 72: 800_000, 56: 700_000, 40: 524_289 },
      { asked: [86, 72, 56, 40], error: 'too_large', code: 'too_large', local: true },
    ],
    ['no output', {}, { asked: [86], error: 'Encoding error.', code: 'encoding_error', local: true }],
  ])('%s', async (_name, sizes, expected) => {
    expect(await encodeWith(sizes)).toMatchObject(expected);
  });

  it('without a 2D context fails with "no canvas"; a file the page cannot decode fails as a local failure', async () => {
    expect(await encodeWith({ 86: 10 }, { noCanvas: true })).toEqual({
      asked: [],
      error: 'no canvas',
      code: 'no_canvas',
      local: true,
    });
    expect(await encodeWith({ 86: 10 }, { file: 'garbage' })).toMatchObject({
      asked: [],
      code: 'undecodable',
      local: true,
    });
  });
});

describe('the upload', () => {
  it('the local server refuses PNG bytes sent as WebP, and takes a real avatar', async () => {
    const { token } = await rig.signedInUser();
    const answers = await page.evaluate(async (bearer) => {
      const win = window as any;
      const { api, setToken } = win.__modules.client;
      setToken(bearer);
      const png = new Uint8Array(await (await win.__picture(8, 8, [['#00ff00', 0, 0, 8, 8]])).arrayBuffer());
      const refused = await api.setAvatar({ bytes: png, type: 'image/webp' }).then(
        () => null,
        (error: any) => ({ status: error.status, code: error.code }),
      );
      const avatar = await win.__modules.encode.encodeAvatar(new Blob([png], { type: 'image/png' }));
      const taken = await api.setAvatar(avatar);
      setToken(null);
      return { refused, taken: typeof taken.avatarUrl };
    }, token);
    expect(answers).toEqual({ refused: { status: 400, code: 'invalid_image' }, taken: 'string' });
  });
});
