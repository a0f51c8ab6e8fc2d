// The Google picture's address at 512 pixels, and the download answers that import nothing.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { __test as holder, setPlatform } from '../../platform/holder.ts';
import { api } from '../../sync/client.ts';
import type { SendOptions } from '../../sync/platform-contract.ts';
import { setSignInHints } from '../signin/hints.ts';
import { googlePictureAddress, importGooglePicture } from './googlePicture.ts';

const base = 'https://lh3.googleusercontent.com/a/ACg8ocK';

describe('googlePictureAddress', () => {
  it.each([
    ['a 96-pixel crop', `${base}=s96-c`, `${base}=s512-c`],
    ['a 96-pixel size without the crop', `${base}=s96`, `${base}=s512-c`],
    ['a four-digit size', `${base}=s1024-c`, `${base}=s512-c`],
    ['no size', base, `${base}=s512-c`],
    ['a size not at the end', `${base}=s96-c/photo.jpg`, `${base}=s96-c/photo.jpg=s512-c`],
    ['another suffix', `${base}=w96-h96`, `${base}=w96-h96=s512-c`],
    ['"s" without digits', `${base}=s-c`, `${base}=s-c=s512-c`],
    ['a crop letter other than c', `${base}=s96-p`, `${base}=s96-p=s512-c`],
  ])('%s', (_name, address, expected) => {
    expect(googlePictureAddress(address)).toBe(expected);
  });
});

describe('importGooglePicture', () => {
  const sent: Array<[string, SendOptions]> = [];
  const upload = vi.spyOn(api, 'setAvatar');

  function answering(status: number) {
    sent.length = 0;
    setPlatform({
      apiBase: 'http://localhost:8790/api',
      send: async (url: string, options: SendOptions) => {
        sent.push([url, options]);
        return new Response(status === 204 ? null : 'x', { status });
      },
    });
  }

  afterEach(() => {
    holder.clear();
    setSignInHints({});
    upload.mockClear();
  });

  it('without a picture in the hints asks nothing', async () => {
    answering(200);
    setSignInHints({ name: 'Zoë Ray' });
    expect(await importGooglePicture()).toBeNull();
    expect(sent).toEqual([]);
  });

  it.each([301, 404, 410, 500, 503])('a download answering %i imports nothing', async (status) => {
    answering(status);
    setSignInHints({ name: 'Zoë Ray', picture: `${base}=s96-c` });
    expect(await importGooglePicture()).toBeNull();
    expect(sent).toEqual([[`${base}=s512-c`, { method: 'GET', headers: {} }]]);
    expect(upload).not.toHaveBeenCalled();
  });

  it('a download that fails passes its failure on', async () => {
    setPlatform({ send: () => Promise.reject(new TypeError('Load failed')) });
    setSignInHints({ picture: base });
    await expect(importGooglePicture()).rejects.toThrow('Load failed');
    expect(upload).not.toHaveBeenCalled();
  });
});
