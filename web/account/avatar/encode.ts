// The avatar picture: the centre square of any picture the web view can decode, scaled to
// 512 × 512 and encoded as lossy WebP by libwebp (@jsquash/webp, loaded on first use) at
// the first quality whose file fits 512 KiB. Never the canvas's own WebP export: WebKitGTK
// silently writes PNG for it.
import type { ImageBody } from '../../sync/client.ts';
import { errorMessage } from '../../sync/errorMessages.ts';

export const avatarSide = 512;
export const avatarByteLimit = 524_288;
export const avatarQualities: readonly number[] = [86, 72, 56, 40];
export const avatarType = 'image/webp';

/** What a caller shows for a picture that cannot be made into an avatar. */
export const unusablePictureText = 'That picture can’t be used. Try another one.';

export type AvatarFailure = 'no_canvas' | 'encoding_error' | 'too_large' | 'undecodable';

const failureTexts: Record<AvatarFailure, string> = {
  no_canvas: 'no canvas',
  encoding_error: 'Encoding error.',
  too_large: 'too_large',
  undecodable: 'the picture cannot be decoded',
};

/** A picture that could not be made into an avatar on this device (no server was asked). */
export class AvatarError extends Error {
  readonly code: AvatarFailure;
  constructor(code: AvatarFailure, options?: { cause?: unknown }) {
    super(failureTexts[code], options);
    this.name = 'AvatarError';
    this.code = code;
  }
}

export function isAvatarError(error: unknown): error is AvatarError {
  return error instanceof AvatarError;
}

/** The toast text of a failed photo change: the picture's own fault, or the server's answer. */
export function avatarErrorMessage(error: unknown): string {
  return isAvatarError(error) ? unusablePictureText : errorMessage(error);
}

/** libwebp's default lossy configuration with the quality set; the file's bytes, or nothing. */
export type WebpEncoder = (
  image: ImageData,
  options: { quality: number },
) => Promise<ArrayBuffer | Uint8Array | null | undefined>;

let loaded: Promise<WebpEncoder> | undefined;

/** The WebP encoder, loaded once (a failed load is tried again next time). */
export function webpEncoder(): Promise<WebpEncoder> {
  loaded ??= import('@jsquash/webp/encode.js').then(
    (module) => module.default as WebpEncoder,
    (error: unknown) => {
      loaded = undefined;
      throw error;
    },
  );
  return loaded;
}

async function decode(picture: Blob): Promise<ImageBitmap> {
  try {
    return await createImageBitmap(picture);
  } catch (error) {
    throw new AvatarError('undecodable', { cause: error });
  }
}

/** The picture's centre square at 512 × 512, as RGBA pixels. */
async function centreSquare(picture: Blob): Promise<ImageData> {
  const bitmap = await decode(picture);
  try {
    const canvas = document.createElement('canvas');
    canvas.width = avatarSide;
    canvas.height = avatarSide;
    const context = canvas.getContext('2d');
    if (!context) throw new AvatarError('no_canvas');
    const side = Math.min(bitmap.width, bitmap.height);
    const x = (bitmap.width - side) / 2;
    const y = (bitmap.height - side) / 2;
    context.drawImage(bitmap, x, y, side, side, 0, 0, avatarSide, avatarSide);
    return context.getImageData(0, 0, avatarSide, avatarSide);
  } finally {
    bitmap.close();
  }
}

export interface EncodeAvatarOptions {
  /** The encoder to use instead of libwebp's (tests). */
  encoder?: WebpEncoder;
}

/**
 * The avatar of a picture file: a 512 × 512 WebP of at most 524,288 bytes. Fails with an
 * `AvatarError` ("no canvas", "Encoding error.", "too_large", or a picture the web view
 * cannot decode); a failure to load the encoder comes as it is.
 */
export async function encodeAvatar(picture: Blob, options: EncodeAvatarOptions = {}): Promise<ImageBody> {
  const pixels = await centreSquare(picture);
  const encode = options.encoder ?? (await webpEncoder());
  for (const quality of avatarQualities) {
    let output: ArrayBuffer | Uint8Array | null | undefined;
    try {
      output = await encode(pixels, { quality });
    } catch (error) {
      // libwebp's own "no output" failure.
      if (error instanceof Error && error.message === failureTexts.encoding_error)
        throw new AvatarError('encoding_error', { cause: error });
      throw error;
    }
    if (!output || output.byteLength === 0) throw new AvatarError('encoding_error');
    const bytes = output instanceof Uint8Array ? output : new Uint8Array(output);
    if (bytes.byteLength <= avatarByteLimit) return { bytes, type: avatarType };
  }
  throw new AvatarError('too_large');
}
