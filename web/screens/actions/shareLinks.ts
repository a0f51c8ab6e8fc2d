// Share links that open the application from outside.

/** A slash, "s", a slash, then a code: a run of at least 10 letters, digits, "_" or "-". */
const shareCodePattern = /\/s\/([A-Za-z0-9_-]{10,})/;

/** The code of the first place in the text (anywhere in it) that holds one, or null. */
export function shareCodeFromUrl(text: string): string | null {
  return shareCodePattern.exec(text)?.[1] ?? null;
}
