// The Tags and Trash pages in Chromium, at their routes in the shell, against the local server:
// the layout's columns, a tag made, renamed and deleted, a sheet restored and deleted forever.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { type Viewport } from '../../testing/rig.ts';
import { appRigForFile } from '../../testing/appRigForFile.ts';

/** A poll with room for a machine busy with other work. */
const eventually = <T>(read: () => T | Promise<T>) => expect.poll(read, { timeout: 10_000 });

const rig = appRigForFile();

async function open(token: string, path: string, viewport: Viewport = { width: 1240, height: 820 }): Promise<Page> {
  const page = await rig.openApp(await rig.newContext({ viewport }), { token, path, stubPages: true });
  await page.getByRole('heading', { level: 1 }).waitFor();
  return page;
}

const left = (page: Page, name: string) =>
  page
    .getByRole('region', { name })
    .boundingBox()
    .then((box) => Math.round(box!.x));

describe('the Tags page', () => {
  it('sets its sections side by side in a wide body, one above the other in a narrow one', async () => {
    const { token } = await rig.signedInUser();
    const wide = await open(token, '/tags');
    await wide.getByText('No sheet tags yet. Make one to group your sheets.').waitFor();
    expect(await left(wide, 'Line tags')).toBeGreaterThan((await left(wide, 'Sheet tags')) + 300);
    await wide.context().close();
    const narrow = await open(token, '/tags', { width: 700, height: 820 });
    await narrow.getByText('No sheet tags yet. Make one to group your sheets.').waitFor();
    expect(await left(narrow, 'Line tags')).toBe(await left(narrow, 'Sheet tags'));
    await narrow.context().close();
  });

  it('makes, renames and deletes a tag through its dialog', async () => {
    const { token } = await rig.signedInUser();
    const page = await open(token, '/tags');
    await page.getByRole('button', { name: 'New sheet tag' }).click();
    await page.getByRole('textbox', { name: 'Name' }).fill(' Travel ');
    await page.keyboard.press('Enter');
    const sheetTags = page.getByRole('region', { name: 'Sheet tags' });
    await sheetTags.getByRole('link', { name: 'Travel' }).waitFor();
    expect(((await rig.call(token, 'GET', '/tags')) as any[]).map((tag) => tag.name)).toEqual(['Travel']);

    await sheetTags.getByRole('button', { name: 'Edit Travel' }).click();
    await page.getByRole('textbox', { name: 'Name' }).fill('Trips');
    await page.getByRole('button', { name: 'Save' }).click();
    await sheetTags.getByRole('link', { name: 'Trips' }).waitFor();

    await sheetTags.getByRole('button', { name: 'Edit Trips' }).click();
    await page.getByRole('button', { name: 'Delete tag' }).click();
    await page.getByText('No sheet tags yet. Make one to group your sheets.').waitFor();
    expect(await rig.call(token, 'GET', '/tags')).toEqual([]);
    expect(rig.pageErrors(page)).toEqual([]);
    await page.context().close();
  });
});

describe('the Trash page', () => {
  it('restores a sheet and deletes another forever, the list following the server', async () => {
    const { token } = await rig.signedInUser();
    for (const [id, title] of [
      ['trash-a', 'Groceries'],
      ['trash-b', 'Old plan'],
    ]) {
      await rig.call(token, 'POST', '/sheets', { id, title });
      await rig.call(token, 'POST', `/sheets/${id}/trash`);
    }
    const page = await open(token, '/trash');
    const list = page.getByRole('list', { name: 'Sheets in the Trash' });
    await eventually(() => list.getByRole('listitem').count()).toBe(2);
    await list.getByRole('listitem').filter({ hasText: 'Groceries' }).getByRole('button', { name: 'Restore' }).click();
    await eventually(() => list.getByRole('listitem').count()).toBe(1);
    expect((await rig.call(token, 'GET', '/sheets')).sheets.map((s: any) => s.id)).toEqual(['trash-a']);

    await list.getByRole('button', { name: 'Delete forever' }).click();
    const dialog = page.getByRole('dialog');
    expect(await dialog.getByRole('heading').innerText()).toBe('Delete “Old plan” forever?');
    await dialog.getByRole('button', { name: 'Delete forever' }).click();
    await page.getByText('The Trash is empty.').waitFor();
    expect(await page.getByRole('button', { name: 'Empty Trash' }).isDisabled()).toBe(true);
    expect((await rig.call(token, 'GET', '/trash')).sheets).toEqual([]);
    await page.context().close();
  });
});
