// One member in the Share popover: the avatar, the name with " (you)" or " · here now", and at
// the right "Owner", the role as text, or (for the owner looking) a menu to change the role or
// remove the member.
import { ChevronDownIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import type { Member } from '../../../sync/types.ts';
import { Avatar } from '../../../ui/avatar.tsx';
import { cn } from '../../../ui/cn.ts';
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from '../../../ui/menu.tsx';
import { roleLabels } from './roles.ts';

export interface MemberRowProps {
  member: Member;
  isMe: boolean;
  here: boolean;
  canManage: boolean;
  onRole(role: 'editor' | 'viewer'): void;
  onRemove(): void;
}

function RoleControl({ member, canManage, onRole, onRemove }: Omit<MemberRowProps, 'isMe' | 'here'>): ReactNode {
  if (member.role === 'owner') return <span className="text-muted-foreground">Owner</span>;
  const label = roleLabels[member.role];
  if (!canManage) return <span className="text-muted-foreground">{label}</span>;
  return (
    <DropdownMenu>
      <DropdownMenuTrigger
        aria-label={`${member.name}: ${label}`}
        className="inline-flex h-7 items-center gap-1 rounded-md px-2 text-muted-foreground outline-none hover:bg-accent hover:text-foreground focus-visible:ring-[3px] focus-visible:ring-ring/50"
      >
        {label}
        <ChevronDownIcon className="size-3.5" />
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end">
        <DropdownMenuItem onSelect={() => onRole('editor')}>{roleLabels.editor}</DropdownMenuItem>
        <DropdownMenuItem onSelect={() => onRole('viewer')}>{roleLabels.viewer}</DropdownMenuItem>
        <DropdownMenuSeparator />
        <DropdownMenuItem variant="destructive" onSelect={onRemove}>
          Remove from sheet
        </DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

export function MemberRow({ member, isMe, here, canManage, onRole, onRemove }: MemberRowProps) {
  return (
    <li data-slot="member-row" className="flex h-9 items-center gap-2.5">
      <Avatar person={member} size={24} />
      <span className={cn('min-w-0 flex-1 truncate')}>
        {member.name}
        {isMe ? (
          <span className="text-muted-foreground"> (you)</span>
        ) : here ? (
          <span className="text-receives"> · here now</span>
        ) : null}
      </span>
      <RoleControl member={member} canManage={canManage} onRole={onRole} onRemove={onRemove} />
    </li>
  );
}
