// Onboarding's second step: currency, units and number format, with answers drawn the way
// they will look.
import { useNavigate } from '@tanstack/react-router';
import { useRef, useState } from 'react';
import { profilePath } from '../../screens/app/gate.ts';
import { track } from '../../sync/analytics.ts';
import { queryClient, queryKeys } from '../../sync/cache.ts';
import { api } from '../../sync/client.ts';
import { errorMessage } from '../../sync/errorMessages.ts';
import { localeDefaults } from '../../sync/locale.ts';
import { meQuery } from '../../sync/queries.ts';
import type { Me } from '../../sync/types.ts';
import { Button } from '../../ui/button.tsx';
import { showToast } from '../../ui/toast.tsx';
import { MoneyAndUnitsForm, type MoneyAndUnits } from './MoneyAndUnitsForm.tsx';
import { footerButtonClass, OnboardingFrame, StepHeading } from './OnboardingFrame.tsx';
import { sampleRows } from './samples.ts';

export const featuresPath = '/onboarding/features';

export function CurrencyStep() {
  const me = meQuery().data ?? undefined;
  const navigate = useNavigate();
  // Taken once, when the step opens.
  const [chosen, setChosen] = useState<MoneyAndUnits>(() => {
    const { currency, units, numberFormat } = me?.preference ?? localeDefaults();
    return { currency, units, numberFormat };
  });
  const [saving, setSaving] = useState(false);
  const savingNow = useRef(false);

  async function save() {
    if (savingNow.current) return;
    savingNow.current = true;
    setSaving(true);
    try {
      const saved = await api.setPreferences({ ...chosen });
      track('signed_up');
      const cached = queryClient.getQueryData<Me>(queryKeys.me);
      if (cached) queryClient.setQueryData<Me>(queryKeys.me, { ...cached, preference: saved });
      else void queryClient.invalidateQueries({ queryKey: queryKeys.me });
      void navigate({ to: featuresPath });
    } catch (failure) {
      showToast.error(errorMessage(failure));
    } finally {
      savingNow.current = false;
      setSaving(false);
    }
  }

  return (
    <OnboardingFrame
      step={2}
      onBack={() => void navigate({ to: profilePath })}
      footer={
        <Button className={footerButtonClass} disabled={saving} onClick={() => void save()}>
          Continue
        </Button>
      }
    >
      <StepHeading title="Currency and units" text="Set from your region. Change them any time in Settings." />
      <MoneyAndUnitsForm value={chosen} onChange={(change) => setChosen((before) => ({ ...before, ...change }))} />
      <div className="flex flex-col gap-2">
        <p className="text-xs text-tertiary">Answers will look like this</p>
        <div data-slot="samples" className="rounded-[10px] bg-secondary px-3.5 py-2 text-sm leading-[30px]">
          {sampleRows(chosen.currency, chosen.units, chosen.numberFormat).map((row) => (
            <div key={row.line} className="flex justify-between gap-4">
              <span className="text-foreground/80">{row.line}</span>
              <span className="font-medium">{row.answer}</span>
            </div>
          ))}
        </div>
      </div>
    </OnboardingFrame>
  );
}
