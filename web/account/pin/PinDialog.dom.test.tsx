// @vitest-environment jsdom
// The PIN dialog on the host, as the gate mounts it: fresh dialogs per request, the checks
// before anything is sent, the refusals at their fields, the e-mailed code and its countdown.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../sync/apiError.ts';
import { testWords } from '../../testing/platform.ts';
import { differentPinsText } from './PinDialog.tsx';
import type { PinRequest } from './request.ts';
import { newPinText } from './texts.ts';
import {
  ask,
  button,
  dialog,
  dialogRig,
  errorUnder,
  field,
  renderHost,
  row,
  type DialogRig,
} from './testing/dialogRig.tsx';

let rig: DialogRig;
beforeEach(() => {
  rig = dialogRig();
  renderHost();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const type = (label: string, digits: string) =>
  act(() => void fireEvent.change(field(label), { target: { value: digits } }));
const title = () => within(dialog()).getByRole('heading').textContent;
const description = () => dialog().querySelector('[data-slot="dialog-description"]')!.textContent;
const confirm = async (name: string) => {
  await act(async () => void fireEvent.click(button(name)));
};
const typeNewPins = (pin: string, again = pin) => {
  type('New PIN', pin);
  type('Type it again', again);
};

describe('requests', () => {
  it('a second request answers false to the first and shows empty fields, also when the two are equal', async () => {
    const first = ask({ mode: 'new', action: 'Lock sheet' });
    type('New PIN', '1234');
    expect(row('New PIN').getAttribute('aria-label')).toBe('New PIN, 4 of 4 digits');
    const second = ask({ mode: 'new', action: 'Lock sheet' });
    await waitFor(() => expect(first).toEqual({ value: false, settled: true }));
    expect(field('New PIN')).toHaveProperty('value', '');
    expect(row('New PIN').getAttribute('aria-label')).toBe('New PIN, 0 of 4 digits');

    // A reset that had reached its PIN step starts again at the code.
    const reset = ask({ mode: 'reset' });
    await waitFor(() => expect(second).toEqual({ value: false, settled: true }));
    type('Code', '123456');
    expect(screen.queryByLabelText('Code')).toBeNull();
    ask({ mode: 'reset' });
    await waitFor(() => expect(reset.settled).toBe(true));
    expect(field('Code')).toHaveProperty('value', '');
    expect(rig.sendCode).toHaveBeenCalledTimes(2);
  });

  it('two different new PINs: the sentence under "Type it again", that field emptied and focused, nothing sent', async () => {
    ask({ mode: 'new', action: 'Lock sheet' });
    typeNewPins('1234', '4321');
    await confirm('Lock sheet');
    expect(errorUnder('Type it again')).toBe(differentPinsText);
    expect(field('Type it again')).toHaveProperty('value', '');
    expect(document.activeElement).toBe(field('Type it again'));
    expect(field('New PIN')).toHaveProperty('value', '1234');
    expect(rig.set).not.toHaveBeenCalled();
  });

  it('a set PIN fetches the record again and answers true; the fourth digit moves on, the repetition never sends', async () => {
    const outcome = ask({ mode: 'change' });
    expect(document.activeElement).toBe(field('PIN now'));
    type('PIN now', '1111');
    expect(document.activeElement).toBe(field('New PIN'));
    type('New PIN', '2222');
    expect(document.activeElement).toBe(field('Type it again'));
    type('Type it again', '2222');
    expect(rig.set).not.toHaveBeenCalled();
    await confirm('Change PIN');
    await waitFor(() => expect(outcome).toEqual({ value: true, settled: true }));
    expect(rig.set).toHaveBeenCalledWith('u1', { pin: '2222', currentPin: '1111' });
    expect(rig.fetchMe).toHaveBeenCalled();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('Cancel, the close button and Escape each answer false', async () => {
    for (const close of [
      () => fireEvent.click(button('Cancel')),
      () => fireEvent.click(button('Close')),
      () => fireEvent.keyDown(document.activeElement!, { key: 'Escape' }),
    ]) {
      const outcome = ask({ mode: 'new', action: 'Lock sheet' });
      act(() => void close());
      await waitFor(() => expect(outcome).toEqual({ value: false, settled: true }));
      expect(screen.queryByRole('dialog')).toBeNull();
    }
  });
});

describe('the words', () => {
  const footerButtons = () =>
    within(dialog().querySelector('[data-slot="dialog-footer"]') as HTMLElement)
      .getAllByRole('button')
      .map((b) => b.textContent);
  // The test Platform names its device and unlock in words of its own, never "Mac" or "Touch ID".
  it.each<[PinRequest, string, string, string[]]>([
    [{ mode: 'new', action: 'Lock sheet' }, 'Set a lock PIN', newPinText(testWords), ['Cancel', 'Lock sheet']],
    [{ mode: 'change' }, 'Change your PIN', 'Type the PIN you have now, then a new one.', ['Cancel', 'Change PIN']],
    [{ mode: 'reset' }, 'Reset your PIN', 'We sent a 6-digit code to ann@example.org.', ['Cancel', 'Next']],
    [
      { mode: 'reset', action: 'Set PIN', first: true },
      'Set a lock PIN',
      'We sent a 6-digit code to ann@example.org.',
      ['Cancel', 'Next'],
    ],
  ])('%j', (request, heading, text, buttons) => {
    ask(request);
    expect([title(), description()]).toEqual([heading, text]);
    expect(footerButtons()).toEqual(buttons);
    expect(dialog().textContent).not.toMatch(/Mac|Touch ID/);
  });

  it('the first PIN’s line names the Platform’s device and unlock', () => {
    expect(newPinText(testWords)).toBe(
      'Locked sheets open with it on the web, and on your phone and test rig when Face ID or the test unlock can’t. ' +
        'It’s the same on all your devices.',
    );
  });
});

describe('a refused PIN', () => {
  const refusal = (code: string) => new ApiError(code === 'rate_limited' ? 429 : 400, code);

  it('"pin_exists" fetches the record again and answers true', async () => {
    rig.set.mockRejectedValueOnce(new ApiError(409, 'pin_exists'));
    const outcome = ask({ mode: 'new', action: 'Lock sheet' });
    typeNewPins('1234');
    await confirm('Lock sheet');
    await waitFor(() => expect(outcome).toEqual({ value: true, settled: true }));
    expect(rig.fetchMe).toHaveBeenCalled();
  });

  it('"code_required" turns a first PIN into the code step, sends a code and keeps the title', async () => {
    rig.set.mockRejectedValueOnce(new ApiError(403, 'code_required'));
    const outcome = ask({ mode: 'new', action: 'Open sheet' });
    typeNewPins('1234');
    await confirm('Open sheet');
    expect(title()).toBe('Set a lock PIN');
    expect(description()).toBe('We sent a 6-digit code to ann@example.org.');
    expect(rig.sendCode).toHaveBeenCalledTimes(1);
    type('Code', '654321');
    // The PINs typed before are still there; the button is still the caller's.
    expect(field('New PIN')).toHaveProperty('value', '1234');
    await confirm('Open sheet');
    expect(rig.set).toHaveBeenLastCalledWith('u1', { pin: '1234', code: '654321' });
    await waitFor(() => expect(outcome).toEqual({ value: true, settled: true }));
  });

  it.each(['wrong_code', 'code_expired', 'rate_limited'])(
    'the caller’s own code refused with %s: the dialog closes and the caller’s promise fails',
    async (code) => {
      rig.set.mockRejectedValueOnce(refusal(code));
      const outcome = ask({ mode: 'new', action: 'Open sheet', code: '111111' });
      typeNewPins('1234');
      await confirm('Open sheet');
      await waitFor(() => expect(outcome.settled).toBe(true));
      expect(outcome.error).toMatchObject({ code });
      expect(rig.set).toHaveBeenCalledWith('u1', { pin: '1234', code: '111111' });
      expect(screen.queryByRole('dialog')).toBeNull();
    },
  );

  it('a wrong current PIN: under "PIN now", emptied and focused, the new PINs kept', async () => {
    rig.set.mockRejectedValueOnce(new ApiError(400, 'wrong_pin'));
    ask({ mode: 'change' });
    type('PIN now', '1111');
    typeNewPins('2222');
    await confirm('Change PIN');
    expect(errorUnder('PIN now')).toBe('That PIN isn’t right.');
    expect(field('PIN now')).toHaveProperty('value', '');
    expect(document.activeElement).toBe(field('PIN now'));
    expect([field('New PIN'), field('Type it again')].map((input) => (input as HTMLInputElement).value)).toEqual([
      '2222',
      '2222',
    ]);
  });

  it.each([
    ['wrong_code', 'That code isn’t right. Check it and try again.'],
    ['code_expired', 'That code has expired. Send a new one.'],
    ['rate_limited', 'Too many tries. Wait a while and try again.'],
  ])('a reset refused with %s: back to the code step, the code emptied, the sentence under it', async (code, text) => {
    rig.set.mockRejectedValueOnce(refusal(code));
    const outcome = ask({ mode: 'reset' });
    type('Code', '123456');
    typeNewPins('1234');
    await confirm('Reset PIN');
    expect(errorUnder('Code')).toBe(text);
    expect(field('Code')).toHaveProperty('value', '');
    expect(outcome.settled).toBe(false);
    // At the sixth digit the error goes and the PIN step shows again.
    type('Code', '123457');
    expect(screen.queryByRole('alert')).toBeNull();
    expect(field('New PIN')).toHaveProperty('value', '1234');
  });

  it.each([
    [new ApiError(500, 'http_500'), 'Something went wrong. Try again.'],
    [new TypeError('Failed to fetch'), 'Can’t reach Vorlin. Check your connection.'],
  ])('anything else (%s) shows below all fields', async (failure, text) => {
    rig.set.mockRejectedValueOnce(failure);
    ask({ mode: 'new', action: 'Lock sheet' });
    typeNewPins('1234');
    await confirm('Lock sheet');
    const alerts = within(dialog()).getAllByRole('alert');
    expect(alerts.map((alert) => alert.textContent)).toEqual([text]);
    expect(errorUnder('Type it again')).toBeNull();
    expect(button('Lock sheet')).toHaveProperty('disabled', false);
  });
});

describe('the e-mailed code', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date', 'setInterval', 'clearInterval'] });
  });
  const footer = () => dialog().querySelector('[data-slot="dialog-footer"]')!.textContent;
  const tick = (ms: number) => act(() => void vi.advanceTimersByTime(ms));
  /** Lets the answers under way arrive (the faked clock stops waitFor's own polling). */
  const settle = () => act(async () => {});

  it.each([
    [12, 'Didn’t get it? Resend in 0:12', 'Didn’t get it? Resend in 0:10'],
    [75, 'Didn’t get it? Resend in 1:15', 'Didn’t get it? Resend in 1:13'],
  ])('"resend_too_soon" with Retry-After %s counts down from the server’s wait', async (wait, first, later) => {
    rig.sendCode.mockRejectedValueOnce(new ApiError(429, 'resend_too_soon', wait));
    ask({ mode: 'reset' });
    await waitFor(() => expect(footer()).toContain(first));
    // The countdown starts reading the clock from an effect: let it run before the clock
    // moves (on a loaded machine the line can show before the effect has run).
    await settle();
    tick(2000);
    expect(footer()).toContain(later);
    tick(wait * 1000);
    expect(button('Resend')).toBeTruthy();
    // No error for a code that is on its way already.
    expect(within(dialog()).queryByRole('alert')).toBeNull();
  });

  it('a failed first send shows its error under the code and no Resend; Cancel still closes', async () => {
    rig.sendCode.mockRejectedValueOnce(new ApiError(0, 'network'));
    const outcome = ask({ mode: 'reset' });
    await waitFor(() => expect(errorUnder('Code')).toBe('Can’t reach Vorlin. Check your connection.'));
    tick(60_000);
    expect(within(dialog()).queryByRole('button', { name: 'Resend' })).toBeNull();
    expect(footer()).toContain('Didn’t get it? Resend in 0:30');
    fireEvent.click(button('Cancel'));
    await settle();
    expect(outcome).toEqual({ value: false, settled: true });
  });

  it('sends once when it opens, counts 30 seconds, then Resend sends again; a later send keeps the error', async () => {
    ask({ mode: 'reset', action: 'Reset and open' });
    await settle();
    expect(footer()).toContain('Didn’t get it? Resend in 0:30');
    expect(rig.sendCode).toHaveBeenCalledTimes(1);
    tick(29_000);
    expect(footer()).toContain('Didn’t get it? Resend in 0:01');
    tick(1000);
    rig.sendCode.mockRejectedValueOnce(new ApiError(429, 'rate_limited'));
    await act(async () => void fireEvent.click(button('Resend')));
    expect(errorUnder('Code')).toBe('Too many tries. Wait a while and try again.');
    await act(async () => void fireEvent.click(button('Resend')));
    expect(rig.sendCode).toHaveBeenCalledTimes(3);
    expect(footer()).toContain('Didn’t get it? Resend in 0:30');
    expect(errorUnder('Code')).toBe('Too many tries. Wait a while and try again.');
  });

  it('Back from the PIN step shows the code as typed; Enter moves on from a full code', async () => {
    ask({ mode: 'reset' });
    type('Code', '12345');
    expect(button('Next')).toHaveProperty('disabled', true);
    type('Code', '123456');
    fireEvent.click(button('Back'));
    expect(field('Code')).toHaveProperty('value', '123456');
    fireEvent.submit(field('Code').closest('form')!);
    expect(field('New PIN')).toBeTruthy();
  });
});
