// The Share button of the sheet page's header and its popover: the members with their roles
// (the owner changes roles and removes members), the sheet's share links (made, copied and
// turned off), and the ways the sheet leaves the app: copy as text, an image, Markdown, PDF
// and print.
import { useQuery } from '@tanstack/react-query';
import {
  ChevronDownIcon,
  CopyIcon,
  FileDownIcon,
  FileTextIcon,
  ImageIcon,
  LinkIcon,
  LockIcon,
  PrinterIcon,
  Share2Icon,
  UnlinkIcon,
  type LucideIcon,
} from 'lucide-react';
import { useState } from 'react';
import { copyToClipboard } from '../../../editor/clipboard.ts';
import type { SheetResult } from '../../../engine/types.ts';
import {
  exportKinds,
  openFile,
  pickExportPath,
  printSheet,
  saveMarkdown,
  savePdfFile,
} from '../../../platform/exportBridge.ts';
import { queryClient, queryKeys, queryOptions } from '../../../sync/cache.ts';
import { runChange } from '../../../sync/changes.ts';
import { api } from '../../../sync/client.ts';
import { readBody, readTitle, type SheetDoc } from '../../../sync/doc/sheetDoc.ts';
import { errorMessage } from '../../../sync/errorMessages.ts';
import { meQuery } from '../../../sync/queries.ts';
import type { PresenceUser } from '../../../sync/sheetSession/sheetSession.ts';
import type { Member, ShareLink, SheetListItem } from '../../../sync/types.ts';
import { Button } from '../../../ui/button.tsx';
import { cn } from '../../../ui/cn.ts';
import { ConfirmDialog } from '../../../ui/confirmDialog.tsx';
import { displayTitle } from '../../../ui/format.ts';
import { Kbd } from '../../../ui/labels.tsx';
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from '../../../ui/menu.tsx';
import { Popover, PopoverContent, PopoverTrigger } from '../../../ui/popover.tsx';
import { showToast } from '../../../ui/toast.tsx';
import { makePrintDocument, sheetToText } from '../../exports.ts';
import { shortcutLabel } from '../../shortcuts.ts';
import { printFailedText } from '../actions/useSheetActions.ts';
import { MemberRow } from './MemberRow.tsx';
import { roleLabels } from './roles.ts';
import { ShareImageDialog } from './ShareImageDialog.tsx';

type LinkRole = ShareLink['role'];

export interface SharePopoverProps {
  sheet: SheetListItem;
  present: readonly PresenceUser[];
  doc: SheetDoc | null;
  result: SheetResult | null;
}

export interface ShareActionProps {
  icon: LucideIcon;
  label: string;
  kbd?: string | null;
  destructive?: boolean;
  onClick(): void;
}

export const saveFailedTexts = { markdown: 'Couldn’t save the Markdown file.', pdf: 'Couldn’t save the PDF.' } as const;

/** "can edit" or "can view": what a link of the role lets its holder do. */
function permission(role: LinkRole): string {
  return role === 'editor' ? 'can edit' : 'can view';
}

/** A 32 px row of the popover's actions. */
export function ShareAction({ icon: Icon, label, kbd, destructive = false, onClick }: ShareActionProps) {
  return (
    <button
      type="button"
      onClick={onClick}
      className={cn(
        'flex h-8 w-full items-center gap-2.5 rounded-md px-2 text-left outline-none hover:bg-accent focus-visible:bg-accent',
        destructive && 'text-destructive',
      )}
    >
      <Icon className="size-4 shrink-0" />
      <span className="min-w-0 flex-1 truncate">{label}</span>
      {kbd ? <Kbd>{kbd}</Kbd> : null}
    </button>
  );
}

/** The signed-in user first, then the others in the list's order. */
function membersMeFirst(members: readonly Member[], myId: string | undefined): Member[] {
  const mine = members.filter((member) => member.userId === myId);
  return [...mine, ...members.filter((member) => member.userId !== myId)];
}

/** Marks the sheet list and the sheet's members stale: both are fetched again. */
function membersChanged(sheetId: string): void {
  void queryClient.invalidateQueries({ queryKey: queryKeys.sheets });
  void queryClient.invalidateQueries({ queryKey: queryKeys.members(sheetId) });
}

/** A role change or removal: nothing changes on screen before the answer; a refusal shows the cache's error toast. */
function changeMembers(sheetId: string, change: () => Promise<unknown>): void {
  runChange({ mutationFn: change, onSuccess: () => membersChanged(sheetId) }, undefined).catch(() => {});
}

function LinkBox({
  links,
  role,
  onRole,
  onCopy,
}: {
  links: readonly ShareLink[];
  role: LinkRole;
  onRole(role: LinkRole): void;
  onCopy(): void;
}) {
  if (links.length === 0)
    return (
      <div className="flex items-center gap-3 rounded-lg border p-3">
        <LockIcon className="size-4 shrink-0 text-muted-foreground" />
        <div className="min-w-0 flex-1">
          <div className="font-medium">Only people in this sheet</div>
          <div className="text-xs text-muted-foreground">Make a link to let others join</div>
        </div>
        <Button size="sm" onClick={onCopy}>
          Share with a link
        </Button>
      </div>
    );
  return (
    <div className="flex items-center gap-3 rounded-lg border p-3">
      <LinkIcon className="size-4 shrink-0 text-muted-foreground" />
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-1.5">
          Anyone with the link
          <span aria-hidden className="size-1.5 rounded-full bg-receives" />
          <span className="text-xs text-receives">On</span>
        </div>
        <DropdownMenu>
          <DropdownMenuTrigger className="inline-flex items-center gap-1 text-xs text-muted-foreground outline-none hover:text-foreground">
            {permission(role)}, after signing in
            <ChevronDownIcon className="size-3" />
          </DropdownMenuTrigger>
          <DropdownMenuContent align="start">
            <DropdownMenuItem onSelect={() => onRole('editor')}>{roleLabels.editor}</DropdownMenuItem>
            <DropdownMenuItem onSelect={() => onRole('viewer')}>{roleLabels.viewer}</DropdownMenuItem>
          </DropdownMenuContent>
        </DropdownMenu>
      </div>
      <Button size="sm" variant="outline" onClick={onCopy}>
        Copy link
      </Button>
    </div>
  );
}

export function SharePopover({ sheet, present, doc, result }: SharePopoverProps) {
  const me = meQuery().data;
  const myId = me?.user.id;
  const [open, setOpen] = useState(false);
  const [imageOpen, setImageOpen] = useState(false);
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [linkRole, setLinkRole] = useState<LinkRole>('editor');
  const isOwner = sheet.role === 'owner';
  const canShare = sheet.role !== 'viewer';
  const links = useQuery({ ...queryOptions.links(sheet.id), enabled: open && canShare }, queryClient);
  const loaded = links.isSuccess ? links.data : null;
  const hasLinks = (loaded?.length ?? 0) > 0;

  /** The title, text and result of the open document; none before the sheet is open. */
  const reading = () => {
    if (!doc) return null;
    return { title: displayTitle(readTitle(doc), sheet.createdAt), body: readBody(doc), result };
  };

  async function copyLink(): Promise<void> {
    const role = linkRole;
    try {
      const link = loaded?.find((each) => each.role === role) ?? (await api.makeLink(sheet.id, role));
      if (!link) throw new Error('The server gave no link.');
      void queryClient.invalidateQueries({ queryKey: queryKeys.links(sheet.id) });
      await copyToClipboard(link.url);
      showToast('Link copied', { description: `Anyone with it ${permission(role)} after signing in.` });
    } catch (error) {
      showToast.error(errorMessage(error));
    }
  }

  async function stopSharing(): Promise<void> {
    try {
      for (const link of loaded ?? []) await api.stopLink(sheet.id, link.token);
    } catch (error) {
      showToast.error(errorMessage(error));
      return;
    }
    void queryClient.invalidateQueries({ queryKey: queryKeys.links(sheet.id) });
    showToast('Sharing stopped', { description: 'The link is off. People already in the sheet stay.' });
  }

  async function copyText(): Promise<void> {
    const now = reading();
    if (!now) return;
    try {
      await copyToClipboard(sheetToText(now.title, now.body, now.result));
    } catch (error) {
      // The popover stays open, so the person can try again.
      showToast.error(errorMessage(error));
      return;
    }
    showToast('Copied as text');
    setOpen(false);
  }

  async function print(): Promise<void> {
    const now = reading();
    if (!now) return;
    setOpen(false);
    try {
      await printSheet(makePrintDocument(now.title, now.body, now.result));
    } catch (error) {
      showToast.error(printFailedText, { description: errorMessage(error) });
    }
  }

  async function download(kind: 'markdown' | 'pdf'): Promise<void> {
    const now = reading();
    if (!now) return;
    setOpen(false);
    const label = kind === 'markdown' ? 'Markdown' : 'PDF';
    let id: string | number | undefined;
    try {
      const path = await pickExportPath(exportKinds[kind], now.title);
      if (!path) return;
      id = showToast.loading(`Saving ${label}…`);
      if (kind === 'markdown') await saveMarkdown(path, now.title, now.body, now.result);
      else await savePdfFile(path, makePrintDocument(now.title, now.body, now.result));
      showToast.success(`Saved as ${label}`, {
        id,
        action: { label: 'Open', run: () => void openFile(path).catch(() => {}) },
      });
    } catch (error) {
      // A native command fails with a bare text, which gets no description.
      const description = error instanceof Error && error.message ? error.message : undefined;
      showToast.error(saveFailedTexts[kind], { ...(id !== undefined && { id }), description });
    }
  }

  const title = displayTitle(sheet.title, sheet.createdAt);
  return (
    <>
      <Popover open={open} onOpenChange={setOpen}>
        <PopoverTrigger asChild>
          <Button variant="outline" size="sm" className="h-7 gap-1.5 px-2.5" aria-pressed={open}>
            <Share2Icon className="size-3.5" />
            Share
          </Button>
        </PopoverTrigger>
        <PopoverContent align="end" className="flex w-[360px] flex-col gap-3 p-3 text-[13px]">
          <h2 className="truncate px-1 text-sm font-semibold">Share “{title}”</h2>
          <ul aria-label="People in this sheet" className="px-1">
            {membersMeFirst(sheet.members, myId).map((member) => (
              <MemberRow
                key={member.userId}
                member={member}
                isMe={member.userId === myId}
                here={present.some((person) => person.id === member.userId)}
                canManage={isOwner && member.role !== 'owner'}
                onRole={(role) => changeMembers(sheet.id, () => api.setRole(sheet.id, member.userId, role))}
                onRemove={() => changeMembers(sheet.id, () => api.removeMember(sheet.id, member.userId))}
              />
            ))}
          </ul>
          {canShare && loaded && (
            <LinkBox links={loaded} role={linkRole} onRole={setLinkRole} onCopy={() => void copyLink()} />
          )}
          <div className="-mx-3 border-t px-2 pt-2">
            <ShareAction
              icon={CopyIcon}
              label="Copy as text"
              kbd={shortcutLabel('copyAsText')}
              onClick={() => void copyText()}
            />
            <ShareAction
              icon={ImageIcon}
              label="Share as image"
              onClick={() => {
                setOpen(false);
                setImageOpen(true);
              }}
            />
            <ShareAction icon={FileTextIcon} label="Download Markdown" onClick={() => void download('markdown')} />
            <ShareAction icon={FileDownIcon} label="Download PDF" onClick={() => void download('pdf')} />
            <ShareAction icon={PrinterIcon} label="Print" kbd={shortcutLabel('print')} onClick={() => void print()} />
            {isOwner && hasLinks && (
              <ShareAction icon={UnlinkIcon} label="Stop sharing" destructive onClick={() => setConfirmOpen(true)} />
            )}
          </div>
        </PopoverContent>
      </Popover>
      <ConfirmDialog
        open={confirmOpen}
        onOpenChange={setConfirmOpen}
        title="Stop sharing?"
        text="The link stops working. People already in the sheet stay; remove them one by one if you need to."
        action="Stop sharing"
        onConfirm={() => void stopSharing()}
      />
      {imageOpen && doc && (
        <ShareImageDialog sheet={sheet} doc={doc} result={result} onClose={() => setImageOpen(false)} />
      )}
    </>
  );
}
