// The REST client of the product server: one request path, one error model, one operation
// per endpoint, and the memory of the last push registration sent.
import { ApiError, parseRetryAfter } from './apiError.ts';
import { deviceHeaderName, deviceHeaderValue } from './device.ts';
import { syncPlatform, type PushRegistration, type SendAnswer, type SendOptions } from './platform-contract.ts';
import type {
  Device,
  LinkPreview,
  LockPinRequest,
  Me,
  Preferences,
  Rates,
  SearchHit,
  ShareLink,
  SheetListItem,
  SignInAnswer,
  SocialSignIn,
  Tag,
  TrashItem,
  User,
  Version,
  VersionText,
} from './types.ts';

export interface ImageBody {
  bytes: Uint8Array;
  type: string;
}

export type JsonBody = Record<string, unknown>;

export interface ApiClientConfig {
  /** The API base address, read again for every request. */
  base: () => string;
  send: (url: string, options: SendOptions) => Promise<SendAnswer>;
  /** The device header's value. */
  device: () => Promise<string>;
}

export class InsecureApiBase extends Error {
  constructor(base: string) {
    super(`the server address ${base} must use https`);
    this.name = 'InsecureApiBase';
  }
}

const loopbackHosts = new Set(['localhost', '[::1]', '::1']);

/**
 * The bearer token must never cross the network in the clear: an absolute base has to be
 * https, except on this machine's loopback where the local server listens.
 */
export function checkApiBase(base: string): void {
  if (base.startsWith('/')) return;
  let url: URL;
  try {
    url = new URL(base);
  } catch {
    throw new InsecureApiBase(base);
  }
  if (url.protocol === 'https:') return;
  const host = url.hostname.toLowerCase();
  const loopback = loopbackHosts.has(host) || /^127(\.\d{1,3}){3}$/.test(host);
  if (url.protocol === 'http:' && loopback) return;
  throw new InsecureApiBase(base);
}

/** The device's IANA time zone, or none when the system gives none. */
export function currentTimeZone(): string | undefined {
  try {
    const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
    return typeof zone === 'string' && zone !== '' ? zone : undefined;
  } catch {
    return undefined;
  }
}

interface PushMemory {
  registration: PushRegistration;
  timeZone: string | undefined;
  sent: boolean;
}

export function createApiClient(config: ApiClientConfig) {
  let token: string | undefined;
  let lastPush: PushMemory | undefined;
  let resend: Promise<void> | undefined;

  function setToken(value: string | null | undefined): void {
    if (value == null || value === '') {
      token = undefined;
      lastPush = undefined;
    } else {
      token = value;
    }
  }

  function getToken(): string | null {
    return token ?? null;
  }

  async function request<T = unknown>(
    method: string,
    path: string,
    json?: JsonBody,
    image?: ImageBody,
  ): Promise<T | undefined> {
    const base = config.base();
    checkApiBase(base);
    const headers: Record<string, string> = { [deviceHeaderName]: await config.device() };
    if (token) headers.Authorization = `Bearer ${token}`;
    let body: string | Uint8Array | undefined;
    if (image) {
      headers['Content-Type'] = image.type;
      body = image.bytes;
    } else if (json !== undefined) {
      headers['Content-Type'] = 'application/json';
      body = JSON.stringify(json);
    }
    let answer: SendAnswer;
    try {
      answer = await config.send(base + path, { method, headers, body });
    } catch {
      throw new ApiError(0, 'network');
    }
    if (answer.status === 204 || answer.status === 304) return undefined;
    const text = await answer.text();
    // A body that is not JSON (a proxy's page) fails here with the parse error itself.
    const parsed: unknown = text === '' ? undefined : JSON.parse(text);
    if (answer.status < 200 || answer.status > 299) {
      const record = (parsed && typeof parsed === 'object' ? parsed : {}) as Record<string, unknown>;
      const nested =
        record.error && typeof record.error === 'object' ? (record.error as Record<string, unknown>).code : undefined;
      const code =
        typeof nested === 'string' && nested !== ''
          ? nested
          : typeof record.code === 'string' && record.code !== ''
            ? record.code
            : `http_${answer.status}`;
      throw new ApiError(answer.status, code, parseRetryAfter(answer.headers.get('Retry-After')));
    }
    return parsed as T | undefined;
  }

  const call = <T>(method: string, path: string, json?: JsonBody) => request<T>(method, path, json) as Promise<T>;
  const done = async (method: string, path: string, json?: JsonBody): Promise<void> => {
    await request(method, path, json);
  };
  const component = encodeURIComponent;

  async function setPushToken(registration: PushRegistration): Promise<void> {
    const timeZone = currentTimeZone();
    const memory: PushMemory = { registration, timeZone, sent: false };
    lastPush = memory;
    const body: JsonBody = {
      service: registration.service,
      token: registration.token,
      apnsTopic: registration.apnsTopic,
      apnsEnv: registration.apnsEnv,
    };
    if (timeZone !== undefined) body.timeZone = timeZone;
    await request('PUT', '/push-token', body);
    if (lastPush === memory) memory.sent = true;
  }

  async function pushTimeZoneMoved(): Promise<void> {
    if (resend) return;
    const memory = lastPush;
    if (!memory) return;
    if (memory.sent && currentTimeZone() === memory.timeZone) return;
    const running = setPushToken(memory.registration);
    resend = running;
    try {
      await running;
    } finally {
      resend = undefined;
    }
  }

  const api = {
    sendCode: (email: string) => done('POST', '/auth/email-otp/send-verification-otp', { email, type: 'sign-in' }),
    signIn: (email: string, otp: string) => call<SignInAnswer>('POST', '/auth/sign-in/email-otp', { email, otp }),
    signInSocial: (req: SocialSignIn) => {
      const body: JsonBody = {
        provider: req.provider,
        idToken: { token: req.idToken.token, nonce: req.idToken.nonce },
      };
      if (req.authorizationCode !== undefined) body.authorizationCode = req.authorizationCode;
      return call<SignInAnswer>('POST', '/auth/sign-in/social', body);
    },
    session: () => call<{ user?: User | null } | undefined>('GET', '/auth/get-session'),
    signOut: () => done('POST', '/auth/sign-out', {}),
    deleteAccount: () => done('POST', '/auth/delete-user', {}),
    me: () => call<Me>('GET', '/me'),
    updateMe: (changes: { name?: string; username?: string }) => call<User>('PATCH', '/me', { ...changes }),
    usernameAvailable: (name: string) => call<{ available: boolean }>('GET', `/usernames/${component(name)}`),
    setAvatar: (image: ImageBody) =>
      request<{ avatarUrl: string }>('PUT', '/me/avatar', undefined, image) as Promise<{ avatarUrl: string }>,
    removeAvatar: () => done('DELETE', '/me/avatar'),
    setPreferences: (changes: Partial<Preferences>) => call<Preferences>('PATCH', '/me/preferences', { ...changes }),
    setLockPin: (req: LockPinRequest) => {
      const body: JsonBody = { pin: req.pin };
      if (req.currentPin !== undefined) body.currentPin = req.currentPin;
      if (req.code !== undefined) body.code = req.code;
      return call<{ lockPinUpdatedAt: number }>('PUT', '/me/lock-pin', body);
    },
    checkLockPin: (pin: string) => call<{ lockPinUpdatedAt: number }>('POST', '/me/lock-pin/check', { pin }),
    sendUnlockCode: () => done('POST', '/me/unlock-code'),
    devices: () => call<Device[]>('GET', '/devices'),
    removeDevice: (id: string) => done('DELETE', `/devices/${id}`),
    setPushToken,
    pushTimeZoneMoved,
    sheets: () => call<{ sheets: SheetListItem[] }>('GET', '/sheets'),
    createSheet: (id: string, title?: string | null, currency?: string | null, createdAt?: number | null) => {
      const body: JsonBody = { id };
      if (title != null) body.title = title;
      if (currency != null) body.currency = currency;
      if (createdAt != null) body.age = Math.max(0, Date.now() - createdAt);
      return done('POST', '/sheets', body);
    },
    sheet: (id: string) => done('GET', `/sheets/${id}`),
    updateMine: (id: string, change: { pinned: boolean } | { locked: boolean } | { opened: true }) =>
      done('PATCH', `/sheets/${id}/me`, { ...change }),
    setSheetTags: (id: string, tagIds: string[]) => done('PUT', `/sheets/${id}/tags`, { tagIds }),
    leave: (id: string) => done('DELETE', `/sheets/${id}/me`),
    trash: (id: string) => done('POST', `/sheets/${id}/trash`),
    restore: (id: string) => done('POST', `/sheets/${id}/restore`),
    deleteForever: (id: string) => done('DELETE', `/sheets/${id}`),
    trashList: () => call<{ sheets: TrashItem[] }>('GET', '/trash'),
    emptyTrash: () => done('DELETE', '/trash'),
    search: (q: string) => call<{ results: SearchHit[] }>('GET', `/search?q=${component(q)}`),
    members: (id: string) => done('GET', `/sheets/${id}/members`),
    setRole: (id: string, userId: string, role: string) => done('PATCH', `/sheets/${id}/members/${userId}`, { role }),
    removeMember: (id: string, userId: string) => done('DELETE', `/sheets/${id}/members/${userId}`),
    links: (id: string) => call<ShareLink[]>('GET', `/sheets/${id}/links`),
    makeLink: (id: string, role: 'editor' | 'viewer') => call<ShareLink>('POST', `/sheets/${id}/links`, { role }),
    stopLink: (id: string, linkToken: string) => done('DELETE', `/sheets/${id}/links/${linkToken}`),
    link: (code: string) => call<LinkPreview>('GET', `/links/${code}`),
    join: (code: string) => call<{ sheetId: string }>('POST', `/links/${code}/join`),
    tags: () => call<Tag[]>('GET', '/tags'),
    createTag: (name: string) => call<Tag>('POST', '/tags', { name }),
    renameTag: (id: string, name: string) => done('PATCH', `/tags/${id}`, { name }),
    orderTags: (ids: string[]) => done('PUT', '/tags/order', { ids }),
    deleteTag: (id: string) => done('DELETE', `/tags/${id}`),
    versions: (id: string) => call<{ versions: Version[] }>('GET', `/sheets/${id}/versions`),
    versionText: (id: string, versionId: string) =>
      call<VersionText>('GET', `/sheets/${id}/versions/${versionId}/text`),
    restoreVersion: (id: string, versionId: string) => done('POST', `/sheets/${id}/versions/${versionId}/restore`),
    copyVersion: (id: string, versionId: string, newId: string) =>
      done('POST', `/sheets/${id}/versions/${versionId}/copy`, { id: newId }),
    rates: () => call<Rates>('GET', '/rates'),
  };

  return { api, request, setToken, getToken };
}

export type ApiClient = ReturnType<typeof createApiClient>;
export type Api = ApiClient['api'];

/** This window's client, over the page's Platform. */
export const apiClient: ApiClient = createApiClient({
  base: () => syncPlatform().apiBase,
  send: (url, options) => syncPlatform().send(url, options),
  device: deviceHeaderValue,
});

export const { api, request, setToken, getToken } = apiClient;
