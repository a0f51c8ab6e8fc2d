// The signed-out start screen: the demo behind the text, Apple and Google sign-in where the
// Platform can show their pages, and the e-mail dialog with its two steps.
import { MailIcon } from 'lucide-react';
import { Dialog as DialogPrimitive } from 'radix-ui';
import { useEffect, useState, type ReactNode } from 'react';
import { platform } from '../../platform/holder.ts';
import { errorMessage } from '../../sync/errorMessages.ts';
import { beginSession } from '../../sync/signInSession.ts';
import { dragRegion } from '../../styles/dragRegion.ts';
import { cn } from '../../ui/cn.ts';
import { fadeInOut, popInOut } from '../../ui/motion.ts';
import { CodeStep } from './CodeStep.tsx';
import { EmailStep } from './EmailStep.tsx';
import { setSignInHints } from './hints.ts';
import { AppleLogo, GoogleLogo } from './icons.tsx';
import { productSite } from './settings.ts';
import { hasAuthSession, SignInCancelled } from './sheet.ts';
import { socialSignIn } from './social.ts';
import type { SocialProvider } from './types.ts';
import { WelcomeDemo } from './WelcomeDemo.tsx';
import './welcome.css';

export type WelcomeStep = 'welcome' | 'email' | 'code';

/** Escape: from the code back to the address, from anything else to the page. */
export function stepAfterEscape(step: WelcomeStep): WelcomeStep {
  return step === 'code' ? 'email' : 'welcome';
}

const filled = 'bg-foreground text-background hover:bg-foreground/90';
const outlined = 'border border-border bg-background text-foreground hover:bg-accent';

function ChoiceButton(props: { look: string; icon: ReactNode; label: string; disabled: boolean; onClick(): void }) {
  return (
    <button
      type="button"
      disabled={props.disabled}
      onClick={props.onClick}
      className={cn(
        'inline-flex h-12 w-full items-center justify-center gap-2.5 rounded-[10px] text-[15px] font-medium',
        'transition-colors outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50 disabled:opacity-60',
        props.look,
      )}
    >
      {props.icon}
      {props.label}
    </button>
  );
}

function openSite(path: string): void {
  void platform<{ openExternal(url: string): Promise<void> }>()
    .openExternal(productSite + path)
    .catch(() => {});
}

export function WelcomePage() {
  const [step, setStep] = useState<WelcomeStep>('welcome');
  const [email, setEmail] = useState('');
  const [signingIn, setSigningIn] = useState<SocialProvider | null>(null);
  const [error, setError] = useState<string | null>(null);
  const providers = hasAuthSession();

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setStep(stepAfterEscape);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  async function continueWith(provider: SocialProvider) {
    setSigningIn(provider);
    setError(null);
    try {
      const result = await socialSignIn(provider);
      setSignInHints(result.hints);
      await beginSession(result.token);
    } catch (failure) {
      if (!(failure instanceof SignInCancelled)) setError(errorMessage(failure));
    } finally {
      setSigningIn(null);
    }
  }

  const busy = signingIn !== null;
  const label = (provider: SocialProvider, text: string) => (signingIn === provider ? 'Signing in…' : text);

  return (
    <div className="welcome-page relative h-full overflow-hidden bg-background text-foreground">
      <WelcomeDemo />
      <div className="welcome-blur" aria-hidden="true" />
      <div className="welcome-fade" aria-hidden="true" />
      <div className="absolute inset-x-0 top-0 h-12" {...dragRegion} />
      <main className="absolute bottom-[72px] left-[120px] w-[640px]">
        <p className="text-base text-muted-foreground">Work it out together</p>
        <h1 className="mt-3 text-[64px] leading-[1.02] font-semibold tracking-[-0.04em]">
          A notepad that
          <br />
          does the maths
        </h1>
        <p className="mt-[18px] max-w-[500px] text-[17px] text-muted-foreground">
          Units, currencies, dates and percentages add up as you type, and friends can join in live.
        </p>
        <div className="mt-7 flex w-[340px] flex-col gap-2.5">
          {providers && (
            <>
              <ChoiceButton
                look={filled}
                icon={<AppleLogo />}
                label={label('apple', 'Continue with Apple')}
                disabled={busy}
                onClick={() => void continueWith('apple')}
              />
              <ChoiceButton
                look={outlined}
                icon={<GoogleLogo />}
                label={label('google', 'Continue with Google')}
                disabled={busy}
                onClick={() => void continueWith('google')}
              />
            </>
          )}
          <ChoiceButton
            look={providers ? outlined : filled}
            icon={<MailIcon size={17} aria-hidden="true" />}
            label="Continue with email"
            disabled={busy}
            onClick={() => setStep('email')}
          />
        </div>
        {error !== null && (
          <p role="alert" className="mt-3 text-sm text-destructive">
            {error}
          </p>
        )}
        <p className="mt-4 text-xs text-muted-foreground">
          By continuing you agree to the{' '}
          <button type="button" className="underline underline-offset-2" onClick={() => openSite('/terms')}>
            Terms
          </button>{' '}
          and{' '}
          <button type="button" className="underline underline-offset-2" onClick={() => openSite('/privacy')}>
            Privacy Policy
          </button>
          .
        </p>
      </main>
      <DialogPrimitive.Root
        open={step !== 'welcome'}
        onOpenChange={(open) => {
          if (!open) setStep('welcome');
        }}
      >
        <DialogPrimitive.Portal>
          <DialogPrimitive.Overlay asChild>
            <button
              type="button"
              aria-label="Close"
              tabIndex={-1}
              className={cn(fadeInOut, 'fixed inset-0 z-50 bg-black/20 duration-150')}
              onClick={() => setStep('welcome')}
            />
          </DialogPrimitive.Overlay>
          <DialogPrimitive.Content
            // The page's own Escape rule moves between the steps.
            onEscapeKeyDown={(event) => event.preventDefault()}
            onOpenAutoFocus={(event) => event.preventDefault()}
            className={cn(
              popInOut,
              'duration-150',
              'fixed top-1/2 left-1/2 z-50 w-[380px] -translate-x-1/2 -translate-y-1/2 rounded-[14px] bg-background p-6',
              'text-foreground shadow-[0_0_0_1px_rgb(0_0_0/0.06),0_24px_64px_rgb(0_0_0/0.18)] outline-none',
            )}
          >
            {step === 'code' ? (
              <CodeStep email={email} onBack={() => setStep('email')} />
            ) : (
              <EmailStep email={email} setEmail={setEmail} onSent={() => setStep('code')} />
            )}
          </DialogPrimitive.Content>
        </DialogPrimitive.Portal>
      </DialogPrimitive.Root>
    </div>
  );
}
