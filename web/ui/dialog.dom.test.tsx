// @vitest-environment jsdom
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { Button } from './button.tsx';
import { ConfirmDialog } from './confirmDialog.tsx';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from './dialog.tsx';

function TagDialog({ onOpenChange }: { onOpenChange(open: boolean): void }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button type="button">Behind</button>
      <Dialog
        open={open}
        onOpenChange={(next) => {
          onOpenChange(next);
          setOpen(next);
        }}
      >
        <DialogContent className="max-w-[380px]">
          <DialogHeader>
            <DialogTitle>New tag</DialogTitle>
            <DialogDescription>Name it.</DialogDescription>
          </DialogHeader>
          <input aria-label="Name" />
          <DialogFooter showCloseButton>
            <Button>Create</Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </>
  );
}

const dialog = () => screen.queryByRole('dialog');

describe('Dialog', () => {
  it('keeps the focus inside, both ways round, and hides the rest of the window', async () => {
    const user = userEvent.setup();
    render(<TagDialog onOpenChange={() => {}} />);
    const name = screen.getByRole('textbox', { name: 'Name' });
    expect(document.activeElement).toBe(name);
    expect(screen.queryByRole('button', { name: 'Behind' })).toBeNull();

    // Name, Create, the footer's Close, the corner's Close, then round again.
    const order = ['Create', 'Close', 'Close', 'Name'];
    for (const label of order) {
      await user.tab();
      expect(dialog()!.contains(document.activeElement)).toBe(true);
      expect(document.activeElement!.textContent || document.activeElement!.getAttribute('aria-label')).toBe(label);
    }
    await user.tab({ shift: true });
    expect(document.activeElement!.textContent).toBe('Close');
    expect(dialog()!.contains(document.activeElement)).toBe(true);
  });

  it.each([
    ['Escape', async (user: ReturnType<typeof userEvent.setup>) => user.keyboard('{Escape}')],
    [
      'a click on the overlay',
      async (user: ReturnType<typeof userEvent.setup>) =>
        user.click(document.querySelector<HTMLElement>('[data-slot="dialog-overlay"]')!),
    ],
    [
      'the corner cross',
      async (user: ReturnType<typeof userEvent.setup>) =>
        user.click(screen.getAllByRole('button', { name: 'Close' })[1]!),
    ],
  ])('%s asks to close', async (_how, act) => {
    const user = userEvent.setup();
    const onOpenChange = vi.fn();
    render(<TagDialog onOpenChange={onOpenChange} />);
    await act(user);
    expect(onOpenChange).toHaveBeenCalledWith(false);
    expect(dialog()).toBeNull();
  });

  it('a click inside does not close it', async () => {
    const user = userEvent.setup();
    const onOpenChange = vi.fn();
    render(<TagDialog onOpenChange={onOpenChange} />);
    await user.click(screen.getByText('Name it.'));
    expect(onOpenChange).not.toHaveBeenCalled();
    expect(dialog()).not.toBeNull();
  });

  it("takes the caller's width over its own", () => {
    render(<TagDialog onOpenChange={() => {}} />);
    const classes = dialog()!.className.split(' ');
    expect(classes).toContain('max-w-[380px]');
    expect(classes).not.toContain('max-w-lg');
  });
});

describe('ConfirmDialog', () => {
  function Confirm({ log }: { log: string[] }) {
    const [open, setOpen] = useState(false);
    return (
      <>
        <button type="button" onClick={() => setOpen(true)}>
          Delete…
        </button>
        <ConfirmDialog
          open={open}
          onOpenChange={(next) => {
            log.push(`open ${next}`);
            setOpen(next);
          }}
          title="Delete this sheet?"
          text="It cannot be brought back."
          action="Delete"
          onConfirm={() => log.push('confirmed')}
        />
      </>
    );
  }

  it('Enter right after opening confirms: the action has the focus; it closes, then runs', async () => {
    const user = userEvent.setup();
    const log: string[] = [];
    render(<Confirm log={log} />);
    await user.click(screen.getByRole('button', { name: 'Delete…' }));
    const shown = dialog()!;
    expect(shown.className).toContain('max-w-[400px]');
    expect(screen.getByRole('dialog', { name: 'Delete this sheet?', description: 'It cannot be brought back.' })).toBe(
      shown,
    );
    expect(screen.queryByRole('button', { name: 'Close' })).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Delete' }));

    await user.keyboard('{Enter}');
    expect(log).toEqual(['open false', 'confirmed']);
    expect(dialog()).toBeNull();
  });

  it.each([
    [
      'Cancel',
      async (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole('button', { name: 'Cancel' })),
    ],
    ['Escape', async (user: ReturnType<typeof userEvent.setup>) => user.keyboard('{Escape}')],
  ])('%s closes without running the action', async (_how, act) => {
    const user = userEvent.setup();
    const log: string[] = [];
    render(<Confirm log={log} />);
    await user.click(screen.getByRole('button', { name: 'Delete…' }));
    await act(user);
    expect(log).toEqual(['open false']);
    expect(dialog()).toBeNull();
  });
});
