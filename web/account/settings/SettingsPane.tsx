// The pane of one settings part.
import { AboutPane } from './AboutPane.tsx';
import { EditorPane } from './EditorPane.tsx';
import { LookPane } from './LookPane.tsx';
import { MoneyPane } from './MoneyPane.tsx';
import { NotificationsPane } from './NotificationsPane.tsx';
import { ProfilePane } from './ProfilePane.tsx';
import { SecurityPane } from './SecurityPane.tsx';
import type { SettingsPartId } from './store.ts';

const panes: Record<SettingsPartId, () => React.JSX.Element | null> = {
  profile: ProfilePane,
  security: SecurityPane,
  money: MoneyPane,
  look: LookPane,
  editor: EditorPane,
  notifications: NotificationsPane,
  about: AboutPane,
};

export function SettingsPane({ part }: { part: SettingsPartId }) {
  const Pane = panes[part];
  return <Pane />;
}
