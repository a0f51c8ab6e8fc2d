// This window's cache of server state: keys, freshness, refetch and retry rules, kept copies,
// and the 401 rule that signs the window out.
import {
  focusManager,
  MutationCache,
  QueryCache,
  QueryClient,
  type Mutation,
  type QueryKey,
} from '@tanstack/query-core';
import { ApiError, isApiError } from './apiError.ts';
import { api } from './client.ts';
import { errorMessage } from './errorMessages.ts';
import { pendingSheets, readKept, setPendingOwner, writeKept } from './kept.ts';
import { services } from './services.ts';
import type { Me, SheetListItem, Tag } from './types.ts';

export const defaultStaleTime = 30_000;
export const sheetsInterval = 60_000;
export const ratesStaleTime = 3_600_000;
export const ratesInterval = 3_600_000;
export const searchStaleTime = 10_000;
export const unusedKeyTime = 300_000;
export const maxRetries = 2;

export const queryKeys = {
  me: ['me'] as const,
  sheets: ['sheets'] as const,
  tags: ['tags'] as const,
  trash: ['trash'] as const,
  devices: ['devices'] as const,
  rates: ['rates'] as const,
  members: (id: string) => ['members', id] as const,
  links: (id: string) => ['links', id] as const,
  versions: (id: string) => ['versions', id] as const,
  versionText: (id: string, versionId: string) => ['version', id, versionId] as const,
  search: (q: string) => ['search', q] as const,
  link: (code: string) => ['link', code] as const,
};

/** A refusal (4xx) will not change on a second try; anything else might. */
export function shouldRetry(failureCount: number, error: unknown): boolean {
  if (isApiError(error) && error.status >= 400 && error.status <= 499) return false;
  return failureCount < maxRetries;
}

export function retryDelay(attempt: number): number {
  return Math.min(1000 * 2 ** attempt, 30_000);
}

let unauthorized: (() => void) | undefined;

/** The operation run when a fetch fails with 401; a later call replaces it. */
export function setUnauthorizedHandler(handler: () => void): void {
  unauthorized = handler;
}

/** Lets a change bring its own failure handling instead of the default toast. */
export interface ChangeMeta extends Record<string, unknown> {
  ownFailure?: boolean;
}

/**
 * A change made while offline waits for the network and then also for the window to be
 * visible, as fetches do. The library alone would send it the moment the network returns,
 * hidden or not, so the wait for the window is added here. A change made while online goes
 * out at once, visible or not; a dropped cache (sign-out) takes its waiting changes with it.
 */
class ChangeCache extends MutationCache {
  override canRun(mutation: Mutation<unknown, unknown, unknown, unknown>): boolean {
    if (mutation.state.isPaused && !focusManager.isFocused()) return false;
    return super.canRun(mutation);
  }
}

export function makeQueryClient(): QueryClient {
  return new QueryClient({
    queryCache: new QueryCache({
      onError(error) {
        if (error instanceof ApiError && error.status === 401) unauthorized?.();
      },
    }),
    mutationCache: new ChangeCache({
      onError(error, _variables, _context, mutation) {
        if ((mutation.options.meta as ChangeMeta | undefined)?.ownFailure) return;
        services().errorToast(errorMessage(error));
      },
    }),
    defaultOptions: {
      queries: {
        staleTime: defaultStaleTime,
        gcTime: unusedKeyTime,
        retry: shouldRetry,
        retryDelay,
        refetchOnMount: true,
        refetchOnWindowFocus: true,
        refetchOnReconnect: true,
        refetchIntervalInBackground: false,
        networkMode: 'online',
      },
      mutations: { retry: false, networkMode: 'online' },
    },
  });
}

export const queryClient: QueryClient = makeQueryClient();
// Listen for the window's visibility and the network from load, not only once a screen mounts.
queryClient.mount();

// The pending list belongs to the user the cache knows, else the one kept from the last run.
setPendingOwner(() => queryClient.getQueryData<Me>(queryKeys.me)?.user?.id ?? readKept<Me>('me')?.user?.id);

/** Options that make a key kept: first data from the kept copy, every fetch stored again. */
export function keptQuery<T>(name: string, fetch: () => Promise<T>) {
  return {
    queryFn: async (): Promise<T> => writeKept(name, await fetch()),
    initialData: () => readKept<T>(name),
    initialDataUpdatedAt: 0,
  };
}

/** Pending sheets the server doesn't list yet come first, then the server's list. */
export function mergePending(server: SheetListItem[], pending: SheetListItem[]): SheetListItem[] {
  const known = new Set(server.map((s) => s.id));
  return [...pending.filter((p) => !known.has(p.id)), ...server];
}

export async function fetchSheets(): Promise<SheetListItem[]> {
  const answer = await api.sheets();
  return mergePending(answer?.sheets ?? [], pendingSheets());
}

/** By position; equal positions keep the server's order (the sort is stable). */
export function sortTags(tags: Tag[]): Tag[] {
  return [...tags].sort((a, b) => a.position - b.position);
}

export async function fetchTags(): Promise<Tag[]> {
  return sortTags((await api.tags()) ?? []);
}

export function tagName(tags: Tag[] | null | undefined, id: string): string | undefined {
  return tags?.find((t) => t.id === id)?.name;
}

export const queryOptions = {
  me: (enabled = true) => ({
    queryKey: queryKeys.me as QueryKey,
    ...keptQuery('me', () => api.me()),
    enabled,
  }),
  sheets: () => ({
    queryKey: queryKeys.sheets as QueryKey,
    ...keptQuery('sheets', fetchSheets),
    refetchInterval: sheetsInterval,
  }),
  tags: () => ({ queryKey: queryKeys.tags as QueryKey, ...keptQuery('tags', fetchTags) }),
  trash: () => ({ queryKey: queryKeys.trash as QueryKey, queryFn: async () => (await api.trashList())?.sheets ?? [] }),
  devices: () => ({ queryKey: queryKeys.devices as QueryKey, queryFn: async () => (await api.devices()) ?? [] }),
  rates: () => ({
    queryKey: queryKeys.rates as QueryKey,
    ...keptQuery('rates', () => api.rates()),
    staleTime: ratesStaleTime,
    refetchInterval: ratesInterval,
  }),
  links: (id: string) => ({
    queryKey: queryKeys.links(id) as QueryKey,
    queryFn: async () => (await api.links(id)) ?? [],
  }),
  versions: (id: string) => ({ queryKey: queryKeys.versions(id) as QueryKey, queryFn: () => api.versions(id) }),
  versionText: (id: string, versionId: string) => ({
    queryKey: queryKeys.versionText(id, versionId) as QueryKey,
    queryFn: () => api.versionText(id, versionId),
    staleTime: Infinity,
  }),
  search: (q: string) => ({
    queryKey: queryKeys.search(q) as QueryKey,
    queryFn: async () => ((await api.search(q))?.results ?? []).filter((hit) => hit.line !== null),
    staleTime: searchStaleTime,
  }),
  link: (code: string) => ({
    queryKey: queryKeys.link(code) as QueryKey,
    queryFn: () => api.link(code),
    retry: false,
  }),
};
