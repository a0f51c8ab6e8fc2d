// The device's locale facts and the preferences a user without saved ones starts from.
import { services, type LocaleFacts } from './services.ts';
import type { Preferences } from './types.ts';

function language(): string | undefined {
  const nav = (globalThis as { navigator?: { language?: string } }).navigator;
  return nav?.language || undefined;
}

export function localeFacts(tag: string | undefined = language()): LocaleFacts {
  let decimal: string | undefined;
  let group: string | undefined;
  let region: string | undefined;
  try {
    for (const part of new Intl.NumberFormat(tag).formatToParts(1234.5)) {
      if (part.type === 'decimal') decimal = part.value;
      if (part.type === 'group') group = part.value;
    }
  } catch {
    // An unknown tag leaves the signs unknown.
  }
  try {
    region = new Intl.Locale(tag ?? Intl.DateTimeFormat().resolvedOptions().locale).maximize().region;
  } catch {
    region = undefined;
  }
  return { region, decimal, group };
}

export function localeDefaults(): Preferences {
  return services().defaultPreferences(localeFacts());
}
