// The gate's rules over the sign-in state, the path and the user's record.
import { describe, expect, it } from 'vitest';
import { meRecord as me } from '../../sync/testing/records.ts';
import type { Me } from '../../sync/types.ts';
import { gateDecision, type GateDecision, type GateMe } from './gate.ts';

const complete = me('ann', true);
const noUsername = me(null, false);
const noPreferences = me('ann', false);

const arrived = (data: Me): GateMe => ({ status: 'success', data });
const pending: GateMe = { status: 'pending', data: undefined };
const kept = (data: Me): GateMe => ({ status: 'pending', data });
const failed: GateMe = { status: 'error', data: undefined };
const keptFailed = (data: Me): GateMe => ({ status: 'error', data });

const empty: GateDecision = { kind: 'empty' };
const to = (path: string): GateDecision => ({ kind: 'navigate', to: path });
const page: GateDecision = { kind: 'draw', palette: true, settings: true, pin: true };
const onboardingPage: GateDecision = { kind: 'draw', palette: false, settings: false, pin: true };
const welcome: GateDecision = { kind: 'draw', palette: false, settings: false, pin: false };

describe('gateDecision', () => {
  it.each<[string, Parameters<typeof gateDecision>, GateDecision]>([
    ['booting', ['loading', '/sheets', pending], empty],
    ['booting, even with a kept record', ['loading', '/sheets', kept(complete)], empty],
    ['signed out on a sheet', ['signedOut', '/sheets/abc', pending], to('/welcome')],
    ['signed out at the root', ['signedOut', '/', pending], to('/welcome')],
    ['signed out on the welcome page', ['signedOut', '/welcome', pending], welcome],
    ['signed in, record on its way', ['signedIn', '/sheets', pending], empty],
    ['signed in, a kept record counts as arrived', ['signedIn', '/sheets', kept(complete)], page],
    ['signed in, the record failed: the page, no redirect', ['signedIn', '/sheets', failed], page],
    [
      'signed in, a failed refetch of a kept record',
      ['signedIn', '/trash', keptFailed(noUsername)],
      to('/onboarding/profile'),
    ],
    ['signed in on the welcome page', ['signedIn', '/welcome', arrived(complete)], to('/sheets')],
    ['signed in on the welcome page, record failed', ['signedIn', '/welcome', failed], to('/sheets')],
    ['no username, from a sheet', ['signedIn', '/sheets/x', arrived(noUsername)], to('/onboarding/profile')],
    [
      'no username, from another step',
      ['signedIn', '/onboarding/currency', arrived(noUsername)],
      to('/onboarding/profile'),
    ],
    [
      'no username, from the tour',
      ['signedIn', '/onboarding/features', arrived(noUsername)],
      to('/onboarding/profile'),
    ],
    ['no username, on the profile step', ['signedIn', '/onboarding/profile', arrived(noUsername)], onboardingPage],
    ['an empty username counts as none', ['signedIn', '/sheets', arrived(me('', true))], to('/onboarding/profile')],
    ['no preferences, from the list', ['signedIn', '/sheets', arrived(noPreferences)], to('/onboarding/currency')],
    ['no preferences, stays on the tour', ['signedIn', '/onboarding/features', arrived(noPreferences)], onboardingPage],
    [
      'no preferences, stays on the profile step',
      ['signedIn', '/onboarding/profile', arrived(noPreferences)],
      onboardingPage,
    ],
    ['complete, on a page', ['signedIn', '/sheets/abc', arrived(complete)], page],
    [
      'complete, on an onboarding step: no palette or settings',
      ['signedIn', '/onboarding/features', arrived(complete)],
      onboardingPage,
    ],
    ['complete, at an unknown address', ['signedIn', '/nowhere', arrived(complete)], page],
  ])('%s', (_name, args, expected) => {
    expect(gateDecision(...args)).toEqual(expected);
  });
});
