import { describe, expect, it } from 'vitest';
import { usernameFromEmail } from './username.ts';

describe('usernameFromEmail', () => {
  it.each([
    ['First.Last+x_1@example.org', 'firstlastx_1'],
    ['abc1234567@privaterelay.appleid.com', ''],
    ['abc1234567@PrivateRelay.AppleID.com', ''],
    ['ann@notprivaterelay.appleid.com.example', 'ann'],
    ['a.very.long.name.with.many.parts@example.org', 'averylongnamewithman'],
    ['Zoë-Ann@example.org', 'zoann'],
    ['no-at-sign', 'noatsign'],
    ['@example.org', ''],
  ])('%s → %j', (address, name) => {
    expect(usernameFromEmail(address)).toBe(name);
  });
});
