// The words the Share popover shows for the roles a member or a link can have.
import type { Role } from '../../../sync/types.ts';

/** The role menu's labels; an owner's row reads "Owner" instead. */
export const roleLabels: Readonly<Record<Exclude<Role, 'owner'>, string>> = Object.freeze({
  editor: 'Can edit',
  viewer: 'Can view',
});
