// The e-mail address as the sign-in steps take it.

const addressPattern = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** One "@" with no blanks around it, and a point with text on both sides after it. */
export function isValidEmail(typed: string): boolean {
  return addressPattern.test(typed.trim());
}

/** What goes to the server: the typed text trimmed and lower-cased. */
export function normalEmail(typed: string): string {
  return typed.trim().toLowerCase();
}
