// A question before a destructive step: "Cancel" and the action, which has the focus on open
// so Enter confirms at once.
import { useRef, type ReactNode } from 'react';
import { Button } from './button.tsx';
import { cn } from './cn.ts';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from './dialog.tsx';

export interface ConfirmDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  title: ReactNode;
  text: ReactNode;
  /** The destructive button's label. */
  action: ReactNode;
  /** Runs after the dialog has asked to close. */
  onConfirm(): void;
  className?: string;
}

export function ConfirmDialog({ open, onOpenChange, title, text, action, onConfirm, className }: ConfirmDialogProps) {
  const actionButton = useRef<HTMLButtonElement>(null);
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent
        showCloseButton={false}
        className={cn('max-w-[400px]', className)}
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          actionButton.current?.focus();
        }}
      >
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
          <DialogDescription>{text}</DialogDescription>
        </DialogHeader>
        <DialogFooter>
          <Button variant="outline" onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button
            ref={actionButton}
            variant="destructive"
            onClick={() => {
              onOpenChange(false);
              onConfirm();
            }}
          >
            {action}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
