// Records the server sends and the screens read.

export type Role = 'owner' | 'editor' | 'viewer';

export interface User {
  id: string;
  name: string;
  username: string | null;
  email: string;
  avatarUrl: string | null;
  avatarColor: string | null;
}

export type UnitSystem = 'metric' | 'imperial';
export type UnitKind = 'distance' | 'length' | 'weight' | 'volume' | 'temperature';
export type UnitsPreference = UnitSystem | Record<UnitKind, UnitSystem>;
export type NumberFormat = '1,234.56' | '1.234,56' | '1 234,56';

export interface Preferences {
  currency: string;
  units: UnitsPreference;
  numberFormat: NumberFormat;
  appearance: 'system' | 'light' | 'dark';
  accent: string | null;
  theme: string | null;
  notifySharedEdits: boolean;
  sheetsView: unknown;
  updatedAt: number;
}

export interface Me {
  user: User;
  preference: Preferences | null;
  hasLockPin: boolean;
  lockPinUpdatedAt: number | null;
  signInWith: unknown;
}

export interface Member {
  userId: string;
  name: string;
  username: string | null;
  avatarUrl: string | null;
  avatarColor: string | null;
  role: Role;
  joinedAt: number;
}

export interface SheetListItem {
  id: string;
  title: string;
  currency: string | null;
  rates: Record<string, number> | null;
  preview: string;
  lineCount: number;
  role: Role;
  ownerId: string | null;
  createdAt: number;
  editedAt: number;
  editedBy: string | null;
  pinnedAt: number | null;
  locked: boolean;
  openedAt: number | null;
  tagIds: string[];
  members: Member[];
}

export interface Tag {
  id: string;
  name: string;
  position: number;
}

export interface TrashItem {
  id: string;
  title: string;
  createdAt: number;
  tagIds: string[];
  deletedAt: number;
  purgeAt: number;
}

export interface Version {
  id: string;
  createdAt: number;
  editors: unknown[];
  linesAdded: number;
  linesRemoved: number;
  reason: string;
  restoredFrom: string | null;
}

export interface VersionText {
  title: string;
  currency?: string | null;
  rates?: Record<string, number> | null;
  body: string;
}

export interface ShareLink {
  token: string;
  role: 'editor' | 'viewer';
  url: string;
}

export interface LinkPreview {
  title: string;
  createdAt: number;
  owner: { name: string };
  memberCount: number;
}

export interface SearchHit {
  sheetId: string;
  line: number | null;
  snippet: string;
  title: string;
}

export interface Device {
  id: string;
  platform: string;
  deviceName: string;
  appVersion: string;
  lastUsedAt: number;
  current: boolean;
}

export interface Rates {
  base: string;
  rates: Record<string, number>;
  fetchedAt: number;
}

export interface DeviceInfo {
  platform: string;
  appVersion: string;
  deviceName: string;
}

export interface SignInAnswer {
  token: string;
  user: User;
}

export interface SocialSignIn {
  provider: 'apple' | 'google';
  idToken: { token: string; nonce: string };
  authorizationCode?: string;
}

export interface LockPinRequest {
  pin: string;
  currentPin?: string;
  code?: string;
}
