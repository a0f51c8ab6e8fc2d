// The toast service of every screen, on sonner (screens import this module, never sonner):
// plain, error, success and loading toasts, replaced or dismissed by id; and `Toaster`, the
// window's one toast area.
import { CircleCheckIcon, InfoIcon, LoaderCircleIcon, OctagonXIcon, TriangleAlertIcon } from 'lucide-react';
import { useSyncExternalStore, type CSSProperties } from 'react';
import { toast, Toaster as Sonner, type ExternalToast } from 'sonner';
import { isDark, LookStore } from '../screens/look.ts';

export type ToastId = string | number;

/** A duration that never runs out: the toast stays until it is swiped away or its action runs. */
export const endless = Number.POSITIVE_INFINITY;

export interface ToastOptions {
  /** A second line under the message. */
  description?: string;
  /** A button; pressing it runs `run` and closes the toast. */
  action?: { label: string; run: () => void };
  /** Milliseconds (4,000 unless given), or `endless`. */
  duration?: number;
  /** Replaces the toast with this id (a loading toast turning into its outcome). */
  id?: ToastId;
}

function external(options: ToastOptions = {}): ExternalToast {
  const { description, action, duration, id } = options;
  return {
    ...(description !== undefined && { description }),
    ...(action && { action: { label: action.label, onClick: () => action.run() } }),
    ...(duration !== undefined && { duration }),
    ...(id !== undefined && { id }),
  };
}

/** Shows a plain toast and gives its id. */
export function showToast(message: string, options?: ToastOptions): ToastId {
  return toast(message, external(options));
}

showToast.error = (message: string, options?: ToastOptions): ToastId => toast.error(message, external(options));
showToast.success = (message: string, options?: ToastOptions): ToastId => toast.success(message, external(options));
/** Stays until it is replaced (same id) or dismissed. */
showToast.loading = (message: string, options?: ToastOptions): ToastId => toast.loading(message, external(options));
/** Closes one toast, or every toast without an id. */
showToast.dismiss = (id?: ToastId): void => {
  toast.dismiss(id);
};

const toastIcons = {
  success: <CircleCheckIcon className="size-4" />,
  info: <InfoIcon className="size-4" />,
  warning: <TriangleAlertIcon className="size-4" />,
  error: <OctagonXIcon className="size-4" />,
  loading: <LoaderCircleIcon className="size-4 animate-spin" />,
};

// Plain toasts take the theme's popover colours.
const toastColours = {
  '--normal-bg': 'var(--popover)',
  '--normal-text': 'var(--popover-foreground)',
  '--normal-border': 'var(--border)',
} as CSSProperties;

const shade = (): 'light' | 'dark' => (isDark() ? 'dark' : 'light');

/** The window's toast area: bottom centre, at most three at once, 4 s each; light or dark as the look is drawn. */
export function Toaster() {
  const theme = useSyncExternalStore(LookStore.subscribe, shade, () => 'light' as const);
  return (
    <Sonner
      theme={theme}
      position="bottom-center"
      visibleToasts={3}
      duration={4000}
      className="toaster group"
      offset={{ bottom: 'calc(24px + env(safe-area-inset-bottom))', right: 'calc(24px + env(safe-area-inset-right))' }}
      mobileOffset={{ bottom: 'calc(16px + env(safe-area-inset-bottom))' }}
      icons={toastIcons}
      style={toastColours}
    />
  );
}
