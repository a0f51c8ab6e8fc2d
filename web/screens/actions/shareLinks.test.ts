import { describe, expect, it } from 'vitest';
import { shareCodeFromUrl } from './shareLinks.ts';

describe('shareCodeFromUrl', () => {
  it.each([
    ['https://vorlin.app/s/abcdefghi', null],
    ['https://vorlin.app/s/abcdefghij', 'abcdefghij'],
    ['https://vorlin.app/s/abc_def-ghij?x=1', 'abc_def-ghij'],
    ['vorlin://s/Ab3_-Zz09xy#top', 'Ab3_-Zz09xy'],
    ['https://example.org/open?to=/s/abcdefghijkl', 'abcdefghijkl'],
    ['https://vorlin.app/s/short/s/longenough1', 'longenough1'],
    ['https://vorlin.app/S/abcdefghij', null],
    ['https://vorlin.app/sheets/abcdefghij', null],
    ['https://vorlin.app/s/abcde.fghij', null],
    ['', null],
  ])('%s → %s', (url, code) => {
    expect(shareCodeFromUrl(url)).toBe(code);
  });
});
