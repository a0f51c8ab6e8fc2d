// The one error of the server client: what came back (or that nothing came back).

export class ApiError extends Error {
  readonly status: number;
  readonly code: string;
  readonly retryAfter: number | undefined;

  constructor(status: number, code: string, retryAfter?: number) {
    super(code);
    this.name = 'ApiError';
    this.status = status;
    this.code = code;
    this.retryAfter = retryAfter;
  }
}

export function isApiError(error: unknown): error is ApiError {
  return error instanceof ApiError;
}

/**
 * Seconds from a Retry-After header. Only a plain positive number counts: an HTTP date,
 * zero, a negative number or a word gives none, so callers never count down from nonsense.
 */
export function parseRetryAfter(header: string | null | undefined): number | undefined {
  if (header == null || header.trim() === '') return undefined;
  const seconds = Number(header);
  return Number.isFinite(seconds) && seconds > 0 ? seconds : undefined;
}

/** No answer, too many requests or a server fault: worth trying again later. */
export function isTransient(error: unknown): boolean {
  if (!isApiError(error)) return true;
  return error.status === 0 || error.status === 429 || error.status >= 500;
}
