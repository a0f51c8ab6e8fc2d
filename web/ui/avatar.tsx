// A person's round picture, or their initial on their person colour; and a row of them.
import { useState } from 'react';
import { platform } from '../platform/holder.ts';
import { personPaletteAt } from '../screens/look.ts';
import { cn } from './cn.ts';
import { initialOf } from './format.ts';

export interface AvatarPerson {
  name: string | null | undefined;
  /** Absolute ("https://…"), or a path under the API ("/api/avatars/…"). */
  avatarUrl?: string | null;
  /** The person colour index; the server may send it as text. */
  avatarColor?: number | string | null;
}

/** Where a picture loads from: an "http…" address as it is, else the API base and the path without its "/api". */
export function avatarSource(avatarUrl: string): string {
  if (avatarUrl.startsWith('http')) return avatarUrl;
  return platform<{ apiBase: string }>().apiBase + avatarUrl.replace(/^\/api(?=\/|$)/, '');
}

export interface AvatarProps {
  person: AvatarPerson;
  /** Width and height in px. */
  size?: number;
  /** A 2 px ring in the page colour (for avatars that overlap). */
  ring?: boolean;
  className?: string;
}

export function Avatar({ person, size = 20, ring = false, className }: AvatarProps) {
  const url = person.avatarUrl || null;
  // A picture that fails to load falls back to the initial, until the address changes.
  const [failed, setFailed] = useState<string | null>(null);
  const picture = url !== null && failed !== url ? avatarSource(url) : null;
  return (
    <span
      data-slot="avatar"
      className={cn(
        'inline-flex shrink-0 items-center justify-center overflow-hidden rounded-full font-semibold text-white select-none',
        ring && 'ring-2 ring-background',
        className,
      )}
      style={{
        width: size,
        height: size,
        fontSize: Math.round(size / 2),
        backgroundColor: picture === null ? personPaletteAt(Number(person.avatarColor ?? 0)).solid : undefined,
      }}
    >
      {picture !== null ? (
        <img src={picture} alt={person.name ?? ''} className="size-full object-cover" onError={() => setFailed(url)} />
      ) : (
        initialOf(person.name)
      )}
    </span>
  );
}

export interface AvatarStackProps {
  people: readonly AvatarPerson[];
  size?: number;
  /** How many are drawn. */
  max?: number;
  className?: string;
}

/** The first `max` people as ringed avatars, each overlapping the one before by 5 px. */
export function AvatarStack({ people, size = 20, max = 4, className }: AvatarStackProps) {
  return (
    <span data-slot="avatar-stack" className={cn('inline-flex items-center', className)}>
      {people.slice(0, max).map((person, index) => (
        <Avatar key={index} person={person} size={size} ring className={index > 0 ? '-ml-[5px]' : undefined} />
      ))}
    </span>
  );
}
