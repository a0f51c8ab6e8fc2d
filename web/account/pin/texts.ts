// The PIN dialog's words for each mode and step. The device and its unlock are named by the
// Platform (`deviceWord`, `unlockName`), never by a word of this file.
import type { PinMode, PinRequest } from './request.ts';

export type PinStep = 'code' | 'pin';

export interface DeviceWords {
  deviceWord: string;
  unlockName: string;
}

export interface PinDialogTexts {
  title: string;
  /** A sentence, or the line that names the address the code went to. */
  description: { text: string } | { sentTo: string };
  /** The outline button: "Back" returns to the code step, "Cancel" closes. */
  secondary: 'Back' | 'Cancel';
  confirm: string;
}

export const codeDigits = 6;

export function newPinText(words: DeviceWords): string {
  return (
    `Locked sheets open with it on the web, and on your phone and ${words.deviceWord} when Face ID or ` +
    `${words.unlockName} can’t. It’s the same on all your devices.`
  );
}

/** The texts of a dialog for `request` now in `mode` at `step`. */
export function pinDialogTexts(request: PinRequest, mode: PinMode, step: PinStep, words: DeviceWords, email: string) {
  const title =
    mode === 'change'
      ? 'Change your PIN'
      : mode === 'reset' && request.mode === 'reset' && !request.first
        ? 'Reset your PIN'
        : 'Set a lock PIN';
  const description: PinDialogTexts['description'] =
    step === 'code'
      ? { sentTo: email }
      : {
          text:
            mode === 'reset'
              ? 'Now a new PIN for your locked sheets.'
              : mode === 'change'
                ? 'Type the PIN you have now, then a new one.'
                : newPinText(words),
        };
  const confirm =
    step === 'code'
      ? 'Next'
      : request.mode === 'change'
        ? 'Change PIN'
        : request.mode === 'new'
          ? (request.action ?? '')
          : (request.action ?? 'Reset PIN');
  const secondary = mode === 'reset' && step === 'pin' ? 'Back' : 'Cancel';
  return { title, description, secondary, confirm } satisfies PinDialogTexts;
}
