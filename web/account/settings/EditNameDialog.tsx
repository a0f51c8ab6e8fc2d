// Changing the display name: at most 40 characters, never blank; the dialog closes once the
// server took it and stays open, with a toast, when it refused.
import { useState, type FormEvent } from 'react';
import { api } from '../../sync/client.ts';
import { errorMessage } from '../../sync/errorMessages.ts';
import { Button } from '../../ui/button.tsx';
import { cn } from '../../ui/cn.ts';
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from '../../ui/dialog.tsx';
import { showToast } from '../../ui/toast.tsx';
import { updateCachedUser } from '../cachedUser.ts';
import { displayNameMaxLength } from '../onboarding/ProfileStep.tsx';
import { inputBoxClass } from '../onboarding/OnboardingFrame.tsx';

export interface EditNameDialogProps {
  name: string;
  onClose(): void;
}

export function EditNameDialog({ name, onClose }: EditNameDialogProps) {
  const [text, setText] = useState(name);
  const [saving, setSaving] = useState(false);
  const trimmed = text.trim();

  async function save(event: FormEvent) {
    event.preventDefault();
    if (trimmed === '' || saving) return;
    setSaving(true);
    try {
      updateCachedUser(await api.updateMe({ name: trimmed }));
      onClose();
    } catch (failure) {
      showToast.error(errorMessage(failure));
      setSaving(false);
    }
  }

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent aria-describedby={undefined} className="max-w-[380px]">
        <form className="grid gap-4" onSubmit={(event) => void save(event)}>
          <DialogHeader>
            <DialogTitle>Edit name</DialogTitle>
          </DialogHeader>
          <input
            aria-label="Display name"
            autoFocus
            value={text}
            maxLength={displayNameMaxLength}
            onChange={(event) => setText(event.target.value)}
            className={cn(inputBoxClass, 'text-sm outline-none')}
          />
          <DialogFooter>
            <Button type="submit" disabled={trimmed === '' || saving}>
              Save
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
