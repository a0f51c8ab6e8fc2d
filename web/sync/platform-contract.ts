// The members of the page's Platform object that the server client, the cache and the
// session use. The object itself is built by the host side and stored in the one holder
// (web/platform/holder.ts); this file only says what this folder relies on.
import { platform } from '../platform/holder.ts';

/** A standard HTTP answer, as the shell's HTTP service and fetch give it. */
export interface SendAnswer {
  readonly status: number;
  readonly ok: boolean;
  readonly headers: { get(name: string): string | null };
  text(): Promise<string>;
  /** The body as bytes (a downloaded picture). */
  arrayBuffer(): Promise<ArrayBuffer>;
}

export interface SendOptions {
  method: string;
  headers: Record<string, string>;
  body?: string | Uint8Array | undefined;
}

/** The device's push registration as the host reports it. */
export interface PushRegistration {
  service: 'apns';
  token: string;
  apnsTopic: string;
  apnsEnv: string;
}

export interface SecretStore {
  read(): Promise<string | null>;
  save(value: string): Promise<void>;
  clear(): Promise<void>;
}

export interface SyncPlatform {
  readonly name: string;
  readonly appVersion: string;
  readonly apiBase: string;
  send(url: string, options: SendOptions): Promise<SendAnswer>;
  deviceName(): Promise<string>;
  readonly token: SecretStore;
  readonly mainWindow: boolean;
  readonly push: {
    register(): Promise<void>;
    onToken(callback: (registration: PushRegistration) => void): () => void;
  };
}

/** The page's Platform, seen through the members this folder uses. */
export function syncPlatform(): SyncPlatform {
  return platform<SyncPlatform>();
}
