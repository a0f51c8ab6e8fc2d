// Small pieces the PIN dialog and the lock screens share: the error line, the line naming the
// address a code went to, text buttons and the lock screens' column with its badge.
import { LockIcon } from 'lucide-react';
import type { ComponentProps, ReactNode } from 'react';
import { Button } from '../../ui/button.tsx';
import { cn } from '../../ui/cn.ts';

export function ErrorText({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <p role="alert" className={cn('text-[13px] text-destructive', className)}>
      {children}
    </p>
  );
}

/** The address in the normal text colour within a secondary line. */
export function Address({ email }: { email: string }) {
  return <span className="text-foreground">{email}</span>;
}

/** "We sent a 6-digit code to <email>." */
export function SentTo({ email }: { email: string }) {
  return (
    <>
      We sent a 6-digit code to <Address email={email} />.
    </>
  );
}

/** A button drawn as text in the accent colour. */
export function TextButton({ className, ...props }: ComponentProps<typeof Button>) {
  return (
    <Button type="button" variant="link" className={cn('h-auto px-0 py-0 hover:no-underline', className)} {...props} />
  );
}

/** A rounded square holding the lock icon: 64 px with a 28 px icon unless told otherwise. */
function LockBadge({ size = 64, icon = 28 }: { size?: number; icon?: number }) {
  return (
    <div
      aria-hidden="true"
      className="flex items-center justify-center rounded-2xl bg-muted text-muted-foreground"
      style={{ width: size, height: size }}
    >
      <LockIcon style={{ width: icon, height: icon }} />
    </div>
  );
}

export interface LockPanelProps {
  heading: ReactNode;
  line: ReactNode;
  /** The device-unlock panel's smaller badge (48 px, a 20 px icon). */
  smallBadge?: boolean;
  children?: ReactNode;
}

/** A lock screen's centred column: the badge, the heading and its line, then the screen's own parts. */
export function LockPanel({ heading, line, smallBadge = false, children }: LockPanelProps) {
  return (
    <div className="flex flex-1 flex-col items-center justify-center gap-4 p-6 text-center">
      {smallBadge ? <LockBadge size={48} icon={20} /> : <LockBadge />}
      <div className="flex flex-col gap-1">
        <h1 className="text-lg font-semibold">{heading}</h1>
        <p className="text-sm text-muted-foreground">{line}</p>
      </div>
      {children}
    </div>
  );
}
