// The shell's save dialog, file writer and opener, as the Platform's files use them. The
// file writer writes only a path the user chose in the save dialog during this run.
import { operate } from '../bridge.ts';
import { bytesOf, toBase64 } from '../bytes.ts';
import type { ExportKind } from '../types.ts';

/** The save dialog with the suggested name and the kind's one filter: the path, or null. */
export function pick(suggestedName: string, kind: ExportKind): Promise<string | null> {
  return operate<string | null>('dialog:save', {
    defaultPath: suggestedName,
    filters: [{ name: kind.name, extensions: [kind.extension] }],
  });
}

/** A text file when `data` is a string (UTF-8), else the bytes. */
export async function write(path: string, data: string | Uint8Array | Blob): Promise<void> {
  if (typeof data === 'string') await operate('fs:write-text-file', { path, contents: data });
  else await operate('fs:write-file', { path, data: toBase64(await bytesOf(data)) });
}

/** Opens the file with its default application; a refusal or failure is ignored. */
export async function open(path: string): Promise<void> {
  await operate('opener:open-path', { path }).catch(() => {});
}
