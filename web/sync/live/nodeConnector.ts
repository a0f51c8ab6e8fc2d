// A live connector for Node on the ws package: it can send the Authorization header and
// see the status of a refused upgrade, which a browser WebSocket cannot.
import WebSocket from 'ws';
import { closeCodes } from './protocol.ts';
import { SocketRefused, refusalInText, type LiveConnector, type LiveSocket } from './types.ts';

export function nodeConnector(url: string, getToken: () => string | null): LiveConnector {
  return (handlers) =>
    new Promise<LiveSocket>((resolve, reject) => {
      const socket = new WebSocket(url, { headers: { Authorization: `Bearer ${getToken() ?? ''}` } });
      socket.binaryType = 'nodebuffer';
      let settled = false;
      let open = false;
      socket.on('unexpected-response', (_request, response) => {
        const status = response.statusCode ?? 0;
        response.resume();
        socket.terminate();
        if (settled) return;
        settled = true;
        const known = refusalInText(String(status));
        reject(known !== null ? new SocketRefused(known) : new Error(`Unexpected server response: ${status}`));
      });
      socket.on('error', (error) => {
        if (settled) return;
        settled = true;
        const known = refusalInText(error.message);
        reject(known !== null ? new SocketRefused(known) : error);
      });
      socket.on('open', () => {
        if (settled) return;
        settled = true;
        open = true;
        resolve({
          send(frame) {
            try {
              socket.send(frame);
            } catch {
              // Sending on a closing socket: the close handler tells the room.
            }
          },
          close() {
            try {
              socket.close(closeCodes.normal, 'Disconnected by client');
            } catch {
              // Already closed.
            }
          },
        });
      });
      socket.on('message', (data, isBinary) => {
        if (isBinary) {
          const bytes = Array.isArray(data) ? Buffer.concat(data) : Buffer.from(data as ArrayBuffer);
          handlers.onMessage(new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength));
        } else {
          handlers.onMessage(data.toString());
        }
      });
      socket.on('close', (code) => {
        if (!open) {
          // Closed during the handshake without an error event: the opening failed all the same.
          if (!settled) {
            settled = true;
            reject(new Error(`live socket closed while opening (${code})`));
          }
          return;
        }
        handlers.onClose(code === 1005 || code === 0 ? 1006 : code);
      });
    });
}
