// The live socket as the room sees it: a connector opens one socket per call.

export type LiveFrame = Uint8Array | string;

export interface LiveSocket {
  send(frame: LiveFrame): void;
  /** Closes with code 1000. */
  close(): void;
}

export interface LiveHandlers {
  onMessage(frame: LiveFrame): void;
  /** The close code; 1006 when the close carried none. */
  onClose(code: number): void;
}

export type LiveConnector = (handlers: LiveHandlers) => Promise<LiveSocket>;

export type LiveStatus = 'connecting' | 'connected' | 'offline';
export type GoneReason = 'signed_out' | 'removed' | 'trashed';

/** Opening statuses that carry a meaning of their own. */
export const refusedStatuses = [401, 403, 404, 410, 429] as const;

/** A live socket whose opening the server refused with an HTTP status. */
export class SocketRefused extends Error {
  readonly status: number;
  constructor(status: number) {
    super(`socket refused: ${status}`);
    this.name = 'SocketRefused';
    this.status = status;
  }
}

export function isSocketRefused(error: unknown): error is SocketRefused {
  return error instanceof SocketRefused;
}

/** The refusal hidden in a connection error's text: the first known status as a whole word. */
export function refusalInText(text: string): number | null {
  const match = /(?<![0-9A-Za-z_])(401|403|404|410|429)(?![0-9A-Za-z_])/.exec(text);
  return match ? Number(match[1]) : null;
}
