// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import {
  ContextMenu,
  ContextMenuContent,
  ContextMenuItem,
  ContextMenuTrigger,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuShortcut,
  DropdownMenuSub,
  DropdownMenuSubContent,
  DropdownMenuSubTrigger,
  DropdownMenuTrigger,
} from './menu.tsx';

function SheetMenu({ chose }: { chose(what: string): void }) {
  return (
    <DropdownMenu>
      <DropdownMenuTrigger>Actions</DropdownMenuTrigger>
      <DropdownMenuContent>
        <DropdownMenuLabel>Sheet</DropdownMenuLabel>
        <DropdownMenuItem onSelect={() => chose('rename')}>
          Rename <DropdownMenuShortcut>R</DropdownMenuShortcut>
        </DropdownMenuItem>
        <DropdownMenuItem disabled onSelect={() => chose('duplicate')}>
          Duplicate
        </DropdownMenuItem>
        <DropdownMenuSub>
          <DropdownMenuSubTrigger>Move to</DropdownMenuSubTrigger>
          <DropdownMenuSubContent>
            <DropdownMenuItem onSelect={() => chose('inbox')}>Inbox</DropdownMenuItem>
            <DropdownMenuItem onSelect={() => chose('archive')}>Archive</DropdownMenuItem>
          </DropdownMenuSubContent>
        </DropdownMenuSub>
        <DropdownMenuItem
          onSelect={(event) => {
            event.preventDefault();
            chose('toggle');
          }}
        >
          Toggle tag
        </DropdownMenuItem>
        <DropdownMenuSeparator />
        <DropdownMenuItem variant="destructive" onSelect={() => chose('delete')}>
          Delete
        </DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

const menu = () => screen.queryByRole('menu');
const focusedText = () => document.activeElement?.textContent;

async function openByKeyboard(user: ReturnType<typeof userEvent.setup>) {
  screen.getByRole('button', { name: 'Actions' }).focus();
  await user.keyboard('{Enter}');
}

describe('DropdownMenu', () => {
  it('arrow keys move the highlight past disabled items and Enter chooses, closing the menu', async () => {
    const user = userEvent.setup();
    const chose = vi.fn();
    render(<SheetMenu chose={chose} />);
    await openByKeyboard(user);
    expect(menu()).not.toBeNull();
    expect(focusedText()).toBe('Rename R');
    expect(document.activeElement!.hasAttribute('data-highlighted')).toBe(true);

    await user.keyboard('{ArrowDown}');
    expect(focusedText()).toBe('Move to');
    await user.keyboard('{ArrowUp}');
    expect(focusedText()).toBe('Rename R');

    await user.keyboard('{ArrowDown}{ArrowDown}{ArrowDown}');
    expect(focusedText()).toBe('Delete');
    await user.keyboard('{Enter}');
    expect(chose.mock.calls).toEqual([['delete']]);
    expect(menu()).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Actions' }));
  });

  it('typing a letter jumps to the enabled item that starts with it', async () => {
    const user = userEvent.setup();
    render(<SheetMenu chose={() => {}} />);
    await openByKeyboard(user);
    await user.keyboard('d');
    expect(focusedText()).toBe('Delete');
    await user.keyboard('{Escape}');
    expect(menu()).toBeNull();
  });

  it('a disabled item cannot be chosen with the pointer; an item that prevents the default keeps the menu open', async () => {
    const user = userEvent.setup();
    const chose = vi.fn();
    render(<SheetMenu chose={chose} />);
    await user.click(screen.getByRole('button', { name: 'Actions' }));
    const duplicate = screen.getByRole('menuitem', { name: 'Duplicate' });
    expect(duplicate.getAttribute('aria-disabled')).toBe('true');
    fireEvent.click(duplicate);
    await user.click(screen.getByRole('menuitem', { name: 'Toggle tag' }));
    expect(chose.mock.calls).toEqual([['toggle']]);
    expect(menu()).not.toBeNull();
    expect(screen.getByRole('menuitem', { name: 'Delete' }).getAttribute('data-variant')).toBe('destructive');
  });

  it('a submenu opens from its trigger with the right arrow and closes with the left one', async () => {
    const user = userEvent.setup();
    const chose = vi.fn();
    render(<SheetMenu chose={chose} />);
    await openByKeyboard(user);
    await user.keyboard('{ArrowDown}');
    const trigger = document.activeElement!;
    await user.keyboard('{ArrowRight}');
    expect(screen.getAllByRole('menu')).toHaveLength(2);
    expect(trigger.getAttribute('data-state')).toBe('open');
    expect(focusedText()).toBe('Inbox');

    await user.keyboard('{ArrowLeft}');
    expect(screen.getAllByRole('menu')).toHaveLength(1);
    expect(document.activeElement).toBe(trigger);

    await user.keyboard('{Enter}');
    await user.keyboard('{ArrowDown}{Enter}');
    expect(chose.mock.calls).toEqual([['archive']]);
    expect(menu()).toBeNull();
  });
});

describe('ContextMenu', () => {
  it('opens on a secondary click of its element and answers the same keys', async () => {
    const user = userEvent.setup();
    const chose = vi.fn();
    render(
      <ContextMenu>
        <ContextMenuTrigger>
          <div>Groceries</div>
        </ContextMenuTrigger>
        <ContextMenuContent>
          <ContextMenuItem onSelect={() => chose('open')}>Open in a new window</ContextMenuItem>
          <ContextMenuItem disabled>Pin</ContextMenuItem>
          <ContextMenuItem onSelect={() => chose('trash')}>Move to Trash</ContextMenuItem>
        </ContextMenuContent>
      </ContextMenu>,
    );
    expect(menu()).toBeNull();
    await user.pointer({ keys: '[MouseRight]', target: screen.getByText('Groceries') });
    expect(menu()).not.toBeNull();

    await user.keyboard('{ArrowDown}');
    expect(focusedText()).toBe('Open in a new window');
    await user.keyboard('{ArrowDown}');
    expect(focusedText()).toBe('Move to Trash');
    await user.keyboard('o{Enter}');
    expect(chose.mock.calls).toEqual([['open']]);
    expect(menu()).toBeNull();
  });
});
