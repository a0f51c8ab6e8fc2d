// @vitest-environment jsdom
import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../sync/apiError.ts';
import { queryClient, queryKeys } from '../../sync/cache.ts';
import { api } from '../../sync/client.ts';
import type { Tag } from '../../sync/types.ts';
import { showToast, Toaster } from '../../ui/toast.tsx';
import { TagDialog } from './TagDialog.tsx';

const tags: Tag[] = [
  { id: 'travel', name: 'Travel', position: 0 },
  { id: 'home', name: 'Home', position: 1 },
];

afterEach(() => {
  act(() => showToast.dismiss());
  vi.restoreAllMocks();
});

describe('TagDialog', () => {
  const nameField = () => screen.getByRole('textbox', { name: 'Name' });

  function drawDialog(tag: Tag | null) {
    const onClose = vi.fn();
    const onCreated = vi.fn();
    render(
      <>
        <TagDialog tag={tag} onClose={onClose} onCreated={onCreated} />
        <Toaster />
      </>,
    );
    return { onClose, onCreated };
  }

  it('makes nothing of spaces alone; saves a new tag trimmed, hands it on and closes', async () => {
    const made: Tag = { id: 'new', name: 'Travel', position: 3 };
    const create = vi.spyOn(api, 'createTag').mockResolvedValue(made);
    const invalidate = vi.spyOn(queryClient, 'invalidateQueries');
    const { onClose, onCreated } = drawDialog(null);
    expect(screen.getByRole('heading').textContent).toBe('New sheet tag');
    expect(document.activeElement).toBe(nameField());
    await userEvent.type(nameField(), '   {Enter}');
    expect(screen.getByRole('button', { name: 'Create' }).hasAttribute('disabled')).toBe(true);
    expect(create).not.toHaveBeenCalled();

    await userEvent.type(nameField(), ' Travel  {Enter}');
    await waitFor(() => expect(onClose).toHaveBeenCalledOnce());
    expect(create).toHaveBeenCalledWith('Travel');
    expect(onCreated).toHaveBeenCalledWith(made);
    expect(invalidate.mock.calls.map(([filters]) => filters?.queryKey)).toEqual([queryKeys.tags, queryKeys.sheets]);
  });

  it('takes at most 40 characters', async () => {
    drawDialog(null);
    await userEvent.type(nameField(), 'x'.repeat(41));
    expect((nameField() as HTMLInputElement).value).toBe('x'.repeat(40));
  });

  it('a name the user has already is refused with the dialog left open and the text kept', async () => {
    vi.spyOn(api, 'renameTag').mockRejectedValue(new ApiError(409, 'tag_exists'));
    const { onClose } = drawDialog(tags[0]!);
    expect(screen.getByRole('heading').textContent).toBe('Edit sheet tag');
    await userEvent.clear(nameField());
    await userEvent.type(nameField(), 'Home');
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText('You already have a tag with that name.');
    expect(onClose).not.toHaveBeenCalled();
    expect((nameField() as HTMLInputElement).value).toBe('Home');
    expect(screen.getByRole('button', { name: 'Save' }).hasAttribute('disabled')).toBe(false);
  });

  it('"Delete tag" deletes at once, asking nothing, and closes once the server agreed', async () => {
    let agree!: () => void;
    const remove = vi.spyOn(api, 'deleteTag').mockReturnValue(new Promise<void>((resolve) => (agree = resolve)));
    const { onClose } = drawDialog(tags[1]!);
    await userEvent.click(screen.getByRole('button', { name: 'Delete tag' }));
    expect(remove).toHaveBeenCalledWith('home');
    expect(screen.getAllByRole('dialog')).toHaveLength(1);
    expect(onClose).not.toHaveBeenCalled();
    await act(async () => agree());
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('Escape closes it', async () => {
    const { onClose } = drawDialog(null);
    await userEvent.keyboard('{Escape}');
    expect(onClose).toHaveBeenCalledOnce();
  });
});
