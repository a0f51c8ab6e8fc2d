// Onboarding's first step: photo, display name and username, prefilled from the user's
// record, the provider's sign-in hints and the e-mail address.
import { useNavigate } from '@tanstack/react-router';
import { CameraIcon, CheckIcon, ImageUpIcon } from 'lucide-react';
import { useEffect, useId, useRef, useState } from 'react';
import { usernameFromEmail } from '../../screens/actions/username.ts';
import { currencyPath } from '../../screens/app/gate.ts';
import { api } from '../../sync/client.ts';
import { errorMessage } from '../../sync/errorMessages.ts';
import { meQuery } from '../../sync/queries.ts';
import { Avatar } from '../../ui/avatar.tsx';
import { Button } from '../../ui/button.tsx';
import { cn } from '../../ui/cn.ts';
import { changePhoto } from '../avatar/changePhoto.ts';
import { importGooglePicture } from '../avatar/googlePicture.ts';
import { updateCachedUser } from '../cachedUser.ts';
import { getSignInHints } from '../signin/hints.ts';
import {
  fieldHelpClass,
  fieldLabelClass,
  footerButtonClass,
  inputBoxClass,
  OnboardingFrame,
  StepHeading,
} from './OnboardingFrame.tsx';
import { cleanUsername, findFreeUsername, usernameFromName, usernameMaxLength, usernamePattern } from './username.ts';

/** How long the username field rests before its availability is asked. */
export const availabilityDelay = 250;
export const displayNameMaxLength = 40;

type Availability = 'undecided' | 'yes' | 'no';

/**
 * Whether the server takes `username`: undecided while it is invalid or not yet answered, yes
 * at once for the user's own. Asked 250 ms after the last change; an answer for a text that
 * has left the field is dropped, and a failed question leaves it undecided.
 */
function useAvailability(username: string, valid: boolean, own: string | null): Availability {
  const key = `${valid ? 'valid' : 'invalid'}\n${own ?? ''}\n${username}`;
  const [answer, setAnswer] = useState<{ key: string; available: boolean } | null>(null);
  const asks = valid && username !== own;
  useEffect(() => {
    if (!asks) return;
    let current = true;
    const timer = setTimeout(() => {
      api.usernameAvailable(username).then(
        ({ available }) => {
          if (current) setAnswer({ key, available });
        },
        () => {
          // Undecided: the server still refuses a taken name when it is saved.
        },
      );
    }, availabilityDelay);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [asks, key, username]);
  if (!valid) return 'undecided';
  if (username === own) return 'yes';
  if (answer?.key !== key) return 'undecided';
  return answer.available ? 'yes' : 'no';
}

export function ProfileStep() {
  const me = meQuery().data ?? undefined;
  const user = me?.user;
  const navigate = useNavigate();
  const hints = getSignInHints();
  const nameId = useId();
  const usernameId = useId();

  const [typedName, setTypedName] = useState<string | null>(null);
  const [typedUsername, setTypedUsername] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const savingNow = useRef(false);
  const freeNameAsked = useRef(false);
  const pictureTried = useRef(false);

  const own = user?.username || null;
  const emailGuess = user ? usernameFromEmail(user.email) : '';
  const name = typedName ?? (user?.name || hints.name || '');
  const username = typedUsername ?? own ?? emailGuess;
  const trimmed = name.trim();
  const valid = usernamePattern.test(username);
  const available = useAvailability(username, valid, own);
  const canSave = trimmed !== '' && valid && available !== 'no' && !saving;

  // A provider's name makes a better guess than the e-mail address: the first free of it
  // and a few variants goes in, unless the user has typed a username of their own.
  useEffect(() => {
    if (!user || own || freeNameAsked.current) return;
    const base = hints.name ? usernameFromName(hints.name) : null;
    if (!base) return;
    freeNameAsked.current = true;
    const guess = usernameFromEmail(user.email);
    void findFreeUsername(base).then((found) => {
      if (found === null) return;
      setTypedUsername((typed) => (typed === null || typed === '' || typed === guess ? found : typed));
    });
  }, [user, own, hints.name]);

  // Google's picture becomes the avatar of a user who has none, once per visit, silently.
  useEffect(() => {
    if (!user || user.avatarUrl || !hints.picture || pictureTried.current) return;
    pictureTried.current = true;
    importGooglePicture().then(
      (avatarUrl) => {
        if (avatarUrl) updateCachedUser({ avatarUrl });
      },
      () => {
        // The avatar stays the initial.
      },
    );
  }, [user, hints.picture]);

  async function save() {
    if (!canSave || savingNow.current) return;
    savingNow.current = true;
    setSaving(true);
    setError(null);
    try {
      const saved = await api.updateMe({ name: trimmed, username });
      updateCachedUser(saved);
      void navigate({ to: currencyPath });
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      savingNow.current = false;
      setSaving(false);
    }
  }

  return (
    <OnboardingFrame
      step={1}
      footer={
        <Button className={footerButtonClass} disabled={!canSave} onClick={() => void save()}>
          Continue
        </Button>
      }
    >
      <StepHeading title="Set up your profile" text="This is how you show up when you share a sheet with someone." />
      <div className="flex items-center gap-[18px]">
        <div className="relative shrink-0">
          <Avatar
            person={{
              name: trimmed === '' ? '?' : trimmed,
              avatarUrl: user?.avatarUrl ?? null,
              avatarColor: user?.avatarColor ?? 0,
            }}
            size={88}
          />
          <button
            type="button"
            aria-label="Choose a photo"
            onClick={() => void changePhoto()}
            className={cn(
              'absolute right-0 bottom-0 flex size-[30px] items-center justify-center rounded-full bg-background',
              'text-foreground shadow-md ring-1 ring-border outline-none hover:bg-accent focus-visible:ring-[3px] focus-visible:ring-ring/50',
            )}
          >
            <CameraIcon aria-hidden className="size-[15px]" />
          </button>
        </div>
        <div className="flex flex-col items-start gap-1.5">
          <Button variant="outline" className="h-8" onClick={() => void changePhoto()}>
            <ImageUpIcon aria-hidden />
            Upload photo
          </Button>
          <p className={fieldHelpClass}>Or keep your initial.</p>
        </div>
      </div>
      <div className="flex flex-col gap-1.5">
        <label htmlFor={nameId} className={fieldLabelClass}>
          Display name
        </label>
        <div className={inputBoxClass}>
          <input
            id={nameId}
            autoFocus
            value={name}
            maxLength={displayNameMaxLength}
            onChange={(event) => setTypedName(event.target.value)}
            className="h-full min-w-0 flex-1 bg-transparent text-sm outline-none"
          />
        </div>
        <p className={fieldHelpClass}>Your name in shared sheets and on share images.</p>
      </div>
      <div className="flex flex-col gap-1.5">
        <label htmlFor={usernameId} className={fieldLabelClass}>
          Username
        </label>
        <div className={inputBoxClass}>
          <span aria-hidden className="text-sm text-muted-foreground">
            @
          </span>
          <input
            id={usernameId}
            value={username}
            maxLength={usernameMaxLength}
            autoCapitalize="none"
            autoCorrect="off"
            spellCheck={false}
            onChange={(event) => setTypedUsername(cleanUsername(event.target.value))}
            onKeyDown={(event) => {
              if (event.key === 'Enter') void save();
            }}
            className="h-full min-w-0 flex-1 bg-transparent text-sm outline-none"
          />
          {available === 'yes' && (
            <span className="flex shrink-0 items-center gap-1 text-xs font-medium text-receives">
              <CheckIcon aria-hidden className="size-3.5" />
              Available
            </span>
          )}
          {available === 'no' && <span className="shrink-0 text-xs font-medium text-destructive">Taken</span>}
        </div>
        {error !== null ? (
          <p role="alert" className="text-xs text-destructive">
            {error}
          </p>
        ) : (
          <p className={fieldHelpClass}>
            Friends write @{username || 'you'} to say you paid. Letters, numbers and _ only.
          </p>
        )}
      </div>
    </OnboardingFrame>
  );
}
