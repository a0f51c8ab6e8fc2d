// useEngineOptions on a screen reading Me and Rates from the cache, against the local server.
import { until } from '../sync/testing/harness.ts';
import { screenTests } from './testing/screenTests.ts';
import { act } from 'react';
import { expect, it, vi } from 'vitest';
import { loadEngineModule } from '../engine/module.ts';
import type { CustomRates, EngineOptions } from '../engine/types.ts';
import { queryClient, queryKeys } from '../sync/cache.ts';
import { api, setToken } from '../sync/client.ts';
import type { Rates } from '../sync/types.ts';
import { useEngineOptions, type EngineOptionsHandle } from './useEngineOptions.ts';

const t = screenTests({ once: () => loadEngineModule() });

interface Sheet {
  currency?: string | null;
  rates?: CustomRates | null;
}

/** Renders a screen using the options; gives what each rebuild saw. */
function mount(initial: Sheet) {
  const seen: Array<{ handle: EngineOptionsHandle; options: EngineOptions }> = [];
  function Screen(props: Sheet) {
    const handle = useEngineOptions(props.currency, props.rates);
    seen.push({ handle, options: handle.get() });
    return null;
  }
  const screen = t.render(Screen, initial);
  return {
    seen,
    last: () => seen[seen.length - 1] as { handle: EngineOptionsHandle; options: EngineOptions },
    rebuild: screen.rebuild,
  };
}

/** Fetches Me again and waits for the screen's rebuild that shows it. */
async function refetchMe(screen: { last: () => { options: EngineOptions } }, shows: (o: EngineOptions) => boolean) {
  await act(() => queryClient.refetchQueries({ queryKey: queryKeys.me }));
  await until(() => shows(screen.last().options));
}

it('gives the defaults first, then follows the preferences, rates and sheet settings', async () => {
  const { token } = await t.ctl.user('ann@example.com', 'Ann');
  setToken(token);
  await api.setPreferences({ currency: 'EUR', units: 'metric', numberFormat: '1,234.56' });
  const screen = mount({});
  const first = screen.seen[0]!;
  expect([first.options.currency, first.options.units, first.options.numberFormat, first.options.me]).toEqual([
    'CAD',
    'metric',
    '1,234.56',
    null,
  ]);
  await until(() => screen.last().options.currency === 'EUR' && screen.last().options.rates !== null);
  const get = first.handle.get;
  expect(get().currency).toBe('EUR');

  const versions = new Set<string>([screen.last().handle.version]);
  /** The version after a change: a new one, or the one before. */
  const moved = () => {
    const version = screen.last().handle.version;
    const isNew = !versions.has(version);
    versions.add(version);
    return isNew;
  };

  await api.setPreferences({ currency: 'JPY' });
  await refetchMe(screen, (o) => o.currency === 'JPY');
  expect(moved()).toBe(true);
  await api.setPreferences({ units: 'imperial' });
  await refetchMe(screen, (o) => o.units === 'imperial');
  expect(moved()).toBe(true);
  await api.setPreferences({ numberFormat: '1.234,56' });
  await refetchMe(screen, (o) => o.numberFormat === '1.234,56');
  expect(moved()).toBe(true);

  const rates = queryClient.getQueryData<Rates>(queryKeys.rates)!;
  act(() => queryClient.setQueryData(queryKeys.rates, { ...rates, fetchedAt: rates.fetchedAt + 60_000 }));
  await until(() => screen.last().options.rates !== rates);
  expect(moved()).toBe(true);

  screen.rebuild({ rates: { 'EUR/USD': 1.1 } });
  expect(moved()).toBe(true);
  screen.rebuild({ rates: { 'EUR/USD': 1.2 } });
  expect(moved()).toBe(true);
  screen.rebuild({ rates: { 'EUR/USD': 1.2 }, currency: 'GBP' });
  expect(moved()).toBe(true);
  expect(get().currency).toBe('GBP');

  // Neither the username, nor the zone, nor the clock moves it; `get` still gives the latest.
  await api.updateMe({ username: 'ann_b' });
  await refetchMe(screen, (o) => o.me === 'ann_b');
  expect(moved()).toBe(false);
  expect(get().me).toBe('ann_b');
  const zone = Intl.DateTimeFormat().resolvedOptions();
  vi.spyOn(Intl.DateTimeFormat.prototype, 'resolvedOptions').mockReturnValue({ ...zone, timeZone: 'Asia/Kolkata' });
  screen.rebuild({ rates: { 'EUR/USD': 1.2 }, currency: 'GBP' });
  expect(moved()).toBe(false);
  expect(get().timeZone).toBe('Asia/Kolkata');
  vi.spyOn(Date, 'now').mockReturnValue(Date.now() + 86_400_000);
  screen.rebuild({ rates: { 'EUR/USD': 1.2 }, currency: 'GBP' });
  expect(moved()).toBe(false);

  expect(new Set(screen.seen.map((s) => s.handle.get)).size).toBe(1);
});

it('keeps the same options, and so the same rates object, while the inputs are the same', async () => {
  const { token } = await t.ctl.user('ben@example.com', 'Ben');
  setToken(token);
  const screen = mount({ rates: { 'EUR/CHF': 0.95 } });
  await until(
    () =>
      queryClient.getQueryState(queryKeys.me)?.status === 'success' &&
      queryClient.getQueryState(queryKeys.rates)?.status === 'success' &&
      screen.last().options.rates?.rates.USD !== undefined,
  );
  const before = screen.last().options;
  const rebuilds = screen.seen.length;
  expect(before.rates?.rates.CHF).toBeDefined();
  // A rebuild with equal sheet settings in new objects, and one after a refetch of equal data.
  screen.rebuild({ rates: { 'EUR/CHF': 0.95 } });
  await act(() => queryClient.refetchQueries({ queryKey: queryKeys.me }));
  await act(() => queryClient.refetchQueries({ queryKey: queryKeys.rates }));
  screen.rebuild({ rates: { 'EUR/CHF': 0.95 } });
  expect(screen.seen.length).toBeGreaterThan(rebuilds + 1);
  expect(screen.last().options).toBe(before);
  expect(screen.last().options.rates).toBe(before.rates);
  screen.rebuild({ rates: { 'EUR/CHF': 0.96 } });
  expect(screen.last().options.rates).not.toBe(before.rates);
});
