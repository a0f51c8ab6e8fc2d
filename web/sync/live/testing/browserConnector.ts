// A live connector on the browser's own WebSocket, for tests in a real browser against the
// local server in test mode. A browser socket can set no Authorization header, so the token
// travels in the subprotocol list ("bearer.<token>"), which only a test-mode server reads.
// Nor can it see the status of a refused opening: every failed opening is a plain error.
import { closeCodes } from '../protocol.ts';
import type { LiveConnector, LiveSocket } from '../types.ts';

export function browserConnector(url: string, getToken: () => string | null): LiveConnector {
  return (handlers) =>
    new Promise<LiveSocket>((resolve, reject) => {
      const token = getToken();
      const socket = token ? new WebSocket(url, [`bearer.${token}`]) : new WebSocket(url);
      socket.binaryType = 'arraybuffer';
      let open = false;
      socket.onopen = () => {
        open = true;
        resolve({
          send(frame) {
            try {
              socket.send(frame);
            } catch {
              // Sending on a closing socket: the close tells the room.
            }
          },
          close() {
            socket.close(closeCodes.normal);
          },
        });
      };
      socket.onerror = () => {
        if (!open) reject(new Error('live socket failed to open'));
      };
      socket.onmessage = (event: MessageEvent) => {
        const data: unknown = event.data;
        if (typeof data === 'string') handlers.onMessage(data);
        else if (data instanceof ArrayBuffer) handlers.onMessage(new Uint8Array(data));
      };
      socket.onclose = (event: CloseEvent) => {
        if (!open) {
          reject(new Error('live socket failed to open'));
          return;
        }
        handlers.onClose(event.code === 1005 || event.code === 0 ? 1006 : event.code);
      };
    });
}
